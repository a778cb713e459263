// @ts-check
import { useEffect, useRef, useState } from "react";
import { Bell, ListPlus } from "lucide-react";
import { useCommand, useCommandValue } from "../../../bridge/useCommand.js";
import { usePageReady } from "../../../shell/ready.js";
import { EmptyState, ErrorBanner, Field, ManaCost, PageBody, PageHeader, Panel, Spinner, StatTile } from "../../../components/ui.jsx";
import { count, money } from "../../../lib/format.js";
import {
  addWishlistItem, importWishlist, listWishlist, moveWishlistToCollection, removeWishlistItem, setWishlistTarget,
  wishlistSummary,
} from "../commands.js";
import { parseTarget, targetLabel, unitPrice } from "../collection.js";
import AddCardModal from "../components/AddCardModal.jsx";
import ImportListModal from "../components/ImportListModal.jsx";
import { useDataChanged } from "../../../lib/dataChanged.js";
import { previewAttributes } from "../../catalog/components/pictureAddress.js";

async function loadWishlist() {
  const [items, summary] = await Promise.all([listWishlist(), wishlistSummary()]);
  return { items, summary };
}

export default function WishlistPage() {
  const wishlist = useCommandValue(loadWishlist, [], { initial: { items: [], summary: null }, keep: true, quiet: true });
  const data = wishlist.value;
  const { loading, error, reload } = wishlist;
  useDataChanged(reload);
  const [dialog, setDialog] = useState(null); // "add" | "list"

  usePageReady("wishlist", !loading || data.items.length > 0);

  // Row actions and the target tell of a failure as an error toast; the reload shows what is stored.
  const { run: runAdd } = useCommand(addWishlistItem);
  const { run: runTarget } = useCommand(setWishlistTarget);
  const { run: runMove } = useCommand(moveWishlistToCollection);
  const { run: runRemove } = useCommand(removeWishlistItem);
  const after = (promise) => promise.then((outcome) => (outcome.ok || outcome.error) && reload());

  const { items, summary } = data;
  const atTarget = items.filter((i) => i.alert).length;

  return (
    <div className="flex min-h-0 flex-1 flex-col">
      <PageHeader
        title="Wishlist"
        subtitle="Cards you're hunting for"
        actions={
          <>
            <button className="btn-ghost" onClick={() => setDialog("list")}>
              <ListPlus size={15} /> Import list
            </button>
            <button className="btn-primary" onClick={() => setDialog("add")}>
              + Add card
            </button>
          </>
        }
      />
      <PageBody>
        {summary && (
          <div className="mb-3 grid grid-cols-2 gap-3 lg:grid-cols-4" data-testid="wishlist-tiles">
            <StatTile compact label="Estimated Cost" value={money(summary.estimated_cost_usd)} accent />
            <StatTile compact label="Cards" value={count(summary.total_cards)} />
            <StatTile compact label="Unique" value={count(summary.unique_cards)} />
            <StatTile compact label="At Target" value={count(atTarget)} sub="price alerts" />
          </div>
        )}
        {error && (
          <div className="mb-4">
            <ErrorBanner error={error} />
          </div>
        )}
        <Panel title="Wishlist">
          {loading && items.length === 0 ? (
            <div className="flex justify-center py-12"><Spinner label="Loading wishlist…" /></div>
          ) : items.length === 0 ? (
            <EmptyState title="Your wishlist is empty" hint="Add cards you'd like to acquire and track their cost." icon="☆" />
          ) : (
            <ul className="divide-y divide-line/60" data-testid="wishlist-rows">
              {items.map((item) => (
                <WishRow
                  key={item.id}
                  item={item}
                  onTarget={(target) => after(runTarget(item.id, target))}
                  onMove={() => after(runMove(item.id))}
                  onRemove={() => after(runRemove(item.id))}
                />
              ))}
            </ul>
          )}
        </Panel>
      </PageBody>

      <AddCardModal
        open={dialog === "add"}
        onClose={() => setDialog(null)}
        title="Add card to wishlist"
        onPick={async (card) => {
          const outcome = await runAdd({ scryfall_id: card.scryfall_id, quantity: 1 });
          if (outcome.ok) reload();
        }}
      />
      <ImportListModal
        open={dialog === "list"}
        onClose={() => setDialog(null)}
        title="Import cards to wishlist"
        destination="wishlist"
        onImport={importWishlist}
        onDone={reload}
      />
    </div>
  );
}

function WishRow({ item, onTarget, onMove, onRemove }) {
  const stored = item.target_price;
  // The stored target with its cents, as the prices beside it show them.
  const shown = stored == null ? "" : stored.toFixed(2);
  const [target, setTarget] = useState(shown);
  // A reload that lands while the field is being typed in leaves what is typed; the field takes the
  // stored target when it is left.
  const editing = useRef(false);
  useEffect(() => {
    if (!editing.current) setTarget(shown);
  }, [shown]);
  const card = item.card;
  const leave = () => {
    editing.current = false;
    // An untouched field keeps the stored target, even one with finer cents than the field shows.
    const value = parseTarget(target);
    if (target !== shown && value !== stored) onTarget(value);
    else setTarget(shown);
  };
  return (
    <li
      className={`flex h-9 items-center gap-2 px-2 text-sm xl:gap-3 ${item.alert ? "bg-green-500/10" : ""}`}
      {...previewAttributes(card)}
      data-testid="wishlist-row"
      data-alert={item.alert || undefined}
    >
      {/* One line whatever the row shows: the alert is a mark beside the name, so every row is as high.
          The name keeps room for its first words; on a narrow window the mana cost and the set give
          way first, and nothing of the row ever runs into the price beside it. */}
      <div className="flex min-w-0 flex-1 items-center gap-2 overflow-hidden">
        <span className="text-muted">{item.quantity}×</span>
        <span className="min-w-[5.5rem] truncate font-medium" title={card.name}>{card.name}</span>
        <span className="hidden shrink-0 text-[11px] uppercase text-faint xl:inline">{card.set_code}</span>
        {item.foil && <span className="chip shrink-0">Foil</span>}
        {item.alert && (
          <span className="flex shrink-0 items-center gap-1 text-xs text-green-400" title="At or below your target price">
            <Bell size={12} aria-hidden="true" /> <span>at target</span>
          </span>
        )}
      </div>
      <span className="hidden lg:inline-flex">
        <ManaCost cost={card.mana_cost} />
      </span>
      <span className="w-16 shrink-0 text-right tabular-nums xl:w-20" title={item.foil ? "Foil price" : undefined} data-testid="wishlist-price">
        {money(unitPrice(item))}
      </span>
      <Field inline label={targetLabel()} title="Alert when price ≤ target">
        <input
          type="number"
          step="0.01"
          className="input no-spin h-7 w-20 px-2 py-0.5 xl:w-24"
          placeholder="target"
          aria-label={`Target price of ${card.name}`}
          value={target}
          onChange={(e) => setTarget(e.target.value)}
          onFocus={() => (editing.current = true)}
          onBlur={leave}
          onKeyDown={(e) => e.key === "Enter" && e.currentTarget.blur()}
        />
      </Field>
      <button className="btn-ghost px-2.5 py-0.5 text-xs" title="Move to collection" onClick={onMove}>→ Owned</button>
      <button className="px-2 text-muted hover:text-red-400" title="Remove from wishlist" aria-label={`Remove ${card.name}`} onClick={onRemove}>
        ✕
      </button>
    </li>
  );
}
