// End-to-end tests of the interface against the real program:
//   TALLOWMERE_BIN=build/src/shell/tallowmere node e2e/run.mjs
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { createHash } from "node:crypto";
import { existsSync } from "node:fs";
import { join } from "node:path";
import {
  bin, uiDir, cleanupAll, tempDir, seedDataDir, sqlite, startProgram, startStaticServer, launchBrowser,
  openApp, skipTour, outsideRequests, requests, invokeDirect, startScryfallFixture,
} from "./harness.mjs";

let context;
let seeded; // one program with the seeded catalogue, shared by the page tests
let missingCommands = []; // core commands this build does not have yet

// The page tests need the catalogue and status commands; a build that lacks
// them (the core grows by parts) skips those tests and names what is missing.
const CATALOGUE = ["db_status", "search_cards", "list_sets"];
function needsCore(t, commands = CATALOGUE) {
  const missing = commands.filter((c) => missingCommands.includes(c));
  if (missing.length === 0) return false;
  t.skip(`the core lacks ${missing.join(", ")}`);
  return true;
}

before(async () => {
  assert.ok(existsSync(bin), `program not found at ${bin} (set TALLOWMERE_BIN)`);
  context = await launchBrowser();
  const dataDir = tempDir("tm-e2e-data-");
  seedDataDir(dataDir);
  seeded = await startProgram(dataDir);
  seeded.dataDir = dataDir;
  for (const [cmd, args] of [["db_status", {}], ["search_cards", { query: { limit: 1 } }], ["list_sets", {}]]) {
    const reply = await invokeDirect(seeded, cmd, args);
    if (!reply.ok && reply.value === `Command ${cmd} not found`) missingCommands.push(cmd);
  }
});

after(cleanupAll);

test("the web build outside the program shows the notice page", async () => {
  const dist = join(uiDir, "dist");
  assert.ok(existsSync(join(dist, "index.html")), "run npm run build first");
  const base = await startStaticServer(dist);
  const page = await context.newPage();
  await page.goto(`${base}/`);
  const notice = page.getByTestId("notice");
  await notice.waitFor();
  assert.match(await notice.innerText(), /Tallowmere TCG/);
  assert.match(await notice.innerText(), /desktop application/);
  assert.equal(await page.getByTestId("sidebar").count(), 0);
  await page.close();
});

test("the page loads into the frame with the staging banner and version", async (t) => {
  if (needsCore(t, ["db_status"])) return;
  const page = await openApp(context, seeded);
  await skipTour(page);
  await page.getByTestId("sidebar").waitFor();
  assert.match(page.url(), /\/cards$/, "the token leaves the address and home shows the Cards page");
  assert.match(await page.getByTestId("staging-banner").innerText(), /TEST ENVIRONMENT — not your real collection/);
  await page.getByText("Local-first · Offline · v0.7.2").waitFor();
  assert.equal(await page.locator("html").getAttribute("data-game"), "mtg");
  assert.deepEqual(page.errors, []);
  await page.close();
});

test("the theme switch from the palette survives a reload", async (t) => {
  if (needsCore(t, ["db_status"])) return;
  const page = await openApp(context, seeded);
  await page.getByTestId("sidebar").waitFor();
  assert.equal(await page.locator("html.light").count(), 0);
  await page.keyboard.press("Control+k");
  await page.getByPlaceholder("Type a command or search…").fill("theme");
  await page.keyboard.press("Enter");
  await page.locator("html.light").waitFor({ state: "attached" });
  assert.equal(sqlite(seeded.dataDir, "SELECT value FROM app_settings WHERE key='dark_mode'"), "false");
  await page.reload();
  await page.getByTestId("sidebar").waitFor();
  await page.locator("html.light").waitFor({ state: "attached" });
  // and back, so later tests see the default
  await page.keyboard.press("Control+k");
  await page.getByPlaceholder("Type a command or search…").fill("toggle dark");
  await page.keyboard.press("Enter");
  await page.waitForFunction(() => !document.documentElement.classList.contains("light"));
  await page.close();
});

