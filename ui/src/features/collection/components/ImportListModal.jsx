// @ts-check
import { useState } from "react";
import { useCommand } from "../../../bridge/useCommand.js";
import { showToast } from "../../../overlays/host.js";
import { Modal } from "../../../components/ui.jsx";
import { listImportLines } from "../collection.js";

// Pasting a card list into the collection or the wishlist. `onImport(text)`
// is the import command; `onDone` runs after an import that added cards.
// A failure shows as an error toast and keeps the text.
export default function ImportListModal({ open, onClose, title, destination, onImport, onDone }) {
  const [text, setText] = useState("");
  const [result, setResult] = useState(null);
  const call = useCommand(onImport);
  const busy = call.loading;

  const close = () => {
    setText("");
    setResult(null);
    onClose();
  };

  const submit = async () => {
    if (busy || text.trim() === "") return;
    const outcome = await call.run(text);
    if (!outcome.ok) return;
    const lines = listImportLines(outcome.value, destination);
    setResult(lines);
    if (lines.toast) {
      showToast(lines.toast);
      onDone?.();
    }
  };

  return (
    <Modal open={open} onClose={close} title={title} wide>
      <p className="mb-3 text-sm text-muted">
        Paste one card per line. Quantities are optional — <code className="font-mono text-ink">4 Lightning Bolt</code>,{" "}
        <code className="font-mono text-ink">1x Sol Ring</code>, or just <code className="font-mono text-ink">Counterspell</code> all work.
      </p>
      <textarea
        className="input h-56 font-mono"
        autoFocus
        aria-label="Card list"
        placeholder={"4 Lightning Bolt\n2 Counterspell\nSol Ring"}
        value={text}
        onChange={(e) => setText(e.target.value)}
      />
      {result && (
        <div className="mt-3 space-y-1 text-sm" data-testid="list-import-result">
          <div className="text-green-400">{result.added}</div>
          {result.unmatched && (
            <div className="selectable text-muted">
              {result.unmatched} <span className="text-red-300">{result.names}</span>
            </div>
          )}
        </div>
      )}
      <div className="mt-4 flex justify-end gap-2">
        <button className="btn-ghost" onClick={close}>{result ? "Done" : "Cancel"}</button>
        <button className="btn-primary" disabled={busy || text.trim() === ""} onClick={submit}>
          {busy ? "Importing…" : "Import"}
        </button>
      </div>
    </Modal>
  );
}
