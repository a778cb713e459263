import { memo, useEffect, useRef, useState } from "react";
import { money } from "../../../lib/format.js";
import { CONDITIONS, allSelected, copyValue } from "../collection.js";
import { useVisibleRows } from "../hooks/useVisibleRows.js";
import { previewAttributes } from "../../catalog/components/pictureAddress.js";

// Compact rows, so a screen holds 25 to 40 of them; the controls are sized to the row.
const ROW_HEIGHT = 24;
const HEADER_HEIGHT = 24;

// The owned copies as table rows. Only the rows in view (and a few around
// them) are in the document, so a collection of tens of thousands of entries
// scrolls like a short one; spacer rows keep the scroll height true. While
// only the list's leading entries are there (`whole` false) the header box
// selects nothing.
export default function OwnedTable({ items, whole = true, selected, onToggle, onToggleAll, onChange, onRemove, onMenu }) {
  const ref = useRef(null);
  const { start, end } = useVisibleRows(ref, items.length, ROW_HEIGHT, { offset: HEADER_HEIGHT });
  const everything = allSelected(selected, items);
  return (
    <div ref={ref}>
      <table className="w-full table-fixed text-[13px]" data-testid="collection-table" aria-rowcount={items.length + 1}>
        <colgroup>
          <col className="w-9" />
          <col />
          <col className="w-16" />
          <col className="w-16" />
          <col className="w-20" />
          <col className="w-12" />
          <col className="w-24" />
          <col className="w-9" />
        </colgroup>
        <thead className="sticky top-0 z-[1] bg-panel text-left text-[11px] uppercase tracking-wider text-muted shadow-[0_1px_0_rgb(var(--c-border))]">
          <tr style={{ height: HEADER_HEIGHT }}>
            <th className="pl-3">
              <input type="checkbox" className="m-0 block" aria-label="Select all" checked={everything} disabled={!whole} onChange={onToggleAll} />
            </th>
            <th>Card</th>
            <th>Set</th>
            <th>Qty</th>
            <th>Cond.</th>
            <th>Foil</th>
            <th className="text-right" title="Quantity × the card's price, whatever its condition">Full value</th>
            <th className="pr-2" />
          </tr>
        </thead>
        <tbody>
          {start > 0 && <tr aria-hidden="true" style={{ height: start * ROW_HEIGHT }} />}
          {items.slice(start, end).map((item) => (
            <OwnedRow
              key={item.id}
              item={item}
              checked={selected.has(item.id)}
              onToggle={onToggle}
              onChange={onChange}
              onRemove={onRemove}
              onMenu={onMenu}
            />
          ))}
          {end < items.length && <tr aria-hidden="true" style={{ height: (items.length - end) * ROW_HEIGHT }} />}
        </tbody>
      </table>
    </div>
  );
}

// A row's quantity is edited freely and stored when the field is left or
// Enter is pressed, never below 1.
const OwnedRow = memo(function OwnedRow({ item, checked, onToggle, onChange, onRemove, onMenu }) {
  const [quantity, setQuantity] = useState(String(item.quantity));
  // A reload that lands while the field is being typed in leaves what is typed (as the wishlist's
  // target field does); leaving the field stores it.
  const editing = useRef(false);
  useEffect(() => {
    if (!editing.current) setQuantity(String(item.quantity));
  }, [item.quantity]);
  const commitQuantity = () => {
    editing.current = false;
    const entered = Math.max(1, Math.trunc(Number(quantity)) || 1);
    setQuantity(String(entered));
    if (entered !== item.quantity) onChange(item, { quantity: entered });
  };
  const card = item.card;
  return (
    <tr
      className="table-row"
      style={{ height: ROW_HEIGHT }}
      data-testid="collection-row"
      onContextMenu={(e) => {
        e.preventDefault();
        onMenu(e.clientX, e.clientY, item);
      }}
    >
      <td className="pl-3">
        <input type="checkbox" className="m-0 block" aria-label={`Select ${card.name}`} checked={checked} onChange={() => onToggle(item.id)} />
      </td>
      <td className="truncate pr-2" {...previewAttributes(card)} title={card.name}>
        {card.name}
        {item.for_trade && (
          <span className="ml-1.5 text-ember" title="Marked for trade">⇄</span>
        )}
      </td>
      <td className="uppercase text-muted">{card.set_code}</td>
      <td>
        <input
          type="number"
          min={1}
          aria-label={`Quantity of ${card.name}`}
          className="input no-spin h-5 w-14 rounded px-1.5 py-0 text-xs"
          value={quantity}
          onChange={(e) => setQuantity(e.target.value)}
          onFocus={() => (editing.current = true)}
          onBlur={commitQuantity}
          onKeyDown={(e) => e.key === "Enter" && e.currentTarget.blur()}
        />
      </td>
      <td>
        <select
          aria-label={`Condition of ${card.name}`}
          className="input h-5 w-[4.5rem] rounded py-0 pl-1.5 !pr-5 text-xs ![background-position:right_0.3rem_center]"
          value={item.condition}
          onChange={(e) => onChange(item, { condition: e.target.value })}
        >
          {!CONDITIONS.includes(item.condition) && <option value={item.condition}>{item.condition}</option>}
          {CONDITIONS.map((c) => (
            <option key={c} value={c}>{c}</option>
          ))}
        </select>
      </td>
      <td>
        <input type="checkbox" className="m-0 block" aria-label={`Foil ${card.name}`} checked={item.foil} onChange={(e) => onChange(item, { foil: e.target.checked })} />
      </td>
      <td className="text-right tabular-nums">{money(copyValue(item))}</td>
      <td className="text-right">
        <button className="px-2 pr-3 text-muted hover:text-red-400" title="Remove from collection" aria-label={`Remove ${card.name}`} onClick={() => onRemove(item)}>
          ✕
        </button>
      </td>
    </tr>
  );
});
