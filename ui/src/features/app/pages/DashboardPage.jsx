// @ts-check
import { useEffect, useState } from "react";
import { Link } from "react-router-dom";
import { Bell, Layers, Library, Star, Wallet } from "lucide-react";
import { usePageReady } from "../../../shell/ready.js";
import { errorToast } from "../../../overlays/host.js";
import { count, counted, date, dateTime, money, parseJsonList } from "../../../lib/format.js";
import { accentHex } from "../../../lib/games.js";
import { GameIcon, GameLogo, gameLogo, gameScene } from "../../../components/GameArt.jsx";
import { ColorPips, EmptyState, ErrorBanner, PageBody, PageHeader, Panel, Spinner, StatTile } from "../../../components/ui.jsx";
import { TREND_HEIGHT, TREND_WIDTH, dashboardReplies, trendLine } from "../dashboard.js";
import { earlyOutcome, takeEarly } from "../../../shell/startup.js";
import RestoreOffer from "../../cloud/components/RestoreOffer.jsx";
import { useDataChanged } from "../../../lib/dataChanged.js";

// The four loads run together. Only the summary is essential: its failure is
// the page's error banner; the others fall back to empty values. Every
// failure is also an error toast, so nothing fails unseen.
async function loadDashboard() {
  const replies = await takeEarly(dashboardReplies);
  for (const r of replies) if (r.status === "rejected") errorToast(r.reason);
  return dashboardData(replies);
}

function dashboardData([summary, history, alerts, games]) {
  const value = (r, fallback, valid) => (r.status === "fulfilled" && valid(r.value) ? r.value : fallback);
  return {
    summary: summary.status === "fulfilled" ? summary.value : null,
    error: summary.status === "rejected" ? String(summary.reason?.message ?? summary.reason) : null,
    history: value(history, [], Array.isArray),
    alerts: value(alerts, 0, (v) => typeof v === "number"),
    games: value(games, [], Array.isArray),
  };
}

// The start page's load when its early replies have all come before the page first renders.
function loadedEarly() {
  const early = earlyOutcome(dashboardReplies);
  return early?.ok ? dashboardData(early.value) : null;
}

export default function DashboardPage() {
  const [data, setData] = useState(loadedEarly);
  useEffect(() => {
    let live = true;
    // Shown already from the same replies: taking them only reports their failures.
    loadDashboard().then((d) => live && setData((shown) => shown ?? d));
    return () => {
      live = false;
    };
  }, []);
  // A restore, a download or an import elsewhere in the window shows here at once.
  useDataChanged(() => dashboardReplies().then((replies) => setData(dashboardData(replies))));
  usePageReady("dashboard", data !== null);

  return (
    <div className="flex min-h-0 flex-1 flex-col" data-testid="dashboard">
      <PageHeader title="Dashboard" subtitle="Your collection and deck workshop at a glance" />
      <PageBody>
        {data === null ? (
          <div className="flex justify-center py-20">
            <Spinner label="Loading dashboard…" />
          </div>
        ) : (
          <div className="space-y-5">
            <ErrorBanner error={data.error} />
            <RestoreOffer />
            {data.summary && <DashboardBody {...data} />}
          </div>
        )}
      </PageBody>
    </div>
  );
}

function DashboardBody({ summary, history, alerts, games }) {
  const active = games.find((g) => g && g.active);
  return (
    <>
      {active && gameScene(active.id) && <GameBanner game={active} />}
      <div className="grid grid-cols-2 gap-3 xl:grid-cols-4" data-testid="dashboard-tiles">
        <StatTile
          label="Collection Value"
          accent
          value={money(summary.collection_value_usd)}
          sub={`${counted(summary.cards_owned, "card")} owned · at current prices`}
          icon={<Wallet size={15} />}
        />
        <StatTile label="Unique Cards" value={count(summary.unique_cards_owned)} sub="in collection" icon={<Library size={15} />} />
        <StatTile label="Decks" value={count(summary.deck_count)} sub="built" icon={<Layers size={15} />} />
        <StatTile
          label="Wishlist"
          value={count(summary.wishlist_count)}
          sub={`${money(summary.wishlist_value_usd)} estimated`}
          icon={<Star size={15} />}
        />
      </div>
      <div className="grid gap-5 xl:grid-cols-3">
        <Panel
          title="Recent Decks"
          className="xl:col-span-2"
          action={<Link className="text-xs text-ember hover:underline" to="/decks">View all</Link>}
        >
          <RecentDecks decks={Array.isArray(summary.recent_decks) ? summary.recent_decks : []} />
        </Panel>
        <div className="space-y-5">
          <Panel
            title="Portfolio Trend"
            action={<Link className="text-xs text-ember hover:underline" to="/prices">Details</Link>}
          >
            <PortfolioTrend values={history.map((p) => p.value)} last={history[history.length - 1]?.captured_at} />
          </Panel>
          <Panel title="Activity">
            <Activity summary={summary} alerts={alerts} />
          </Panel>
        </div>
      </div>
    </>
  );
}

