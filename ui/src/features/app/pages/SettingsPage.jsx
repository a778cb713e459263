import { useCallback, useEffect, useRef, useState } from "react";
import { useNavigate } from "react-router-dom";
import { appVersion, openDialog, saveDialog } from "../../../bridge/index.js";
import { Badge, PageBody, PageHeader, Panel } from "../../../components/ui.jsx";
import { askConfirm, errorToast } from "../../../overlays/host.js";
import { count, setCurrency } from "../../../lib/format.js";
import { serviceFailureLine } from "../../../bridge/serviceFailure.js";
import { applyTheme, isDarkSetting } from "../../../lib/games.js";
import { usePageReady } from "../../../shell/ready.js";
import { refreshPrices, syncGame } from "../../import/commands.js";
import { useSyncProgress } from "../../import/hooks/useSyncProgress.js";
import SyncProgressBar from "../../import/components/SyncProgressBar.jsx";
import {
  clearCache, exportBackup, getPaths, getSetting, importBackup, listSupportedGames, setCacheLocation, setSetting,
} from "../commands.js";
import { runUpdatePrompt } from "../updatePrompt.js";
import { backupSizeText, PRICE_SOURCES, PRICED_GAMES, PRICES_TOOLTIP, selfClearingNotice } from "../settingsView.js";
import CoverageView from "../components/CoverageView.jsx";
import RemotePlayPanel from "../components/RemotePlayPanel.jsx";
import CloudSyncBlock from "../../cloud/components/CloudSyncBlock.jsx";

const DB_FILTER = [{ name: "SQLite DB", extensions: ["db"] }];

