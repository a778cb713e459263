// The Cards page and the card detail.
import { test } from "node:test";
import assert from "node:assert/strict";
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import { openApp, invokeDirect, invokeOk, startSeededProgram, tempDir, waitUntil } from "../harness.mjs";
import { suite, needsCore } from "../suite.mjs";

test("Cards: search, filters, paging, views and saved searches", async (t) => {
  if (needsCore(t)) return;
  const page = await openApp(suite.context, suite.seeded, "/cards");
  await page.getByText("66 cards match your search").waitFor();
  const pager = page.getByTestId("pager");
  await pager.getByText("Page 1 / 2").waitFor();
  await pager.getByRole("button", { name: "Next →" }).click();
  await pager.getByText("Page 2 / 2").waitFor();
  assert.equal(await pager.getByRole("button", { name: "Next →" }).isDisabled(), true);
  assert.equal(await page.getByTestId("card-grid").locator("button").count(), 6);

  const box = page.locator("#global-card-search");
  await box.fill("bolt");
  await page.getByText("1 card matches your search").waitFor();
  assert.equal(await page.getByTestId("pager").count(), 0);

  await box.fill("");
  await page.getByText("66 cards match your search").waitFor();
  await page.getByTestId("color-filter").getByRole("button", { name: "U" }).click();
  await page.getByText("1 card matches your search").waitFor();
  await page.getByTestId("color-filter").getByRole("button", { name: "U" }).click();
  await page.getByLabel("Set").selectOption("old");
  await page.getByText("2 cards match your search").waitFor();
  await page.getByLabel("Rarity").selectOption("rare");
  await page.getByText("1 card matches your search").waitFor();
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
  const page = await openApp(suite.context, suite.seeded, "/cards?q=Lightning");
  const row = page.getByTestId("card-table").locator("tbody tr").first();
  await row.getByText("Lightning Bolt").waitFor();
  await row.click();
  const detail = page.getByTestId("card-detail");
  await detail.waitFor();
  await detail.getByText("Printings (2)").waitFor();
  const legal = detail.getByTestId("legalities");
  await legal.getByText("modern").waitFor();
  assert.doesNotMatch(await legal.innerText(), /premodern/);
  // How the detail reads and sits: the suffix keeps its blank, both shops share one row, and a
  // printing without its picture names its set instead of a clipped card name.
  assert.deepEqual(await legal.locator("span.rounded-md").allInnerTexts(), ["Standard · not legal", "Modern", "Legacy"]);
  // The dialog's own × closes it; the detail adds no second "Close" of its own.
  assert.equal(await detail.getByRole("button", { name: "Close", exact: true }).count(), 0);
  const shops = await Promise.all(["Buy · TCGplayer", "Cardmarket"].map((name) => detail.getByRole("button", { name }).boundingBox()));
  assert.equal(shops[0].y, shops[1].y, "the shop buttons wrap onto two rows");
  assert.deepEqual(await detail.getByTestId("printings").innerText().then((t) => t.split(/\s+/)), ["TST", "#101", "OLD", "#7"]);
  await detail.getByRole("button", { name: "Show rulings" }).click();
  await detail.getByTestId("rulings").getByText(/Rulings \(\d+\)|No rulings found \(or offline\)\./).waitFor();

  // Two snapshots, 2.00 then 3.00 US dollars.
  const trend = detail.getByTestId("price-trend");
  await trend.getByText("+50.0%").waitFor();
  await trend.getByText("Price trend (USD)").waitFor();
  assert.match(await trend.locator("svg").innerHTML(), /\$3\.00/);
  assert.ok((await detail.getByTestId("card-placeholder").count()) > 0, "no picture address: text placeholder");

  await detail.getByRole("button", { name: "Buy · TCGplayer" }).click();
  const shop = "https://www.tcgplayer.com/search/magic/product?q=Lightning%20Bolt";
  await waitUntil(`the shell to open ${shop}`, async () => {
    const log = await invokeDirect(suite.seeded, "plugin:test|log");
    assert.ok(log.ok, JSON.stringify(log));
    return log.value.opened.some((u) => u.startsWith(shop));
  });

  await page.keyboard.press("Escape");
  await detail.waitFor({ state: "detached" });
  await page.getByRole("button", { name: "Random" }).click();
  await page.getByTestId("card-detail").waitFor();
  await page.keyboard.press("Escape");
  assert.deepEqual(page.errors, []);
  await page.close();
});

