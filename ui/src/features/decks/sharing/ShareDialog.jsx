import { Modal } from "../../../components/ui.jsx";
import { showToast } from "../../../overlays/host.js";
import { copyText } from "./sharingActions.js";

// "Share this deck": the deck code, ready to copy.
export default function ShareDialog({ code, onClose }) {
  const copy = async () => {
    if (await copyText(code)) showToast("Code copied");
  };
  return (
    <Modal open onClose={onClose} title="Share this deck">
      <p className="mb-3 text-sm text-muted">Copy this code and share it. Anyone can import it via Decks → “Import code”.</p>
      <textarea
        readOnly
        aria-label="Deck code"
        className="input h-32 w-full resize-none break-all font-mono text-xs"
        value={code}
        onFocus={(e) => e.target.select()}
      />
      <div className="mt-4 flex justify-end">
        <button className="btn-primary" onClick={copy}>Copy code</button>
      </div>
    </Modal>
  );
}
