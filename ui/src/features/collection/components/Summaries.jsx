import { Badge, Panel, Spinner, StatTile } from "../../../components/ui.jsx";
import { count, money } from "../../../lib/format.js";
import { profitLine } from "../collection.js";

// The summary tiles and, when some copy has a purchase price, the profit as
// one line under them: low, so the table below keeps the height.
export function CollectionTiles({ summary, pnl }) {
  return (
    <div className="mb-2.5 space-y-2">
      <div className="grid grid-cols-2 gap-2.5 md:grid-cols-4" data-testid="collection-tiles">
        <StatTile compact label="Estimated Value" value={money(summary.estimated_value_usd)} sub="condition-adjusted" accent />
        <StatTile compact label="Total Cards" value={count(summary.total_cards)} />
        <StatTile compact label="Unique Cards" value={count(summary.unique_cards)} />
        <StatTile compact label="Total Spent" value={money(summary.total_spent_usd)} sub="from purchase prices" />
      </div>
      {pnl && pnl.tracked_cards > 0 && <ProfitPanel pnl={pnl} />}
    </div>
  );
}

export function ProfitPanel({ pnl }) {
  const line = profitLine(pnl);
  const tone = line.up ? "text-green-400" : "text-red-400";
  return (
    <section
      className="panel flex flex-wrap items-baseline gap-x-4 gap-y-0.5 px-3 py-1.5"
      aria-label="Profit / Loss"
      data-testid="profit-panel"
    >
      <h3 className="whitespace-nowrap text-[11px] uppercase tracking-wider text-muted">Profit / Loss</h3>
      <span className={`whitespace-nowrap font-display text-lg leading-6 ${tone}`}>
        {line.amount} <span className="text-sm">{line.roi}</span>
      </span>
      <span className="whitespace-nowrap text-xs text-muted">Cost basis: {money(pnl.cost_basis)}</span>
      <span className="whitespace-nowrap text-xs text-muted" title="Today's value of the copies that have a purchase price">
        Value of tracked cards: {money(pnl.market_value)}
      </span>
      <span className="text-xs text-faint">{line.footer}</span>
    </section>
  );
}

// `known` false: no answer yet (or only a failure), so neither a count nor the
// all-owned text is true yet. `noDecks`: nothing is missing because there is no deck.
// `folded` (narrow windows): only the header shows until it is opened, so the table keeps the height.
export function MissingPanel({ missing, known, noDecks = false, failed, className = "", folded, onFold }) {
  const badge = known ? <Badge>{count(missing.length)}</Badge> : null;
  const action = onFold ? (
    <button className="flex items-center gap-2 text-xs text-muted hover:text-ink" aria-expanded={!folded} onClick={onFold}>
      {badge}
      {folded ? "Show" : "Hide"}
    </button>
  ) : (
    badge
  );
  return (
    <Panel dense title="Missing From Decks" action={action} className={className} scrolls={!folded} bodyClassName={folded ? "hidden" : "min-h-0 flex-1 overflow-y-auto p-4"}>
      {!known ? (
        failed ? <div className="text-sm text-faint">—</div> : <Spinner label="Checking your decks…" />
      ) : missing.length === 0 ? (
        <div className="text-sm text-muted">{noDecks ? "No decks yet. The cards your decks need beyond what you own will show here." : "You own every card in your decks. 🎉"}</div>
      ) : (
        <ul className="space-y-1 text-sm" data-testid="missing-cards">
          {missing.map((m) => (
            <li key={m.name} className="flex items-center justify-between gap-2">
              <span className="truncate">{m.name}</span>
              <Badge tone="warn" title={`Your decks need ${count(m.needed)}, you own ${count(m.owned)}`}>need {count(m.missing)} of {count(m.needed)}</Badge>
            </li>
          ))}
        </ul>
      )}
    </Panel>
  );
}