test("Cards: search, filters, paging, views and saved searches", async (t) => {
  if (needsCore(t)) return;
  const page = await openApp(context, seeded, "/cards");
  await page.getByText("66 cards match your search").waitFor();
  const pager = page.getByTestId("pager");
  await pager.getByText("Page 1 / 2").waitFor();
  await pager.getByRole("button", { name: "Next →" }).click();
  await pager.getByText("Page 2 / 2").waitFor();
  assert.equal(await pager.getByRole("button", { name: "Next →" }).isDisabled(), true);
  assert.equal(await page.getByTestId("card-grid").locator("button").count(), 6);

  const box = page.locator("#global-card-search");
  await box.fill("bolt");
  await page.getByText("1 cards match your search").waitFor();
  assert.equal(await page.getByTestId("pager").count(), 0);

  await box.fill("");
  await page.getByText("66 cards match your search").waitFor();
  await page.getByTestId("color-filter").getByRole("button", { name: "U" }).click();
  await page.getByText("1 cards match your search").waitFor();
  await page.getByTestId("color-filter").getByRole("button", { name: "U" }).click();
  await page.getByLabel("Set").selectOption("old");
  await page.getByText("2 cards match your search").waitFor();
  await page.getByLabel("Rarity").selectOption("rare");
  await page.getByText("1 cards match your search").waitFor();
  await page.getByLabel("Rarity").selectOption("");
  await page.getByLabel("Set").selectOption("");

  await page.getByRole("button", { name: "☰ List" }).click();
  const table = page.getByTestId("card-table");
  await table.waitFor();
  await page.getByLabel("Sort").selectOption("price");
  await table.locator("tbody tr").first().getByText("Lightning Bolt").waitFor();

  await box.fill("t:instant");
  await page.getByText("2 cards match your search").waitFor();
  await page.getByRole("button", { name: "★ Save" }).click();
  await page.getByTestId("saved-searches").getByText("t:instant").waitFor();
  await page.reload();
  await page.getByTestId("card-table").waitFor();
  await page.getByTestId("saved-searches").getByText("t:instant").waitFor();

  await page.getByRole("button", { name: "Search syntax help" }).click();
  await page.getByTestId("syntax-help").getByText("negate any term").waitFor();
  assert.deepEqual(page.errors, []);
  await page.close();
});

test("card detail: printings, legalities, rulings and the price history", async (t) => {
  if (needsCore(t)) return;
  const page = await openApp(context, seeded, "/cards?q=Lightning");
  const row = page.getByTestId("card-table").locator("tbody tr").first();
  await row.getByText("Lightning Bolt").waitFor();
  await row.click();
  const detail = page.getByTestId("card-detail");
  await detail.waitFor();
  await detail.getByText("Printings (2)").waitFor();
  const legal = detail.getByTestId("legalities");
  await legal.getByText("modern").waitFor();
  assert.doesNotMatch(await legal.innerText(), /premodern/);
  await detail.getByRole("button", { name: "Show rulings" }).click();
  await detail.getByTestId("rulings").getByText(/Rulings \(\d+\)|No rulings found \(or offline\)\./).waitFor();

  // The price history arrives with the price subsystem; until then the view
  // says it is unavailable instead of breaking.
  const history = await invokeDirect(seeded, "price_history_for", { scryfallId: "10000000-0000-4000-a000-000000000001" });
  if (history.ok) {
    await detail.getByTestId("price-trend").getByText("+50.0%").waitFor();
  } else {
    assert.match(history.value, /not found/);
    await detail.getByTestId("price-trend-unavailable").waitFor();
  }
  assert.ok((await detail.getByTestId("card-placeholder").count()) > 0, "no picture address: text placeholder");

  await detail.getByRole("button", { name: "Buy · TCGplayer" }).click();
  await page.waitForTimeout(300);
  const log = await invokeDirect(seeded, "plugin:test|log");
  assert.ok(log.ok, JSON.stringify(log));
  assert.ok(log.value.opened.some((u) => u.startsWith("https://www.tcgplayer.com/search/magic/product?q=Lightning%20Bolt")), JSON.stringify(log.value));

  await page.keyboard.press("Escape");
  await detail.waitFor({ state: "detached" });
  await page.getByRole("button", { name: "Random" }).click();
  await page.getByTestId("card-detail").waitFor();
  await page.keyboard.press("Escape");
  assert.deepEqual(page.errors, []);
  await page.close();
});

test("the chosen currency formats every price", async (t) => {
  if (needsCore(t)) return;
  assert.equal((await invokeDirect(seeded, "set_setting", { key: "currency", value: "eur" })).ok, true);
  try {
    const page = await openApp(context, seeded, "/cards?q=Lightning");
    const row = page.getByTestId("card-table").locator("tbody tr").first();
    await row.getByText("2,50 €").waitFor();
    assert.equal(await page.evaluate(() => localStorage.getItem("tm_currency")), "eur");
    await page.close();
  } finally {
    await invokeDirect(seeded, "set_setting", { key: "currency", value: "usd" });
  }
});

