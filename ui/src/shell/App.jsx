// @ts-check
import { Suspense, useCallback, useEffect, useRef, useState } from "react";
import { Navigate, Route, Routes, useNavigate } from "react-router-dom";
import { isDesktopShell, servedWithoutToken } from "../bridge/index.js";
import { autoSyncDue, syncGame } from "../features/import/commands.js";
import SetupScreen from "../features/import/components/SetupScreen.jsx";
import { applyActiveGame, applyTheme, isDarkSetting, readStoredGame } from "../lib/games.js";
import { setCurrency } from "../lib/format.js";
import { Spinner } from "../components/ui.jsx";
import OverlayHost from "../overlays/OverlayHost.jsx";
import HoverPreview from "../overlays/HoverPreview.jsx";
import CommandPalette from "../overlays/CommandPalette.jsx";
import Tour from "../overlays/Tour.jsx";
import DropImport from "../features/decks/components/DropImport.jsx";
import { showToast } from "../overlays/host.js";
import Sidebar from "./Sidebar.jsx";
import { AuthProvider } from "../features/cloud/auth.jsx";
import StagingBanner from "./StagingBanner.jsx";
import { useShortcut } from "./keyboard.js";
import { useShownAtOnce } from "./ready.js";
import { runUpdatePrompt } from "../features/app/updatePrompt.js";
import { HOME_ROUTE, PAGES, SEARCH_PAGE, pageForShortcut, pageLoadCalls } from "./pages.js";
import { SIDEBAR_START, dropEarly, earlyOutcome, readActiveGame, readCurrency, readDarkMode, readStatus, takeEarly } from "./startup.js";
import { ignoreFailure } from "../lib/ignoreFailure.js";

export default function App() {
  if (!isDesktopShell()) return <NoticePage />;
  return (
    <AuthProvider>
      <ShellRoot />
    </AuthProvider>
  );
}

export function NoticePage() {
  useShownAtOnce();
  return (
    <div className="flex h-full items-center justify-center p-6">
      <div className="panel max-w-md p-8 text-center" data-testid="notice">
        <div className="text-4xl text-spark">✦</div>
        <h1 className="mt-3 font-display text-3xl tracking-wide">Tallowmere TCG</h1>
        {servedWithoutToken() ? (
          <p className="mt-3 text-sm text-muted">
            This address lacks the key of the program&apos;s current run. Open the address{" "}
            <code className="font-mono">tallowmere --serve</code> printed when it started (it ends in{" "}
            <code className="font-mono">?token=…</code>); each start prints a new one.
          </p>
        ) : (
          <p className="mt-3 text-sm text-muted">
            This is a desktop application: start it with the desktop program itself (<code className="font-mono">tallowmere</code>, or{" "}
            <code className="font-mono">tallowmere --serve</code> for the browser view) instead of opening the web build directly.
          </p>
        )}
      </div>
    </div>
  );
}

// The status, and the currency the first page is priced in, as far as their early replies have come.
function firstStatus() {
  const currency = earlyOutcome(readCurrency);
  if (currency?.ok) setCurrency(currency.value ?? "usd");
  const status = earlyOutcome(readStatus);
  if (status?.ok && status.value?.needs_setup) dropEarly([...pageLoadCalls(), ...SIDEBAR_START]);
  return {
    status: status?.ok ? status.value : null,
    loading: status === undefined,
    error: status && !status.ok ? String(status.error) : null,
  };
}

