// @ts-check
import { lazy, Suspense, useCallback, useEffect, useState } from "react";
import { Download, FileUp, ListPlus, Zap } from "lucide-react";
import { deliverSavedFile, openDialog, saveDialog } from "../../../bridge/index.js";
import { useCommand, useCommandValue } from "../../../bridge/useCommand.js";
import { askConfirm, askText, showToast } from "../../../overlays/host.js";
import { usePageReady } from "../../../shell/ready.js";
import { EmptyState, ErrorBanner, Modal, PageHeader, Panel, Spinner } from "../../../components/ui.jsx";
import ActionMenu from "../../../components/ActionMenu.jsx";
import { useMinWidth } from "../../../lib/useMinWidth.js";
import { count } from "../../../lib/format.js";
import ContextMenu, { CameraIcon } from "../../../components/ContextMenu.jsx";
import { foilLabel } from "../../../lib/games.js";
import { getActiveGame } from "../../core/commands.js";
import { deckCategoryFor } from "../../catalog/search.js";
import { incrementDeckCard, listDecks } from "../../decks/commands.js";
import {
  addCollectionItem, addWishlistItem, bulkMoveToWishlist, bulkRemoveCollection, bulkUpdateCollection,
  exportCollectionCsv, importCollectionCsv, importCollectionList, removeCollectionItem, setCollectionTrade,
  updateCollectionItem,
} from "../commands.js";
import { CONDITIONS, parsePurchasePrice, toggleAll, toggleOne } from "../collection.js";
import { useCollectionData } from "../hooks/useCollectionData.js";
import CollectionPanels, { NO_PANELS, PANELS, PanelToggles } from "../panels/CollectionPanels.jsx";
import AddCardModal from "../components/AddCardModal.jsx";
import BulkBar from "../components/BulkBar.jsx";
import CsvResultModal from "../components/CsvResultModal.jsx";
import ImportListModal from "../components/ImportListModal.jsx";
import OwnedStacks from "../components/OwnedStacks.jsx";
import OwnedTable from "../components/OwnedTable.jsx";
import QuickAddModal from "../components/QuickAddModal.jsx";
import { CollectionTiles, MissingPanel, ProfitPanel } from "../components/Summaries.jsx";
import { useDataChanged } from "../../../lib/dataChanged.js";

const CardDetail = lazy(() => import("../../catalog/components/CardDetail.jsx"));
const ScanCards = lazy(() => import("../../scanner/ScanCards.jsx"));

const CSV_FILTERS = [{ name: "CSV", extensions: ["csv"] }];

