// One category section of the deck editor: its title, drop target and cards
// as stacks, a grid or text rows; the command zone shows its commanders large.
import { useState } from "react";
import { Palette, Zap } from "lucide-react";
import { ManaCost } from "../../../components/ui.jsx";
import { money } from "../../../lib/format.js";
import CardImage from "../../catalog/components/CardImage.jsx";
import CardStack from "../../catalog/components/CardStack.jsx";
import { categoryLabel, groupEntries, quantityOf } from "../deckView.js";
import { isMenuKey } from "../../../shell/keyboard.js";
import { previewAttributes } from "../../catalog/components/pictureAddress.js";

const PILE = 8;
const VERDICT_TEXT = { banned: "Banned", not_legal: "Not legal", restricted: "Restricted" };

export default function DeckSection({ category, entries, view, group, sort, format, flags, onAdd, onDrop, drag, onQuantity, onMenu, onOpen }) {
  const [over, setOver] = useState(false);
  const dragHandlers = (entry) => ({
    draggable: true,
    onDragStart: (e) => {
      drag.current = { scryfall_id: entry.card.scryfall_id, category: entry.category };
      e.dataTransfer.effectAllowed = "move";
      e.dataTransfer.setData("text/plain", entry.card.scryfall_id);
    },
    onDragEnd: () => {
      drag.current = null;
      setOver(false);
    },
    onContextMenu: (e) => {
      e.preventDefault();
      // The menu key raises a context menu event of its own in some engines: where it has no point,
      // the menu opens at the card.
      if (e.clientX === 0 && e.clientY === 0) menuAtCard(e.currentTarget, entry);
      else onMenu(e.clientX, e.clientY, entry);
    },
  });
  const menuAtCard = (element, entry) => {
    const box = element.getBoundingClientRect();
    onMenu(box.left + Math.min(16, box.width / 2), box.top + Math.min(12, box.height / 2), entry);
  };
  const props = { format, flags, dragHandlers, onQuantity, onOpen, onKeyMenu: menuAtCard };

  const groups = groupEntries(entries, group, sort);
  let body;
  if (entries.length === 0) {
    body = (
      <div className="py-6 text-center text-sm text-muted">
        {category === "commander" ? "Drag a legendary creature here, or right-click a card → “Set as commander”." : "Drop cards here, or use “+ Add”."}
      </div>
    );
  } else if (category === "commander") {
    body = (
      <div className="flex flex-wrap gap-4">
        {entries.map((e) => <CommanderBlock key={e.id} entry={e} {...props} />)}
      </div>
    );
  } else if (view === "text") {
    body = groups.map((g) => (
      <div key={g.label} className="mb-2">
        {g.label && <GroupTitle label={g.label} entries={g.entries} />}
        {g.entries.map((e) => <TextRow key={e.id} entry={e} {...props} />)}
      </div>
    ));
  } else if (view === "grid") {
    body = groups.map((g) => (
      <div key={g.label} className="mb-3">
        {g.label && <GroupTitle label={g.label} entries={g.entries} />}
        <div className="grid grid-cols-3 gap-2 md:grid-cols-4 2xl:grid-cols-6">
          {g.entries.map((e) => <CardTile key={e.id} entry={e} {...props} />)}
        </div>
      </div>
    ));
  } else {
    const all = groups[0]?.entries ?? [];
    const piles = group === "none"
      ? Array.from({ length: Math.ceil(all.length / PILE) }, (_, i) => ({ label: "", entries: all.slice(i * PILE, i * PILE + PILE) }))
      : groups;
    body = (
      <div className="flex flex-wrap items-start gap-3">
        {piles.map((p, i) => (
          <div key={`${p.label}-${i}`} className="w-44">
            {p.label && <GroupTitle label={p.label} entries={p.entries} />}
            <CardStack>{p.entries.map((e) => <CardTile key={e.id} entry={e} {...props} stacked />)}</CardStack>
          </div>
        ))}
      </div>
    );
  }

  return (
    <section
      className={`mb-5 rounded-xl border p-3 transition-colors ${over ? "border-[var(--accent)] bg-ember/5" : "border-line"}`}
      data-testid={`section-${category}`}
      onDragOver={(e) => {
        if (!drag.current) return;
        e.preventDefault();
        setOver(true);
      }}
      onDragLeave={(e) => {
        if (!e.currentTarget.contains(e.relatedTarget)) setOver(false);
      }}
      onDrop={(e) => {
        e.preventDefault();
        setOver(false);
        onDrop(category);
      }}
    >
      <div className="mb-2 flex items-center justify-between">
        <h2 className="font-display text-lg tracking-wide">
          {categoryLabel(category)} ({quantityOf(entries)})
        </h2>
        <button className="text-xs text-accent hover:underline" onClick={onAdd}>+ Add</button>
      </div>
      {body}
    </section>
  );
}

