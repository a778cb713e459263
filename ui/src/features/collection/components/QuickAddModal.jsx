// @ts-check
import { useRef, useState } from "react";
import { Modal } from "../../../components/ui.jsx";
import { errorToast } from "../../../overlays/host.js";
import { errorText } from "../../../bridge/transport.js";
import { counted, money } from "../../../lib/format.js";
import CardImage from "../../catalog/components/CardImage.jsx";
import { findBySetNumber } from "../../catalog/commands.js";
import { addCollectionItem } from "../commands.js";
import { setAndNumber } from "../collection.js";

// One copy by set code and collector number, again and again: the set stays,
// the number empties and keeps the focus after every try.
export default function QuickAddModal({ open, onClose, onAdded }) {
  const [set, setSet] = useState("");
  const [number, setNumber] = useState("");
  const [busy, setBusy] = useState(false);
  const [last, setLast] = useState(null);
  const [added, setAdded] = useState(0);
  const numberField = useRef(null);

  const submit = async () => {
    const setCode = set.trim();
    const num = number.trim();
    if (!setCode || !num || busy) return;
    setBusy(true);
    try {
      const card = await findBySetNumber(setCode, num);
      if (card) {
        await addCollectionItem({ scryfall_id: card.scryfall_id, quantity: 1, purchase_price: card.usd });
        setLast(card);
        setAdded((n) => n + 1);
        onAdded();
      } else {
        errorToast(`No card at ${setCode.toUpperCase()} #${num}`);
      }
    } catch (err) {
      errorToast(errorText(err));
    } finally {
      setBusy(false);
      setNumber("");
      numberField.current?.focus();
    }
  };

  return (
    <Modal open={open} onClose={onClose} title="Quick add to collection">
      <p className="mb-3 text-sm text-muted">
        Enter a set code and collector number, then press Enter to add one copy. The set code stays set for fast repeated entry.
      </p>
      <form
        className="flex items-end gap-2"
        onSubmit={(e) => {
          e.preventDefault();
          submit();
        }}
      >
        <label className="w-28 text-xs text-muted">
          Set
          <input className="input mt-1 uppercase" placeholder="e.g. MH3" value={set} onChange={(e) => setSet(e.target.value)} />
        </label>
        <label className="flex-1 text-xs text-muted">
          Collector #
          <input ref={numberField} className="input mt-1" autoFocus placeholder="e.g. 129" value={number} onChange={(e) => setNumber(e.target.value)} />
        </label>
        <button type="submit" className="btn-primary" disabled={busy}>Add</button>
      </form>
      {last && (
        <div className="mt-4 flex items-center gap-3 rounded-lg border border-line p-2" data-testid="quick-add-last">
          <div className="w-12 shrink-0"><CardImage card={last} size="small" preview={false} /></div>
          <div className="min-w-0 flex-1">
            <div className="truncate font-medium">{last.name}</div>
            <div className="text-xs text-muted">{setAndNumber(last)} · {money(last.usd)}</div>
          </div>
          <span className="text-sm text-green-400">✓ added</span>
        </div>
      )}
      {added > 0 && <p className="mt-3 text-sm text-muted">Added {counted(added, "card")} this session.</p>}
    </Modal>
  );
}
