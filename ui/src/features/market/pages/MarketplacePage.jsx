// @ts-check
// The local marketplace simulation: storefront, own listings, cart, orders and
// messages with seller accounts. Every action reloads the page's data; a
// failure shows its text in the error banner (the dialogs show their own) and
// is never shown as done.
import { useCallback, useEffect, useRef, useState } from "react";
import { useCommand } from "../../../bridge/useCommand.js";
import { usePageReady } from "../../../shell/ready.js";
import { Badge, EmptyState, ErrorBanner, PageBody, PageHeader, Panel, Spinner, StatTile, TableHead } from "../../../components/ui.jsx";
import { count, dateTime, usd } from "../../../lib/format.js";
import CardImage from "../../catalog/components/CardImage.jsx";
import {
  addToCart, checkout, clearCart, deleteListing, getCart, getThread, listConversations, listListings, listOrders,
  marketplaceOverview, publishListing, removeCartItem, seedDemoMarketplace, sendMessage, storefrontListings,
  unreadMessageCount, updateCartItem,
} from "../commands.js";
import { TABS, listingCard, tabLabel } from "../market.js";
import DraftListingDialog from "../components/DraftListingDialog.jsx";
import MessageSellerDialog from "../components/MessageSellerDialog.jsx";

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

function Storefront({ listings, busy, onAdd, onMessage }) {
  if (listings.length === 0) {
    return (
      <EmptyState
        title="Storefront is empty"
        hint="Use “Populate demo storefront”, or publish one of your own listings from the My Listings tab."
        icon="◇"
      />
    );
  }
  return (
    <div className="grid grid-cols-2 gap-3 md:grid-cols-3 lg:grid-cols-4 xl:grid-cols-5" data-testid="storefront">
      {listings.map((l) => (
        <div key={l.id} className="panel card-lift flex flex-col p-2.5" data-testid="storefront-tile">
          <CardImage card={listingCard(l)} size="small" />
          <div className="mt-2 truncate text-sm font-medium" title={l.card_name ?? "Card"}>
            {l.card_name ?? "Card"}
          </div>
          <div className="truncate text-xs text-muted">
            {l.seller} · {l.condition}
            {l.foil ? " · Foil" : ""}
          </div>
          <div className="mt-1 flex items-baseline justify-between">
            <span className="font-display text-lg text-ember">{usd(l.price)}</span>
            <span className="text-xs text-faint">{l.quantity} left</span>
          </div>
          <div className="mt-2 flex gap-1.5">
            <button className="btn-primary flex-1 justify-center px-2 py-1.5" disabled={busy} onClick={() => onAdd(l)}>
              Add to cart
            </button>
            <button className="btn-ghost px-2.5 py-1.5" title={`Message ${l.seller}`} aria-label={`Message ${l.seller}`} onClick={() => onMessage(l)}>
              ✉
            </button>
          </div>
        </div>
      ))}
    </div>
  );
}

const STATUS_TONES = { active: "good", sold: "warn" };

function MyListings({ listings, onPublish, onDelete }) {
  if (listings.length === 0) {
    return <EmptyState title="No listings" hint="Create a draft listing, then publish it to put it on the storefront." icon="◇" />;
  }
  return (
    <Panel title="Your Listings">
      <table className="w-full text-sm" data-testid="my-listings">
        <TableHead
          cell="pb-2"
          columns={[
            "Card", "Cond.", "Foil", { label: "Qty", right: true }, { label: "Price", right: true },
            { label: "Status", className: "pl-4" }, { label: "Actions", right: true },
          ]}
        />
        <tbody>
          {listings.map((l) => (
            <tr key={l.id} className="table-row" data-testid="listing-row">
              <td className="py-1.5 pr-2">{l.card_name ?? l.scryfall_id}</td>
              <td className="py-1.5">{l.condition}</td>
              <td className="py-1.5">{l.foil ? "✓" : "—"}</td>
              <td className="py-1.5 text-right tabular-nums">{l.quantity}</td>
              <td className="py-1.5 text-right tabular-nums">{usd(l.price)}</td>
              <td className="py-1.5 pl-4">
                <Badge tone={STATUS_TONES[l.status] ?? "default"}>{l.status}</Badge>
              </td>
              <td className="whitespace-nowrap py-1.5 text-right">
                {l.status !== "sold" && (
                  <button className="mr-3 text-xs text-ember hover:underline" onClick={() => onPublish(l)}>
                    {l.status === "active" ? "Unpublish" : "Publish"}
                  </button>
                )}
                <button className="text-muted hover:text-red-400" title="Delete listing" aria-label={`Delete ${l.card_name ?? l.scryfall_id}`} onClick={() => onDelete(l)}>
                  ✕
                </button>
              </td>
            </tr>
          ))}
        </tbody>
      </table>
    </Panel>
  );
}

