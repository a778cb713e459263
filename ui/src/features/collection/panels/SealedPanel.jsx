// @ts-check
import { useEffect, useRef, useState } from "react";
import { Package } from "lucide-react";
import { useCommand, useCommandValue } from "../../../bridge/useCommand.js";
import { askConfirm, errorToast, showToast } from "../../../overlays/host.js";
import { serviceFailureLine } from "../../../bridge/serviceFailure.js";
import { getActiveGame } from "../../core/commands.js";
import { useSyncProgress } from "../../import/hooks/useSyncProgress.js";
import { addSealedItem, deleteSealedItem, listSealedItems, searchSealedProducts, syncSealedProducts } from "../commands.js";
import { count, counted, usd } from "../../../lib/format.js";
import { Modal, Panel, Spinner, StatTile, TableHead } from "../../../components/ui.jsx";
import { gainText, sealedQuantity, sealedTexts, sealedTotals } from "./panelMath.js";

// Sealed market prices come from TCGplayer in US dollars, and the prices paid
// are entered beside them: the panel shows every amount in US dollars,
// whatever the chosen currency.
const USD = "usd";

// Booster boxes and other sealed products tracked as investments, with the
// catalogue sync and the add dialog. Loaded when shown; listens to the sync's
// progress only while shown.
export default function SealedPanel() {
  const game = useCommandValue(getActiveGame, [], { initial: "mtg", keep: true }).value || "mtg";
  const items = useCommandValue(listSealedItems, [], { initial: [], keep: true });
  const list = Array.isArray(items.value) ? items.value : [];
  const { progress, reset } = useSyncProgress();
  const sync = useCommand(syncSealedProducts, { quiet: true });
  const remove = useCommand(deleteSealedItem);
  const [adding, setAdding] = useState(false);

  const runSync = async () => {
    reset();
    const outcome = await sync.run(game);
    if (outcome.error) errorToast(serviceFailureLine("the TCGplayer price mirror", outcome.error));
    if (outcome.ok) showToast(`Synced ${counted(outcome.value.products, "sealed product")}`);
  };
  const confirmRemove = async (item) => {
    const yes = await askConfirm({ title: "Remove sealed item?", body: item.name, confirmLabel: "Remove", danger: true });
    if (!yes) return;
    if ((await remove.run(item.id)).ok) items.reload();
  };

  const syncLabel = sync.loading
    ? progress?.phase === "import" && progress.message
      ? `Syncing… ${progress.message}`
      : "Syncing…"
    : "Sync catalog";
  const totals = sealedTotals(list);
  const texts = sealedTexts(totals);

  return (
    <Panel
      title="Sealed products"
      action={
        <div className="flex items-center gap-3">
          <span className="text-[11px] uppercase tracking-wider text-faint">US dollars</span>
          <button className="text-xs text-muted hover:text-ink disabled:opacity-60" disabled={sync.loading} onClick={runSync}>
            {syncLabel}
          </button>
          <button className="btn-primary h-7 text-xs" onClick={() => setAdding(true)}>
            + Add sealed
          </button>
        </div>
      }
    >
      <div data-testid="sealed-panel">
        <div className="grid grid-cols-3 gap-3">
          <StatTile label="Market value" accent value={texts.market} sub={texts.marketNote} icon={<Package size={15} />} />
          <StatTile label="Cost basis" value={usd(totals.cost)} />
          <StatTile label="Gain / loss" value={texts.gain} sub={texts.gainNote} />
        </div>
        {items.loading && list.length === 0 ? (
          <div className="mt-4"><Spinner label="Loading sealed products…" /></div>
        ) : list.length === 0 ? (
          <p className="mt-4 text-sm text-muted">
            No sealed products tracked yet. Sync the catalog, then “Add sealed” to track booster boxes, ETBs and more as
            investments.
          </p>
        ) : (
          <SealedTable items={list} onRemove={confirmRemove} />
        )}
      </div>
      {adding && (
        <AddSealedDialog
          onClose={() => setAdding(false)}
          onAdded={() => {
            setAdding(false);
            items.reload();
          }}
        />
      )}
    </Panel>
  );
}

function SealedTable({ items, onRemove }) {
  return (
    <table className="mt-4 w-full text-sm" data-testid="sealed-items">
      <TableHead
        columns={["Product", ...["Qty", "Paid", "Market", "Value", "Δ"].map((label) => ({ label, right: true })), ""]}
      />
      <tbody className="divide-y divide-line">
        {items.map((item) => {
          const value = (item.market_price ?? 0) * item.quantity;
          const known = item.market_price != null && item.purchase_price != null;
          const delta = known ? value - item.purchase_price * item.quantity : null;
          return (
            <tr key={item.id}>
              <td className="py-2">
                <div>{item.name}</div>
                {item.set_name && <div className="text-xs text-faint">{item.set_name}</div>}
              </td>
              <td className="py-2 text-right">{count(item.quantity)}</td>
              <td className="py-2 text-right">{item.purchase_price == null ? "—" : usd(item.purchase_price)}</td>
              <td className="py-2 text-right">{item.market_price == null ? "—" : usd(item.market_price)}</td>
              <td className="py-2 text-right">{item.market_price == null ? "—" : usd(value)}</td>
              <td className={`py-2 text-right ${delta == null ? "" : delta >= 0 ? "text-green-400" : "text-red-400"}`}>
                {delta == null ? "—" : gainText(delta, USD)}
              </td>
              <td className="py-2 pl-2 text-right">
                <button
                  className="text-muted hover:text-red-400"
                  title="Remove"
                  aria-label="Remove sealed item"
                  onClick={() => onRemove(item)}
                >
                  ✕
                </button>
              </td>
            </tr>
          );
        })}
      </tbody>
    </table>
  );
}

