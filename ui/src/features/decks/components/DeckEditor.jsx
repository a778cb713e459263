// @ts-check
// The deck editor ("/decks/:deckId"): header, toolbar, category sections,
// context menu, dialogs and the side panels of one deck.
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { useNavigate } from "react-router-dom";
import { usePriceSource } from "../../core/hooks/useSettingValue.js";
import { Badge, ColorPips, ErrorBanner, Field, Modal, PageBody, PageHeader, Spinner } from "../../../components/ui.jsx";
import ContextMenu from "../../../components/ContextMenu.jsx";
import { counted, money } from "../../../lib/format.js";
import { gameFormats } from "../../../lib/games.js";
import { readStored, writeStored } from "../../../lib/storage.js";
import { askConfirm, askText, showToast } from "../../../overlays/host.js";
import { usePageReady } from "../../../shell/ready.js";
import { useShortcut } from "../../../shell/keyboard.js";
import CardDetail from "../../catalog/components/CardDetail.jsx";
import { saltTotal } from "../analysis.js";
import {
  GROUPS, SORTS, VIEWS, asideParts, canBeCommander, categoryLabel, commanderCheck, deckCounts, deckSizeParts, extraDeckCategory,
  filterEntries, isIllegalVerdict, legalityVerdict, moveTargets, toggleTag, visibleSections,
  valueScope,
} from "../deckView.js";
import { useDeckEditor } from "../hooks/useDeckEditor.js";
import { useDeckCommands, useRenameDeck } from "../hooks/useDeckCommands.js";
import { useGameChangers } from "../hooks/useGameChangers.js";
import DeckSection from "./DeckSection.jsx";
import { AddCardsDialog, ChooseArtDialog } from "./EditorDialogs.jsx";
import { BreakdownPanel, BuildabilityPanel, StatsPanel } from "./SidePanels.jsx";
import { AnalysisDialog, DrawOddsDialog } from "./AnalysisDialogs.jsx";
import { ExportMenu, ToolButton, exportItems, toolItem, useDeckTools } from "../DeckTools.jsx";
import ActionMenu from "../../../components/ActionMenu.jsx";
import { useMinWidth } from "../../../lib/useMinWidth.js";
import { BarChart3, Copy, Percent, Trash2 } from "lucide-react";

const stored = (key, allowed, fallback) => {
  const v = readStored(key);
  return allowed.includes(v) ? v : fallback;
};
const PRICE_SOURCES = [["usd", "TCGplayer ($)"], ["eur", "Cardmarket (€)"], ["tix", "MTGO (Tix)"]];

