import { useState } from "react";
import { Heart } from "lucide-react";
import ContextMenu from "../../../components/ContextMenu.jsx";
import { count } from "../../../lib/format.js";
import { addCounters, moveCard, untapAll, updateBattlefieldCard } from "../../../lib/boardState.js";
import CardImage from "../../catalog/components/CardImage.jsx";
import { CardBack, CounterBadge, DropZone, LifeControl, tileHandlers, useTableDrag } from "../../decks/playtest/TableParts.jsx";
import { flipCoin, peerCard, rollDie } from "../remotePlay.js";

const ZONE_NAMES = ["battlefield", "graveyard", "exile", "command"];

// One card of the other player's board: only what the public board says, shown as text.
function PeerTile({ card: raw }) {
  const card = peerCard(raw);
  return (
    <div
      title={card.title}
      data-testid="peer-card"
      data-tapped={card.tapped || undefined}
      className={`relative w-[72px] shrink-0 transition-transform ${card.tapped ? "mx-3 rotate-90" : ""}`}
    >
      {card.faceDown ? (
        <div title="Face-down card"><CardBack /></div>
      ) : (
        <CardImage card={{ scryfall_id: card.id || undefined, name: card.name }} size="small" preview={false} named />
      )}
      <CounterBadge value={card.counters} />
    </div>
  );
}

function PeerRow({ label, cards, empty }) {
  return (
    <div>
      <h4 className="mb-1.5 text-[11px] font-semibold uppercase tracking-[0.16em] text-muted">{label}</h4>
      {cards.length === 0 ? (
        <p className="text-xs text-faint">{empty}</p>
      ) : (
        <div className="flex flex-wrap items-start gap-2">
          {cards.map((c, i) => <PeerTile key={i} card={c} />)}
        </div>
      )}
    </div>
  );
}

const list = (value) => (Array.isArray(value) ? value : []);

export function OpponentPanel({ name, board }) {
  const battlefield = list(board?.battlefield);
  const command = list(board?.command);
  const life = Number.isFinite(board?.life) ? count(board.life) : "—";
  return (
    <section className="panel p-3" data-testid="opponent-panel">
      <div className="mb-2 flex flex-wrap items-center gap-2">
        <span className="font-display text-lg text-ember">{name || "Opponent"}</span>
        <span className="chip"><Heart size={12} className="text-red-400" /> {life}</span>
        <span className="chip">GY {count(list(board?.graveyard).length)}</span>
        <span className="chip">Exile {count(list(board?.exile).length)}</span>
      </div>
      <div className="space-y-3">
        {command.length > 0 && <PeerRow label="Command" cards={command} />}
        <PeerRow label="Battlefield" cards={battlefield} empty="No cards yet" />
      </div>
    </section>
  );
}

function OwnTile({ card, zone, onToggle, onCounter, onMenu, onDragStart, onDragEnd }) {
  return (
    <div
      title={`${card.name} — right-click for options`}
      data-testid="own-card"
      data-tapped={card.tapped || undefined}
      className={`group relative w-[88px] shrink-0 cursor-pointer transition-transform ${card.tapped ? "mx-4 rotate-90" : ""}`}
      onClick={zone === "battlefield" ? onToggle : undefined}
      {...tileHandlers({ uid: card.uid, onMenu, onDragStart, onDragEnd })}
    >
      {card.faceDown ? <CardBack /> : <CardImage card={card.card ?? { scryfall_id: card.id, name: card.name }} size="small" preview={false} named />}
      <CounterBadge value={card.counters} />
      {zone === "battlefield" && (
        <div className="absolute inset-x-0 bottom-1 hidden justify-center gap-1 group-hover:flex">
          {[
            [1, "+", "Add a counter"],
            [-1, "−", "Remove a counter"],
          ].map(([amount, text, label]) => (
            <button
              key={text}
              aria-label={label}
              title={label}
              className="h-6 w-6 rounded-full bg-black/80 text-sm font-bold text-ink hover:bg-ember"
              onClick={(e) => {
                e.stopPropagation();
                onCounter(amount);
              }}
            >
              {text}
            </button>
          ))}
        </div>
      )}
    </div>
  );
}

