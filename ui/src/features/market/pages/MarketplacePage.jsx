// @ts-check
// The local marketplace simulation: storefront, own listings, cart, orders and
// messages with seller accounts. Every action reloads the page's data; a
// failure shows its text in the error banner (the dialogs show their own) and
// is never shown as done.
import { useCallback, useEffect, useRef, useState } from "react";
import { useCommand } from "../../../bridge/useCommand.js";
import { usePageReady } from "../../../shell/ready.js";
import { ErrorBanner, PageBody, PageHeader, Spinner, StatTile } from "../../../components/ui.jsx";
import { count, usd } from "../../../lib/format.js";
import {
  addToCart, checkout, clearCart, deleteListing, getCart, listConversations, listListings, listOrders, marketplaceOverview,
  publishListing, removeCartItem, seedDemoMarketplace, storefrontListings, unreadMessageCount, updateCartItem,
} from "../commands.js";
import { TABS, tabLabel } from "../market.js";
import CartTab from "../components/CartTab.jsx";
import DraftListingDialog from "../components/DraftListingDialog.jsx";
import MessageSellerDialog from "../components/MessageSellerDialog.jsx";
import MessagesTab from "../components/MessagesTab.jsx";
import MyListings from "../components/MyListings.jsx";
import OrdersTab from "../components/OrdersTab.jsx";
import Storefront from "../components/Storefront.jsx";

const NOTICE_MS = 2500;

async function loadMarket() {
  const [overview, storefront, listings, cart, orders, conversations, unread] = await Promise.all([
    marketplaceOverview(),
    storefrontListings(),
    listListings(),
    getCart(),
    listOrders(),
    listConversations(),
    unreadMessageCount(),
  ]);
  return { overview, storefront, listings, cart, orders, conversations, unread };
}

const EMPTY = { overview: null, storefront: [], listings: [], cart: null, orders: [], conversations: [], unread: 0 };

// One of the page's calls, run through a quiet runner: the page shows the failure itself.
const callCommand = (command, ...params) => command(...params);

