// @ts-check
import { useCallback, useEffect, useState } from "react";
import { Globe, Heart } from "lucide-react";
import { useCommand } from "../../../bridge/useCommand.js";
import { EmptyState, ErrorBanner, Meter, PageBody, PageHeader, Panel, Spinner, StatTile } from "../../../components/ui.jsx";
import { askConfirm, showToast } from "../../../overlays/host.js";
import { usePageReady } from "../../../shell/ready.js";
import { deleteGame, listDecks, playStats } from "../commands.js";
import { bestDeck, gameLine, winRateText } from "../play/playView.js";
import LogGameDialog from "../play/LogGameDialog.jsx";
import LifeCounter from "../play/LifeCounter.jsx";
import RemotePlayLayer from "../../netplay/pages/RemotePlayLayer.jsx";
import { count } from "../../../lib/format.js";

const loadPlay = () => Promise.all([playStats(), listDecks()]);

const RESULT_CHIP = {
  win: "border-green-500/40 bg-green-500/15 text-green-300",
  loss: "border-red-500/40 bg-red-500/15 text-red-300",
  draw: "border-line bg-raised text-muted",
};

// The Play page: the log of played games with win rates per deck, and a life
// counter for the table.
export default function PlayPage() {
  const { run: runLoad, loading } = useCommand(loadPlay, { quiet: true, latestOnly: true });
  const remove = useCommand(deleteGame);
  const [stats, setStats] = useState(null);
  const [decks, setDecks] = useState([]);
  const [error, setError] = useState(null);
  const [logging, setLogging] = useState(false);
  const [counting, setCounting] = useState(false);
  // null, or {minimized}; "?remote=1" opens the page with remote play shown.
  const [remote, setRemote] = useState(() => (new URLSearchParams(window.location.search).has("remote") ? { minimized: false } : null));

  const reload = useCallback(async () => {
    const outcome = await runLoad();
    if (outcome.ok) {
      setStats(outcome.value[0]);
      setDecks(outcome.value[1]);
      setError(null);
    } else if (outcome.error) {
      setError(outcome.error);
    }
  }, [runLoad]);

  useEffect(() => {
    reload();
  }, [reload]);
  usePageReady("play", stats !== null || error !== null);

  const removeGame = async (game) => {
    if (!(await askConfirm({ title: "Delete this logged game?", confirmLabel: "Delete", danger: true }))) return;
    const outcome = await remove.run(game.id);
    if (!outcome.ok) return;
    showToast("Game removed");
    reload();
  };

  const best = stats ? bestDeck(stats.records) : null;
  return (
    <div className="flex min-h-0 flex-1 flex-col">
      <PageHeader
        title="Play"
        subtitle="Log your games, track win rates, and keep score at the table"
        actions={
          <>
            <button className="btn-ghost" onClick={() => setRemote({ minimized: false })}>
              <Globe size={16} /> Remote play
            </button>
            <button className="btn-ghost" onClick={() => setCounting(true)}>
              <Heart size={16} /> Life counter
            </button>
            <button
              className="btn-primary"
              disabled={decks.length === 0}
              title={decks.length === 0 ? "Create a deck first" : undefined}
              onClick={() => setLogging(true)}
            >
              + Log game
            </button>
          </>
        }
      />
      <PageBody>
        <div className="mb-4">
          <ErrorBanner error={error} />
        </div>
        {!stats && !error && loading && (
          <div className="flex justify-center py-12"><Spinner label="Loading play stats…" /></div>
        )}
        {stats && (
          <>
            <div className="mb-6 grid grid-cols-2 gap-4 lg:grid-cols-4" data-testid="play-tiles">
              <StatTile label="Games Played" value={count(stats.total_games)} />
              <StatTile
                label="Win Rate"
                value={winRateText(stats.overall_win_rate)}
                sub={`${count(stats.total_wins)}W · ${count(stats.total_losses)}L · ${count(stats.total_draws)}D`}
                accent
              />
              <StatTile label="Decks Tracked" value={count(stats.records.length)} />
              <StatTile
                label="Best Deck"
                value={best ? best.deck_name : "—"}
                sub={best ? `${winRateText(best.win_rate)} win rate` : "no games yet"}
              />
            </div>
            {stats.total_games === 0 ? (
              <EmptyState
                title="No games logged yet"
                hint="Record how your decks perform at the table to see win rates over time."
                icon="⚔"
              />
            ) : (
              <div className="grid gap-6 xl:grid-cols-[3fr_2fr]">
                <Panel title="Deck records">
                  <table className="w-full text-sm" data-testid="deck-records">
                    <thead>
                      <tr className="text-left text-[11px] uppercase tracking-wider text-muted">
                        <th className="pb-2 font-medium">Deck</th>
                        <th className="pb-2 text-center font-medium">W</th>
                        <th className="pb-2 text-center font-medium">L</th>
                        <th className="pb-2 text-center font-medium">D</th>
                        <th className="pb-2 font-medium">Win %</th>
                      </tr>
                    </thead>
                    <tbody>
                      {stats.records.map((r) => (
                        <tr key={r.deck_id} className="table-row">
                          <td className="py-2">
                            <div className="font-medium">{r.deck_name}</div>
                            <div className="text-[10px] uppercase tracking-[0.14em] text-faint">{r.format}</div>
                          </td>
                          <td className="py-2 text-center text-green-400">{r.wins}</td>
                          <td className="py-2 text-center text-red-400">{r.losses}</td>
                          <td className="py-2 text-center text-muted">{r.draws}</td>
                          <td className="w-40 py-2">
                            <div className="flex items-center gap-2">
                              <Meter percent={r.win_rate} />
                              <span className="w-12 text-right tabular-nums">{winRateText(r.win_rate)}</span>
                            </div>
                          </td>
                        </tr>
                      ))}
                    </tbody>
                  </table>
                </Panel>
                <Panel title="Recent games">
                  {stats.recent.length === 0 ? (
                    <div className="text-sm text-muted">No games yet</div>
                  ) : (
                    <ul className="flex flex-col gap-2" data-testid="recent-games">
                      {stats.recent.map((g) => (
                        <li key={g.id} className="flex items-start gap-3 rounded-lg border border-line/60 px-3 py-2">
                          <span className={`mt-0.5 w-12 shrink-0 rounded-full border py-0.5 text-center text-[11px] font-semibold uppercase ${RESULT_CHIP[g.result] ?? RESULT_CHIP.draw}`}>
                            {g.result}
                          </span>
                          <div className="min-w-0 flex-1 text-sm">
                            <div className="truncate">
                              <span className="font-medium">{g.deck_name}</span>
                              <span className="text-muted">{gameLine(g)}</span>
                            </div>
                            {g.notes && <div className="mt-0.5 truncate text-xs italic text-muted">{g.notes}</div>}
                          </div>
                          <button
                            className="text-muted hover:text-red-400"
                            title="Delete this game"
                            aria-label={`Delete game ${g.id}`}
                            onClick={() => removeGame(g)}
                          >
                            ✕
                          </button>
                        </li>
                      ))}
                    </ul>
                  )}
                </Panel>
              </div>
            )}
          </>
        )}
      </PageBody>
      {logging && <LogGameDialog decks={decks} onClose={() => setLogging(false)} onLogged={reload} />}
      {counting && <LifeCounter onClose={() => setCounting(false)} />}
      {remote && (
        <RemotePlayLayer
          minimized={remote.minimized}
          onMinimize={() => setRemote({ minimized: true })}
          onRestore={() => setRemote({ minimized: false })}
          onClose={() => setRemote(null)}
        />
      )}
    </div>
  );
}