test("keyboard shortcuts: slash focuses search, Ctrl+K opens the palette", async (t) => {
  if (needsCore(t)) return;
  const page = await openApp(context, seeded, "/cards");
  await page.getByText("66 cards match your search").waitFor();
  await page.keyboard.press("/");
  await page.waitForFunction(() => document.activeElement?.id === "global-card-search");
  await page.keyboard.type("/");
  assert.equal(await page.locator("#global-card-search").inputValue(), "/", "slash types inside a field");
  await page.keyboard.press("Control+k");
  const palette = page.getByRole("dialog", { name: "Command palette" });
  await palette.waitFor();
  await page.keyboard.type("sol ring");
  await palette.getByText("Search cards for “sol ring”").waitFor();
  await page.keyboard.press("Enter");
  await palette.waitFor({ state: "detached" });
  await page.waitForFunction(() => document.getElementById("global-card-search")?.value === "sol ring");
  assert.match(page.url(), /\/cards\?q=sol%20ring$/);
  await page.keyboard.press("Control+2");
  assert.match(page.url(), /\/cards/);
  await page.close();
});

test("the game switcher changes the active game and reloads", async (t) => {
  if (needsCore(t)) return;
  const page = await openApp(context, seeded, "/cards");
  const lorcana = page.getByTestId("sidebar").locator('[data-game-id="lorcana"]');
  await lorcana.waitFor();
  assert.equal(await lorcana.getAttribute("title"), "Disney Lorcana — 3 cards synced");
  await Promise.all([page.waitForEvent("load"), lorcana.click()]);
  await page.getByText("3 cards match your search").waitFor();
  assert.equal(await page.locator("html").getAttribute("data-game"), "lorcana");
  assert.equal(await page.getByTestId("sidebar").locator('[data-game-id="lorcana"]').getAttribute("aria-pressed"), "true");
  await page.getByTestId("color-filter").getByText("Ruby").click();
  await page.getByText("1 cards match your search").waitFor();
  await Promise.all([page.waitForEvent("load"), page.getByTestId("sidebar").locator('[data-game-id="mtg"]').click()]);
  await page.getByText("66 cards match your search").waitFor();
  await page.close();
});

test("an empty catalogue shows the set-up screen; a failed sync shows its error", async (t) => {
  if (needsCore(t, ["db_status"])) return;
  const server = await startProgram(tempDir("tm-e2e-empty-"));
  const page = await openApp(context, server);
  const setup = page.getByTestId("setup");
  await setup.getByText("Welcome to Tallowmere TCG").waitFor();
  await page.getByTestId("staging-banner").waitFor();
  const options = await setup.locator("select option").allInnerTexts();
  assert.deepEqual(options, [
    "Default cards — every English printing (largest, most complete)",
    "Oracle cards — one per unique card (smaller, faster)",
  ]);
  // Tests never reach the real service: the failing job is tried only in a
  // build whose service address is the loopback fixture (not started yet, so
  // the connection is refused).
  if (process.env.TALLOWMERE_E2E_SCRYFALL_PORT) {
    await setup.getByRole("button", { name: "Sync Magic: The Gathering database" }).click();
    await setup.getByRole("alert").waitFor({ timeout: 60000 });
    assert.ok((await setup.getByRole("alert").innerText()).length > 0);
    await setup.getByRole("button", { name: "Sync Magic: The Gathering database" }).waitFor();
  }
  // Another game's set-up has no dataset choice.
  assert.equal((await invokeDirect(server, "set_active_game", { game: "lorcana" })).ok, true);
  await page.reload();
  await setup.getByText("Set up Disney Lorcana").waitFor();
  await setup.getByRole("button", { name: "Sync Disney Lorcana database" }).waitFor();
  assert.equal(await setup.locator("select").count(), 0);
  assert.equal(await page.locator("html").getAttribute("data-game"), "lorcana");
  await page.close();
});

