import { count as formatCount } from "../../../lib/format.js";
import { CONDITIONS } from "../collection.js";

// Buttons sized to the bar. Beside the side column of a 1440 px window the main column holds the bar's
// count (up to a selection of a collector's tens of thousands), condition select and nine actions, each
// under its own name, on one line only at 11 px with the opposite actions joined in pairs. Narrower, the
// bar wraps between its groups, never inside one.
const TEXT = "whitespace-nowrap px-1 py-0.5 text-[11px]";
const ACTION = `btn-ghost ${TEXT}`;

function Action({ name, busy, onClick, className = ACTION }) {
  return (
    <button className={className} disabled={busy} onClick={onClick}>
      {name}
    </button>
  );
}

// Two opposite actions drawn as one control: they wrap together.
function Pair({ first, second, busy }) {
  return (
    <div className="inline-flex shrink-0">
      <Action {...first} className={`${ACTION} rounded-r-none`} busy={busy} />
      <Action {...second} className={`${ACTION} -ml-px rounded-l-none`} busy={busy} />
    </div>
  );
}

// The actions on the selected entries; shown while the selection is not empty.
export default function BulkBar({ count, busy, onEdit, onLocation, onTrade, onWishlist, onDelete }) {
  return (
    <div className="mb-2 flex flex-wrap items-center gap-x-1 gap-y-1.5 rounded-lg border border-line bg-raised px-2 py-1 text-sm" data-testid="bulk-bar">
      <span className="mr-1 shrink-0 whitespace-nowrap text-[11px] font-medium">{formatCount(count)} selected</span>
      <select
        className="input h-7 w-auto shrink-0 px-2 py-0.5 text-[11px]"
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
      <Pair
        busy={busy}
        first={{ name: "Mark foil", onClick: () => onEdit({ foil: true }) }}
        second={{ name: "Mark non-foil", onClick: () => onEdit({ foil: false }) }}
      />
      <Action name="Set location…" busy={busy} onClick={onLocation} />
      <Pair busy={busy} first={{ name: "+1 qty", onClick: () => onEdit({ quantity_delta: 1 }) }} second={{ name: "−1 qty", onClick: () => onEdit({ quantity_delta: -1 }) }} />
      <Pair busy={busy} first={{ name: "For trade", onClick: () => onTrade(true) }} second={{ name: "Untrade", onClick: () => onTrade(false) }} />
      <Action name="→ Wishlist" busy={busy} onClick={onWishlist} />
      <Action name="Delete" className={`btn-danger ${TEXT}`} busy={busy} onClick={onDelete} />
    </div>
  );
}
