import { Badge, EmptyState, Panel, TableHead } from "../../../components/ui.jsx";
import { usd } from "../../../lib/format.js";

const STATUS_TONES = { active: "good", sold: "warn" };

// The "My Listings" tab: the user's own listings, published or not, with publishing and deleting.
export default function MyListings({ listings, onPublish, onDelete }) {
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