// A card of the deck is a control of its own: Tab reaches it, Enter (or Space) opens its detail, and
// Shift+F10 or the menu key opens its menu, as a right click does.
// Its name is what it shows, in the order it shows it (the quantity and marks first, then the
// picture's name or the placeholder's text), so a voice user saying what is seen reaches it.
function keyHandlers(entry, onOpen, onKeyMenu) {
  return {
    tabIndex: 0,
    role: "button",
    "aria-haspopup": "menu",
    onKeyDown: (e) => {
      if (e.target !== e.currentTarget) return;
      if (isMenuKey(e)) {
        e.preventDefault();
        onKeyMenu(e.currentTarget, entry);
      } else if (e.key === "Enter" || e.key === " ") {
        e.preventDefault();
        onOpen(entry);
      }
    },
  };
}

const GroupTitle = ({ label, entries }) => (
  <div className="mb-1 text-[11px] uppercase tracking-wider text-muted">{label} ({quantityOf(entries)})</div>
);

function frameClass({ verdict, over, off, changer }) {
  if (verdict === "banned" || verdict === "not_legal") return "ring-2 ring-red-500";
  if (verdict === "restricted") return "ring-2 ring-yellow-400";
  if (over || off) return "ring-2 ring-amber-500";
  if (changer) return "shadow-[0_0_12px_rgba(250,204,21,0.7)] ring-1 ring-yellow-300";
  return "";
}

// `stacked`: in a pile, where only a strip along the top of each covered card shows, the quantity
// joins the marks at the top right and leaves the card's name at the top left in view.
function CardTile({ entry, format, flags, dragHandlers, onQuantity, onOpen, onKeyMenu, stacked = false }) {
  const f = flags(entry);
  const { card, quantity } = entry;
  const illegal = VERDICT_TEXT[f.verdict];
  // The corners' badges are placed only when they hold one: each placed box is a layer of its own to
  // paint, and a deck shows a hundred tiles.
  const mark =
    f.owned >= quantity && quantity > 0 ? (
      <span className="rounded bg-black/75 px-1 text-xs text-green-400" title={`In collection (${f.owned} owned)`}>✓</span>
    ) : f.owned > 0 ? (
      <span className="rounded bg-black/75 px-1 text-xs text-amber-300" title={`You own ${f.owned} of ${quantity}`}>{f.owned}/{quantity}</span>
    ) : null;
  return (
    <div
      className={`group relative rounded-[4.5%] focus-visible:outline focus-visible:outline-2 focus-visible:outline-offset-2 focus-visible:outline-[var(--accent)] ${stacked ? "[&_[data-testid=card-placeholder]>div:first-child]:pr-12" : "[&_[data-testid=card-placeholder]>div:first-child]:pl-[30px] [&_[data-testid=card-placeholder]>div:first-child]:pr-5"} ${frameClass(f)}`}
      title={`${card.name} — right-click for options`}
      {...previewAttributes(card)}
      data-testid="deck-card"
      data-name={card.name}
      {...dragHandlers(entry)}
      {...keyHandlers(entry, onOpen, onKeyMenu)}
      onClick={() => onOpen(entry)}
    >
      {!stacked && <span className="absolute left-1 top-1 rounded bg-black/75 px-1.5 text-xs font-bold text-white" data-testid="deck-card-quantity">{quantity}×</span>}
      {(stacked || f.changer || mark) && (
        <span className="absolute right-1 top-1 flex gap-1">
          {stacked && <span className="rounded bg-black/75 px-1.5 text-xs font-bold text-white" data-testid="deck-card-quantity">{quantity}×</span>}
          {f.changer && (
            <span className="rounded bg-black/75 p-0.5 text-yellow-300" title={`${card.name} is a game changer — a high-impact card that raises this deck's power bracket`}>
              <Zap size={12} />
            </span>
          )}
          {mark}
        </span>
      )}
      {(illegal || f.over || f.off) && (
        <span className="absolute bottom-1 left-1 flex gap-1">
          {illegal && (
            <span className="rounded bg-red-600 px-1 text-xs text-white" title={`${illegal} in ${format}`}>
              {f.verdict === "restricted" ? "!1" : "✕"}
            </span>
          )}
          {f.over && <span className="rounded bg-amber-700 px-1 text-xs text-white" title={`Too many copies of ${card.name} for ${format}`}>×{quantity}</span>}
          {f.off && (
            <span className="rounded bg-amber-700 p-0.5 text-white" title={`${card.name} is outside your commander's colour identity`}>
              <Palette size={12} />
            </span>
          )}
        </span>
      )}
      <CardImage card={card} size="normal" preview={false} />
      <span className="absolute bottom-1 right-1 hidden gap-1 group-hover:flex">
        <button className="rounded bg-black/80 px-2 text-sm text-white" title="Remove one" aria-label="Remove one" onClick={(e) => { e.stopPropagation(); onQuantity(entry, quantity - 1); }}>–</button>
        <button className="rounded bg-black/80 px-2 text-sm text-white" title="Add one" aria-label="Add one" onClick={(e) => { e.stopPropagation(); onQuantity(entry, quantity + 1); }}>+</button>
      </span>
    </div>
  );
}

