import { Badge, EmptyState } from "../../../components/ui.jsx";
import { dateTime, usd } from "../../../lib/format.js";

// The orders tab: every checked-out order with its lines.
export default function OrdersTab({ orders }) {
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
