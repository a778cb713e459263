// Pieces the play tables share (the solitaire playtest and the remote table):
// the card back, the counter badge, a zone that takes dropped cards and the
// life field.
import { useState } from "react";
import { parseLife } from "./table.js";

export function CardBack() {
  return (
    <div className="flex aspect-[5/7] w-full items-center justify-center rounded-[4.5%] border border-line bg-gradient-to-br from-[#3a2417] to-[#1a1f2e] text-2xl text-ember">
      ✦
    </div>
  );
}

// "+n" above 0, "n" below, nothing at 0.
export function CounterBadge({ value }) {
  if (!value) return null;
  return (
    <span className="absolute right-1 top-1 rounded-full bg-black/80 px-1.5 text-[11px] font-bold text-amber-300">
      {value > 0 ? `+${value}` : value}
    </span>
  );
}

// Dragging cards between the zones of one table: `drop` for each DropZone, `dragOf(card, zone)` for
// each tile; a drop calls move(uid, from, to).
export function useTableDrag(move) {
  const [source, setSource] = useState(null); // {uid, zone} being dragged
  const [over, setOver] = useState(null);
  const drop = {
    source,
    over,
    setOver,
    onDrop: (zone) => {
      setOver(null);
      if (source) move(source.uid, source.zone, zone);
      setSource(null);
    },
  };
  const dragOf = (card, zone) => ({
    onDragStart: () => setSource({ uid: card.uid, zone }),
    onDragEnd: () => {
      setSource(null);
      setOver(null);
    },
  });
  return { drop, dragOf };
}

// What makes a card tile movable: dragged (carrying its uid), and its menu on a right-click.
export function tileHandlers({ uid, onMenu, onDragStart, onDragEnd }) {
  return {
    draggable: true,
    onContextMenu: (e) => {
      e.preventDefault();
      onMenu(e.clientX, e.clientY);
    },
    onDragStart: (e) => {
      e.dataTransfer.effectAllowed = "move";
      e.dataTransfer.setData("text/plain", uid);
      onDragStart();
    },
    onDragEnd,
  };
}

// A zone of a table. `drop`: {source (the card being dragged, or null), over (the testid under the
// pointer), setOver, onDrop(zone)}.
export function DropZone({ title, zone, testid, cards, empty, small = false, className = "", drop, children }) {
  const over = drop.over === testid;
  return (
    <section
      data-testid={testid}
      className={`rounded-xl border p-2.5 transition-colors ${over ? "border-ember bg-ember/10" : "border-line/70 bg-black/20"} ${className}`}
      onDragOver={(e) => {
        if (!drop.source) return;
        e.preventDefault();
        drop.setOver(testid);
      }}
      onDragLeave={(e) => {
        if (!e.currentTarget.contains(e.relatedTarget)) drop.setOver(null);
      }}
      onDrop={(e) => {
        e.preventDefault();
        drop.onDrop(zone);
      }}
    >
      <h3 className="mb-2 text-[11px] font-semibold uppercase tracking-[0.16em] text-muted">{title}</h3>
      {cards.length === 0 ? (
        <p className={`text-xs text-faint ${small ? "" : "py-3"}`}>{empty}</p>
      ) : (
        <div className="flex flex-wrap items-start gap-2">{children}</div>
      )}
    </section>
  );
}

// A life total and the text of its field: any whole number typed applies at once, and the field shows
// the total again when it loses focus. {life, text, setLife, type, settle}.
export function useLife(start) {
  const [life, setLifeValue] = useState(start);
  const [text, setText] = useState(String(start));
  const setLife = (value) => {
    setLifeValue(value);
    setText(String(value));
  };
  const type = (value) => {
    setText(value);
    const parsed = parseLife(value);
    if (parsed !== null) setLifeValue(parsed);
  };
  return { life, text, setLife, type, settle: () => setText(String(life)) };
}

// "−", the field (selecting its text on focus) and "+".
export function LifeControl({ state, label, className = "" }) {
  return (
    <div className={`flex items-center gap-1 ${className}`}>
      <button className="btn-ghost h-8 w-8 justify-center p-0" aria-label="Decrease life" onClick={() => state.setLife(state.life - 1)}>−</button>
      <input
        aria-label={label}
        className="input h-8 w-16 text-center font-display text-lg"
        value={state.text}
        onFocus={(e) => e.target.select()}
        onChange={(e) => state.type(e.target.value)}
        onBlur={state.settle}
      />
      <button className="btn-ghost h-8 w-8 justify-center p-0" aria-label="Increase life" onClick={() => state.setLife(state.life + 1)}>+</button>
    </div>
  );
}
