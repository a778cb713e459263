// @ts-check
import { useEffect, useRef, useState } from "react";
import { useNavigate } from "react-router-dom";
import { appVersion, deliverSavedFile, filesThroughBrowser, openDialog, saveDialog } from "../../../bridge/index.js";
import { useCommand, useCommandValue } from "../../../bridge/useCommand.js";
import { Badge, ErrorBanner, PageBody, PageHeader, Panel, Spinner } from "../../../components/ui.jsx";
import { askConfirm } from "../../../overlays/host.js";
import { count, counted, plural } from "../../../lib/format.js";
import { serviceFailureLine } from "../../../bridge/serviceFailure.js";
import { applyTheme, isDarkSetting } from "../../../lib/games.js";
import { usePageReady } from "../../../shell/ready.js";
import { refreshPrices, syncGame } from "../../import/commands.js";
import { useSyncProgress } from "../../import/hooks/useSyncProgress.js";
import SyncProgressBar from "../../import/components/SyncProgressBar.jsx";
import { clearCache, exportBackup, getPaths, importBackup, setCacheLocation } from "../commands.js";
import { listSupportedGames } from "../../core/commands.js";
import { usePriceSource, useSettingValue } from "../../core/hooks/useSettingValue.js";
import { runUpdatePrompt } from "../updatePrompt.js";
import { backupSizeText, PRICE_SOURCES, PRICED_GAMES, PRICES_TOOLTIP, selfClearingNotice } from "../settingsView.js";
import CoverageView from "../components/CoverageView.jsx";
import RemotePlayPanel from "../components/RemotePlayPanel.jsx";
import CloudSyncBlock from "../../cloud/components/CloudSyncBlock.jsx";
import { announceDataChanged } from "../../../lib/dataChanged.js";

const DB_FILTER = [{ name: "SQLite DB", extensions: ["db"] }];

// The catalogue downloads and price refreshes of the Card Databases panel, one
// at a time. A failure is the page's banner, in the program's words when the
// service could not be reached.
function useCatalogueJobs({ say, setError, afterJob }) {
  const { progress, reset: resetProgress } = useSyncProgress();
  const [syncing, setSyncing] = useState(null);
  const [pricing, setPricing] = useState(null);
  const download = useCommand(syncGame, { quiet: true });
  const reprice = useCommand(refreshPrices, { quiet: true });

  const job = async (game, mark, runner, service, done) => {
    mark(game.id);
    resetProgress();
    setError(null);
    const outcome = await runner.run(game.id);
    if (outcome.ok) {
      say(done(outcome.value));
      await afterJob();
    } else if (outcome.error) {
      setError(serviceFailureLine(service, outcome.error));
    }
    mark(null);
  };
  return {
    progress,
    syncing,
    pricing,
    busy: syncing !== null || pricing !== null,
    sync: (game) =>
      job(game, setSyncing, download, `the ${game.label} card service`, (report) => `Synced ${counted(report?.printings_upserted ?? 0, "card")}.`),
    price: (game) =>
      job(
        game,
        setPricing,
        reprice,
        "the TCGplayer price mirror",
        (r) => `Priced ${count(r.cards_priced)} of ${count(r.cards_total)} ${game.label} ${plural(r.cards_total, "card")} (${count(r.sets_matched)}/${counted(r.sets_total, "set")} matched).`,
      ),
  };
}