// A cart line as the card picture shows it; its printing is the listing's.
function lineCard(line, listings) {
  const listing = listings.find((l) => l.id === line.listing_id);
  return { scryfall_id: listing?.scryfall_id, name: line.card_name ?? "Card", image_small: line.image_small, image_normal: line.image_small };
}

function CartTab({ cart, listings, busy, onStep, onRemove, onClear, onCheckout }) {
  if (!cart) return null;
  if (cart.lines.length === 0) return <EmptyState title="Your cart is empty" hint="Add cards from the Storefront tab." icon="🛒" />;
  return (
    <Panel title="Cart">
      <ul className="divide-y divide-line/60" data-testid="cart-lines">
        {cart.lines.map((line) => (
          <li key={line.id} className="flex items-center gap-3 py-2" data-testid="cart-line">
            <div className="w-[34px] shrink-0">
              {line.image_small && <CardImage card={lineCard(line, listings)} size="small" className="rounded" />}
            </div>
            <div className="min-w-0 flex-1">
              <div className="truncate font-medium">{line.card_name ?? "Card"}</div>
              <div className="text-xs text-muted">
                {line.condition}
                {line.foil ? " · Foil" : ""} · {usd(line.unit_price)} ea
              </div>
            </div>
            <div className="flex items-center gap-1" role="group" aria-label={`Quantity of ${line.card_name ?? "Card"}`}>
              <button className="btn-ghost h-7 w-7 justify-center p-0" aria-label="One fewer" onClick={() => onStep(line, -1)}>
                –
              </button>
              <span className="w-8 text-center tabular-nums" data-testid="cart-quantity">{line.quantity}</span>
              <button
                className="btn-ghost h-7 w-7 justify-center p-0"
                aria-label="One more"
                disabled={line.quantity >= line.available}
                onClick={() => onStep(line, 1)}
              >
                +
              </button>
            </div>
            <span className="w-24 text-right tabular-nums">{usd(line.unit_price * line.quantity)}</span>
            <button className="text-muted hover:text-red-400" title="Remove from cart" aria-label="Remove from cart" onClick={() => onRemove(line)}>
              ✕
            </button>
          </li>
        ))}
      </ul>
      <div className="mt-4 flex items-center justify-between gap-3 border-t border-line pt-4">
        <button className="btn-ghost" disabled={busy} onClick={onClear}>
          Clear cart
        </button>
        <div className="flex items-center gap-4">
          <span className="text-sm text-muted">
            Total <span className="font-display text-xl text-ink" data-testid="cart-total">{usd(cart.total)}</span>
          </span>
          <button className="btn-primary" disabled={busy} onClick={onCheckout}>
            Checkout
          </button>
        </div>
      </div>
    </Panel>
  );
}

function OrdersTab({ orders }) {
  if (orders.length === 0) return <EmptyState title="No orders yet" hint="Checked-out carts appear here as orders." icon="▤" />;
  return (
    <div className="grid gap-3 lg:grid-cols-2" data-testid="orders">
      {orders.map((o) => (
        <section key={o.id} className="panel p-4" data-testid="order">
          <div className="flex items-start justify-between gap-3">
            <div>
              <div className="flex items-center gap-2 font-medium">
                Order #{o.id} <Badge tone="good">{o.status}</Badge>
              </div>
              <div className="text-xs text-faint">{dateTime(o.created_at)}</div>
            </div>
            <div className="font-display text-xl">{usd(o.total)}</div>
          </div>
          <ul className="mt-2 divide-y divide-line/60 text-sm">
            {o.lines.map((line, i) => (
              <li key={i} className="flex justify-between gap-3 py-1">
                <span className="truncate">
                  {line.quantity}× {line.card_name}
                </span>
                <span className="tabular-nums text-muted">{usd(line.unit_price * line.quantity)}</span>
              </li>
            ))}
          </ul>
        </section>
      ))}
    </div>
  );
}