function TextRow({ entry, format, flags, dragHandlers, onOpen, onKeyMenu }) {
  const f = flags(entry);
  const { card, quantity } = entry;
  return (
    <div
      className="flex cursor-default items-center gap-2 rounded px-2 py-0.5 text-sm hover:bg-hover focus-visible:outline focus-visible:outline-2 focus-visible:outline-[var(--accent)]"
      {...previewAttributes(card)}
      data-testid="deck-card"
      data-name={card.name}
      {...dragHandlers(entry)}
      {...keyHandlers(entry, onOpen, onKeyMenu)}
      onClick={() => onOpen(entry)}
    >
      <span className="w-8 text-right text-muted">{quantity}×</span>
      <span className="truncate">{card.name}</span>
      {f.changer && <Zap size={12} className="text-yellow-300" aria-label="Game changer" />}
      {f.over && <span className="text-amber-400" title={`Too many copies for ${format || "this format"}`}>×{quantity}</span>}
      {f.off && <Palette size={12} className="text-amber-400" aria-label="Outside the commander's colour identity" />}
      {entry.tags.map((t) => <span key={t} className="chip">{t}</span>)}
      <span className="ml-auto text-muted">{typeof card.usd === "number" ? money(card.usd) : ""}</span>
    </div>
  );
}

// Its picture and "Details" are buttons already; the menu key on either opens the card's menu.
function CommanderBlock({ entry, dragHandlers, onOpen, onKeyMenu }) {
  const { card } = entry;
  return (
    <div
      className="flex max-w-md gap-3"
      data-testid="deck-card"
      data-name={card.name}
      {...dragHandlers(entry)}
      onKeyDown={(e) => {
        if (!isMenuKey(e)) return;
        e.preventDefault();
        onKeyMenu(e.target, entry);
      }}
    >
      <button className="w-40 shrink-0" aria-haspopup="menu" {...previewAttributes(card)} onClick={() => onOpen(entry)}>
        <CardImage card={card} size="normal" preview={false} />
      </button>
      <div className="min-w-0 space-y-1 text-sm">
        <div className="font-display text-lg">{card.name}</div>
        <ManaCost cost={card.mana_cost} />
        <div className="text-muted">{card.type_line}</div>
        {card.oracle_text && <p className="line-clamp-6 whitespace-pre-line text-xs">{card.oracle_text}</p>}
        <div>{money(card.usd)}</div>
        <button className="text-xs text-accent hover:underline" onClick={() => onOpen(entry)}>Details</button>
      </div>
    </div>
  );
}
