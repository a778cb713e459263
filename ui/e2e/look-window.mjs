// Pictures of the views a click opens, in the real window (WebKitGTK under a virtual X display) on a
// collector's data, for looking at them by eye (not a test): the Collection's Stacks view, its bulk bar
// over the whole collection selected, and a deck's Proxies sheet, at 1440×900 and 1024×700. The window
// gets its click from xdotool at the place the same page has the control in Chromium at the window's
// size; Chromium's picture of the same view is saved beside it (chromium-NAME-WIDTH.png), to tell the
// window's faults from the page's.
//   TALLOWMERE_BIN=build/src/shell/tallowmere-fixture node ui/e2e/look-window.mjs [OUT_DIR] [view names…]
// It runs itself under xvfb-run when no display is given to it.
import { cpSync, mkdirSync } from "node:fs";
import { join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { cleanupAll, launchBrowser, openApp, seedDataDir, startProgram, tempDir } from "./harness.mjs";
import { centre, clickWindow, onVirtualDisplay, pictureScreen, settle, startWindow } from "./window.mjs";

onVirtualDisplay(fileURLToPath(import.meta.url));

const out = resolve(process.argv[2] ?? "build/look-window");
const only = process.argv.slice(3);
mkdirSync(out, { recursive: true });

const SIZES = [
  [1440, 900],
  [1024, 700],
];
const WINDOW_STORAGE = { TALLOWMERE_PAGE_STORAGE: JSON.stringify({ tm_onboarded: "true" }) };

// name, route, what the page shows before its control is there to click, the control, and what the
// view shows once open.
const VIEWS = [
  [
    "collection-stacks",
    "/collection",
    (p) => p.getByTestId("collection-row").first().waitFor(),
    (p) => p.getByRole("button", { name: "stacks", exact: true }),
    (p) => p.getByTestId("collection-stacks").locator(".card-stack").first().waitFor(),
  ],
  [
    "collection-bulk-bar",
    "/collection",
    (p) => p.getByTestId("collection-row").first().waitFor(),
    (p) => p.getByLabel("Select all"),
    (p) => p.getByTestId("bulk-bar").waitFor(),
  ],
  [
    "deck-proxies",
    "/decks/9001",
    (p) => p.getByTestId("deck-card").first().waitFor(),
    (p) => p.getByRole("button", { name: "Proxies", exact: true }),
    (p) => p.getByTestId("proxy").first().waitFor(),
  ],
];

const seeded = tempDir("tm-look-window-");
seedDataDir(seeded, "collector-seed.sql");
// Each program on a copy of its own: the window and the measuring program never share a file.
const copyOfSeed = () => {
  const dir = tempDir("tm-look-window-copy-");
  cpSync(seeded, dir, { recursive: true });
  return dir;
};

try {
  const program = await startProgram(copyOfSeed());
  const context = await launchBrowser();
  // A collector's collection takes its time to arrive on a busy machine.
  context.setDefaultTimeout(300000);
  for (const [width, height] of SIZES) {
    for (const [name, route, ready, control, open] of VIEWS) {
      if (only.length && !only.includes(name)) continue;
      const started = Date.now();
      const page = await openApp(context, program, route, { init: () => localStorage.setItem("tm_onboarded", "true") });
      await page.setViewportSize({ width, height });
      await ready(page);
      const loading = Date.now() - started;
      const at = await centre(control(page));
      await control(page).click();
      await open(page);
      await page.waitForLoadState("networkidle");
      const chromium = join(out, `chromium-${name}-${width}.png`);
      await page.screenshot({ path: chromium });
      console.log(chromium);
      await page.close();
      // The window reports no state past "ready", and before its data arrive the control lies
      // elsewhere (the panels above it come with them): its page, slower to take in a collector's
      // collection, gets three times as long as Chromium's took to show them, and a moment more to
      // paint the view the click opens.
      const win = await startWindow(copyOfSeed(), route, WINDOW_STORAGE, [width, height]);
      await settle(Math.max(8000, 3 * loading));
      clickWindow(win, at);
      await settle(3000);
      console.log(pictureScreen(join(out, `window-${name}-${width}.png`), win));
      await win.stop();
    }
  }
} finally {
  await cleanupAll();
}