function GameBanner({ game }) {
  const accent = accentHex(game.id) ?? "#ff7a45";
  return (
    <div
      data-testid="game-banner"
      aria-label={`${game.label} workspace`}
      role="img"
      className="relative flex h-28 items-center gap-4 overflow-hidden rounded-xl px-6 md:h-32"
      style={{
        backgroundImage: `linear-gradient(90deg, rgba(8,11,17,0.94) 0%, rgba(8,11,17,0.82) 38%, rgba(8,11,17,0.35) 72%, rgba(8,11,17,0.15) 100%), url(${gameScene(game.id)})`,
        backgroundSize: "cover",
        backgroundPosition: "center",
      }}
    >
      <div className="absolute inset-x-0 bottom-0 h-px" style={{ background: accent, opacity: 0.55 }} />
      {gameLogo(game.id) ? (
        <span className="shrink-0 rounded-full" style={{ boxShadow: `0 0 18px ${accent}` }}>
          <GameLogo game={game.id} size={56} className="block md:h-16 md:w-16" />
        </span>
      ) : (
        <GameIcon game={game.id} size={44} color={accent} />
      )}
      <div>
        <div className="text-[11px] font-semibold uppercase tracking-[0.2em]" style={{ color: accent }}>
          Active game
        </div>
        <div className="font-display text-3xl uppercase tracking-wide text-white">{game.short}</div>
        <div className="text-sm text-white/70">
          {game.card_count > 0 ? `${counted(game.card_count, "card")} in database` : "Database not synced yet"}
        </div>
      </div>
    </div>
  );
}

const capitalised = (text) => (text ? text[0].toUpperCase() + text.slice(1) : "");

function RecentDecks({ decks }) {
  if (decks.length === 0) {
    return <EmptyState title="No decks yet" hint="Head to the Decks tab to build your first deck." icon="▦" />;
  }
  return (
    <ul className="divide-y divide-line" data-testid="recent-decks">
      {decks.map((d) => (
        <li key={d.id}>
          <Link to={`/decks/${d.id}`} className="flex items-center gap-3 rounded-md px-2 py-2.5 hover:bg-hover">
            <ColorPips colors={parseJsonList(d.color_identity)} />
            <span className="min-w-0 flex-1 truncate font-medium">{d.name}</span>
            {d.format && <span className="chip">{capitalised(d.format)}</span>}
            <span className="text-xs text-faint">{dateTime(d.updated_at)}</span>
          </Link>
        </li>
      ))}
    </ul>
  );
}

// The snapshots price the collection as it is now at each snapshot's recorded
// prices, in the price currency: the last point differs from the Collection
// Value tile, which takes today's prices and estimates a printing without a
// price of its own from its card's other printings, and the note says so.
function PortfolioTrend({ values, last }) {
  const line = trendLine(values);
  if (!line) {
    return <p className="text-sm text-muted">Sync on multiple days to build your value-over-time trend.</p>;
  }
  const up = line.change >= 0;
  return (
    <div data-testid="portfolio-trend">
      <div className="flex items-baseline justify-between">
        <span className="font-display text-2xl text-ember">{money(values[values.length - 1])}</span>
        <span className={`text-sm font-medium ${up ? "text-green-400" : "text-red-400"}`}>
          {up ? "▲" : "▼"} {money(Math.abs(line.change))}
        </span>
      </div>
      <svg
        viewBox={`0 0 ${TREND_WIDTH} ${TREND_HEIGHT}`}
        preserveAspectRatio="none"
        width="100%"
        height={TREND_HEIGHT}
        className="mt-2"
        role="img"
        aria-label="Portfolio trend line"
      >
        <polyline
          points={line.points}
          fill="none"
          stroke={line.color}
          strokeWidth="2"
          strokeLinejoin="round"
          strokeLinecap="round"
          vectorEffect="non-scaling-stroke"
        />
      </svg>
      <p
        className="mt-1 text-[11px] text-faint"
        data-testid="trend-note"
        title="Today's cards valued at the prices each snapshot recorded; a card a snapshot did not price adds nothing to it, and no estimate enters it."
      >
        Your cards at each snapshot's prices · last {date(last)}
      </p>
    </div>
  );
}

function Activity({ summary, alerts }) {
  return (
    <div className="space-y-2.5 text-sm" data-testid="activity">
      <Link to="/wishlist" className="flex items-center justify-between rounded-md hover:text-ink">
        <span className="flex items-center gap-1.5 text-muted">
          {alerts > 0 && <Bell size={14} className="text-green-400" aria-label="Price alerts waiting" />}
          Price alerts
        </span>
        {alerts > 0 ? <b className="text-green-400">{count(alerts)} at target</b> : <span className="text-faint">none</span>}
      </Link>
      <div className="flex items-center justify-between">
        <span className="text-muted">Printings in database</span>
        <span>{count(summary.card_db_count)}</span>
      </div>
      <div className="flex items-center justify-between">
        <span className="text-muted">Last sync</span>
        <span>{dateTime(summary.last_sync_at)}</span>
      </div>
      <Link to="/settings" className="btn-ghost mt-2 flex w-full justify-center">
        Manage database
      </Link>
    </div>
  );
}
