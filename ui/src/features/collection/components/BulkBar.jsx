import { count as formatCount } from "../../../lib/format.js";
import { CONDITIONS } from "../collection.js";

// Buttons sized to the bar, so the actions keep to one line beside the table on a wide window.
const ACTION = "btn-ghost px-2.5 py-0.5 text-xs";

// The actions on the selected entries; shown while the selection is not empty.
export default function BulkBar({ count, busy, onEdit, onLocation, onTrade, onWishlist, onDelete }) {
  return (
    <div className="mb-2 flex flex-wrap items-center gap-1.5 rounded-lg border border-line bg-raised px-3 py-1 text-sm" data-testid="bulk-bar">
      <span className="mr-1 font-medium">{formatCount(count)} selected</span>
      <select
        className="input h-7 w-36 px-2 py-0.5 text-xs"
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
      <button className={ACTION} disabled={busy} onClick={() => onEdit({ foil: true })}>Mark foil</button>
      <button className={ACTION} disabled={busy} onClick={() => onEdit({ foil: false })}>Mark non-foil</button>
      <button className={ACTION} disabled={busy} onClick={onLocation}>Set location…</button>
      <button className={ACTION} disabled={busy} onClick={() => onEdit({ quantity_delta: 1 })}>+1 qty</button>
      <button className={ACTION} disabled={busy} onClick={() => onEdit({ quantity_delta: -1 })}>−1 qty</button>
      <button className={ACTION} disabled={busy} onClick={() => onTrade(true)}>For trade</button>
      <button className={ACTION} disabled={busy} onClick={() => onTrade(false)}>Untrade</button>
      <button className={ACTION} disabled={busy} onClick={onWishlist}>→ Wishlist</button>
      <button className="btn-danger px-2.5 py-0.5 text-xs" disabled={busy} onClick={onDelete}>Delete</button>
    </div>
  );
}
