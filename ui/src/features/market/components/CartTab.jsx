import { EmptyState, Panel } from "../../../components/ui.jsx";
import { usd } from "../../../lib/format.js";
import CardImage from "../../catalog/components/CardImage.jsx";

// A cart line as the card picture shows it; its printing is the listing's.
function lineCard(line, listings) {
  const listing = listings.find((l) => l.id === line.listing_id);
  return { scryfall_id: listing?.scryfall_id, name: line.card_name ?? "Card", image_small: line.image_small, image_normal: line.image_small };
}

// The cart tab: its lines with their quantity steppers, the total, clearing and checkout.
export default function CartTab({ cart, listings, busy, onStep, onRemove, onClear, onCheckout }) {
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