function MessagesTab({ conversations, reload, attempt }) {
  const [selected, setSelected] = useState(null);
  const [thread, setThread] = useState(null);
  const [text, setText] = useState("");
  const [failure, setFailure] = useState(null);
  const scroller = useRef(null);
  const current = conversations.find((c) => c.other_user_id === selected) ?? null;

  useEffect(() => {
    if (scroller.current) scroller.current.scrollTop = scroller.current.scrollHeight;
  }, [thread]);

  const fetchThread = async (other) => {
    const outcome = await attempt(getThread, other);
    setThread(outcome.ok ? outcome.value : []);
  };

  const choose = async (other) => {
    setSelected(other);
    setThread(null);
    setFailure(null);
    await fetchThread(other);
    await reload();
  };

  const send = async () => {
    const body = text.trim();
    if (selected === null || body === "") return;
    const outcome = await attempt(sendMessage, selected, body, null);
    if (!outcome.ok) {
      setFailure(outcome.error);
      return;
    }
    setFailure(null);
    setText("");
    await fetchThread(selected);
    await reload();
  };

  if (conversations.length === 0) {
    return <EmptyState title="No conversations" hint="Use the ✉ button on a storefront listing to message a seller." icon="✉" />;
  }
  return (
    <div className="grid gap-4 md:grid-cols-[260px_1fr]">
      <Panel title="Conversations">
        <ul className="-m-2 flex flex-col gap-1" data-testid="conversations">
          {conversations.map((c) => (
            <li key={c.other_user_id}>
              <button
                className={`w-full rounded-lg px-3 py-2 text-left ${c.other_user_id === selected ? "bg-raised ring-1 ring-ember/50" : "hover:bg-hover"}`}
                onClick={() => choose(c.other_user_id)}
              >
                <div className="flex items-center justify-between gap-2">
                  <span className="truncate font-medium">{c.other_name}</span>
                  {c.unread > 0 && <Badge tone="good">{c.unread}</Badge>}
                </div>
                {c.last_body && <div className="truncate text-xs text-muted">{c.last_body}</div>}
              </button>
            </li>
          ))}
        </ul>
      </Panel>
      <Panel title={current ? current.other_name : "Select a conversation"}>
        {!current ? (
          <p className="py-10 text-center text-sm text-muted">Pick a conversation to view the thread.</p>
        ) : (
          <>
            <div ref={scroller} className="flex h-[420px] flex-col gap-2 overflow-y-auto pr-1" data-testid="thread">
              {thread === null ? (
                <div className="flex flex-1 items-center justify-center">
                  <Spinner label="Loading…" />
                </div>
              ) : (
                thread.map((m) => (
                  <div
                    key={m.id}
                    data-testid={m.from_me ? "message-mine" : "message-theirs"}
                    className={`max-w-[75%] rounded-2xl px-3.5 py-2 text-sm ${
                      m.from_me ? "self-end bg-ember text-black" : "self-start bg-raised text-ink"
                    }`}
                  >
                    {m.body}
                  </div>
                ))
              )}
            </div>
            {failure && <div className="mt-2 text-sm text-red-400">{failure}</div>}
            <div className="mt-3 flex gap-2">
              <input
                className="input"
                placeholder="Type a message…"
                aria-label="Message"
                value={text}
                onChange={(e) => setText(e.target.value)}
                onKeyDown={(e) => {
                  if (e.key === "Enter") send();
                }}
              />
              <button className="btn-primary" disabled={text.trim() === ""} onClick={send}>
                Send
              </button>
            </div>
          </>
        )}
      </Panel>
    </div>
  );
}
