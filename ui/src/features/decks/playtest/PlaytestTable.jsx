// @ts-check
import { useCallback, useEffect, useRef, useState } from "react";
import { useCommand } from "../../../bridge/useCommand.js";
import ContextMenu from "../../../components/ContextMenu.jsx";
import { Modal, useDialogFocus } from "../../../components/ui.jsx";
import { showToast } from "../../../overlays/host.js";
import { useShortcut } from "../../../shell/keyboard.js";
import { addCounters, emptyBoard, moveCard, updateBattlefieldCard, untapAll } from "../../../lib/boardState.js";
import CardImage from "../../catalog/components/CardImage.jsx";
import { CardBack, CounterBadge, DropZone, LifeControl, tileHandlers, useLife, useTableDrag } from "./TableParts.jsx";
import { getDeck } from "../commands.js";
import {
  battlefieldArea, dealDeck, drawCards, isCommanderStyle, millTop, mulligan, nextTurn, searchLibrary,
  shuffleLibrary, startingLife, uidSource,
} from "./table.js";

const EMPTY_LIBRARY = "Library is empty.";

function TableCard({ card, zone, small, onClick, onMenu, onDragStart, onDragEnd }) {
  const image = card.card?.image_normal || card.card?.image_small || undefined;
  const title = zone === "hand" ? `${card.name} — click to play, right-click for options` : `${card.name} — right-click for options`;
  return (
    <button
      type="button"
      title={title}
      data-card-image={card.faceDown ? undefined : image}
      data-testid="table-card"
      data-zone={zone}
      data-tapped={card.tapped || undefined}
      className={`relative shrink-0 transition-transform duration-150 ${small ? "w-[72px]" : "w-[104px]"} ${card.tapped ? "mx-4 rotate-90" : ""}`}
      onClick={onClick}
      {...tileHandlers({ uid: card.uid, onMenu, onDragStart, onDragEnd })}
    >
      {card.faceDown ? (
        <CardBack />
      ) : (
        <CardImage card={card.card ?? { name: card.name }} size="small" preview={false} named />
      )}
      <CounterBadge value={card.counters} />
    </button>
  );
}

