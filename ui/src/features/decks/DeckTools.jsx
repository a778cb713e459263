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
        aria-expanded={open}
        onClick={() => setOpen((o) => !o)}
        // Closed a moment after the focus leaves, so a click on an item still lands.
        onBlur={() => {
          closing.current = setTimeout(() => setOpen(false), 150);
        }}
        onFocus={() => clearTimeout(closing.current)}
      >
        Export ▾
      </button>
      {open && (
        <div className="panel absolute right-0 top-full z-30 mt-1 min-w-[220px] py-1 text-sm shadow-2xl" role="menu">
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
  const button = (label, onClick, extra = {}) => (
    <button className="btn-ghost" onClick={onClick} {...extra}>
      {label}
    </button>
  );
  const hasPrimer = (detail.deck.description ?? "").trim() !== "";
  const actions = {
    suggest: button("Suggest", () => setOpen("suggest")),
    playtest: button("Playtest", () => setOpen("playtest")),
    combos: detail.deck.game === "mtg" ? button("Combos", () => setOpen("combos")) : null,
    primer: button(hasPrimer ? "Primer •" : "Primer", () => setOpen("primer")),
    optimizePrintings: button("Optimize printings", () => setOpen("printings")),
    optimizeBasics: button("Optimize basics", rebalance, { disabled: basics.loading }),
    buy: button("Buy on TCGplayer", () => buyOnTcgplayer(detail), { title: "Open this deck in a TCGplayer cart" }),
    versions: button("Versions", () => setOpen("versions")),
    export: <ExportMenu detail={detail} />,
    image: button("Image", () => exportDeckPicture(detail)),
    share: button("Share", openShare, { disabled: share.loading }),
    copyList: button("Copy list", () => copyDeckList(detail)),
    proxies: button("Proxies", () => setOpen("proxies")),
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