// The Settings page: catalogue downloads and prices, storage, updates,
// backups, appearance, remote play and preview features.
export default function SettingsPage({ reloadStatus: onStatusReload }) {
  const [paths, setPaths] = useState(null);
  const [games, setGames] = useState(null);
  const { progress, reset: resetProgress } = useSyncProgress();
  const [syncing, setSyncing] = useState(null);
  const [pricing, setPricing] = useState(null);
  const [message, setMessage] = useState(null);
  const [error, setError] = useState(null);
  const [version, setVersion] = useState(null);
  const [dark, setDark] = useState(true);
  const [autoSync, setAutoSync] = useState(false);
  const [currency, setCurrencyChoice] = useState("usd");
  const [checking, setChecking] = useState(false);
  const reloadStatus = useRef(onStatusReload);
  reloadStatus.current = onStatusReload;

  const notice = useRef(null);
  if (notice.current === null) notice.current = selfClearingNotice(setMessage, 3000);
  useEffect(() => () => notice.current.dispose(), []);
  const say = (text) => notice.current.post(text);

  const loadGames = useCallback(() => listSupportedGames().then(setGames, () => setGames((g) => g ?? [])), []);

  useEffect(() => {
    getPaths().then(setPaths, (err) => setError(String(err)));
    getSetting("dark_mode").then((v) => setDark(isDarkSetting(v)), () => {});
    getSetting("auto_sync").then((v) => setAutoSync(v === "true"), () => {});
    getSetting("currency").then((v) => setCurrencyChoice(v ?? "usd"), () => {});
    appVersion().then(setVersion, () => {});
    loadGames();
  }, [loadGames]);
  usePageReady("settings", games !== null);

  const busy = syncing !== null || pricing !== null;

  const sync = async (game) => {
    setSyncing(game.id);
    resetProgress();
    setError(null);
    try {
      const report = await syncGame(game.id);
      say(`Synced ${count(report?.printings_upserted ?? 0)} cards.`);
      await loadGames();
      reloadStatus.current?.();
    } catch (err) {
      setError(serviceFailureLine(`the ${game.label} card service`, err));
    } finally {
      setSyncing(null);
    }
  };

  const price = async (game) => {
    setPricing(game.id);
    resetProgress();
    setError(null);
    try {
      const r = await refreshPrices(game.id);
      say(`Priced ${count(r.cards_priced)} of ${count(r.cards_total)} ${game.label} cards (${count(r.sets_matched)}/${count(r.sets_total)} sets matched).`);
      reloadStatus.current?.();
    } catch (err) {
      setError(serviceFailureLine("the TCGplayer price mirror", err));
    } finally {
      setPricing(null);
    }
  };

  // A switch shows its new state at once and goes back when the save fails.
  const saveSwitch = async (key, value, show, after) => {
    show(value);
    try {
      await setSetting(key, value ? "true" : "false");
      after?.(value);
    } catch (err) {
      show(!value);
      errorToast(err);
    }
  };

  const toggleAutoSync = () =>
    saveSwitch("auto_sync", !autoSync, setAutoSync, (on) => say(on ? "Auto-sync enabled." : "Auto-sync disabled."));

  const showDark = (on) => {
    setDark(on);
    applyTheme(on);
  };
  const toggleDark = () => saveSwitch("dark_mode", !dark, showDark);

  const pickCurrency = async (value) => {
    const before = currency;
    setCurrencyChoice(value);
    try {
      await setSetting("currency", value);
    } catch (err) {
      setCurrencyChoice(before);
      errorToast(err);
      return;
    }
    setCurrency(value);
    window.location.reload();
  };

  const chooseCacheLocation = async () => {
    try {
      const folder = await openDialog({ directory: true, multiple: false });
      if (!folder) return;
      await setCacheLocation(folder);
      setPaths(await getPaths());
      say("Cache location updated.");
    } catch (err) {
      errorToast(err);
    }
  };

  const emptyCache = async () => {
    try {
      say(`Cleared ${await clearCache()} cached file(s).`);
    } catch (err) {
      errorToast(err);
    }
  };

  const exportDb = async () => {
    try {
      const dest = await saveDialog({ defaultPath: "tallowmere-backup.db", filters: DB_FILTER });
      if (!dest) return;
      say(`Backup exported (${backupSizeText(await exportBackup(dest))}).`);
    } catch (err) {
      errorToast(err);
    }
  };

  const importDb = async () => {
    try {
      const src = await openDialog({ multiple: false, filters: DB_FILTER });
      if (!src) return;
      const sure = await askConfirm({
        title: "Restore from backup?",
        body:
          "Your current database will be replaced by the backup's contents — collection, decks and wishlist, and also the card catalogue and prices as they were when the backup was taken. Anything added since will be gone, and the catalogue will need re-syncing to be current.",
        confirmLabel: "Restore",
        danger: true,
      });
      if (!sure) return;
      await importBackup(src);
      say("Backup restored.");
      reloadStatus.current?.();
    } catch (err) {
      errorToast(err);
    }
  };

  const checkUpdates = async () => {
    setChecking(true);
    try {
      await runUpdatePrompt({ silent: false });
    } finally {
      setChecking(false);
    }
  };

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
          {error && (
            <div role="alert" className="rounded-lg border border-red-500/40 bg-red-500/10 px-4 py-2.5 text-sm text-red-300">
              {error}
            </div>
          )}

          <Panel title="Card Databases">
            <p className="text-sm text-muted">Download card data for each game you play. Everything runs fully offline afterward.</p>
            <ul className="mt-3 divide-y divide-line">
              {(games ?? []).map((g) => (
                <GameRow
                  key={g.id}
                  game={g}
                  running={syncing === g.id || pricing === g.id}
                  progress={progress}
                  busy={busy}
                  onSync={() => sync(g)}
                  onPrices={() => price(g)}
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
                ["Data directory", paths?.data_dir],
                ["Database file", paths?.db_path],
                ["Image cache", paths?.cache_dir],
              ].map(([label, value]) => (
                <div key={label} className="contents">
                  <dt className="text-muted">{label}</dt>
                  <dd className="selectable break-all font-mono text-xs leading-5">{value ?? "—"}</dd>
                </div>
              ))}
            </dl>
            <div className="mt-4 flex gap-2">
              <button className="btn-ghost" onClick={chooseCacheLocation}>Choose cache location</button>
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
              <select className="input w-56" aria-label="Price source" value={currency} onChange={(e) => pickCurrency(e.target.value)}>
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
        <div className="text-xs text-muted">{synced ? `${count(game.card_count)} cards synced` : "Not synced yet"}</div>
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
