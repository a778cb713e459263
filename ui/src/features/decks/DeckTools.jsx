// @ts-check
// The deck editor's tools that work on the whole deck: tuning (suggestions,
// combos, printings, basics, versions), sharing and export, and the playtest
// table. Each tool is its name, icon and action ({label, Icon, onClick,
// disabled?, title?}); the editor shows it as a button or a menu item and
// renders the overlays once:
//
//   const { tools, overlays } = useDeckTools({ detail, reload, addOne });
//   <ToolButton tool={tools.suggest} /> … {overlays}
//
// `detail` is the loaded DeckDetail, `reload` reloads the editor, and `addOne`
// (optional) is the editor's quantity edit adding one copy of a card to the
// mainboard, resolving to true when it was added.
import { useCallback, useState } from "react";
import ActionMenu from "../../components/ActionMenu.jsx";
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

// The deck's export menu: "Export ▾" and the list's two text formats.
export function ExportMenu({ detail }) {
  return (
    <ActionMenu
      label="Export ▾"
      caret={false}
      align="left"
      icon={<Download size={15} aria-hidden="true" />}
      title="Export the list as a text file"
      items={exportItems(detail)}
    />
  );
}

/** The export formats as menu items; `prefix` names them where they stand among other tools. */
export function exportItems(detail, prefix = "") {
  return EXPORT_FORMATS.map(({ format, label }) => ({
    label: `${prefix}${label}`,
    icon: <Download size={14} />,
    onClick: () => exportDeckText(detail, format),
  }));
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

  if (!detail) return { tools: {}, overlays: null };
  /**
   * One tool: its name (the button's or menu item's text), icon and action; `title` is its tooltip.
   * @param {string} label @param {React.ElementType} Icon @param {() => void} onClick
   * @param {{ disabled?: boolean, title?: string }} [options]
   */
  const tool = (label, Icon, onClick, options = {}) => ({ label, Icon, onClick, ...options });
  const hasPrimer = (detail.deck.description ?? "").trim() !== "";
  const tools = {
    suggest: tool("Suggest", Sparkles, () => setOpen("suggest")),
    playtest: tool("Playtest", Play, () => setOpen("playtest")),
    combos: detail.deck.game === "mtg" ? tool("Combos", InfinityIcon, () => setOpen("combos")) : null,
    primer: tool(hasPrimer ? "Primer •" : "Primer", BookOpen, () => setOpen("primer")),
    optimizePrintings: tool("Optimize printings", Gem, () => setOpen("printings")),
    optimizeBasics: tool("Optimize basics", Mountain, rebalance, { disabled: basics.loading }),
    buy: tool("Buy on TCGplayer", ShoppingCart, () => buyOnTcgplayer(detail), { title: "Open this deck in a TCGplayer cart" }),
    versions: tool("Versions", History, () => setOpen("versions")),
    image: tool("Image", Image, () => exportDeckPicture(detail)),
    share: tool("Share", Share2, openShare, { disabled: share.loading }),
    copyList: tool("Copy list", ClipboardList, () => copyDeckList(detail)),
    proxies: tool("Proxies", Printer, () => setOpen("proxies")),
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
  return { tools, overlays };
}

/** A tool as a button with its icon and name. @param {{ tool: any, className?: string }} props */
export function ToolButton({ tool, className = "btn-ghost" }) {
  const { label, Icon, onClick, disabled, title } = tool;
  return (
    <button className={className} title={title} disabled={disabled} onClick={onClick}>
      <Icon size={15} aria-hidden="true" />
      {label}
    </button>
  );
}

/**
 * A tool as an item of an ActionMenu.
 * @param {{ label: string, Icon: any, onClick: () => void, disabled?: boolean, title?: string, danger?: boolean }} tool
 * @returns {any}
 */
export const toolItem = ({ label, Icon, onClick, disabled, title, danger }) => ({ label, icon: <Icon size={14} />, onClick, disabled, title, danger });
