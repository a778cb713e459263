// The Prices page: without history and with three snapshots, the movers, and
// one card's history, which stays in US dollars whatever the currency.
import { test } from "node:test";
import assert from "node:assert/strict";
import { openApp, skipTour, startSeededProgram, invokeDirect, sqlite } from "../harness.mjs";
import { suite, needsCore } from "../suite.mjs";
import { COLLECTION_SQL } from "./prices-data.mjs";

const tile = (page, label) => page.getByTestId("prices-tiles").locator(".panel", { hasText: label });

async function lookUp(page, text, name) {
  await page.getByPlaceholder("Look up a card's price history…").fill(text);
  await page.getByRole("button", { name: new RegExp(name) }).first().click();
  await page.getByTestId("card-history").getByText(name, { exact: true }).waitFor();
}

test("Prices: no history yet", async (t) => {
  if (needsCore(t, ["portfolio_value_history", "top_movers"])) return;
  const page = await openApp(suite.context, await startSeededProgram(), "/prices");
  await skipTour(page);
  await page.getByTestId("prices-page").waitFor();
  await page.getByText("Portfolio value & card price movement over time").waitFor();
  // No snapshot is not a value of $0.00.
  assert.match(await tile(page, "Current Value").innerText(), /—[\s\S]*No price snapshot yet/);
  assert.doesNotMatch(await tile(page, "Current Value").innerText(), /\$0\.00/);
  assert.doesNotMatch(await tile(page, "Change (history)").innerText(), /%/);
  assert.match(await tile(page, "Change (history)").innerText(), /\+\$0\.00/);
  assert.match(await tile(page, "Snapshots").innerText(), /0/);
  await page.getByText("Not enough history yet").waitFor();
  await page.getByText("No movers yet — needs at least two price snapshots of cards you own.").waitFor();
  // The seed's Bolt has two snapshots.
  await lookUp(page, "Lightning", "Lightning Bolt");
  await page.getByTestId("card-history").locator("svg").waitFor();
  await page.getByRole("button", { name: "change card" }).click();
  await page.getByPlaceholder("Look up a card's price history…").waitFor();
  assert.equal(await page.locator(".toast").count(), 0);
  assert.deepEqual(page.errors, []);
  await page.close();
});

test("Prices: the portfolio over three snapshots, the movers and a card's history", async (t) => {
  if (needsCore(t, ["portfolio_value_history", "top_movers"])) return;
  const program = await startSeededProgram(COLLECTION_SQL);
  const page = await openApp(suite.context, program, "/prices");
  await skipTour(page);
  await page.getByTestId("portfolio-chart").waitFor();
  assert.match(await tile(page, "Current Value").innerText(), /\$15\.50/);
  assert.match(await tile(page, "Change (history)").innerText(), /\+\$4\.50[\s\S]*\+40\.9%/);
  assert.match(await tile(page, "Snapshots").innerText(), /3/);
  assert.match(await tile(page, "Tracked movers").innerText(), /2/);
  await page.getByText("Your current collection valued at each past price snapshot.").waitFor();
  const chart = await page.getByTestId("portfolio-chart").innerText();
  assert.match(chart, /Mar 1/);
  assert.match(chart, /Mar 3/);

  const rows = page.getByTestId("movers").locator("tbody tr");
  assert.equal(await rows.count(), 2);
  const bolt = rows.nth(0).locator("td");
  assert.deepEqual(await bolt.allInnerTexts(), ["Lightning Bolt", "4", "$3.00", "$3.50", "+$0.50", "▲ $2.00"]);
  assert.match(await bolt.nth(4).getAttribute("class"), /text-green-400/);
  const sol = rows.nth(1).locator("td");
  assert.deepEqual(await sol.allInnerTexts(), ["Sol Ring", "2", "$1.00", "$0.75", "-$0.25", "▼ $0.50"]);
  assert.match(await sol.nth(5).getAttribute("class"), /text-red-400/);

  await lookUp(page, "Counterspell", "Counterspell");
  await page.getByText("Only 1 price snapshot recorded for this card so far — sync again over time to chart its trend.").waitFor();
  await page.getByRole("button", { name: "change card" }).click();
  await lookUp(page, "Sol Ring", "Sol Ring");
  const history = page.getByTestId("card-history");
  await history.getByText("Prices in US dollars").waitFor();
  await history.locator("svg").waitFor();
  assert.match(await history.locator("svg").innerHTML(), /stroke="#3b82f6"/);
  assert.match(await history.innerText(), /\$1\.50/);

  // In euros the portfolio follows the currency; a card's history stays in dollars.
  assert.equal((await invokeDirect(program, "set_setting", { key: "currency", value: "eur" })).ok, true);
  await page.evaluate(() => localStorage.setItem("tm_currency", "eur"));
  await page.reload();
  await page.getByTestId("portfolio-chart").waitFor();
  assert.match(await tile(page, "Current Value").innerText(), /€/);
  await lookUp(page, "Sol Ring", "Sol Ring");
  await page.getByTestId("card-history").locator("svg").waitFor();
  assert.match(await page.getByTestId("card-history").innerText(), /\$1\.50/);
  assert.doesNotMatch(await page.getByTestId("card-history").innerText(), /€/);
  assert.deepEqual(page.errors, []);
  await page.close();
});

test("Prices: a failed load is the error banner and an error toast", async (t) => {
  if (needsCore(t, ["portfolio_value_history", "top_movers"])) return;
  // The price history and the movers' newest prices lose their dollar columns once the program has
  // started: the loads that read them fail.
  const program = await startSeededProgram(COLLECTION_SQL);
  sqlite(
    program.dataDir,
    "ALTER TABLE price_history RENAME COLUMN usd TO usd_gone; ALTER TABLE printing_latest_prices RENAME COLUMN latest_usd TO latest_usd_gone",
  );
  const page = await openApp(suite.context, program, "/prices", { init: () => localStorage.setItem("tm_onboarded", "true") });
  await page.getByTestId("prices-page").waitFor();
  await page.locator(".toast[data-tone=error]", { hasText: "database error: no such column" }).waitFor();
  await page.getByTestId("prices-page").getByText(/database error: no such column/).first().waitFor();
  assert.equal(await page.getByTestId("portfolio-chart").count(), 0);

  // The card detail says the trend is unavailable, and why.
  await page.goto(page.url().replace(/\/prices.*$/, "/cards?q=Lightning"));
  await page.getByTestId("card-grid").getByRole("button", { name: "Lightning Bolt" }).click();
  await page.getByTestId("price-trend-unavailable").getByText("Price history unavailable.").waitFor();
  await page.locator(".toast[data-tone=error]", { hasText: "database error: no such column" }).waitFor();
  assert.deepEqual(page.errors, []);
  await page.close();
});