// The Settings page: catalogue downloads and prices, storage, updates,
// backups, appearance, remote play and preview features.
export default function SettingsPage({ reloadStatus: onStatusReload }) {
  const [message, setMessage] = useState(null);
  const [error, setError] = useState(null);
  const [checking, setChecking] = useState(false);
  const reloadStatus = useRef(onStatusReload);
  reloadStatus.current = onStatusReload;

  const notice = useRef(null);
  if (notice.current === null) notice.current = selfClearingNotice(setMessage, 3000);
  useEffect(() => () => notice.current.dispose(), []);
  const say = (text) => notice.current.post(text);

  // The paths' failure is the banner; the games list, the version and the
  // settings read quietly (the page shows an empty list, "…" and the defaults).
  const paths = useCommandValue(getPaths, [], { quiet: true, keep: true });
  const gameList = useCommandValue(listSupportedGames, [], { quiet: true, keep: true });
  const version = useCommandValue(appVersion, [], { quiet: true }).value;
  const games = gameList.value ?? [];
  const darkSetting = useSettingValue("dark_mode");
  const autoSyncSetting = useSettingValue("auto_sync");
  const priceSource = usePriceSource();
  const dark = isDarkSetting(darkSetting.value);
  const autoSync = autoSyncSetting.value === "true";
  usePageReady("settings", !gameList.loading);

  const jobs = useCatalogueJobs({
    say,
    setError,
    afterJob: async () => {
      announceDataChanged();
      await gameList.reload();
      reloadStatus.current?.();
    },
  });
  const { progress, syncing, pricing, busy } = jobs;

  // Storage, backups: each failure is an error toast (the dialogs' too).
  const pickFolder = useCommand(openDialog);
  const pickSaveFile = useCommand(saveDialog);
  const moveCache = useCommand(setCacheLocation);
  const emptyCacheRun = useCommand(clearCache);
  const backUp = useCommand(exportBackup);
  const restore = useCommand(importBackup);

  const toggleAutoSync = async () => {
    const on = !autoSync;
    if (await autoSyncSetting.save(on ? "true" : "false")) say(on ? "Auto-sync enabled." : "Auto-sync disabled.");
  };

  // The theme changes at once and goes back when the save fails.
  const toggleDark = async () => {
    const on = !dark;
    applyTheme(on);
    if (!(await darkSetting.save(on ? "true" : "false"))) applyTheme(!on);
  };

  const chooseCacheLocation = async () => {
    const folder = await pickFolder.run({ directory: true, multiple: false });
    if (!folder.ok || !folder.value) return;
    if (!(await moveCache.run(folder.value)).ok) return;
    await paths.reload();
    say("Cache location updated.");
  };

  const emptyCache = async () => {
    const cleared = await emptyCacheRun.run();
    if (cleared.ok) say(`Cleared ${cleared.value} cached file(s).`);
  };

  const exportDb = async () => {
    const dest = await pickSaveFile.run({ defaultPath: "tallowmere-backup.db", filters: DB_FILTER });
    if (!dest.ok || !dest.value) return;
    const written = await backUp.run(dest.value);
    if (!written.ok) return;
    deliverSavedFile(dest.value);
    say(`Backup exported (${backupSizeText(written.value)}).`);
  };

  const importDb = async () => {
    const src = await pickFolder.run({ multiple: false, filters: DB_FILTER, for: "import_backup" });
    if (!src.ok || !src.value) return;
    const sure = await askConfirm({
      title: "Restore from backup?",
      body:
        "Your current database will be replaced by the backup's contents — collection, decks and wishlist, and also the card catalogue and prices as they were when the backup was taken. Anything added since will be gone, and the catalogue will need re-syncing to be current.",
      confirmLabel: "Restore",
      danger: true,
    });
    if (!sure) return;
    if (!(await restore.run(src.value)).ok) return;
    say("Backup restored.");
    announceDataChanged();
    reloadStatus.current?.();
  };

  const checkUpdates = async () => {
    setChecking(true);
    try {
      await runUpdatePrompt({ silent: false });
    } finally {
      setChecking(false);
    }
  };

  const shownError = error ?? paths.error;
  return (
    <>
      <PageHeader title="Settings" subtitle="Database, cache, backups and appearance" />
      <PageBody>
        <div className="mx-auto flex max-w-4xl flex-col gap-5">
          {message && (
            <div role="status" className="rounded-lg border border-green-500/40 bg-green-500/10 px-4 py-2.5 text-sm text-green-300">
              {message}
            </div>
          )}
          <ErrorBanner error={shownError} />

          <Panel title="Card Databases">
            <p className="text-sm text-muted">Download card data for each game you play. Everything runs fully offline afterward.</p>
            {gameList.loading && games.length === 0 && (
              <div className="mt-3">
                <Spinner label="Loading games…" />
              </div>
            )}
            <ul className="mt-3 divide-y divide-line">
              {games.map((g) => (
                <GameRow
                  key={g.id}
                  game={g}
                  running={syncing === g.id || pricing === g.id}
                  progress={progress}
                  busy={busy}
                  onSync={() => jobs.sync(g)}
                  onPrices={() => jobs.price(g)}
                />
              ))}
            </ul>
            <hr className="my-4 border-line" />
            <CloudSyncBlock />
            <hr className="my-4 border-line" />
            <h3 className="font-display text-lg tracking-wide">Price coverage</h3>
            <p className="mt-1 text-sm text-muted">
              Solid bar: the printing's own price. Faded: estimated from another printing of the same card. Use <em>Prices</em> above to
              fetch TCGplayer data and turn estimates into real ones.
            </p>
            <CoverageView />
            <hr className="my-4 border-line" />
            <SwitchRow
              label="Auto-sync on launch"
              hint="Sync automatically when the card data is more than a day old. Also builds your price-history charts over time."
              on={autoSync}
              onToggle={toggleAutoSync}
            />
          </Panel>

          <Panel title="Cache & Storage">
            <dl className="grid grid-cols-[10rem_1fr] gap-y-2 text-sm">
              {[
                ["Data directory", paths.value?.data_dir],
                ["Database file", paths.value?.db_path],
                ["Image cache", paths.value?.cache_dir],
              ].map(([label, value]) => (
                <div key={label} className="contents">
                  <dt className="text-muted">{label}</dt>
                  <dd className="selectable break-all font-mono text-xs leading-5">{value ?? (paths.loading ? "…" : "—")}</dd>
                </div>
              ))}
            </dl>
            {filesThroughBrowser() && (
              <p className="mt-3 text-xs text-muted">In the browser the image cache stays in this folder; move it from the desktop window.</p>
            )}
            <div className="mt-4 flex gap-2">
              {!filesThroughBrowser() && <button className="btn-ghost" onClick={chooseCacheLocation}>Choose cache location</button>}
              <button className="btn-ghost" onClick={emptyCache}>Clear cache</button>
            </div>
          </Panel>

          <Panel title="About & Updates">
            <div className="flex items-center justify-between">
              <div>
                <div className="font-display text-lg tracking-wide">Tallowmere TCG</div>
                <div className="text-sm text-muted">Version {version ?? "…"}</div>
              </div>
              <button className="btn-ghost" onClick={checkUpdates} disabled={checking}>
                {checking ? "Checking…" : "Check for updates"}
              </button>
            </div>
          </Panel>

          <Panel title="Backup & Restore">
            <p className="text-sm">Export a full copy of your database, or restore from a previous backup.</p>
            <p className="mt-2 text-xs text-muted">
              A backup is the <em>entire</em> database, card catalogue included — so it is large, usually a few hundred megabytes, and nearly
              all of that is card data you could re-download for free. Restoring one puts that older catalogue back too. For your collection
              specifically, cloud sync is the lighter option: it carries only your own data and keeps it current.
            </p>
            <div className="mt-4 flex gap-2">
              <button className="btn-ghost" onClick={exportDb}>Export database backup</button>
              <button className="btn-ghost" onClick={importDb}>Import backup</button>
            </div>
          </Panel>

          <Panel title="Appearance">
            <SwitchRow label="Dark mode" hint="Tallowmere is optimised for its dark command-center theme." on={dark} onToggle={toggleDark} />
            <div className="mt-4 flex items-center justify-between gap-4">
              <div>
                <div className="text-sm font-medium">Price source</div>
                <div className="text-xs text-muted">Which market's prices to show everywhere (via Scryfall data).</div>
              </div>
              <select className="input w-56" aria-label="Price source" value={priceSource.value} onChange={(e) => priceSource.choose(e.target.value)}>
                {PRICE_SOURCES.map((s) => (
                  <option key={s.value} value={s.value}>{s.label}</option>
                ))}
              </select>
            </div>
          </Panel>

          <RemotePlayPanel onSaved={() => say("Remote-play settings saved.")} />

          <PreviewPanel />
        </div>
      </PageBody>
    </>
  );
}

