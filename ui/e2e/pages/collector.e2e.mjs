// Every page on a collector's data (collector-seed.sql: about 110,000
// printings, 20,000 collection entries, price snapshots, a 100-card deck):
// each shows its content when it is opened from another page, as a user
// moves through the program; the collection again at the end, as a later
// opening. How long each took is printed for the run's summary (a figure
// for people, never an assertion).
import { test } from "node:test";
import assert from "node:assert/strict";
import { COLLECTOR_PAGE_SHOWN, openApp, seedDataDir, startProgram, tempDir } from "../harness.mjs";
import { suite, needsCore } from "../suite.mjs";

// The route and the name the page marks itself ready with (shell/ready.js).
const PAGES = [
  ["/cards", "cards"],
  ["/collection", "collection"],
  ["/wishlist", "wishlist"],
  ["/prices", "prices"],
  ["/decks", "decks"],
  ["/decks/9001", "deck"],
  ["/play", "play"],
  ["/settings", "settings"],
  ["/", "dashboard"],
  ["/collection", "collection"],
];

const shown = (page, name) =>
  page.waitForFunction((n) => document.documentElement.dataset.ready === n, name, { timeout: 300000 });

test("Every page shows its content on a collector's data", async (t) => {
  if (needsCore(t, ["list_collection", "dashboard_summary"])) return;
  const dataDir = tempDir("tm-e2e-collector-");
  seedDataDir(dataDir, "collector-seed.sql");
  const program = await startProgram(dataDir);
  const page = await openApp(suite.context, program, "/", { init: () => localStorage.setItem("tm_onboarded", "true") });
  await page.setViewportSize({ width: 1440, height: 900 });
  await shown(page, "dashboard");
  const opened = new Set();
  for (const [route, name] of PAGES) {
    const started = Date.now();
    // A move inside the program, as its own links make it: the shell stays, the page changes.
    await page.evaluate((to) => {
      window.history.pushState({}, "", to);
      window.dispatchEvent(new PopStateEvent("popstate"));
    }, route);
    await shown(page, name);
    console.log(`${COLLECTOR_PAGE_SHOWN} ${name}${opened.has(name) ? " again" : ""} ${Date.now() - started} ms`);
    opened.add(name);
  }
  assert.equal(await page.locator(".toast").count(), 0, "nothing failed");
  assert.deepEqual(page.errors, []);
  await page.close();
});