// The own zones: battlefield cards tap on a click and take counters; any card moves by dragging or
// through its menu. `setBoard` takes a change function.
export function OwnZones({ board, setBoard, showCommand }) {
  const [menu, setMenu] = useState(null); // {x, y, uid, zone}
  const move = (uid, from, to) => setBoard((b) => moveCard(b, uid, from, to));
  const { drop, dragOf } = useTableDrag(move);
  const toggle = (uid, key) => setBoard((b) => updateBattlefieldCard(b, uid, (c) => ({ ...c, [key]: !c[key] })));

  const menuItems = (uid, zone) => [
    ...(zone === "battlefield"
      ? [
          { label: "Tap / untap", onClick: () => toggle(uid, "tapped") },
          { label: "Turn face down / up", onClick: () => toggle(uid, "faceDown") },
          { label: "+1 counter", onClick: () => setBoard((b) => addCounters(b, uid, 1)) },
          { label: "−1 counter", onClick: () => setBoard((b) => addCounters(b, uid, -1)) },
          { separator: true },
        ]
      : []),
    ...ZONE_NAMES.filter((z) => z !== zone).map((z) => ({ label: `Move to ${z}`, onClick: () => move(uid, zone, z) })),
    { separator: true },
    {
      label: "Remove from board",
      danger: true,
      onClick: () => setBoard((b) => ({ ...b, [zone]: b[zone].filter((c) => c.uid !== uid) })),
    },
  ];

  const tile = (card, zone) => (
    <OwnTile
      key={card.uid}
      card={card}
      zone={zone}
      onToggle={() => toggle(card.uid, "tapped")}
      onCounter={(amount) => setBoard((b) => addCounters(b, card.uid, amount))}
      onMenu={(x, y) => setMenu({ x, y, uid: card.uid, zone })}
      {...dragOf(card, zone)}
    />
  );

  const zone = (name, title, empty, small = false) => (
    <DropZone title={title} zone={name} testid={`zone-${name}`} cards={board[name]} empty={empty} small={small} drop={drop}>
      {board[name].map((c) => tile(c, name))}
    </DropZone>
  );

  return (
    <div className="space-y-2">
      {showCommand && zone("command", "Command", "Drag your commander here (or right-click a card → Move to command)")}
      {zone("battlefield", "Battlefield", "Point your camera at a card, or use “Add card”")}
      <div className="grid grid-cols-2 gap-2">
        {zone("graveyard", `Graveyard (${count(board.graveyard.length)})`, "Empty", true)}
        {zone("exile", `Exile (${count(board.exile.length)})`, "Empty", true)}
      </div>
      {menu && <ContextMenu x={menu.x} y={menu.y} items={menuItems(menu.uid, menu.zone)} onClose={() => setMenu(null)} />}
    </div>
  );
}

// The own side of the table: the life, the table's buttons and its zones. The dice and the clearing are
// the caller's (they talk to the other player and ask first).
export function OwnPanel({ life, board, setBoard, showCommand, onAdd, onRoll, onClear }) {
  return (
    <section className="panel p-3" data-testid="own-panel">
      <div className="mb-2 flex flex-wrap items-center gap-1.5">
        <span className="mr-1 font-display text-lg">You</span>
        <LifeControl state={life} label="Your life total" />
        <div className="ml-auto flex flex-wrap items-center gap-1.5">
          <button className="btn-primary" onClick={onAdd}>+ Add card</button>
          <button className="btn-ghost" onClick={() => setBoard(untapAll)}>↻ Untap all</button>
          <button className="btn-ghost" onClick={() => onRoll(rollDie(6))}>d6</button>
          <button className="btn-ghost" onClick={() => onRoll(rollDie(20))}>d20</button>
          <button className="btn-ghost" onClick={() => onRoll(flipCoin())}>Coin</button>
          <button className="btn-danger" onClick={onClear}>Clear board</button>
        </div>
      </div>
      <OwnZones board={board} setBoard={setBoard} showCommand={showCommand} />
    </section>
  );
}