export default function CollectionPage() {
  const [filter, setFilter] = useState("");
  const data = useCollectionData(filter);
  const { items, summary, pnl, missing, loading, reload, whole } = data;
  // The banner: the newest failed load, bulk action or CSV import; a load that succeeds clears it.
  const [error, setError] = useState(null);
  useEffect(() => setError(data.error), [data.error, items]);
  const game = useCommandValue(getActiveGame, [], { initial: "mtg", keep: true, quiet: true }).value || "mtg";
  const deckList = useCommandValue(listDecks, [], { initial: [], keep: true, quiet: true });
  const decks = deckList.value ?? [];
  // A restore, a download or an import dropped on the window shows here at once.
  useDataChanged(() => {
    reload();
    deckList.reload();
  });

  const [selected, setSelected] = useState(() => new Set());
  const [view, setView] = useState("table");
  const [menu, setMenu] = useState(null);
  const [detail, setDetail] = useState(null);
  const [openPanels, setOpenPanels] = useState(NO_PANELS);
  const [dialog, setDialog] = useState(null); // "add" | "quick" | "list" | "scan"
  const [csvResult, setCsvResult] = useState(null);
  // A side column for the missing cards only where the table keeps its width.
  const wide = useMinWidth(1280);
  const roomy = useMinWidth(1360);
  const everything = useMinWidth(1600);
  const [missingFolded, setMissingFolded] = useState(true);

  usePageReady("collection", !loading || items.length > 0);

  // Single-copy actions tell of a failure as an error toast; the next load shows what is stored.
  const { run: runUpdate } = useCommand(updateCollectionItem);
  const { run: runRemove } = useCommand(removeCollectionItem);
  const add = useCommand(addCollectionItem);
  const wish = useCommand(addWishlistItem);
  const trade = useCommand(setCollectionTrade);
  const toDeck = useCommand(incrementDeckCard);
  const exportCsv = useCommand(exportCollectionCsv);
  // Bulk actions and the CSV import show their failures in the banner.
  const bulkEdit = useCommand(bulkUpdateCollection, { quiet: true });
  const bulkRemove = useCommand(bulkRemoveCollection, { quiet: true });
  const bulkMove = useCommand(bulkMoveToWishlist, { quiet: true });
  const bulkTrade = useCommand(setCollectionTrade, { quiet: true });
  const csvImport = useCommand(importCollectionCsv, { quiet: true });
  const bulkBusy = bulkEdit.loading || bulkRemove.loading || bulkMove.loading || bulkTrade.loading;

  const change = useCallback(
    async (item, fields) => {
      const outcome = await runUpdate({ id: item.id, quantity: null, condition: null, foil: null, ...fields });
      if (outcome.ok || outcome.error) reload();
    },
    [runUpdate, reload],
  );
  const removeItem = useCallback(
    async (item) => {
      const outcome = await runRemove(item.id);
      if (outcome.ok || outcome.error) reload();
    },
    [runRemove, reload],
  );
  const editPrice = useCallback(
    async (item) => {
      const answer = await askText({
        title: item.purchase_price != null ? "Edit purchase price" : "Set purchase price",
        label: `What did you pay per copy of ${item.card.name}?`,
        placeholder: "e.g. 3.50",
        initial: item.purchase_price != null ? String(item.purchase_price) : "",
      });
      if (answer === null) return;
      const price = parsePurchasePrice(answer);
      if (price === null) {
        showToast("Enter a valid price (a number ≥ 0).", "error");
        return;
      }
      const outcome = await runUpdate({ id: item.id, purchase_price: price });
      if (outcome.ok) {
        reload();
        showToast("Purchase price saved");
      }
    },
    [runUpdate, reload],
  );

  // The selection's ids; a bulk action that succeeds clears the selection.
  const ids = [...selected];
  const runBulk = async (runner, params, success) => {
    if (ids.length === 0) return;
    setError(null);
    const outcome = await runner.run(...params);
    if (!outcome.ok) {
      if (outcome.error) setError(outcome.error);
      return;
    }
    setSelected(new Set());
    reload();
    if (success) showToast(success(outcome.value));
  };
  const bulk = {
    edit: (fields) => runBulk(bulkEdit, [{ ids, ...fields }]),
    location: async () => {
      const answer = await askText({
        title: "Set storage location",
        label: `Applies to ${count(ids.length)} selected card(s)`,
        placeholder: "e.g. Binder A, Box 3…",
      });
      if (answer !== null) runBulk(bulkEdit, [{ ids, location: answer }], () => "Location updated");
    },
    trade: (on) => runBulk(bulkTrade, [ids, on]),
    wishlist: () => runBulk(bulkMove, [ids], () => `Moved ${count(ids.length)} item(s) to wishlist`),
    remove: async () => {
      const n = ids.length;
      const yes = await askConfirm({
        title: `Remove ${count(n)} item(s)?`,
        body: "They will be deleted from your collection. This cannot be undone.",
        confirmLabel: "Remove",
        danger: true,
      });
      if (yes) runBulk(bulkRemove, [ids], () => `Removed ${count(n)} item(s)`);
    },
  };

  const openMenu = useCallback((x, y, item) => setMenu({ x, y, item }), []);
  const menuItems = (item) => [
    { header: item.card.name },
    { label: "View details", onClick: () => setDetail(item.card) },
    { separator: true },
    { label: "Add one", onClick: () => change(item, { quantity: item.quantity + 1 }) },
    {
      label: "Remove one",
      onClick: () => (item.quantity <= 1 ? removeItem(item) : change(item, { quantity: item.quantity - 1 })),
    },
    {
      label: "Condition",
      submenu: CONDITIONS.map((c) => ({ label: c, checked: item.condition === c, onClick: () => change(item, { condition: c }) })),
    },
    { label: foilLabel(game), checked: item.foil, onClick: () => change(item, { foil: !item.foil }) },
    { label: item.purchase_price != null ? "Edit purchase price…" : "Set purchase price…", onClick: () => editPrice(item) },
    {
      label: item.for_trade ? "Remove from trade binder" : "Mark for trade",
      checked: item.for_trade,
      onClick: async () => {
        const outcome = await trade.run([item.id], !item.for_trade);
        if (outcome.ok || outcome.error) reload();
      },
    },
    {
      label: "Add to wishlist",
      onClick: async () => {
        const outcome = await wish.run({ scryfall_id: item.card.scryfall_id, quantity: 1 });
        if (outcome.ok) showToast("Added to wishlist");
      },
    },
    {
      label: "Add to deck",
      submenu:
        decks.length === 0
          ? [{ label: "No decks yet", disabled: true }]
          : decks.map((deck) => ({
              label: deck.name,
              onClick: async () => {
                const category = deckCategoryFor(game, item.card.type_line, "mainboard");
                const outcome = await toDeck.run(deck.id, item.card.scryfall_id, category, 1);
                if (outcome.ok) showToast(`Added ${item.card.name} to ${deck.name}`);
              },
            })),
    },
    { separator: true },
    { label: "Remove from collection", danger: true, onClick: () => removeItem(item) },
  ];

  const pickCard = async (card) => {
    const outcome = await add.run({ scryfall_id: card.scryfall_id, quantity: 1, purchase_price: card.usd });
    if (outcome.ok) reload();
  };

  const doExport = async () => {
    let path;
    try {
      path = await saveDialog({ defaultPath: "tallowmere-collection.csv", filters: CSV_FILTERS });
    } catch (err) {
      showToast(String(err), "error");
      return;
    }
    if (!path) return;
    const outcome = await exportCsv.run(path);
    if (!outcome.ok) return;
    deliverSavedFile(path);
    showToast("Collection exported");
  };

  const doImport = async () => {
    let chosen;
    try {
      chosen = await openDialog({ multiple: false, filters: CSV_FILTERS, for: "import_collection_csv" });
    } catch (err) {
      setError(String(err));
      return;
    }
    const path = Array.isArray(chosen) ? chosen[0] : chosen;
    if (!path) return;
    setError(null);
    const outcome = await csvImport.run(path);
    if (outcome.ok) {
      setCsvResult(outcome.value);
      reload();
    } else if (outcome.error) {
      setError(outcome.error);
    }
  };

  const onToggle = useCallback((id) => setSelected((s) => toggleOne(s, id)), []);
  // Selecting every entry waits until every entry is there.
  const onToggleAll = useCallback(() => whole && setSelected((s) => toggleAll(s, items)), [items, whole]);
  const anyPanel = Object.values(openPanels).some(Boolean);

  const actions = [
    { label: csvImport.loading ? "Importing…" : "Import CSV", icon: <FileUp size={15} />, onClick: doImport, disabled: csvImport.loading },
    { label: "Import list", icon: <ListPlus size={15} />, onClick: () => setDialog("list") },
    { label: "Export CSV", icon: <Download size={15} />, onClick: doExport },
    { label: "Quick add", icon: <Zap size={15} />, onClick: () => setDialog("quick") },
    { label: "Scan", icon: <CameraIcon size={15} />, onClick: () => setDialog("scan") },
  ];
  const inRow = (a) => everything || (roomy ? a.label === "Quick add" || a.label === "Scan" : a.label === "Quick add");
  const rowActions = actions.filter(inRow);
  const moreItems = [
    ...actions.filter((a) => !inRow(a)),
    ...(roomy
      ? []
      : [
          { separator: true },
          ...PANELS.map(({ key, show }) => ({
            label: show,
            checked: openPanels[key],
            onClick: () => setOpenPanels({ ...openPanels, [key]: !openPanels[key] }),
          })),
        ]),
  ];

  return (
    <div className="flex min-h-0 flex-1 flex-col">
      <PageHeader
        title="Collection"
        dense
        subtitle="Track owned cards, condition, value and storage"
        actions={
          // As many actions as the window has room for beside the title; the rest (and on
          // narrow windows the panel toggles) collapse into "More".
          <div className="flex items-center gap-1.5 [&_.btn-ghost]:gap-1 [&_.btn-ghost]:px-2.5 [&_.btn-ghost]:py-1.5 [&_.btn-ghost]:text-[13px]">
            {roomy && <PanelToggles open={openPanels} onChange={setOpenPanels} />}
            {rowActions.map((a) => (
              <button key={a.label} className="btn-ghost" disabled={a.disabled} onClick={a.onClick}>
                {a.icon} {a.label}
              </button>
            ))}
            {moreItems.length > 0 && <ActionMenu className="btn-ghost" items={moreItems} />}
            <button className="btn-primary px-3 py-1.5 text-[13px]" onClick={() => setDialog("add")}>
              + Add card
            </button>
          </div>
        }
      />
      {/* The body scrolls only when panels are open; the table fills what is left
          of the window and scrolls inside its panel. */}
      <div className="flex min-h-0 flex-1 flex-col overflow-y-auto px-8 pb-3">
        {summary && <CollectionTiles summary={summary} pnl={pnl} />}
        {anyPanel && (
          <div className="mb-4 space-y-4">
            <CollectionPanels open={openPanels} />
          </div>
        )}
        {error && (
          <div className="mb-3">
            <ErrorBanner error={error} />
          </div>
        )}

        <div className={`flex min-h-[22rem] flex-1 gap-4 ${wide ? "" : "flex-col"}`}>
          <Panel
            title="Owned Cards"
            dense
            className="flex min-h-[16rem] min-w-0 flex-1 flex-col"
            bodyClassName="min-h-0 flex-1 overflow-y-auto"
            action={
              <div className="flex items-center gap-2">
                {items.length > 0 && whole && <span className="text-xs text-faint" data-testid="owned-count">{count(items.length)} {items.length === 1 ? "entry" : "entries"}</span>}
                <div className="flex overflow-hidden rounded-lg border border-line text-xs" role="group" aria-label="View">
                  {["table", "stacks"].map((v) => (
                    <button
                      key={v}
                      className={`px-2.5 py-1 capitalize ${view === v ? "bg-raised text-accent" : "text-muted hover:text-ink"}`}
                      aria-pressed={view === v}
                      onClick={() => setView(v)}
                    >
                      {v}
                    </button>
                  ))}
                </div>
                <input
                  className="input h-7 w-52 py-1"
                  placeholder="Filter by name…"
                  aria-label="Filter by name"
                  value={filter}
                  onChange={(e) => setFilter(e.target.value)}
                />
              </div>
            }
          >
            {loading && items.length === 0 ? (
              <div className="flex justify-center py-12"><Spinner label="Loading collection…" /></div>
            ) : items.length === 0 ? (
              <EmptyState title="No cards in your collection" hint="Add cards you own to start tracking value." icon="▣" />
            ) : view === "stacks" ? (
              <div className="p-3">
                <OwnedStacks items={items} onMenu={openMenu} />
              </div>
            ) : (
              <>
                {selected.size > 0 && (
                  <div className="sticky top-0 z-[2] bg-panel px-1 pt-2">
                    <BulkBar
                      count={selected.size}
                      busy={bulkBusy}
                      onEdit={bulk.edit}
                      onLocation={bulk.location}
                      onTrade={bulk.trade}
                      onWishlist={bulk.wishlist}
                      onDelete={bulk.remove}
                    />
                  </div>
                )}
                <OwnedTable
                  items={items}
                  whole={whole}
                  selected={selected}
                  onToggle={onToggle}
                  onToggleAll={onToggleAll}
                  onChange={change}
                  onRemove={removeItem}
                  onMenu={openMenu}
                />
              </>
            )}
          </Panel>
          <MissingPanel
            missing={missing}
            known={summary !== null}
            noDecks={!deckList.loading && decks.length === 0}
            failed={!!data.error}
            className={wide ? "flex w-80 shrink-0 flex-col" : "flex shrink-0 flex-col"}
            folded={!wide && missingFolded}
            onFold={wide ? undefined : () => setMissingFolded((f) => !f)}
          />
        </div>
      </div>

      {menu && <ContextMenu x={menu.x} y={menu.y} items={menuItems(menu.item)} onClose={() => setMenu(null)} />}

      <AddCardModal
        open={dialog === "add"}
        onClose={() => setDialog(null)}
        title="Add card to collection"
        note="Cards are added as 1× NM non-foil — edit condition, foil and quantity in the table."
        onPick={pickCard}
      />
      {dialog === "quick" && <QuickAddModal open onClose={() => setDialog(null)} onAdded={reload} />}
      <ImportListModal
        open={dialog === "list"}
        onClose={() => setDialog(null)}
        title="Import cards to collection"
        destination="collection"
        onImport={importCollectionList}
        onDone={reload}
      />
      <CsvResultModal result={csvResult} onClose={() => setCsvResult(null)} />
      {/* The scanner exists only while its dialog is open: closing stops the camera and the recognizer. */}
      <Modal open={dialog === "scan"} onClose={() => setDialog(null)} title="Scan cards" xl>
        <Suspense fallback={<Spinner />}>
          <ScanCards addToCollection={addCollectionItem} onAdded={reload} />
        </Suspense>
      </Modal>

      <Modal open={!!detail} onClose={() => setDetail(null)} title={detail?.name} wide>
        {detail && (
          <Suspense fallback={<Spinner />}>
            <CardDetail key={detail.scryfall_id} card={detail} />
          </Suspense>
        )}
      </Modal>
    </div>
  );
}