function GameRow({ game, running, progress, busy, onSync, onPrices }) {
  const synced = game.card_count > 0;
  return (
    <li className="flex items-center justify-between gap-4 py-3" data-game-row={game.id}>
      <div>
        <div className="font-medium">{game.label}</div>
        <div className="text-xs text-muted">{synced ? `${counted(game.card_count, "card")} synced` : "Not synced yet"}</div>
      </div>
      {running ? (
        <SyncProgressBar progress={progress} compact testId="row-progress" />
      ) : (
        <div className="flex gap-2">
          {PRICED_GAMES.includes(game.id) && synced && (
            <button className="btn-ghost" title={PRICES_TOOLTIP(game.id, game.label)} disabled={busy} onClick={onPrices}>
              Prices
            </button>
          )}
          <button className="btn-primary" disabled={busy || !game.syncable} onClick={onSync}>
            {synced ? "Update" : "Sync"}
          </button>
        </div>
      )}
    </li>
  );
}

export function SwitchRow({ label, hint, on, onToggle }) {
  return (
    <div className="flex items-center justify-between gap-4">
      <div>
        <div className="text-sm font-medium">{label}</div>
        <div className="text-xs text-muted">{hint}</div>
      </div>
      <button
        role="switch"
        aria-checked={on}
        aria-label={label}
        onClick={onToggle}
        className={`relative h-6 w-11 shrink-0 rounded-full border transition-colors ${on ? "border-ember bg-ember/80" : "border-line bg-raised"}`}
      >
        <span className={`absolute top-0.5 h-4 w-4 rounded-full bg-white transition-all ${on ? "left-6" : "left-0.5"}`} />
      </button>
    </div>
  );
}

function PreviewPanel() {
  const navigate = useNavigate();
  return (
    <Panel title="Preview features">
      <p className="text-sm text-muted">
        Unfinished experiments. They work, but they aren't part of the app proper yet — so they don't take a spot in the sidebar.
      </p>
      <div className="mt-3 flex items-center justify-between gap-4 rounded-lg border border-line p-3">
        <div>
          <div className="flex items-center gap-2 font-medium">
            Marketplace <Badge tone="warn">Simulation</Badge>
          </div>
          <div className="text-xs text-muted">
            Buy and sell cards against a local mock storefront. Nothing leaves this machine and no real payments are processed.
          </div>
        </div>
        <button className="btn-ghost" onClick={() => navigate("/marketplace")}>Open</button>
      </div>
    </Panel>
  );
}
