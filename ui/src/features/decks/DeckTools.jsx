// @ts-check
// The deck editor's tools that work on the whole deck: tuning (suggestions,
// combos, printings, basics, versions), sharing and export, and the playtest
// table. The editor places each action button in its header and renders the
// overlays once:
//
//   const tools = useDeckTools({ detail, reload, addOne });
//   <PageHeader actions={<>{tools.actions.suggest}{tools.actions.playtest}…</>} />
//   {tools.overlays}
//
// `detail` is the loaded DeckDetail, `reload` reloads the editor, and `addOne`
// (optional) is the editor's quantity edit adding one copy of a card to the
// mainboard, resolving to true when it was added.
import { useCallback, useRef, useState } from "react";
import {
  BookOpen, ClipboardList, Download, Film, Gem, History, Image, Infinity as InfinityIcon, Mountain, Play, Printer, Share2,
  ShoppingCart, Sparkles,
} from "lucide-react";
import { useCommand } from "../../bridge/useCommand.js";
import { askConfirm, showToast } from "../../overlays/host.js";
import { exportDeckCode, optimizeDeckBasics, setDeckCard } from "./commands.js";
import PlaytestTable from "./playtest/PlaytestTable.jsx";
import PrimerDialog from "./sharing/PrimerDialog.jsx";
import ProxySheet from "./sharing/ProxySheet.jsx";
import ShareDialog from "./sharing/ShareDialog.jsx";
import { buyOnTcgplayer, copyDeckList, EXPORT_FORMATS, exportDeckPicture, exportDeckText } from "./sharing/sharingActions.js";
import CombosDialog from "./tuning/CombosDialog.jsx";
import OptimizePrintingsDialog from "./tuning/OptimizePrintingsDialog.jsx";
import SuggestionsDialog from "./tuning/SuggestionsDialog.jsx";
import { basicsPlanText } from "./tuning/tuningText.js";
import VersionsDialog from "./tuning/VersionsDialog.jsx";

// The header order of the tools (the editor puts its own between them).
export const DECK_TOOL_ORDER = [
  "suggest", "playtest", "combos", "primer", "optimizePrintings", "optimizeBasics", "buy", "versions", "export", "image",
  "share", "copyList", "proxies",
];

function ExportMenu({ detail }) {
  const [open, setOpen] = useState(false);
  const closing = useRef(null);
  return (
    <div className="relative">
      <button
        className="btn-ghost"
        aria-label="Export ▾"
        title="Export the list as a text file"
        aria-expanded={open}
        onClick={() => setOpen((o) => !o)}
        // Closed a moment after the focus leaves, so a click on an item still lands.
        onBlur={() => {
          closing.current = setTimeout(() => setOpen(false), 150);
        }}
        onFocus={() => clearTimeout(closing.current)}
      >
        <Download size={15} />
        <ToolLabel label="Export ▾" primary />
      </button>
      {/* The actions row starts at the page's left edge: the menu opens to the right, into the page. */}
      {open && (
        <div className="panel absolute left-0 top-full z-30 mt-1 min-w-[220px] py-1 text-sm shadow-2xl" role="menu">
          {EXPORT_FORMATS.map(({ format, label }) => (
            <button
              key={format}
              role="menuitem"
              className="block w-full px-3 py-1.5 text-left hover:bg-hover"
              onClick={() => {
                setOpen(false);
                exportDeckText(detail, format);
              }}
            >
              {label}
            </button>
          ))}
        </div>
      )}
    </div>
  );
}

// A tool button's label: the most used tools show theirs from 1280 px on, the
// rest from 1600 px on; narrower windows show the icon alone (the label stays
// the button's name and tooltip), so the actions keep to one row.
export function ToolLabel({ label, primary = false }) {
  return <span className={primary ? "hidden min-[1280px]:inline" : "hidden min-[1600px]:inline"}>{label}</span>;
}

