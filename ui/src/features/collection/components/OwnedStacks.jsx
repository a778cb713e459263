import { useEffect, useLayoutEffect, useRef, useState } from "react";
import CardImage from "../../catalog/components/CardImage.jsx";
import CardStack, { chunk } from "../../catalog/components/CardStack.jsx";
import { useVisibleRows } from "../hooks/useVisibleRows.js";
import { previewAttributes } from "../../catalog/components/pictureAddress.js";

const PILE = 8;

// Columns by the panel's width: as many piles as fit side by side (2 to 10) at 160 px or wider with
// the 12 px gaps, so a covered card's strip (22 % of its width) holds two lines of its name.
const columnsFor = (width) => Math.min(10, Math.max(2, Math.floor((width + 12) / 172)));

// The copies as piles of 8 cards, rows of piles in a grid; only the rows in
// view are in the document.
export default function OwnedStacks({ items, onMenu }) {
  const ref = useRef(null);
  const firstRow = useRef(null);
  const [columns, setColumns] = useState(6);
  const [rowHeight, setRowHeight] = useState(420);

  useLayoutEffect(() => {
    const node = ref.current;
    if (!node) return undefined;
    const observe = () => setColumns(columnsFor(node.clientWidth));
    observe();
    const observer = new ResizeObserver(observe);
    observer.observe(node);
    return () => observer.disconnect();
  }, []);

  const piles = chunk(items, PILE);
  const rows = chunk(piles, columns);
  const { start, end } = useVisibleRows(ref, rows.length, rowHeight, { overscan: 2 });

  // Every full row is as high as the first; it sets the height the window uses.
  useEffect(() => {
    const h = firstRow.current?.offsetHeight;
    if (h && Math.abs(h - rowHeight) > 1) setRowHeight(h);
  });

  return (
    <div ref={ref} data-testid="collection-stacks">
      <div style={{ height: start * rowHeight }} aria-hidden="true" />
      {rows.slice(start, end).map((row, i) => (
        <div
          key={start + i}
          ref={i === 0 ? firstRow : undefined}
          className="grid gap-3 pb-4"
          style={{ gridTemplateColumns: `repeat(${columns}, minmax(0, 1fr))` }}
        >
          {row.map((pile) => (
            <CardStack key={pile[0].id}>
              {pile.map((item) => (
                <div
                  key={item.id}
                  className="relative [&_[data-testid=card-placeholder]>div:first-child]:pr-11"
                  {...previewAttributes(item.card)}
                  title={`${item.quantity}× ${item.card.name}${item.foil ? " (foil)" : ""}`}
                  onContextMenu={(e) => {
                    e.preventDefault();
                    onMenu(e.clientX, e.clientY, item);
                  }}
                >
                  <CardImage card={item.card} size="normal" />
                  {/* Both marks sit at the right, clear of the name the covered cards show. */}
                  <span className="absolute right-1 top-1 flex gap-1" data-testid="stack-marks">
                    {item.foil && <span className="rounded bg-spark/90 px-1 text-[10px] font-bold leading-4 text-black" title="Foil">F</span>}
                    <span className="rounded bg-black/75 px-1.5 text-xs font-semibold leading-4 text-white">{item.quantity}×</span>
                  </span>
                </div>
              ))}
            </CardStack>
          ))}
        </div>
      ))}
      <div style={{ height: Math.max(0, rows.length - end) * rowHeight }} aria-hidden="true" />
    </div>
  );
}
