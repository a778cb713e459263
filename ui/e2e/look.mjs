// Pictures of every page with a collector's data, for looking at them by eye
// (not a test): the program on a fresh data folder loaded with
// collector-seed.sql, Chromium at 1440×900, 1280×800 and 900×700, in the dark and the light theme
// (TALLOWMERE_LOOK_THEMES=dark or =light for one of them).
//   TALLOWMERE_BIN=build/src/shell/tallowmere-fixture node ui/e2e/look.mjs [OUT_DIR] [page names…]
import { mkdirSync } from "node:fs";
import { join, resolve } from "node:path";
import { cleanupAll, invokeOk, launchBrowser, openApp, seedDataDir, startProgram, tempDir } from "./harness.mjs";

const out = resolve(process.argv[2] ?? "build/look");
const only = process.argv.slice(3);
mkdirSync(out, { recursive: true });

const SIZES = [
  [1440, 900],
  [1280, 800],
  [900, 700],
];
const THEMES = (process.env.TALLOWMERE_LOOK_THEMES ?? "dark,light").split(",");

// name, path, and what to do before the picture.
const PAGES = [
  ["dashboard", "/", (p) => p.getByTestId("dashboard-tiles").waitFor()],
  ["cards", "/cards", (p) => p.getByTestId("card-grid").waitFor()],
  ["card-detail", "/cards?q=Ashen", async (p) => {
    await p.getByTestId("card-grid").getByRole("button").first().click();
    await p.getByTestId("card-detail").waitFor();
    await p.getByTestId("printings").or(p.getByText("Non-foil")).first().waitFor();
  }],
  ["collection", "/collection", (p) => p.getByTestId("collection-row").first().waitFor()],
  ["collection-narrow-menu", "/collection", async (p) => {
    await p.getByTestId("collection-row").first().waitFor();
    const more = p.getByRole("button", { name: "More" });
    if (await more.isVisible()) await more.click();
  }],
  ["collection-stacks", "/collection", async (p) => {
    await p.getByTestId("collection-row").first().waitFor();
    await p.getByRole("button", { name: "stacks" }).click();
    await p.getByTestId("collection-stacks").waitFor();
  }],
  ["collection-panels", "/collection", async (p) => {
    await p.getByTestId("collection-row").first().waitFor();
    const insights = p.getByRole("button", { name: "Insights" });
    if (await insights.isVisible()) await insights.click();
    else {
      await p.getByRole("button", { name: "More" }).click();
      await p.getByRole("menuitemcheckbox", { name: "Insights" }).click();
    }
    await p.getByText("Crunching insights…").waitFor({ state: "detached" });
  }],
  ["collection-scan", "/collection", async (p) => {
    await p.getByTestId("collection-row").first().waitFor();
    await p.getByRole("button", { name: "Scan", exact: true }).or(p.getByRole("button", { name: "More" })).first().click();
    const item = p.getByRole("menuitem", { name: "Scan" });
    if (await item.count()) await item.click();
    await p.getByTestId("scanner").getByRole("button", { name: "↺ Retry camera" }).waitFor();
  }],
  ["wishlist", "/wishlist", (p) => p.getByTestId("wishlist-row").first().waitFor()],
  ["prices", "/prices", (p) => p.getByText("Collection Value Over Time").waitFor()],
  ["decks", "/decks", (p) => p.getByTestId("deck-grid").waitFor()],
  ["deck-editor", "/decks/9001", (p) => p.getByTestId("deck-card").first().waitFor()],
  ["deck-export-menu", "/decks/9001", async (p) => {
    await p.getByTestId("deck-card").first().waitFor();
    await p.getByRole("button", { name: "Export ▾" }).or(p.getByRole("button", { name: "More tools" })).first().click();
  }],
  ["deck-card-menu", "/decks/9001", async (p) => {
    await p.getByTestId("deck-card").last().focus();
    await p.keyboard.press("Shift+F10");
    await p.getByRole("menuitem", { name: "Move to" }).hover();
  }],
  ["deck-suggest", "/decks/9001", async (p) => {
    await p.getByTestId("deck-card").first().waitFor();
    await p.getByRole("button", { name: "Suggest", exact: true }).click();
    await p.getByText("Finding suggestions…").waitFor({ state: "detached" });
  }],
  ["deck-playtest", "/decks/9001", async (p) => {
    await p.getByTestId("deck-card").first().waitFor();
    await p.getByRole("button", { name: "Playtest" }).click();
    await p.getByText(/^Hand \(/).waitFor();
  }],
  ["deck-proxies", "/decks/9002", async (p) => {
    await p.getByTestId("deck-card").first().waitFor();
    await p.getByRole("button", { name: "More tools" }).click();
    await p.getByRole("menuitem", { name: "Proxies" }).click();
    await p.getByTestId("proxy").first().waitFor();
  }],
  ["play", "/play", (p) => p.getByTestId("play-tiles").waitFor()],
  ["settings", "/settings", (p) => p.getByTestId("coverage").waitFor()],
];

const dataDir = tempDir("tm-look-");
seedDataDir(dataDir, "collector-seed.sql");
const program = await startProgram(dataDir);
const context = await launchBrowser();
// A collector's collection takes its time to arrive on a busy machine.
context.setDefaultTimeout(300000);
try {
  for (const theme of THEMES) {
    await invokeOk(program, "set_setting", { key: "dark_mode", value: theme === "dark" ? "true" : "false" });
    for (const [width, height] of SIZES) {
      for (const [name, path, ready] of PAGES) {
        if (only.length && !only.includes(name)) continue;
        const page = await openApp(context, program, path, { init: () => localStorage.setItem("tm_onboarded", "true") });
        await page.setViewportSize({ width, height });
        try {
          await ready(page);
          await page.waitForLoadState("networkidle");
        } catch (err) {
          console.log(`${name} ${width}x${height}: ${String(err).split("\n")[0]}`);
        }
        const file = join(out, `${name}-${width}-${theme}.png`);
        await page.screenshot({ path: file, timeout: 300000 });
        if (page.errors.length) console.log(`${name}: page errors ${page.errors.join(" | ")}`);
        console.log(file);
        await page.close();
      }
    }
  }
} finally {
  await cleanupAll();
}