test("the set-up progress bar follows sync://progress and leads to the frame", async (t) => {
  if (needsCore(t, ["db_status"])) return;
  const port = Number(process.env.TALLOWMERE_E2E_SCRYFALL_PORT);
  if (!port) {
    t.skip("set TALLOWMERE_E2E_SCRYFALL_PORT for a build whose Scryfall address is a loopback fixture");
    return;
  }
  await startScryfallFixture(port);
  const server = await startProgram(tempDir("tm-e2e-progress-"));
  const page = await openApp(context, server);
  const setup = page.getByTestId("setup");
  await setup.locator("select").selectOption("default_cards");
  await setup.getByRole("button", { name: "Sync Magic: The Gathering database" }).click();
  const progress = setup.getByTestId("setup-progress");
  await progress.waitFor();
  assert.equal(await setup.getByRole("button", { name: /^Sync / }).count(), 0, "the button hides while the job runs");
  assert.equal(await setup.locator("select").isDisabled(), true);
  await progress.getByText("Download", { exact: true }).waitFor();
  await progress.getByText(/^\d+%$/).waitFor();
  await progress.getByText("Downloading card data…").waitFor();
  await page.getByTestId("sidebar").waitFor({ timeout: 60000 });
  await page.getByText(/[1-9]\d* cards match your search/).waitFor();
  // Pictures come from the program's image cache through its asset route.
  await page.waitForResponse((r) => r.url().startsWith(`${server.base}/asset?path=`) && r.status() === 200, { timeout: 30000 });
  const picture = page.getByTestId("card-grid").locator("img[data-card-image]").first();
  await picture.waitFor();
  assert.match(await picture.getAttribute("src"), /^\/asset\?path=/);
  await skipTour(page);
  await picture.hover();
  const preview = page.getByTestId("hover-preview");
  await preview.waitFor();
  assert.equal(await preview.getAttribute("src"), await picture.getAttribute("src"));
  await page.mouse.move(5, 450);
  await page.mouse.move(6, 451);
  await preview.waitFor({ state: "detached" });
  await page.close();
});

test("a failing status read shows the start-up failure panel", async (t) => {
  if (needsCore(t, ["db_status"])) return;
  const dataDir = tempDir("tm-e2e-broken-");
  const server = await startProgram(dataDir);
  sqlite(dataDir, "DROP TABLE price_history;");
  const page = await openApp(context, server);
  const panel = page.getByRole("alert");
  await panel.getByText(/^Failed to start: .+/).waitFor();
  assert.equal(await page.getByTestId("sidebar").count(), 0);
  await page.close();
});

test("the policy header lists the hash of every served script", async () => {
  const res = await fetch(`${seeded.base}/`, { headers: { "X-Tallowmere-Token": seeded.token } });
  const policy = res.headers.get("content-security-policy");
  assert.ok(policy, "policy header present");
  const html = await res.text();
  assert.doesNotMatch(html, /<script(?![^>]*\bsrc=)[^>]*>/i, "no inline script");
  assert.doesNotMatch(html, /http-equiv/i, "no policy element");
  const scriptSrc = policy.split("; ").find((d) => d.startsWith("script-src "));
  assert.ok(scriptSrc);
  // Every script reachable from the start page: its module tag, then every
  // static and dynamic import inside the chunks.
  const get = async (path) =>
    Buffer.from(await (await fetch(`${seeded.base}${path}`, { headers: { "X-Tallowmere-Token": seeded.token } })).arrayBuffer());
  const pending = [...html.matchAll(/src="(\/assets\/[^"]+\.js)"/g)].map((m) => m[1]);
  const seen = new Set();
  while (pending.length) {
    const path = pending.pop();
    if (seen.has(path)) continue;
    seen.add(path);
    const body = await get(path);
    const hash = `'sha256-${createHash("sha256").update(body).digest("base64")}'`;
    assert.ok(scriptSrc.includes(hash), `${path} ${hash} not in ${scriptSrc}`);
    for (const m of body.toString("utf8").matchAll(/["'`(]\.\/([A-Za-z0-9_-]+\.js)["'`)]/g)) pending.push(`/assets/${m[1]}`);
    for (const m of body.toString("utf8").matchAll(/\/assets\/([A-Za-z0-9_-]+\.js)/g)) pending.push(`/assets/${m[1]}`);
  }
  const listed = scriptSrc.match(/'sha256-[A-Za-z0-9+/]{43}='/g) ?? [];
  assert.ok(seen.size >= 2, `scripts found: ${[...seen]}`);
  assert.equal(listed.length, seen.size, "one hash per script file, no more");
});

test("no request ever left the loopback address", () => {
  assert.ok(requests.length > 0);
  assert.deepEqual(outsideRequests(), []);
});
