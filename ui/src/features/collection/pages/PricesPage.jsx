// @ts-check
import { useEffect, useState } from "react";
import { TrendingUp } from "lucide-react";
import { usePageReady } from "../../../shell/ready.js";
import { useCommand } from "../../../bridge/useCommand.js";
import { errorToast } from "../../../overlays/host.js";
import { portfolioValueHistory, topMovers } from "../commands.js";
import { priceHistoryFor } from "../../catalog/commands.js";
import CardSearch from "../../catalog/components/CardSearch.jsx";
import LineChart from "../../../components/LineChart.jsx";
import { count, date, money, usd } from "../../../lib/format.js";
import { EmptyState, ErrorBanner, PageBody, PageHeader, Panel, Spinner, StatTile, TableHead } from "../../../components/ui.jsx";
import { arrowMoney, historyPoints, portfolioChange, shortDate, signedMoney } from "../prices.js";
import { useDataChanged } from "../../../lib/dataChanged.js";

const MOVERS = 12;

// Both loads must answer; a failure of either replaces the body with the
// error banner (and an error toast).
async function loadPrices() {
  try {
    const [history, movers] = await Promise.all([portfolioValueHistory(), topMovers(MOVERS)]);
    return { history: Array.isArray(history) ? history : [], movers: Array.isArray(movers) ? movers : [], error: null };
  } catch (err) {
    errorToast(err);
    return { history: [], movers: [], error: String(err?.message ?? err) };
  }
}

export default function PricesPage() {
  const [data, setData] = useState(null);
  useEffect(() => {
    let live = true;
    loadPrices().then((d) => live && setData(d));
    return () => {
      live = false;
    };
  }, []);
  useDataChanged(() => loadPrices().then(setData));
  usePageReady("prices", data !== null);

  return (
    <div className="flex min-h-0 flex-1 flex-col" data-testid="prices-page">
      <PageHeader title="Prices" subtitle="Portfolio value & card price movement over time" />
      <PageBody>
        {data === null ? (
          <div className="flex justify-center py-20">
            <Spinner label="Loading price history…" />
          </div>
        ) : data.error ? (
          <ErrorBanner error={data.error} />
        ) : (
          <PricesBody history={data.history} movers={data.movers} />
        )}
      </PageBody>
    </div>
  );
}

function PricesBody({ history, movers }) {
  const { last, change, percent } = portfolioChange(history);
  return (
    <div className="space-y-5">
      <div className="grid grid-cols-2 gap-3 xl:grid-cols-4" data-testid="prices-tiles">
        <StatTile
          label="Current Value"
          accent
          value={history.length ? money(last) : "—"}
          sub={history.length ? `at the ${date(history[history.length - 1].captured_at)} snapshot` : "No price snapshot yet"}
        />
        <StatTile label="Change (history)" value={signedMoney(change)} sub={percent} />
        <StatTile label="Snapshots" value={count(history.length)} />
        <StatTile label="Tracked movers" value={count(movers.length)} />
      </div>
      <Panel title="Collection Value Over Time">
        {history.length < 2 ? (
          <EmptyState
            title="Not enough history yet"
            hint="Sync the card database again on another day to add price snapshots and build this chart."
            icon={<TrendingUp size={28} />}
          />
        ) : (
          <div data-testid="portfolio-chart">
            <LineChart points={history.map((p) => ({ label: shortDate(p.captured_at), value: p.value }))} format={money} />
            <p className="mt-2 text-xs text-faint">Your current collection valued at each past price snapshot.</p>
          </div>
        )}
      </Panel>
      <Panel title="Biggest Movers (owned cards)">
        <Movers movers={movers} />
      </Panel>
      <Panel title="Card Price History">
        <CardHistory />
      </Panel>
    </div>
  );
}

function Movers({ movers }) {
  if (movers.length === 0) {
    return <p className="text-sm text-muted">No movers yet — needs at least two price snapshots of cards you own.</p>;
  }
  return (
    <table className="w-full text-sm" data-testid="movers">
      <TableHead columns={["Card", ...["Owned", "Was", "Now", "Δ / card", "Δ total"].map((label) => ({ label, right: true }))]} />
      <tbody className="divide-y divide-line">
        {movers.map((m) => {
          const up = m.delta_usd >= 0;
          const tone = up ? "text-green-400" : "text-red-400";
          return (
            <tr key={m.scryfall_id}>
              <td className="py-2">{m.name}</td>
              <td className="py-2 text-right">{count(m.owned)}</td>
              <td className="py-2 text-right">{money(m.prev_usd)}</td>
              <td className="py-2 text-right">{money(m.latest_usd)}</td>
              <td className={`py-2 text-right ${tone}`}>{signedMoney(m.delta_usd)}</td>
              <td className={`py-2 text-right font-bold ${tone}`}>{arrowMoney(m.delta_total, up)}</td>
            </tr>
          );
        })}
      </tbody>
    </table>
  );
}

// A card's own history is kept in US dollars: it is labelled and formatted as
// such whatever the chosen currency. A failed load reads as no history (and
// says why in an error toast).
function CardHistory() {
  const [card, setCard] = useState(null);
  const [history, setHistory] = useState(null); // null: loading
  const lookup = useCommand(priceHistoryFor, { latestOnly: true });

  const pick = async (c) => {
    setCard(c);
    setHistory(null);
    const outcome = await lookup.run(c.scryfall_id);
    if (outcome.ok) setHistory(Array.isArray(outcome.value) ? outcome.value : []);
    else if (outcome.error !== undefined) setHistory([]);
  };
  const change = () => {
    lookup.drop();
    setCard(null);
    setHistory(null);
  };

  if (!card) return <CardSearch onPick={pick} autoFocus={false} label="Look up a card's price history" placeholder="Look up a card's price history…" />;
  const points = history ? historyPoints(history) : [];
  return (
    <div data-testid="card-history">
      <div className="flex items-center gap-3">
        <span className="font-medium">{card.name}</span>
        <button className="text-xs text-ember hover:underline" onClick={change}>
          change card
        </button>
        <span className="ml-auto text-[11px] uppercase tracking-wider text-faint">Prices in US dollars</span>
      </div>
      {history !== null &&
        (points.length >= 2 ? (
          <div className="mt-3">
            <LineChart points={points} color="#3b82f6" format={usd} />
          </div>
        ) : (
          <p className="mt-3 text-sm text-muted">
            Only {count(points.length)} price snapshot recorded for this card so far — sync again over time to chart its trend.
          </p>
        ))}
    </div>
  );
}