function ShellRoot() {
  const [first] = useState(firstStatus);
  const [status, setStatus] = useState(first.status);
  const [loading, setLoading] = useState(first.loading);
  const [error, setError] = useState(first.error);

  const reloadStatus = useCallback(async () => {
    try {
      const next = await takeEarly(readStatus);
      // The catalogue before a first-run set-up: the first page's and the sidebar's early answers no
      // longer hold once it is done.
      if (next?.needs_setup) dropEarly([...pageLoadCalls(), ...SIDEBAR_START]);
      setStatus(next);
      setError(null);
    } catch (err) {
      setError(String(err));
    } finally {
      setLoading(false);
    }
  }, []);

  useEffect(() => {
    ignoreFailure(takeEarly(readDarkMode).then((v) => applyTheme(isDarkSetting(v))), "the stored theme stays");
    applyActiveGame(readStoredGame());
    ignoreFailure(takeEarly(readActiveGame).then((g) => applyActiveGame(g)), "the stored game stays");
    ignoreFailure(takeEarly(readCurrency).then((v) => setCurrency(v ?? "usd")), "the stored currency stays");
    reloadStatus();
  }, [reloadStatus]);

  // The quiet update check, a little after start.
  useEffect(() => {
    const timer = setTimeout(() => runUpdatePrompt({ silent: true }), 4000);
    return () => clearTimeout(timer);
  }, []);

  // The page opens its own menus; the browser's menu never shows.
  useEffect(() => {
    const suppress = (e) => e.preventDefault();
    document.addEventListener("contextmenu", suppress);
    return () => document.removeEventListener("contextmenu", suppress);
  }, []);

  const needsSetup = status?.needs_setup;
  const game = status?.game;
  useEffect(() => {
    if (!status || needsSetup) return undefined;
    let live = true;
    (async () => {
      let due = false;
      try {
        due = await autoSyncDue();
      } catch {
        return; // the question itself failing starts nothing and says nothing
      }
      if (!due || !live) return;
      showToast("Auto-syncing card data…", "info");
      try {
        await syncGame(game);
      } catch (err) {
        // The user was told a sync started; a failure must not read as done.
        if (live) showToast(String(err), "error");
        return;
      }
      if (!live) return;
      showToast("Card data updated");
      reloadStatus();
    })();
    return () => {
      live = false;
    };
    // Runs when the set-up state changes, not on every status reload.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [needsSetup, status === null]);

  if (error) {
    return (
      <ShownAtOnce>
        <div className="flex h-full items-center justify-center p-6">
          <div role="alert" className="max-w-xl rounded-xl border border-red-500/40 bg-red-500/10 p-6 text-red-300">
            Failed to start: {error}
          </div>
        </div>
      </ShownAtOnce>
    );
  }
  if (loading || !status) {
    return (
      <ShownAtOnce>
        <div className="flex h-full items-center justify-center">
          <Spinner label="Starting Tallowmere…" />
        </div>
      </ShownAtOnce>
    );
  }
  if (status.needs_setup) {
    return (
      <div className="flex h-full flex-col">
        <StagingBanner status={status} />
        <SetupScreen key={status.game} game={status.game} gameLabel={status.game_label} onDone={reloadStatus} />
      </div>
    );
  }
  return <Frame status={status} reloadStatus={reloadStatus} />;
}

// A screen of the shell without a ready report of its own.
function ShownAtOnce({ children }) {
  useShownAtOnce();
  return children;
}

function Frame({ status, reloadStatus }) {
  const [paletteOpen, setPaletteOpen] = useState(false);
  const navigate = useNavigate();
  const navigateRef = useRef(navigate);
  navigateRef.current = navigate;

  useShortcut("palette", () => setPaletteOpen((o) => !o));
  // The search page focuses its own box when it is opened with this request
  // (it may still be loading its module).
  useShortcut("search", () => {
    if (!SEARCH_PAGE) return false;
    navigateRef.current(SEARCH_PAGE.route, { state: { focus: "search" } });
  });
  useShortcut("page", ({ digit }) => {
    const page = pageForShortcut(digit);
    if (page) navigateRef.current(page.route);
  });

  return (
    <div className="flex h-full">
      <Sidebar status={status} />
      <main className="relative flex min-w-0 flex-1 flex-col">
        <StagingBanner status={status} />
        <OverlayHost />
        <HoverPreview />
        <CommandPalette open={paletteOpen} onClose={() => setPaletteOpen(false)} />
        <Tour />
        <DropImport />
        <Suspense
          fallback={
            <div className="flex flex-1 items-center justify-center">
              <Spinner />
            </div>
          }
        >
          <Routes>
            {HOME_ROUTE !== "/" && <Route path="/" element={<Navigate to={HOME_ROUTE} replace />} />}
            {PAGES.flatMap(({ route, paths = [], page: Page }) =>
              [route, ...paths].map((path) => <Route key={path} path={path} element={<Page reloadStatus={reloadStatus} />} />),
            )}
            <Route path="*" element={<Navigate to="/" replace />} />
          </Routes>
        </Suspense>
      </main>
    </div>
  );
}