export default function MarketplacePage() {
  const [tab, setTab] = useState("storefront");
  const [data, setData] = useState(EMPTY);
  const [loaded, setLoaded] = useState(false);
  const [error, setError] = useState(null);
  const [notice, setNotice] = useState(null);
  const [busy, setBusy] = useState(false);
  const [drafting, setDrafting] = useState(false);
  const [messageTarget, setMessageTarget] = useState(null);
  const noticeTimer = useRef(null);
  const runLoad = useCommand(loadMarket, { quiet: true }).run;
  const attempt = useCommand(callCommand, { quiet: true }).run;

  usePageReady("marketplace", loaded);

  const reload = useCallback(async () => {
    const outcome = await runLoad();
    if (outcome.ok) {
      setData(outcome.value);
      setLoaded(true);
      setError(null);
    } else if (outcome.error) {
      setError(outcome.error);
    }
    return outcome.ok;
  }, [runLoad]);

  useEffect(() => {
    reload();
  }, [reload]);
  useEffect(() => () => clearTimeout(noticeTimer.current), []);

  const showNotice = (text) => {
    clearTimeout(noticeTimer.current);
    setNotice(text);
    noticeTimer.current = setTimeout(() => setNotice(null), NOTICE_MS);
  };

  // An action: the command, then the reload and its notice; a failure is the banner's text.
  const act = async (command, params = [], notice) => {
    setBusy(true);
    try {
      const outcome = await attempt(command, ...params);
      if (!outcome.ok) {
        setError(outcome.error);
        return null;
      }
      await reload();
      const text = typeof notice === "function" ? notice(outcome.value) : notice;
      if (text) showNotice(text);
      setError(null);
      return outcome;
    } finally {
      setBusy(false);
    }
  };

  const { overview, storefront, listings, cart, orders, conversations, unread } = data;
  const cartCount = cart?.item_count ?? 0;

  const onCheckout = async () => {
    const done = await act(checkout, [], (r) => `Order #${r.order_id} placed — ${usd(r.total)}`);
    if (done) setTab("orders");
  };

  let action = null;
  if (tab === "storefront") {
    action = (
      <button className="btn-primary" disabled={busy} onClick={() => act(seedDemoMarketplace, [], "Demo storefront populated")}>
        Populate demo storefront
      </button>
    );
  } else if (tab === "listings") {
    action = (
      <button className="btn-primary" onClick={() => setDrafting(true)}>
        + Draft listing
      </button>
    );
  }

  return (
    <div className="flex min-h-0 flex-1 flex-col">
      <PageHeader
        title="Marketplace (Preview)"
        subtitle="A local buy/sell simulation — nothing leaves this machine and no real payments are processed"
        actions={action}
      />
      <PageBody>
        <div className="mb-4 rounded-lg border border-ember/40 bg-ember/5 px-4 py-2.5 text-sm text-muted">
          <span className="font-semibold text-ember">Simulation.</span> Checkout creates real local orders and records
          transactions against the foundation tables, but no payment is processed and there is no live marketplace network.
        </div>
        {overview && (
          <div className="mb-4 grid grid-cols-3 gap-3 xl:grid-cols-6" data-testid="market-tiles">
            <StatTile label="Listings" value={count(overview.listings)} accent />
            <StatTile label="Orders" value={count(overview.orders)} />
            <StatTile label="Sellers" value={count(overview.sellers)} />
            <StatTile label="Stores" value={count(overview.stores)} />
            <StatTile label="Users" value={count(overview.users)} />
            <StatTile label="Messages" value={count(overview.messages)} />
          </div>
        )}
        {notice && (
          <div role="status" className="mb-4 rounded-lg border border-green-500/40 bg-green-500/10 px-4 py-2.5 text-sm text-green-300">
            {notice}
          </div>
        )}
        {error && (
          <div className="mb-4">
            <ErrorBanner error={error} />
          </div>
        )}
        <div className="mb-4 flex gap-1 border-b border-line" role="tablist">
          {TABS.map((t) => (
            <button
              key={t}
              role="tab"
              aria-selected={tab === t}
              className={`-mb-px border-b-2 px-4 py-2 text-sm whitespace-nowrap ${
                tab === t ? "border-ember text-ink" : "border-transparent text-muted hover:text-ink"
              }`}
              onClick={() => setTab(t)}
            >
              {tabLabel(t, { cartCount, unread })}
            </button>
          ))}
        </div>
        {!loaded ? (
          <div className="flex justify-center py-16">
            <Spinner label="Loading marketplace…" />
          </div>
        ) : tab === "storefront" ? (
          <Storefront
            listings={storefront}
            busy={busy}
            onAdd={(l) => act(addToCart, [l.id, 1], "Added to cart")}
            onMessage={setMessageTarget}
          />
        ) : tab === "listings" ? (
          <MyListings
            listings={listings}
            onPublish={(l) => act(publishListing, [l.id, l.status !== "active"])}
            onDelete={(l) => act(deleteListing, [l.id])}
          />
        ) : tab === "cart" ? (
          <CartTab
            cart={cart}
            busy={busy}
            listings={listings}
            onStep={(line, delta) => act(updateCartItem, [line.id, line.quantity + delta])}
            onRemove={(line) => act(removeCartItem, [line.id])}
            onClear={() => act(clearCart)}
            onCheckout={onCheckout}
          />
        ) : tab === "orders" ? (
          <OrdersTab orders={orders} />
        ) : (
          <MessagesTab conversations={conversations} reload={reload} attempt={attempt} />
        )}
      </PageBody>

      <DraftListingDialog open={drafting} onClose={() => setDrafting(false)} onCreated={reload} />
      <MessageSellerDialog
        listing={messageTarget}
        onClose={() => setMessageTarget(null)}
        onSent={async () => {
          setMessageTarget(null);
          setTab("messages");
          await reload();
          showNotice("Message sent");
        }}
      />
    </div>
  );
}