export default function DeckEditor({ deckId }) {
  const navigate = useNavigate();
  const { loaded, error, reload, actions, canUndo, canRedo } = useDeckEditor(deckId);
  const detail = loaded?.detail;
  const deck = detail?.deck;
  const game = deck?.game ?? "mtg";
  const changers = useGameChangers(game);
  const deckCalls = useDeckCommands(deckId, reload);
  const priceSource = usePriceSource();

  const [view, setView] = useState(() => stored("tm_deck_view", VIEWS, "stacks"));
  const [group, setGroup] = useState(() => stored("tm_deck_group", GROUPS.map((g) => g[0]), "type"));
  const [sort, setSort] = useState(() => stored("tm_deck_sort", SORTS.map((s) => s[0]), "mv"));
  const [filter, setFilter] = useState("");
  const [activeTag, setActiveTag] = useState(null);
  const [focus, setFocus] = useState(null); // {mode, label}
  const [menu, setMenu] = useState(null); // {x, y, entry}
  const [adding, setAdding] = useState(null); // category key
  const [art, setArt] = useState(null); // entry
  const [opened, setOpened] = useState(null); // card
  const [dialog, setDialog] = useState(null); // "analyze" | "odds"
  const drag = useRef(null); // {scryfall_id, category}

  // The whole-deck tools; their "+ Add" goes through the editor's own edit, with its undo.
  const addOne = (card) => {
    const existing = detail.entries.find((e) => e.category === "mainboard" && e.card.scryfall_id === card.scryfall_id);
    return actions.addPrinting(card.scryfall_id, "mainboard", (existing?.quantity ?? 0) + 1);
  };
  const tools = useDeckTools({ detail, reload, addOne });
  const wide = useMinWidth(1280);
  const roomy = useMinWidth(1440);

  usePageReady("deck", !!detail);
  const remember = (key, set) => (value) => {
    set(value);
    writeStored(key, value);
  };

  // Ctrl+Z undoes, Ctrl+Y or Ctrl+Shift+Z redoes, except while typing (the field's own).
  useShortcut("undo", () => {
    actions.undo();
  });
  useShortcut("redo", () => {
    actions.redo();
  });

  const entries = detail?.entries ?? [];
  const stats = detail?.stats;
  const commanders = entries.filter((e) => e.category === "commander");
  const filtering = !!(activeTag || filter.trim() || focus);
  const passing = useMemo(() => filterEntries(entries, { tag: activeTag, text: filter, focus, sortKey: sort }), [entries, activeTag, filter, focus, sort]);
  const sections = visibleSections(filtering ? passing : entries, { format: deck?.format, game, filtering });

  const flags = useMemo(() => {
    const over = new Set(stats?.legality?.over_limit ?? []);
    const off = new Set(stats?.legality?.off_color ?? []);
    return (entry) => ({
      verdict: legalityVerdict(entry.card, deck?.format),
      over: over.has(entry.card.name),
      off: off.has(entry.card.name),
      changer: changers.has(String(entry.card.name).toLowerCase()),
      owned: loaded?.owned?.[entry.card.oracle_id] ?? 0,
    });
  }, [stats, deck?.format, changers, loaded?.owned]);

  // The commander check before a card enters the command zone; a refusal sends nothing.
  const commanderAllowed = (card) => {
    const verdict = commanderCheck(card, commanders);
    if (!verdict.ok) {
      showToast(verdict.error, "error");
      return false;
    }
    if (verdict.warning) showToast(verdict.warning, "info");
    return true;
  };

  const moveTo = (entry, to) => {
    if (to === "commander" && !commanderAllowed(entry.card)) return;
    actions.move(entry, to);
  };

  const onDrop = (category) => {
    const source = drag.current;
    drag.current = null;
    if (!source) return;
    const entry = entries.find((e) => e.card.scryfall_id === source.scryfall_id && e.category === source.category);
    if (entry && entry.category !== category) moveTo(entry, category);
  };

  const setCustom = deckCalls.setCategory;
  const setTags = deckCalls.setTags;
  const askName = async (request) => {
    const answer = await askText(request);
    return answer === null || answer.trim() === "" ? null : answer.trim();
  };

  const menuItems = (entry) => {
    /** @type {any[]} the context menu's items (ContextMenu.jsx) */
    const items = [
      { header: entry.card.name },
      { label: "View details", onClick: () => setOpened(entry.card) },
      { label: "Change art / printing…", onClick: () => setArt(entry) },
      { separator: true },
      { label: "Add one", onClick: () => actions.setQuantity(entry, entry.quantity + 1) },
      { label: "Remove one", onClick: () => actions.setQuantity(entry, entry.quantity - 1) },
      { label: "Move to", submenu: moveTargets(game, entry.category).map((t) => ({ label: categoryLabel(t), onClick: () => moveTo(entry, t) })) },
      {
        label: "Set category",
        submenu: [
          ...(loaded?.categories ?? []).map((c) => ({ label: c, checked: c === entry.custom_category, onClick: () => setCustom(entry, c) })),
          {
            label: "New category…",
            onClick: async () => {
              const name = await askName({ title: "New category", label: "Category name (e.g. Ramp, Removal, Win-cons)", placeholder: "Ramp" });
              if (name) setCustom(entry, name);
            },
          },
          ...(entry.custom_category ? [{ label: "Clear category", onClick: () => setCustom(entry, null) }] : []),
        ],
      },
      {
        label: "Tags",
        submenu: [
          ...(loaded?.tags ?? []).map((t) => ({
            label: t,
            checked: entry.tags.some((x) => x.toLowerCase() === t.toLowerCase()),
            onClick: () => setTags(entry, toggleTag(entry.tags, t)),
          })),
          {
            label: "New tag…",
            onClick: async () => {
              const tag = await askName({ title: "Add tag", label: "Tag (e.g. removal, ramp, wincon)", placeholder: "removal" });
              if (tag) setTags(entry, toggleTag(entry.tags, tag));
            },
          },
          ...(entry.tags.length > 0 ? [{ label: "Clear tags", onClick: () => setTags(entry, []) }] : []),
        ],
      },
    ];
    if (canBeCommander(entry.card) && entry.category !== "commander")
      items.push({ label: "Set as commander", onClick: () => moveTo(entry, "commander") });
    items.push({ separator: true }, { label: "Remove all copies", danger: true, onClick: () => actions.setQuantity(entry, 0) });
    return items;
  };

  const addFromDialog = async (card, chosenCategory, alsoCollect) => {
    const category = extraDeckCategory(game, card.type_line, chosenCategory);
    if (category === "commander" && !commanderAllowed(card)) return;
    const existing = entries.find((e) => e.card.scryfall_id === card.scryfall_id && e.category === category);
    await actions.addPrinting(card.scryfall_id, category, (existing?.quantity ?? 0) + 1);
    // The card stays in the deck; a copy the collection did not take is said, not hidden.
    if (alsoCollect) deckCalls.collect(card.scryfall_id);
  };

  const duplicate = async () => {
    const copyId = await deckCalls.duplicate();
    if (copyId !== null) navigate(`/decks/${copyId}`);
  };
  const remove = async () => {
    const ok = await askConfirm({
      title: `Delete ${deck?.name ? `"${deck.name}"` : "this deck"}?`,
      body: "The deck and its card list will be removed. This cannot be undone.",
      confirmLabel: "Delete deck",
      danger: true,
    });
    if (!ok || !(await deckCalls.remove())) return;
    showToast("Deck deleted");
    navigate("/decks");
  };

  const deckTools = tools.tools;
  const analyzeTool = { label: "Analyze", Icon: BarChart3, onClick: () => setDialog("analyze") };
  const oddsTool = { label: "Draw odds", Icon: Percent, onClick: () => setDialog("odds") };
  const duplicateTool = { label: "Duplicate", Icon: Copy, onClick: duplicate };
  const deleteTool = { label: "Delete", Icon: Trash2, onClick: remove, danger: true };
  const rowTools = [deckTools.suggest, deckTools.playtest, analyzeTool, ...(roomy ? [oddsTool] : []), ...(wide ? [deckTools.combos] : [])].filter(Boolean);
  const separator = { separator: true };
  /** @type {any[]} the items of "More tools" (ActionMenu.jsx) */
  const moreTools = detail
    ? [
        ...(roomy ? [] : [oddsTool, ...(wide ? [] : [deckTools.combos])].filter(Boolean).map(toolItem).concat([separator])),
        ...[deckTools.primer, deckTools.optimizePrintings, deckTools.optimizeBasics, deckTools.versions].map(toolItem),
        separator,
        ...(wide ? [] : exportItems(detail, "Export: ")),
        ...[deckTools.image, deckTools.share, deckTools.copyList, deckTools.proxies, deckTools.buy].map(toolItem),
        ...(wide ? [] : [separator, toolItem(duplicateTool), toolItem(deleteTool)]),
      ]
    : [];

  if (!detail) {
    return (
      <div className="flex min-h-0 flex-1 flex-col">
        <PageHeader title="Deck" />
        <PageBody>
          {error ? <ErrorBanner error={error} /> : <div className="flex justify-center py-12"><Spinner label="Loading deck…" /></div>}
        </PageBody>
      </div>
    );
  }

  return (
    <div className="flex min-h-0 flex-1 flex-col">
      <PageHeader
        title={<DeckName deck={deck} onRenamed={reload} />}
        subtitle={<HeaderLine deck={deck} entries={entries} stats={stats} game={game} onFormat={deckCalls.setFormat} />}
      />
      {/* The actions get a row of their own under the name, every one named, on one line at any
          window width: the most used ones as buttons, the rest under "More tools" (below 1440 px
          also Draw odds; below 1280 px Combos, the export formats, Duplicate and Delete too). */}
      <div className="flex items-center gap-1 px-8 pb-3 [&>*]:shrink-0 [&>*]:whitespace-nowrap [&_.btn-ghost]:gap-1 [&_.btn-ghost]:px-2 [&_.btn-ghost]:py-1.5 [&_.btn-ghost]:text-[13px] [&_.btn-danger]:gap-1 [&_.btn-danger]:px-2 [&_.btn-danger]:py-1.5 [&_.btn-danger]:text-[13px]" data-testid="deck-actions">
        <button className="btn-ghost" onClick={() => navigate("/decks")}>← Decks</button>
        <button className="btn-ghost" title="Undo (Ctrl+Z)" aria-label="Undo" disabled={!canUndo} onClick={actions.undo}>↶</button>
        <button className="btn-ghost" title="Redo (Ctrl+Y)" aria-label="Redo" disabled={!canRedo} onClick={actions.redo}>↷</button>
        <span className="mx-0.5 h-5 w-px bg-line" aria-hidden="true" />
        {rowTools.map((t) => <ToolButton key={t.label} tool={t} />)}
        {wide && <ExportMenu detail={detail} />}
        <ActionMenu label="More tools" align="left" items={moreTools} />
        {wide && (
          <div className="ml-auto flex items-center gap-1 pl-2" data-testid="deck-lifecycle">
            <ToolButton tool={duplicateTool} />
            <ToolButton tool={deleteTool} className="btn-danger" />
          </div>
        )}
      </div>
      <PageBody>
        <ErrorBanner error={error} />
        <div className="mt-3 flex flex-col gap-6 xl:flex-row">
          <div className="min-w-0 flex-1">
            <div className="mb-3 flex flex-wrap items-center gap-2" data-testid="deck-toolbar">
              <button className="btn-primary" onClick={() => setAdding("mainboard")}>+ Add cards</button>
              <Field inline label="View as">
                <select className="input w-auto py-1" value={view} onChange={(e) => remember("tm_deck_view", setView)(e.target.value)}>
                  <option value="stacks">Stacks</option>
                  <option value="grid">Grid</option>
                  <option value="text">Text</option>
                </select>
              </Field>
              <div className="flex items-center gap-1 text-xs text-muted" role="group" aria-label="Group by">
                Group by
                {GROUPS.map(([key, label]) => (
                  <button key={key} className={`rounded px-2 py-1 ${group === key ? "bg-ember/20 text-accent ring-accent" : "hover:bg-hover"}`} aria-pressed={group === key} onClick={() => remember("tm_deck_group", setGroup)(key)}>
                    {label}
                  </button>
                ))}
              </div>
              <Field inline label="Sort by">
                <select className="input w-auto py-1" value={sort} onChange={(e) => remember("tm_deck_sort", setSort)(e.target.value)}>
                  {SORTS.map(([k, l]) => <option key={k} value={k}>{l}</option>)}
                </select>
              </Field>
              <Field inline label="Price source">
                <select
                  className="input w-auto py-1"
                  value={priceSource.value}
                  onChange={(e) => priceSource.choose(e.target.value)}
                >
                  {PRICE_SOURCES.map(([k, l]) => <option key={k} value={k}>{l}</option>)}
                </select>
              </Field>
              <input className="input w-48 py-1" aria-label="Filter deck" placeholder="Filter deck…" value={filter} onChange={(e) => setFilter(e.target.value)} />
              {filter && <button className="text-xs text-muted hover:text-ink" onClick={() => setFilter("")}>Clear</button>}
            </div>
            {loaded.tags.length > 0 && (
              <div className="mb-3 flex flex-wrap items-center gap-1.5 text-xs" data-testid="tag-filter">
                <span className="text-muted">Filter tag:</span>
                {loaded.tags.map((t) => {
                  const on = activeTag && activeTag.toLowerCase() === t.toLowerCase();
                  return (
                    <button key={t} className={`chip ${on ? "ring-accent text-ink" : ""}`} onClick={() => setActiveTag(on ? null : t)}>{t}</button>
                  );
                })}
                {activeTag && <button className="text-muted hover:text-ink" onClick={() => setActiveTag(null)}>Clear</button>}
              </div>
            )}
            {focus && (
              <div className="mb-3 flex items-center gap-2 text-xs">
                <span className="chip ring-accent">Focused: {focus.label || "—"}</span>
                <button className="text-muted hover:text-ink" onClick={() => setFocus(null)}>Clear focus</button>
              </div>
            )}
            {sections.map((key) => (
              <DeckSection
                key={key}
                category={key}
                entries={passing.filter((e) => e.category === key)}
                view={view}
                group={group}
                sort={sort}
                format={deck.format}
                flags={flags}
                onAdd={() => setAdding(key)}
                onDrop={onDrop}
                drag={drag}
                onQuantity={actions.setQuantity}
                onMenu={(x, y, entry) => setMenu({ x, y, entry })}
                onOpen={(entry) => setOpened(entry.card)}
              />
            ))}
            {entries.length === 0 && (
              <div className="py-10 text-center">
                <div className="text-3xl text-faint">▦</div>
                <div className="font-display text-lg">This deck is empty</div>
                <div className="text-sm text-muted">Use “Add cards” to search your database, then drag cards between sections.</div>
              </div>
            )}
          </div>
          <aside className="flex w-full shrink-0 flex-col gap-4 xl:w-[320px]">
            <BuildabilityPanel deckId={deckId} updatedAt={deck.updated_at} />
            <StatsPanel detail={detail} />
            <BreakdownPanel entries={entries} focus={focus} onFocus={setFocus} />
          </aside>
        </div>
      </PageBody>

      {menu && <ContextMenu x={menu.x} y={menu.y} items={menuItems(menu.entry)} onClose={() => setMenu(null)} />}
      <AddCardsDialog category={adding} deck={deck} onClose={() => setAdding(null)} onPick={addFromDialog} />
      <ChooseArtDialog entry={art} onClose={() => setArt(null)} onPick={(id) => art && actions.changePrinting(art, id)} />
      <Modal open={!!opened} onClose={() => setOpened(null)} title={opened?.name} wide>
        {opened && <CardDetail key={opened.scryfall_id} card={opened} />}
      </Modal>
      {dialog === "analyze" && <AnalysisDialog detail={detail} onClose={() => setDialog(null)} />}
      {dialog === "odds" && <DrawOddsDialog entries={entries} onClose={() => setDialog(null)} />}
      {tools.overlays}
    </div>
  );
}