// The window's way of opening a link, with the system's real opener: one that starts and then fails
// (no browser set up) is waited for, and the page says what failed and offers the address.
test("card detail: a shop link the system opener fails to open says why and offers its address", async (t) => {
  if (needsCore(t)) return;
  const bin = tempDir("tm-e2e-opener-");
  writeFileSync(join(bin, "xdg-open"), "#!/bin/sh\nexit 3\n", { mode: 0o755 });
  const program = await startSeededProgram("", { env: { PATH: `${bin}:${process.env.PATH}` } });
  await invokeOk(program, "plugin:test|use_system_opener");
  await suite.context.grantPermissions(["clipboard-read", "clipboard-write"], { origin: program.base });
  const page = await openApp(suite.context, program, "/cards?q=Lightning", { init: () => localStorage.setItem("tm_onboarded", "true") });
  await page.getByTestId("card-grid").getByRole("button", { name: "Lightning Bolt" }).click();
  const detail = page.getByTestId("card-detail");
  await detail.getByRole("button", { name: "Buy · TCGplayer" }).click();
  const dialog = page.getByRole("dialog", { name: "Couldn't open the link" });
  await dialog.getByText("the system opener xdg-open failed with exit status 3 (no program to open the address with was found)").waitFor();
  const [address] = (await invokeOk(program, "plugin:test|log")).opened;
  assert.match(address, /^https:\/\/www\.tcgplayer\.com\/search\/magic\/product\?q=Lightning%20Bolt/);
  assert.ok((await dialog.innerText()).includes(`The address, to open yourself:\n${address}`), await dialog.innerText());
  await dialog.getByRole("button", { name: "Copy address" }).click();
  await page.locator(".toast", { hasText: "Address copied" }).waitFor();
  assert.equal(await page.evaluate(() => navigator.clipboard.readText()), address);
  await dialog.waitFor({ state: "detached" });
  assert.deepEqual(page.errors, []);
  await page.close();
  await program.stop();
});

test("the chosen currency formats every price", async (t) => {
  if (needsCore(t)) return;
  assert.equal((await invokeDirect(suite.seeded, "set_setting", { key: "currency", value: "eur" })).ok, true);
  try {
    const page = await openApp(suite.context, suite.seeded, "/cards?q=Lightning");
    const row = page.getByTestId("card-table").locator("tbody tr").first();
    await row.getByText("2,50 €").waitFor();
    assert.equal(await page.evaluate(() => localStorage.getItem("tm_currency")), "eur");
    await page.close();
  } finally {
    await invokeDirect(suite.seeded, "set_setting", { key: "currency", value: "usd" });
  }
});

// Records, from before the page's own scripts run, which of the page's
// result texts were ever on screen, and the text when data-ready appeared.
function watchResults() {
  const seen = (window.__seen = { searching: false, empty: false, zero: false, readyText: null });
  const note = () => {
    const text = document.body?.innerText ?? "";
    if (text.includes("Searching…")) seen.searching = true;
    if (text.includes("No cards found")) seen.empty = true;
    if (/(^|\D)0 cards match your search/.test(text)) seen.zero = true;
    if (seen.readyText === null && document.documentElement.dataset.ready === "cards") seen.readyText = text;
  };
  new MutationObserver(note).observe(document, { subtree: true, childList: true, characterData: true, attributes: true });
}

test("Cards: the first search shows its loading state, then the cards, then the ready mark", async (t) => {
  if (needsCore(t)) return;
  for (const view of ["grid", "list"]) {
    const page = await openApp(suite.context, suite.seeded, "/cards", {
      init: `localStorage.setItem("tm_cards_view", "${view}"); (${watchResults})();`,
    });
    await page.locator('html[data-ready="cards"]').waitFor({ state: "attached" });
    const seen = await page.evaluate(() => window.__seen);
    assert.equal(seen.searching, true, `${view}: "Searching…" while the first search runs`);
    assert.equal(seen.empty, false, `${view}: "No cards found" never shows before the answer`);
    assert.equal(seen.zero, false, `${view}: "0 cards match" never shows before the answer`);
    assert.match(seen.readyText, /66 cards match your search/);
    assert.match(seen.readyText, /Counterspell/);
    assert.equal(await page.getByTestId("cards-loading").count(), 0);
    assert.deepEqual(page.errors, []);
    await page.close();
  }

  // A search that finds nothing does say so once it has answered.
  const page = await openApp(suite.context, suite.seeded, "/cards?q=nothingnamedlikethis", { init: `(${watchResults})();` });
  await page.locator('html[data-ready="cards"]').waitFor({ state: "attached" });
  await page.getByText("No cards found").waitFor();
  await page.getByText("0 cards match your search").waitFor();
  assert.equal((await page.evaluate(() => window.__seen)).searching, true);
  await page.close();
});
