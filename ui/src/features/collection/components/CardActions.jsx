// @ts-check
import { useEffect, useRef, useState } from "react";
import { useCommand } from "../../../bridge/useCommand.js";
import { Field } from "../../../components/ui.jsx";
import { addCollectionItem, addWishlistItem } from "../commands.js";
import { CONDITIONS } from "../collection.js";

const FLASH_MS = 1800;

// The card detail's actions on the shown printing: copies into the collection
// (priced at the card's current foil or normal price) or onto the wishlist.
// Copies of a printing already held in the same condition, finish and
// language join the oldest such entry (its quantity grows, its price stays)
// instead of making a second row; the core finds the entry and adds to it in
// one transaction. A success flashes for a moment; a failure is an error
// toast, never a flash.
// `deckPicker(quantity, flash)`, when given, renders the deck row under them,
// sharing the quantity and the flash.
/** Adds copies to the matching entry, or stores a new one; resolves with the entry's id. */
const addToCollection = (/** @type {import("../commands.js").NewCollectionItem} */ item) => addCollectionItem(item, true);

export default function CardActions({ card, deckPicker }) {
  const [quantity, setQuantity] = useState("1");
  const [condition, setCondition] = useState("NM");
  const [foil, setFoil] = useState(false);
  const [flash, setFlash] = useState(null);
  const timer = useRef(null);
  useEffect(() => () => clearTimeout(timer.current), []);
  const collect = useCommand(addToCollection);
  const wish = useCommand(addWishlistItem);

  const copies = Math.max(1, Math.trunc(Number(quantity)) || 1);
  const flashFor = (message) => {
    clearTimeout(timer.current);
    setFlash(message);
    timer.current = setTimeout(() => setFlash(null), FLASH_MS);
  };
  const toCollection = async () => {
    const outcome = await collect.run({
      scryfall_id: card.scryfall_id,
      quantity: copies,
      condition,
      foil,
      purchase_price: (foil ? card.usd_foil : card.usd) ?? null,
    });
    if (outcome.ok) flashFor("Added to collection");
  };
  const toWishlist = async () => {
    const outcome = await wish.run({ scryfall_id: card.scryfall_id, quantity: copies, foil });
    if (outcome.ok) flashFor("Added to wishlist");
  };

  return (
    <div className="rounded-lg border border-line p-3" data-testid="card-actions">
      <div className="flex flex-wrap items-center gap-2 text-sm">
        <Field inline label="Qty">
          <input
            type="number"
            min={1}
            className="input h-8 w-16 px-2 py-1"
            value={quantity}
            onChange={(e) => setQuantity(e.target.value)}
            onBlur={() => setQuantity(String(copies))}
          />
        </Field>
        <select className="input h-8 w-20 px-2 py-1" aria-label="Condition" value={condition} onChange={(e) => setCondition(e.target.value)}>
          {CONDITIONS.map((c) => (
            <option key={c} value={c}>{c}</option>
          ))}
        </select>
        <label className="flex items-center gap-1 text-xs text-muted">
          <input type="checkbox" checked={foil} onChange={(e) => setFoil(e.target.checked)} /> Foil
        </label>
        <button className="btn-primary py-1" disabled={collect.loading} onClick={toCollection}>+ Collection</button>
        <button className="btn-ghost py-1" disabled={wish.loading} onClick={toWishlist}>+ Wishlist</button>
      </div>
      {deckPicker && <div className="mt-2">{deckPicker(copies, flashFor)}</div>}
      {flash && <div className="mt-2 text-sm text-green-400" role="status">✓ {flash}</div>}
    </div>
  );
}
