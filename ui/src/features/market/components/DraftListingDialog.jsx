// @ts-check
// Drafting a listing: pick a card, then its price, condition, quantity and
// foil. Condition, foil and quantity stay for the next draft; a refusal stays
// in the dialog with its text.
import { useEffect, useState } from "react";
import { useCommand } from "../../../bridge/useCommand.js";
import { Modal } from "../../../components/ui.jsx";
import CardSearch from "../../catalog/components/CardSearch.jsx";
import { createListing } from "../commands.js";
import { draftPrice, draftPriceRefusal, draftQuantity } from "../market.js";

const CONDITIONS = ["NM", "LP", "MP", "HP", "DMG"];

export default function DraftListingDialog({ open, onClose, onCreated }) {
  const [card, setCard] = useState(null);
  const [price, setPrice] = useState("");
  const [condition, setCondition] = useState("NM");
  const [foil, setFoil] = useState(false);
  const [quantity, setQuantity] = useState(1);
  const create = useCommand(createListing, { quiet: true });
  const { drop } = create;

  // A refusal shown last time is not this draft's.
  useEffect(() => {
    if (open) drop();
  }, [open, drop]);

  const pick = (picked) => {
    setCard(picked);
    setPrice(typeof picked.usd === "number" ? String(picked.usd) : "");
  };

  const priceRefusal = draftPriceRefusal(price);

  const submit = async () => {
    if (priceRefusal) return;
    const outcome = await create.run({ scryfall_id: card.scryfall_id, condition, foil, price: draftPrice(price), quantity });
    if (!outcome.ok) return;
    setCard(null);
    setPrice("");
    onClose();
    onCreated();
  };

  return (
    <Modal open={open} onClose={onClose} title="Draft listing">
      {!card ? (
        <CardSearch onPick={pick} />
      ) : (
        <div className="space-y-3">
          <div className="flex items-baseline gap-2">
            <span className="font-medium">{card.name}</span>
            <span className="text-[11px] uppercase text-faint">{card.set_code}</span>
            <button className="text-xs text-ember hover:underline" onClick={() => setCard(null)}>
              change
            </button>
          </div>
          <div className="grid grid-cols-[1fr_6rem_5rem_auto] items-end gap-2 text-[11px] uppercase tracking-wider text-muted">
            <label className="flex flex-col gap-1">
              Price
              <input
                type="number"
                step="0.01"
                className="input normal-case tracking-normal"
                placeholder="Price USD"
                aria-label="Price USD"
                value={price}
                onChange={(e) => setPrice(e.target.value)}
              />
            </label>
            <label className="flex flex-col gap-1">
              Condition
              <select className="input normal-case tracking-normal" aria-label="Condition" value={condition} onChange={(e) => setCondition(e.target.value)}>
                {CONDITIONS.map((c) => (
                  <option key={c}>{c}</option>
                ))}
              </select>
            </label>
            <label className="flex flex-col gap-1">
              Qty
              <input
                type="number"
                min={1}
                className="input normal-case tracking-normal"
                aria-label="Quantity"
                value={quantity}
                onChange={(e) => setQuantity(draftQuantity(e.target.value))}
              />
            </label>
            <label className="flex h-[38px] items-center gap-1.5 text-sm normal-case tracking-normal text-ink">
              <input type="checkbox" checked={foil} onChange={(e) => setFoil(e.target.checked)} /> Foil
            </label>
          </div>
          <p className="text-xs text-muted">Created as a draft — publish it from the list to add it to the storefront.</p>
          {priceRefusal && (
            <div className="text-sm text-red-400" role="alert">
              {priceRefusal}
            </div>
          )}
          {create.error && <div className="text-sm text-red-400">{create.error}</div>}
          <div className="flex justify-end">
            <button className="btn-primary" disabled={create.loading || priceRefusal !== null} onClick={submit}>
              Create draft listing
            </button>
          </div>
        </div>
      )}
    </Modal>
  );
}