function DeckName({ deck, onRenamed }) {
  const [editing, setEditing] = useState(false);
  const [text, setText] = useState(deck.name);
  const rename = useRenameDeck();
  useEffect(() => {
    if (!editing) setText(deck.name);
  }, [deck.name, editing]);

  const commit = async () => {
    const name = text.trim();
    if (name === "" || name === deck.name) {
      setEditing(false);
      setText(deck.name);
      return;
    }
    if (await rename.run(deck, name)) {
      showToast("Deck renamed");
      await onRenamed();
    } else {
      setText(deck.name);
    }
    setEditing(false);
  };

  if (!editing)
    return (
      <button className="text-left hover:text-accent" title="Rename this deck" onClick={() => setEditing(true)}>
        {deck.name}
      </button>
    );
  return (
    <input
      className="input font-display text-2xl"
      aria-label="Deck name"
      maxLength={120}
      autoFocus
      disabled={rename.busy}
      value={text}
      onFocus={(e) => e.target.select()}
      onChange={(e) => setText(e.target.value)}
      onBlur={commit}
      onKeyDown={(e) => {
        if (e.key === "Enter") e.currentTarget.blur();
        if (e.key === "Escape") {
          setText(deck.name);
          setEditing(false);
        }
      }}
    />
  );
}

