// Every page on a collector's data (collector-seed.sql: about 110,000
// printings, 20,000 collection entries, price snapshots, a 100-card deck):
// each shows its content when it is opened from another page, as a user
// moves through the program; the collection again at the end, as a later
// opening. How long each took is printed for the run's summary (a figure
// for people, never an assertion), and the collection's two openings beside
// their goals and a yardstick from the same browser: the same listing fetched
// and parsed bare, as one call of the page's thread.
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

// The goals of the collection's openings, in ms from the move to the first screen of rows.
const GOALS = { first: 500, again: 300 };

// The yardstick: the listing fetched and parsed on the page's thread with nothing else, the median of
// three calls: until its headers (the program's answer), its body, and JSON.parse.
const bareListing = (page) =>
  page.evaluate(async () => {
    const runs = [];
    for (let i = 0; i < 3; i++) {
      const started = performance.now();
      const res = await fetch("/ipc/invoke", {
        method: "POST",
        // The run's token, as the page keeps it in its tab.
        headers: { "Content-Type": "application/json", "X-Tallowmere-Token": sessionStorage.getItem("tallowmere.token") },
        body: JSON.stringify({ cmd: "list_collection", args: { filter: null } }),
      });
      const answered = performance.now();
      const text = await (await res.blob()).text();
      const read = performance.now();
      const entries = JSON.parse(text).value.length;
      const parsed = performance.now();
      runs.push({ total: parsed - started, answer: answered - started, body: read - answered, parse: parsed - read, entries });
    }
    runs.sort((a, b) => a.total - b.total);
    return runs[1];
  });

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
  const collection = [];
  // The listing's calls (the worker's too): when each was sent, and its timing once it has finished.
  const listings = [];
  suite.context.on("request", (r) => {
    if (r.url().endsWith("/ipc/invoke") && r.postData()?.includes('"list_collection"')) listings.push({ r, sent: Date.now() });
  });
  for (const [route, name] of PAGES) {
    const started = Date.now();
    const before = listings.length;
    // A move inside the program, as its own links make it: the shell stays, the page changes.
    await page.evaluate((to) => {
      window.history.pushState({}, "", to);
      window.dispatchEvent(new PopStateEvent("popstate"));
    }, route);
    await shown(page, name);
    const ms = Date.now() - started;
    console.log(`${COLLECTOR_PAGE_SHOWN} ${name}${opened.has(name) ? " again" : ""} ${ms} ms`);
    if (name === "collection") collection.push({ ms, started, call: listings[before] });
    opened.add(name);
  }
  const bare = await bareListing(page);
  const yardstick =
    `the same ${bare.entries} entries fetched and parsed bare ${Math.round(bare.total)} ms ` +
    `(answer ${Math.round(bare.answer)}, body ${Math.round(bare.body)}, parse ${Math.round(bare.parse)})`;
  // An opening's steps: until its load was sent (the page's scripts and its 200 ms wait), the program's
  // answer, and the rest (the reply's first entries read and drawn); or none, shown before any load.
  const steps = ({ ms, started, call }) => {
    if (!call || call.sent - started > ms) return "its rows shown before its load was sent";
    const answer = Math.max(0, Math.round(call.r.timing().responseStart));
    const sent = call.sent - started;
    return `load sent at ${sent}, answered after ${answer}, first screen drawn ${ms - sent - answer} later`;
  };
  const [first, again] = collection;
  for (const [label, opening, goal] of [["first opening", first, GOALS.first], ["later opening", again, GOALS.again]])
    console.log(
      `${COLLECTOR_PAGE_SHOWN} collection ${label} ${opening.ms} ms, goal ${goal} ms (${(opening.ms / goal).toFixed(2)} of it; ` +
        `${steps(opening)}); yardstick: ${yardstick}`,
    );
  assert.equal(await page.locator(".toast").count(), 0, "nothing failed");
  assert.deepEqual(page.errors, []);
  await page.close();
});
