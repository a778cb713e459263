// The Dashboard at "/": its empty state and its state with data.
import { test } from "node:test";
import assert from "node:assert/strict";
import { openApp, skipTour, startSeededProgram, sqlite } from "../harness.mjs";
import { suite, needsCore } from "../suite.mjs";
import { DASHBOARD_SQL } from "./prices-data.mjs";

const tile = (page, label) => page.getByTestId("dashboard-tiles").locator(".panel", { hasText: label });

test("Dashboard: the empty state of a new collection", async (t) => {
  if (needsCore(t, ["dashboard_summary"])) return;
  const page = await openApp(suite.context, await startSeededProgram());
  await skipTour(page);
  await page.getByTestId("dashboard").waitFor();
  assert.match(page.url(), /\/$/, "home is the dashboard");
  await page.getByRole("heading", { name: "Dashboard" }).waitFor();
  await page.getByText("Your collection and deck workshop at a glance").waitFor();
  assert.match(await page.getByTestId("game-banner").getAttribute("aria-label"), /^Magic: The Gathering workspace$/);
  await page.getByTestId("game-banner").getByText("66 cards in database").waitFor();
  assert.match(await tile(page, "Collection Value").innerText(), /\$0\.00[\s\S]*0 cards owned/);
  assert.match(await tile(page, "Wishlist").innerText(), /\$0\.00 estimated/);
  await page.getByText("No decks yet").waitFor();
  await page.getByText("Head to the Decks tab to build your first deck.").waitFor();
  await page.getByText("Sync on multiple days to build your value-over-time trend.").waitFor();
  const activity = page.getByTestId("activity");
  assert.match(await activity.innerText(), /Price alerts\s*none/);
  // The banner counts the game's cards (66 names), the activity its printings (67): each label names what it counts.
  assert.match(await activity.innerText(), /Printings in database\s*67/);
  assert.doesNotMatch(await activity.innerText(), /Cards in database/);
  assert.match(await activity.innerText(), /Last sync\s*Never/);
  assert.equal(await page.locator(".toast").count(), 0, "nothing failed");
  // The sidebar's first entry, and its shortcut.
  await page.getByTestId("sidebar").getByRole("link", { name: "Dashboard" }).waitFor();
  await page.keyboard.press("Control+2");
  await page.waitForURL(/\/cards$/);
  await page.keyboard.press("Control+1");
  await page.getByTestId("dashboard").waitFor();
  assert.deepEqual(page.errors, []);
  await page.close();
});

test("Dashboard: tiles, recent decks, the trend line and the activity", async (t) => {
  if (needsCore(t, ["dashboard_summary"])) return;
  const program = await startSeededProgram(DASHBOARD_SQL);
  const page = await openApp(suite.context, program);
  await skipTour(page);
  await page.getByTestId("dashboard").waitFor();
  // 4 × 3.00 + 2 × 1.25 (the Counterspell has no price); the wishlist: 2 × 3.00 and the unpriced one.
  assert.match(await tile(page, "Collection Value").innerText(), /\$14\.50[\s\S]*7 cards owned/);
  assert.match(await tile(page, "Unique Cards").innerText(), /3[\s\S]*in collection/);
  assert.match(await tile(page, "Decks").innerText(), /2[\s\S]*built/);
  assert.match(await tile(page, "Wishlist").innerText(), /3[\s\S]*\$6\.00 estimated/);

  const decks = page.getByTestId("recent-decks");
  await decks.getByText("Burn").waitFor();
  const rows = decks.locator("a");
  assert.equal(await rows.count(), 2, "the Lorcana deck is of another game");
  assert.match(await rows.first().innerText(), /Burn[\s\S]*Modern/);
  assert.match(await rows.first().getAttribute("href"), /^\/decks\/\d+$/);
  assert.match(await rows.nth(1).innerText(), /Counter Control[\s\S]*Legacy/);

  // Three snapshots: 11.00, 14.50, 15.50.
  const trend = page.getByTestId("portfolio-trend");
  assert.match(await trend.innerText(), /\$15\.50[\s\S]*▲ \$4\.50/);
  // The trend's $15.50 beside the tile's $14.50 says what it counts.
  assert.match(await trend.getByTestId("trend-note").innerText(), /^Your cards at each snapshot's prices · last /);
  const line = trend.locator("polyline");
  assert.equal(await line.getAttribute("points"), "0,44 130,12.89 260,4");
  assert.equal(await line.getAttribute("stroke"), "#22c55e");
  await page.getByRole("link", { name: "Details" }).click();
  await page.getByTestId("prices-page").waitFor();
  await page.goBack();

  const activity = page.getByTestId("activity");
  await activity.waitFor();
  assert.match(await activity.innerText(), /Price alerts\s*1 at target/);
  assert.equal(await activity.getByLabel("Price alerts waiting").count(), 1);
  assert.equal(await activity.getByRole("link", { name: /Price alerts/ }).getAttribute("href"), "/wishlist");
  assert.match(await activity.innerText(), /Last sync\s*Mar 3, 2024/);
  assert.equal(await activity.getByRole("link", { name: "Manage database" }).getAttribute("href"), "/settings");
  assert.equal(await page.locator(".toast").count(), 0, "nothing failed");
  assert.deepEqual(page.errors, []);
  await page.close();
});

test("Dashboard: a failed load is an error toast and the rest still shows", async (t) => {
  if (needsCore(t, ["dashboard_summary"])) return;
  // The per-snapshot value sums lose their dollar column once the program has started: the trend's load fails.
  const program = await startSeededProgram(DASHBOARD_SQL);
  sqlite(program.dataDir, "ALTER TABLE portfolio_snapshots RENAME COLUMN usd TO usd_gone");
  const page = await openApp(suite.context, program, "/", { init: () => localStorage.setItem("tm_onboarded", "true") });
  await page.getByTestId("dashboard").waitFor();
  await page.locator(".toast[data-tone=error]", { hasText: "database error: no such column" }).waitFor();
  assert.match(await tile(page, "Collection Value").innerText(), /\$14\.50/);
  await page.getByText("Sync on multiple days to build your value-over-time trend.").waitFor();
  assert.deepEqual(page.errors, []);
  await page.close();
});
