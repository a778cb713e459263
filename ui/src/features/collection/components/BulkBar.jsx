import { count as formatCount } from "../../../lib/format.js";
import { CONDITIONS } from "../collection.js";

// The actions on the selected entries; shown while the selection is not empty.
export default function BulkBar({ count, busy, onEdit, onLocation, onTrade, onWishlist, onDelete }) {
  return (
    <div className="mb-2 flex flex-wrap items-center gap-1.5 rounded-lg border border-line bg-raised px-3 py-1.5 text-sm" data-testid="bulk-bar">
      <span className="mr-1 font-medium">{formatCount(count)} selected</span>
      <select
        className="input h-8 w-40 px-2 py-1"
        aria-label="Set condition"
        value=""
        disabled={busy}
        onChange={(e) => e.target.value && onEdit({ condition: e.target.value })}
      >
        <option value="">Set condition…</option>
        {CONDITIONS.map((c) => (
          <option key={c} value={c}>{c}</option>
        ))}
      </select>
      <button className="btn-ghost py-1" disabled={busy} onClick={() => onEdit({ foil: true })}>Mark foil</button>
      <button className="btn-ghost py-1" disabled={busy} onClick={() => onEdit({ foil: false })}>Mark non-foil</button>
      <button className="btn-ghost py-1" disabled={busy} onClick={onLocation}>Set location…</button>
      <button className="btn-ghost py-1" disabled={busy} onClick={() => onEdit({ quantity_delta: 1 })}>+1 qty</button>
      <button className="btn-ghost py-1" disabled={busy} onClick={() => onEdit({ quantity_delta: -1 })}>−1 qty</button>
      <button className="btn-ghost py-1" disabled={busy} onClick={() => onTrade(true)}>For trade</button>
      <button className="btn-ghost py-1" disabled={busy} onClick={() => onTrade(false)}>Untrade</button>
      <button className="btn-ghost py-1" disabled={busy} onClick={onWishlist}>→ Wishlist</button>
      <button className="btn-danger py-1" disabled={busy} onClick={onDelete}>Delete</button>
    </div>
  );
}
