// @ts-check
// Writing to the seller of a storefront listing. A refusal (the user's own
// listing has no seller) stays in the dialog with its text.
import { useEffect, useRef, useState } from "react";
import { useCommand } from "../../../bridge/useCommand.js";
import { Modal } from "../../../components/ui.jsx";
import { usd } from "../../../lib/format.js";
import { messageSeller } from "../commands.js";

export default function MessageSellerDialog({ listing, onClose, onSent }) {
  const [text, setText] = useState("");
  const send = useCommand(messageSeller, { quiet: true });
  const area = useRef(null);
  const { drop } = send;

  useEffect(() => {
    if (!listing) return undefined;
    drop();
    const frame = requestAnimationFrame(() => area.current?.focus());
    return () => cancelAnimationFrame(frame);
  }, [listing, drop]);

  const submit = async () => {
    const outcome = await send.run(listing.id, text.trim());
    if (!outcome.ok) return;
    setText("");
    onSent();
  };

  return (
    <Modal open={listing !== null} onClose={onClose} title={listing ? `Message ${listing.seller}` : ""}>
      {listing && (
        <div className="space-y-3">
          <p className="text-sm text-muted">
            About {listing.card_name ?? "Card"} — {usd(listing.price)} ({listing.condition})
          </p>
          <textarea
            ref={area}
            className="input h-28 resize-none"
            aria-label="Message"
            placeholder="Hi! Is this still available?"
            value={text}
            onChange={(e) => setText(e.target.value)}
          />
          {send.error && <div className="text-sm text-red-400">{send.error}</div>}
          <div className="flex justify-end">
            <button className="btn-primary" disabled={text.trim() === "" || send.loading} onClick={submit}>
              Send message
            </button>
          </div>
        </div>
      )}
    </Modal>
  );
}