// The solitaire table: the deck dealt for a game against nobody, to try
// openings, draws and lines of play. Nothing here is stored.
export default function PlaytestTable({ deckId, onClose }) {
  const loadDeck = useCommand(getDeck).run;
  const nextUid = useRef(uidSource()).current;
  const [deck, setDeck] = useState(null);
  const [board, setBoard] = useState(emptyBoard);
  const life = useLife(20);
  const [turn, setTurn] = useState(1);
  const [mulligans, setMulligans] = useState(0);
  const [menu, setMenu] = useState(null); // {x, y, uid, zone}
  const [browsing, setBrowsing] = useState(false);
  const [search, setSearch] = useState("");
  // The table holds the keyboard: nothing of the editor under it takes the focus or opens.
  const layer = useRef(null);
  const keepFocus = useDialogFocus(true, layer);

  const deal = useCallback(
    (detail) => {
      setBoard(dealDeck(detail.entries, nextUid));
      life.setLife(startingLife(detail.deck.format));
      setTurn(1);
      setMulligans(0);
    },
    [nextUid],
  );

  useEffect(() => {
    let current = true;
    loadDeck(deckId).then((outcome) => {
      if (!current || !outcome.ok) return;
      setDeck(outcome.value);
      deal(outcome.value);
    });
    return () => {
      current = false;
    };
  }, [deckId, loadDeck, deal]);

  // Escape leaves the table, unless the library search or a card's menu is open (Escape closes that first).
  useShortcut("close", () => {
    if (browsing || menu) return false;
    onClose();
  });

  // Draws (or runs the next turn) from the board on screen; an empty library says so.
  const drawFrom = (step) => {
    const { board: next, drawn } = step(board);
    setBoard(next);
    if (drawn === 0) showToast(EMPTY_LIBRARY, "info");
  };
  const drawOne = () => drawFrom((b) => drawCards(b, 1));
  const move = (uid, from, to, onTop = false) => setBoard((b) => moveCard(b, uid, from, to, onTop));
  const toggleTap = (uid) => setBoard((b) => updateBattlefieldCard(b, uid, (c) => ({ ...c, tapped: !c.tapped })));
  const toggleFace = (uid) => setBoard((b) => updateBattlefieldCard(b, uid, (c) => ({ ...c, faceDown: !c.faceDown })));

  const { drop, dragOf } = useTableDrag(move);

  const menuItems = (uid, zone) => {
    if (zone === "hand") {
      return [
        { label: "Play", onClick: () => move(uid, "hand", "battlefield") },
        { label: "Discard", onClick: () => move(uid, "hand", "graveyard") },
        { label: "Exile", onClick: () => move(uid, "hand", "exile") },
        { label: "Put on top of library", onClick: () => move(uid, "hand", "library", true) },
        { label: "Put on bottom", onClick: () => move(uid, "hand", "library") },
      ];
    }
    if (zone === "battlefield") {
      return [
        { label: "Tap / untap", onClick: () => toggleTap(uid) },
        { label: "Turn face down / up", onClick: () => toggleFace(uid) },
        { label: "+1 counter", onClick: () => setBoard((b) => addCounters(b, uid, 1)) },
        { label: "−1 counter", onClick: () => setBoard((b) => addCounters(b, uid, -1)) },
        { separator: true },
        { label: "To hand", onClick: () => move(uid, "battlefield", "hand") },
        { label: "Destroy (graveyard)", onClick: () => move(uid, "battlefield", "graveyard") },
        { label: "Exile", onClick: () => move(uid, "battlefield", "exile") },
      ];
    }
    return [
      { label: "To hand", onClick: () => move(uid, zone, "hand") },
      { label: "To battlefield", onClick: () => move(uid, zone, "battlefield") },
      { label: "To top of library", onClick: () => move(uid, zone, "library", true) },
    ];
  };

  const cardProps = (card, zone, small = false) => ({
    card,
    zone,
    small,
    onClick: () => (zone === "hand" ? move(card.uid, "hand", "battlefield") : toggleTap(card.uid)),
    onMenu: (x, y) => setMenu({ x, y, uid: card.uid, zone }),
    ...dragOf(card, zone),
  });

  const areas = { lands: [], permanents: [], battlefield: [] };
  for (const c of board.battlefield) areas[battlefieldArea(c)].push(c);
  const commanderStyle = isCommanderStyle(deck?.deck.format);
  const found = searchLibrary(board.library, search);

  return (
    <div
      ref={layer}
      role="dialog"
      aria-modal="true"
      aria-label="Playtest"
      tabIndex={-1}
      onKeyDown={keepFocus}
      className="fixed inset-0 z-[55] flex flex-col bg-[radial-gradient(ellipse_at_top,#1c2a22,#0b0e14_70%)] outline-none"
      data-testid="playtest"
    >
      <header className="flex flex-wrap items-center gap-2 border-b border-line bg-panel/90 px-5 py-2.5">
        <h2 className="mr-2 font-display text-xl tracking-wide">{deck?.deck.name ?? "Playtest"}</h2>
        <span className="chip" data-testid="turn">Turn {turn}</span>
        {mulligans > 0 && <span className="chip">Mull ×{mulligans}</span>}
        <LifeControl state={life} label="Life total" className="ml-3" />
        <div className="ml-auto flex flex-wrap items-center gap-1.5">
          <button className="btn-ghost" onClick={drawOne}>Draw</button>
          <button
            className="btn-ghost"
            onClick={() => {
              setTurn((t) => t + 1);
              drawFrom(nextTurn);
            }}
          >
            Next turn
          </button>
          <button className="btn-ghost" onClick={() => setBoard(untapAll)}>↻ Untap all</button>
          <button
            className="btn-ghost"
            onClick={() => {
              setBoard((b) => mulligan(b));
              setMulligans((m) => m + 1);
            }}
          >
            Mulligan
          </button>
          <button
            className="btn-ghost"
            onClick={() => {
              setBoard((b) => shuffleLibrary(b));
              showToast("Library shuffled.", "info");
            }}
          >
            Shuffle
          </button>
          <button className="btn-ghost" disabled={!deck} onClick={() => deck && deal(deck)}>New game</button>
          <button className="btn-primary" onClick={onClose}>Close</button>
        </div>
      </header>

      <div className="flex min-h-0 flex-1 flex-col gap-3 overflow-y-auto p-4">
        {(commanderStyle || board.command.length > 0) && (
          <DropZone title="Command zone" zone="command" testid="zone-command" cards={board.command} empty="Your commander goes here — right-click a card → Move to command" drop={drop}>
            {board.command.map((c) => <TableCard key={c.uid} {...cardProps(c, "command")} />)}
          </DropZone>
        )}
        <DropZone title="Enchantments & Artifacts" zone="battlefield" testid="zone-permanents" cards={areas.permanents} empty="Noncreature artifacts & enchantments collect here" drop={drop}>
          {areas.permanents.map((c) => <TableCard key={c.uid} {...cardProps(c, "battlefield")} />)}
        </DropZone>
        <DropZone title="Battlefield" zone="battlefield" testid="zone-battlefield" className="min-h-[200px] flex-1" cards={areas.battlefield} empty="Play creatures & other permanents here (click a card in hand, or drag)" drop={drop}>
          {areas.battlefield.map((c) => <TableCard key={c.uid} {...cardProps(c, "battlefield")} />)}
        </DropZone>
        <DropZone title="Lands" zone="battlefield" testid="zone-lands" cards={areas.lands} empty="Lands land here — click one to tap it for mana" drop={drop}>
          {areas.lands.map((c) => <TableCard key={c.uid} {...cardProps(c, "battlefield")} />)}
        </DropZone>
        <div className="grid grid-cols-2 gap-3">
          <DropZone title={`Graveyard (${board.graveyard.length})`} zone="graveyard" testid="zone-graveyard" cards={board.graveyard} empty="—" small drop={drop}>
            {board.graveyard.map((c) => <TableCard key={c.uid} {...cardProps(c, "graveyard", true)} />)}
          </DropZone>
          <DropZone title={`Exile (${board.exile.length})`} zone="exile" testid="zone-exile" cards={board.exile} empty="—" small drop={drop}>
            {board.exile.map((c) => <TableCard key={c.uid} {...cardProps(c, "exile", true)} />)}
          </DropZone>
        </div>
      </div>

      <footer
        data-testid="zone-hand"
        className={`border-t px-5 py-3 transition-colors ${drop.over === "zone-hand" ? "border-ember bg-ember/10" : "border-line bg-panel/90"}`}
        onDragOver={(e) => {
          if (!drop.source) return;
          e.preventDefault();
          drop.setOver("zone-hand");
        }}
        onDragLeave={(e) => {
          if (!e.currentTarget.contains(/** @type {Node | null} */ (e.relatedTarget))) drop.setOver(null);
        }}
        onDrop={(e) => {
          e.preventDefault();
          drop.onDrop("hand");
        }}
      >
        <div className="mb-2 flex items-center gap-3">
          <h3 className="text-[11px] font-semibold uppercase tracking-[0.16em] text-muted">Hand ({board.hand.length})</h3>
          <button className="chip hover:text-ink" onClick={() => setBrowsing(true)}>Library: {board.library.length}</button>
        </div>
        {board.hand.length === 0 ? (
          <p className="py-4 text-sm text-faint">Empty hand — Draw or start a New game.</p>
        ) : (
          <div className="flex gap-2 overflow-x-auto pb-1">
            {board.hand.map((c) => <TableCard key={c.uid} {...cardProps(c, "hand")} />)}
          </div>
        )}
      </footer>

      {menu && <ContextMenu x={menu.x} y={menu.y} items={menuItems(menu.uid, menu.zone)} onClose={() => setMenu(null)} />}

      <Modal open={browsing} onClose={() => setBrowsing(false)} title="Library" wide>
        <div className="mb-3 flex flex-wrap items-center gap-2">
          <input
            autoFocus
            className="input flex-1"
            placeholder="Search library…"
            aria-label="Search library"
            value={search}
            onChange={(e) => setSearch(e.target.value)}
          />
          <button className="btn-ghost" onClick={drawOne}>Draw top</button>
          <button className="btn-ghost" onClick={() => setBoard(millTop)}>Mill 1</button>
          <button
            className="btn-ghost"
            onClick={() => {
              setBoard((b) => shuffleLibrary(b));
              setSearch("");
              showToast("Library shuffled.", "info");
            }}
          >
            Shuffle
          </button>
        </div>
        <p className="mb-3 text-xs text-muted">Searching doesn’t shuffle — hit Shuffle when you’re done. Click a card to draw it to hand.</p>
        {board.library.length === 0 ? (
          <p className="py-6 text-center text-sm text-muted">{EMPTY_LIBRARY}</p>
        ) : found.length === 0 ? (
          <p className="py-6 text-center text-sm text-muted">No matches.</p>
        ) : (
          <div className="grid grid-cols-4 gap-2 sm:grid-cols-6 lg:grid-cols-8" data-testid="library-cards">
            {found.map((c) => (
              <button
                key={c.uid}
                title={`Draw ${c.name} to hand`}
                data-card-image={c.card?.image_normal || undefined}
                onClick={() => move(c.uid, "library", "hand")}
              >
                <CardImage card={c.card ?? { name: c.name }} size="small" preview={false} named />
              </button>
            ))}
          </div>
        )}
      </Modal>
    </div>
  );
}
