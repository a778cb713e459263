import { count as formatCount } from "../../../lib/format.js";
import { CONDITIONS } from "../collection.js";

// Buttons sized to the bar. Beside the side column of a 1440 px window the main column holds the bar's
// count (up to a selection of a collector's tens of thousands), condition select and nine actions on
// one line only with the opposite actions joined in pairs and three labels shortened on screen; each
// keeps its full name for the pointer's tooltip and for assistive technology. Narrower, the bar wraps
// between its groups, never inside one.
const ACTION = "btn-ghost whitespace-nowrap px-1.5 py-0.5 text-xs";

function Action({ name, label = name, busy, onClick, className = ACTION }) {
  return (
    <button className={className} disabled={busy} onClick={onClick} aria-label={name === label ? undefined : name} title={name === label ? undefined : name}>
      {label}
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
      <span className="mr-1 shrink-0 whitespace-nowrap text-xs font-medium">{formatCount(count)} selected</span>
      <select
        className="input h-7 w-auto shrink-0 px-2 py-0.5 text-xs"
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
        first={{ name: "Mark foil", label: "Foil", onClick: () => onEdit({ foil: true }) }}
        second={{ name: "Mark non-foil", label: "Non-foil", onClick: () => onEdit({ foil: false }) }}
      />
      <Action name="Set location…" label="Location…" busy={busy} onClick={onLocation} />
      <Pair busy={busy} first={{ name: "+1 qty", onClick: () => onEdit({ quantity_delta: 1 }) }} second={{ name: "−1 qty", onClick: () => onEdit({ quantity_delta: -1 }) }} />
      <Pair busy={busy} first={{ name: "For trade", label: "Trade", onClick: () => onTrade(true) }} second={{ name: "Untrade", onClick: () => onTrade(false) }} />
      <Action name="→ Wishlist" busy={busy} onClick={onWishlist} />
      <Action name="Delete" className="btn-danger whitespace-nowrap px-1.5 py-0.5 text-xs" busy={busy} onClick={onDelete} />
    </div>
  );
}