function HeaderLine({ deck, entries, stats, game, onFormat }) {
  const formats = gameFormats(game);
  const keys = formats.map((f) => f.key);
  const options = keys.includes(deck.format) ? formats : [{ key: deck.format, label: deck.format }, ...formats];
  const illegal = entries.filter((e) => isIllegalVerdict(legalityVerdict(e.card, deck.format)));
  const isMagic = game === "mtg";
  const salt = isMagic ? saltTotal(entries) : 0;
  const counts = deckCounts(entries);
  // The figures wrap whole, never inside one; a dot goes before each but the first of its line
  // (the line's own dot lies in the clipped margin). Below the wide layout the bracket drops its
  // name (its title keeps the full text).
  const items = [
    <select key="format" className="input w-auto py-0.5 text-sm" aria-label="Format" title="Change the deck's format" value={deck.format} onChange={(e) => onFormat(e.target.value)}>
      {options.map((f) => <option key={f.key} value={f.key}>{f.label}</option>)}
    </select>,
    illegal.length === 0 ? (
      <Badge key="legal" tone="good">Legal</Badge>
    ) : (
      <span key="legal" title={illegal.map((e) => e.card.name).join(", ")}><Badge tone="warn">{illegal.length} not legal</Badge></span>
    ),
    <ColorPips key="colors" colors={stats.color_identity} />,
    <span key="size" title={`Deck size: ${deckSizeParts(counts)} (tokens not counted)`} data-testid="deck-size">
      {counted(counts.main, "card")}
      {asideParts(counts).map((part) => ` + ${part}`).join("")}
    </span>,
    <span key="value" title={`Estimated value of ${valueScope(counts) ? "every section (tokens not counted)" : "the deck"}`} data-testid="deck-value">
      Est. {money(stats.estimated_value_usd)}
      {valueScope(counts) && ` ${valueScope(counts)}`}
    </span>,
  ];
  if (isMagic) {
    items.push(
      <span key="bracket" title={`Power bracket ${stats.power.bracket}/5 · ${stats.power.label}`} data-testid="deck-bracket">
        Bracket {stats.power.bracket}/5<span className="hidden xl:inline"> · {stats.power.label}</span>
      </span>,
      <span key="salt" title={`Salt ${salt.toFixed(2)}: the sum of EDHREC saltiness scores (higher = more salt-inducing cards)`}>Salt {salt.toFixed(2)}</span>,
    );
  }
  return (
    <span className="block overflow-hidden p-0.5">
      <span data-testid="deck-header-line" className="-ml-4 flex flex-wrap items-center gap-y-1 [&>*]:flex [&>*]:items-center [&>*]:whitespace-nowrap [&>*]:before:inline-block [&>*]:before:w-4 [&>*]:before:text-center [&>*]:before:text-muted [&>*]:before:content-['·']">
        {items.map((item) => (
          <span key={item.key}>{item}</span>
        ))}
      </span>
    </span>
  );
}