export function useDeckTools({ detail, reload, addOne }) {
  const [open, setOpen] = useState(null); // the one open tool
  const [code, setCode] = useState(null);
  const share = useCommand(exportDeckCode);
  const basics = useCommand(optimizeDeckBasics);
  const addCall = useCommand(setDeckCard);
  const deckId = detail?.deck.id;
  const close = useCallback(() => setOpen(null), []);

  // Without the editor's own quantity edit: one more copy in the mainboard, then a reload.
  const addToMainboard = async (card) => {
    const current = detail.entries.find((e) => e.category === "mainboard" && e.card.scryfall_id === card.scryfall_id);
    const outcome = await addCall.run({ deck_id: deckId, scryfall_id: card.scryfall_id, category: "mainboard", quantity: (current?.quantity ?? 0) + 1 });
    if (outcome.ok) reload();
    return outcome.ok;
  };

  const rebalance = async () => {
    const yes = await askConfirm({
      title: "Optimize basic lands",
      body: "Rebalance your basic lands to match the deck's colored pips? The total number of basics stays the same — only the mix of Plains/Island/Swamp/Mountain/Forest changes.",
      confirmLabel: "Rebalance",
    });
    if (!yes) return;
    const outcome = await basics.run(deckId);
    if (!outcome.ok) return;
    showToast(basicsPlanText(outcome.value), outcome.value.changed ? "success" : "info");
    reload();
  };

  const openShare = async () => {
    const outcome = await share.run(deckId);
    if (!outcome.ok) return;
    setCode(outcome.value);
    setOpen("share");
  };

  if (!detail) return { actions: {}, overlays: null };
  /**
   * @param {string} label @param {React.ElementType} Icon @param {() => void} onClick
   * @param {{ primary?: boolean, disabled?: boolean, title?: string }} [options] all but `primary` go to the button
   */
  const button = (label, Icon, onClick, { primary = false, ...extra } = {}) => (
    <button className="btn-ghost" aria-label={label} title={label} onClick={onClick} {...extra}>
      <Icon size={15} />
      <ToolLabel label={label} primary={primary} />
    </button>
  );
  const hasPrimer = (detail.deck.description ?? "").trim() !== "";
  const actions = {
    suggest: button("Suggest", Sparkles, () => setOpen("suggest"), { primary: true }),
    playtest: button("Playtest", Play, () => setOpen("playtest"), { primary: true }),
    combos: detail.deck.game === "mtg" ? button("Combos", InfinityIcon, () => setOpen("combos"), { primary: true }) : null,
    primer: button(hasPrimer ? "Primer •" : "Primer", BookOpen, () => setOpen("primer")),
    optimizePrintings: button("Optimize printings", Gem, () => setOpen("printings")),
    optimizeBasics: button("Optimize basics", Mountain, rebalance, { disabled: basics.loading }),
    buy: button("Buy on TCGplayer", ShoppingCart, () => buyOnTcgplayer(detail), { title: "Open this deck in a TCGplayer cart" }),
    versions: button("Versions", History, () => setOpen("versions")),
    export: <ExportMenu detail={detail} />,
    image: button("Image", Image, () => exportDeckPicture(detail)),
    share: button("Share", Share2, openShare, { disabled: share.loading }),
    copyList: button("Copy list", ClipboardList, () => copyDeckList(detail)),
    proxies: button("Proxies", Printer, () => setOpen("proxies")),
  };

  const overlays = (
    <>
      {open === "suggest" && <SuggestionsDialog deckId={deckId} onClose={close} addOne={addOne ?? addToMainboard} />}
      {open === "combos" && <CombosDialog deckId={deckId} onClose={close} />}
      {open === "printings" && <OptimizePrintingsDialog deckId={deckId} onClose={close} reload={reload} />}
      {open === "versions" && <VersionsDialog deckId={deckId} onClose={close} reload={reload} />}
      {open === "share" && code !== null && <ShareDialog code={code} onClose={close} />}
      {open === "proxies" && <ProxySheet detail={detail} onClose={close} />}
      {open === "primer" && <PrimerDialog detail={detail} onClose={close} reload={reload} />}
      {open === "playtest" && <PlaytestTable deckId={deckId} onClose={close} />}
    </>
  );
  return { actions, overlays };
}

// All the tools' buttons in their header order, for an editor that shows them together.
export function DeckToolButtons({ actions }) {
  return (
    <>
      {DECK_TOOL_ORDER.map((key) => (actions[key] ? <span key={key} className="contents">{actions[key]}</span> : null))}
    </>
  );
}