const LOOKUP_DELAY_MS = 200;

function AddSealedDialog({ onClose, onAdded }) {
  const [search, setSearch] = useState("");
  const [hits, setHits] = useState([]);
  const [listOpen, setListOpen] = useState(true);
  const [chosen, setChosen] = useState(null);
  const [name, setName] = useState("");
  const [qty, setQty] = useState("1");
  const [paid, setPaid] = useState("");
  const [acquired, setAcquired] = useState("");
  const [notes, setNotes] = useState("");
  const lookup = useCommand(searchSealedProducts, { latestOnly: true });
  const add = useCommand(addSealedItem);
  const timer = useRef(null);
  useEffect(() => () => clearTimeout(timer.current), []);

  const onSearch = (text) => {
    setSearch(text);
    setChosen(null);
    setListOpen(true);
    clearTimeout(timer.current);
    const trimmed = text.trim();
    if (trimmed.length < 2) {
      lookup.drop();
      setHits([]);
      return;
    }
    timer.current = setTimeout(async () => {
      const outcome = await lookup.run(trimmed, 25);
      if (outcome.ok) setHits(Array.isArray(outcome.value) ? outcome.value : []);
    }, LOOKUP_DELAY_MS);
  };
  const pick = (hit) => {
    setChosen(hit);
    setName(hit.name);
    if (paid.trim() === "" && hit.market_price != null) setPaid(String(hit.market_price));
    setListOpen(false);
  };
  const submit = async () => {
    const trimmed = name.trim();
    const price = paid.trim() === "" ? null : Number(paid);
    const item = {
      product_id: chosen?.product_id ?? null,
      name: trimmed,
      set_name: chosen?.group_name ?? null,
      quantity: sealedQuantity(qty),
      purchase_price: price === null || !Number.isFinite(price) ? null : price,
      acquired_at: acquired || null,
      notes: notes.trim() || null,
    };
    if ((await add.run(item)).ok) {
      showToast(`Added ${trimmed}`);
      onAdded();
    }
  };

  return (
    <Modal open onClose={onClose} title="Add sealed product" wide>
      <div className="space-y-4" data-testid="add-sealed">
        <label className="block text-sm">
          <span className="text-muted">Search the catalog</span>
          <input
            className="input mt-1 w-full"
            autoFocus
            placeholder="e.g. booster box, elite trainer box…"
            value={search}
            onChange={(e) => onSearch(e.target.value)}
          />
        </label>
        <p className="text-xs text-faint">
          No results? Sync the catalog first (button on the Sealed panel), or just type a name below to track it manually.
        </p>
        {listOpen && hits.length > 0 && (
          <ul className="max-h-60 divide-y divide-line overflow-y-auto rounded-lg border border-line" data-testid="sealed-hits">
            {hits.map((h) => (
              <li key={h.product_id}>
                <button className="flex w-full items-center gap-3 px-3 py-2 text-left hover:bg-hover" onClick={() => pick(h)}>
                  <span className="min-w-0 flex-1">
                    <span className="block truncate">{h.name}</span>
                    {h.group_name && <span className="block truncate text-xs text-faint">{h.group_name}</span>}
                  </span>
                  <span className="text-sm">{h.market_price == null ? "—" : usd(h.market_price)}</span>
                </button>
              </li>
            ))}
          </ul>
        )}
        <div className="grid grid-cols-2 gap-3 md:grid-cols-4">
          <label className="col-span-2 block text-sm">
            <span className="text-muted">Name</span>
            <input className="input mt-1 w-full" value={name} onChange={(e) => setName(e.target.value)} />
          </label>
          <label className="block text-sm">
            <span className="text-muted">Qty</span>
            <input className="input mt-1 w-full" type="number" min="1" value={qty} onChange={(e) => setQty(e.target.value)} />
          </label>
          <label className="block text-sm">
            <span className="text-muted">Paid (each)</span>
            <input
              className="input mt-1 w-full"
              type="number"
              min="0"
              step="0.01"
              placeholder="optional"
              value={paid}
              onChange={(e) => setPaid(e.target.value)}
            />
          </label>
          <label className="col-span-2 block text-sm">
            <span className="text-muted">Acquired</span>
            <input className="input mt-1 w-full" type="date" value={acquired} onChange={(e) => setAcquired(e.target.value)} />
          </label>
          <label className="col-span-2 block text-sm">
            <span className="text-muted">Notes</span>
            <input className="input mt-1 w-full" value={notes} onChange={(e) => setNotes(e.target.value)} />
          </label>
        </div>
        <div className="flex justify-end gap-2">
          <button className="btn-ghost" onClick={onClose}>
            Cancel
          </button>
          <button className="btn-primary" disabled={name.trim() === "" || add.loading} onClick={submit}>
            Add
          </button>
        </div>
      </div>
    </Modal>
  );
}
