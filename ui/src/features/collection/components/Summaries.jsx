import { Badge, Panel, Spinner, StatTile } from "../../../components/ui.jsx";
import { count, money } from "../../../lib/format.js";
import { profitLine } from "../collection.js";

export function CollectionTiles({ summary }) {
  return (
    <div className="mb-4 grid grid-cols-2 gap-3 lg:grid-cols-4" data-testid="collection-tiles">
      <StatTile label="Estimated Value" value={money(summary.estimated_value_usd)} accent />
      <StatTile label="Total Cards" value={count(summary.total_cards)} />
      <StatTile label="Unique Cards" value={count(summary.unique_cards)} />
      <StatTile label="Total Spent" value={money(summary.total_spent_usd)} sub="from purchase prices" />
    </div>
  );
}

export function ProfitPanel({ pnl }) {
  const line = profitLine(pnl);
  const tone = line.up ? "text-green-400" : "text-red-400";
  return (
    <Panel title="Profit / Loss" className="mb-4">
      <div data-testid="profit-panel">
        <div className={`font-display text-2xl ${tone}`}>
          {line.amount} <span className="text-base">{line.roi}</span>
        </div>
        <div className="mt-1 flex flex-wrap gap-x-6 text-sm text-muted">
          <span>Cost basis: {money(pnl.cost_basis)}</span>
          <span>Current value: {money(pnl.market_value)}</span>
        </div>
        <div className="mt-2 text-xs text-faint">{line.footer}</div>
      </div>
    </Panel>
  );
}

// `known` false: no answer yet (or only a failure), so neither a count nor the
// all-owned text is true yet.
export function MissingPanel({ missing, known, failed }) {
  return (
    <Panel title="Missing From Decks" action={known ? <Badge>{count(missing.length)}</Badge> : null}>
      {!known ? (
        failed ? <div className="text-sm text-faint">—</div> : <Spinner label="Checking your decks…" />
      ) : missing.length === 0 ? (
        <div className="text-sm text-muted">You own every card in your decks. 🎉</div>
      ) : (
        <ul className="max-h-[60vh] space-y-1.5 overflow-y-auto text-sm" data-testid="missing-cards">
          {missing.map((m) => (
            <li key={m.name} className="flex items-center justify-between gap-2">
              <span className="truncate">{m.name}</span>
              <Badge tone="warn">{count(m.missing)} of {count(m.needed)}</Badge>
            </li>
          ))}
        </ul>
      )}
    </Panel>
  );
}
