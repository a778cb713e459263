import { EmptyState } from "../../../components/ui.jsx";
import { usd } from "../../../lib/format.js";
import CardImage from "../../catalog/components/CardImage.jsx";
import { listingCard } from "../market.js";

// The storefront tab: every published listing as a tile with "Add to cart" and a message to its seller.
export default function Storefront({ listings, busy, onAdd, onMessage }) {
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
