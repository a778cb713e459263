// The Collection page: its empty state, adding from the card detail, quick
// add, the purchase price prompt, bulk delete, the CSV import and export
// through the stubbed file dialogs, a collection of 20,000 entries, opening
// it again (its kept rows at once, never those from before a write), and the
// four panels behind the header toggles (insights, set completion, sealed
// products with the catalogue sync and the add dialog, the trade binder).
import { test, before } from "node:test";
import assert from "node:assert/strict";
import { existsSync, mkdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { openApp, invokeOk, startSeededProgram, sqlite, tempDir, fixtureOrigin, fixturePath, waitUntil, settledFaults } from "../harness.mjs";
import { suite, needsCore } from "../suite.mjs";
import { holdCommand, reloadWhileTyping, shownTexts, watchTexts } from "../held.mjs";

const BOLT = "10000000-0000-4000-a000-000000000001"; // $3.00, foil $6.50
const RING = "10000000-0000-4000-a000-000000000002"; // $1.25
const onboarded = () => localStorage.setItem("tm_onboarded", "true");

// A program of its own: these tests change the collection and the wishlist.
let app;
before(async () => {
  app = await startSeededProgram();
});
const call = (cmd, args) => invokeOk(app, cmd, args);
const clearCollection = () => sqlite(app.dataDir, "DELETE FROM collection_items; DELETE FROM wishlist_items;");
const openCollection = () => openApp(suite.context, app, "/collection", { init: onboarded });
const tile = (page, label) => page.getByTestId("collection-tiles").locator("div.panel", { hasText: label });
const toast = (page, text) => page.locator(".toast", { hasText: text });
// A header action: its button where the window has room for it, else the entry of "More".
async function headerAction(page, name) {
  const button = page.getByRole("button", { name, exact: true });
  if (await button.count()) return button.click();
  await page.getByRole("button", { name: "More" }).click();
  await page.getByRole("menuitem", { name }).click();
}

test("Collection: the empty state, then a card added from the card detail shows in the tiles", async (t) => {
  if (needsCore(t)) return;
  clearCollection();
  const page = await openCollection();
  await page.getByText("No cards in your collection").waitFor();
  await page.getByText("Add cards you own to start tracking value.").waitFor();
  await tile(page, "Estimated Value").getByText("$0.00").waitFor();
  // No deck, so nothing is missing, but not because every card is owned.
  await page.getByText("No decks yet. The cards your decks need beyond what you own will show here.").waitFor();
  assert.equal(await page.getByText("You own every card in your decks").count(), 0);

  await page.goto(page.url().replace("/collection", "/cards?q=Lightning"));
  await page.getByTestId("card-grid").getByRole("button", { name: "Lightning Bolt" }).click();
  const actions = page.getByTestId("card-actions");
  await actions.getByRole("spinbutton").fill("2");
  await actions.getByRole("button", { name: "+ Collection" }).click();
  await actions.getByText("✓ Added to collection").waitFor();
  await actions.getByRole("button", { name: "+ Wishlist" }).click();
  await actions.getByText("✓ Added to wishlist").waitFor();
  assert.equal((await call("list_wishlist")).length, 1);

  await page.goto(page.url().replace(/\/cards.*$/, "/collection"));
  await tile(page, "Total Cards").getByText("2", { exact: true }).waitFor();
  await tile(page, "Estimated Value").getByText("$6.00").waitFor();
  await tile(page, "Total Spent").getByText("$6.00").waitFor(); // priced at the card's price
  const [entry] = await call("list_collection");
  assert.equal(entry.purchase_price, 3);
  assert.deepEqual(page.errors, []);
  await page.close();
});

test("Collection: copies added from the card detail join the entry of the same printing, condition and finish", async (t) => {
  if (needsCore(t)) return;
  clearCollection();
  const plain = await call("add_collection_item", { item: { scryfall_id: BOLT, quantity: 1, purchase_price: 2 } });
  const german = await call("add_collection_item", { item: { scryfall_id: BOLT, quantity: 1, language: "de" } });
  const page = await openApp(suite.context, app, "/cards?q=Lightning", { init: onboarded });
  await page.getByTestId("card-grid").getByRole("button", { name: "Lightning Bolt" }).click();
  const actions = page.getByTestId("card-actions");
  const add = async ({ quantity, condition = "NM", foil = false }) => {
    await actions.getByRole("spinbutton").fill(String(quantity));
    await actions.getByRole("combobox", { name: "Condition" }).selectOption(condition);
    await actions.getByRole("checkbox", { name: "Foil" }).setChecked(foil);
    const before = (await call("list_collection")).map((e) => `${e.id}:${e.quantity}`).join();
    await actions.getByRole("button", { name: "+ Collection" }).click();
    await waitUntil("the added copies", async () => (await call("list_collection")).map((e) => `${e.id}:${e.quantity}`).join() !== before);
  };
  const entries = async () =>
    (await call("list_collection"))
      .map((e) => [e.id === plain ? "plain" : e.id === german ? "german" : "new", e.condition, e.foil, e.language, e.quantity, e.purchase_price])
      .sort((a, b) => JSON.stringify(a).localeCompare(JSON.stringify(b)));
  // Each step: what is added, then every entry afterwards.
  const steps = [
    [{ quantity: 2 }, [["german", "NM", false, "de", 1, null], ["plain", "NM", false, "en", 3, 2]]],
    [{ quantity: 1, foil: true }, [["german", "NM", false, "de", 1, null], ["new", "NM", true, "en", 1, 6.5], ["plain", "NM", false, "en", 3, 2]]],
    [{ quantity: 4, foil: true }, [["german", "NM", false, "de", 1, null], ["new", "NM", true, "en", 5, 6.5], ["plain", "NM", false, "en", 3, 2]]],
    [{ quantity: 1, condition: "LP" }, [["german", "NM", false, "de", 1, null], ["new", "LP", false, "en", 1, 3], ["new", "NM", true, "en", 5, 6.5], ["plain", "NM", false, "en", 3, 2]]],
  ];
  for (const [added, after] of steps) {
    await add(added);
    assert.deepEqual(await entries(), after, JSON.stringify(added));
  }
  await actions.getByText("✓ Added to collection").waitFor();
  assert.deepEqual(page.errors, []);
  await page.close();
});

test("Collection: quick add by set and number, a hit and a miss", async (t) => {
  if (needsCore(t)) return;
  clearCollection();
  const page = await openCollection();
  await page.getByText("No cards in your collection").waitFor();
  await page.getByRole("button", { name: "Quick add" }).click();
  const dialog = page.getByRole("dialog", { name: "Quick add to collection" });
  const set = dialog.getByPlaceholder("e.g. MH3");
  const number = dialog.getByPlaceholder("e.g. 129");
  await set.fill("tst");
  await number.fill("101");
  await number.press("Enter");
  const last = dialog.getByTestId("quick-add-last");
  await last.getByText("Lightning Bolt").first().waitFor();
  await last.getByText("TST #101 · $3.00").waitFor();
  await dialog.getByText("Added 1 card this session.").waitFor();
  assert.equal(await number.inputValue(), "");
  assert.equal(await set.inputValue(), "tst");
  await page.waitForFunction(() => document.activeElement?.getAttribute("placeholder") === "e.g. 129");

  await number.fill("999");
  await number.press("Enter");
  await toast(page, "No card at TST #999").waitFor();
  assert.equal(await set.inputValue(), "tst");
  assert.equal(await number.inputValue(), "");
  await dialog.getByText("Added 1 card this session.").waitFor();
  await page.keyboard.press("Escape");
  await page.getByTestId("collection-row").getByText("Lightning Bolt").waitFor();
  assert.equal((await call("list_collection")).length, 1);
  await page.close();
});

test("Collection: the purchase price prompt refuses what is no price and saves one that is", async (t) => {
  if (needsCore(t)) return;
  clearCollection();
  await call("add_collection_item", { item: { scryfall_id: RING, quantity: 1 } });
  const page = await openCollection();
  const row = page.getByTestId("collection-row").first();
  await row.getByText("Sol Ring").waitFor();

  const answer = async (text) => {
    await row.click({ button: "right" });
    await page.getByRole("menuitem").getByText("Set purchase price…").click();
    const prompt = page.getByRole("dialog").filter({ hasText: "Set purchase price" });
    await prompt.getByText("What did you pay per copy of Sol Ring?").waitFor();
    await prompt.getByPlaceholder("e.g. 3.50").fill(text);
    await prompt.getByRole("button", { name: "OK" }).click();
  };
  for (const refused of ["abc", ""]) {
    await answer(refused);
    await toast(page, "Enter a valid price (a number ≥ 0).").first().waitFor();
  }
  assert.equal((await call("list_collection"))[0].purchase_price, null);
  await answer("$1,234.50");
  await toast(page, "Purchase price saved").waitFor();
  assert.equal((await call("list_collection"))[0].purchase_price, 1234.5);
  await page.getByTestId("profit-panel").getByText("Cost basis: $1,234.50").waitFor();
  await row.click({ button: "right" });
  await page.getByRole("menuitem").getByText("Edit purchase price…").waitFor();
  await page.keyboard.press("Escape");
  await page.close();
});

test("Collection: a reload that lands while a quantity is being typed leaves what is typed", async (t) => {
  if (needsCore(t)) return;
  clearCollection();
  await call("add_collection_item", { item: { scryfall_id: BOLT, quantity: 1 } });
  const page = await openCollection();
  const quantity = page.getByLabel("Quantity of Lightning Bolt");
  await quantity.waitFor();
  // The reload after the first save lands while the field is being typed in again.
  await reloadWhileTyping(suite.context, page, "list_collection", quantity, "2", "5");
  assert.equal(await quantity.inputValue(), "5");
  await quantity.blur();
  await waitUntil("the quantity 5 stored", async () => (await call("list_collection"))[0].quantity === 5);
  await page.getByLabel("Quantity of Lightning Bolt").and(page.locator("[value='5']")).waitFor();
  assert.deepEqual(page.errors, []);
  await page.close();
});

test("Collection: bulk delete asks first, and cancelling keeps everything", async (t) => {
  if (needsCore(t)) return;
  clearCollection();
  await call("add_collection_item", { item: { scryfall_id: BOLT, quantity: 1 } });
  await call("add_collection_item", { item: { scryfall_id: RING, quantity: 3 } });
  const page = await openCollection();
  await page.getByTestId("collection-row").nth(1).waitFor();
  await page.getByLabel("Select all").check();
  const bar = page.getByTestId("bulk-bar");
  await bar.getByText("2 selected").waitFor();

  await bar.getByRole("button", { name: "Delete" }).click();
  const confirm = page.getByRole("dialog").filter({ hasText: "Remove 2 item(s)?" });
  await confirm.getByText("They will be deleted from your collection. This cannot be undone.").waitFor();
  await confirm.getByRole("button", { name: "Cancel" }).click();
  assert.equal((await call("list_collection")).length, 2);
  await bar.getByText("2 selected").waitFor();

  await bar.getByRole("button", { name: "−1 qty" }).click();
  await page.getByLabel("Quantity of Sol Ring").and(page.locator("[value='2']")).waitFor();
  assert.deepEqual((await call("list_collection")).map((i) => i.quantity), [1, 2]); // never below 1
  await page.getByLabel("Select all").check();
  await bar.getByRole("button", { name: "Delete" }).click();
  await page.getByRole("dialog").filter({ hasText: "Remove 2 item(s)?" }).getByRole("button", { name: "Remove" }).click();
  await toast(page, "Removed 2 item(s)").waitFor();
  await page.getByText("No cards in your collection").waitFor();
  assert.equal((await call("list_collection")).length, 0);
  await page.close();
});

// What is amiss in the bulk bar, in the page: a button broken inside, a control past the bar's edge,
// more than one line where one is asked for.
function bulkBarFaults(oneLine) {
  const root = document.querySelector("[data-testid=bulk-bar]");
  const found = [];
  const edge = root.getBoundingClientRect();
  const controls = [...root.querySelectorAll("span, select, button")];
  const lineOf = (box) => Math.round(box.top + box.height / 2);
  const lines = new Set();
  for (const c of controls) {
    const box = c.getBoundingClientRect();
    const height = parseFloat(getComputedStyle(c).lineHeight);
    if (c.tagName === "BUTTON" && box.height > 2 * height) found.push(`"${c.textContent}" breaks inside`);
    if (box.right > edge.right + 0.5 || box.left < edge.left - 0.5) found.push(`"${c.textContent}" runs past the bar`);
    lines.add(lineOf(box));
  }
  const rows = [...lines].sort((a, b) => a - b).filter((y, i, all) => i === 0 || y - all[i - 1] > 4);
  if (oneLine && rows.length !== 1) found.push(`${rows.length} lines`);
  return found;
}

const BULK_ACTIONS = ["Mark foil", "Mark non-foil", "Set location…", "+1 qty", "−1 qty", "For trade", "Untrade", "→ Wishlist", "Delete"];
test("Collection: the bulk bar keeps to one line beside the side column at 1440 px, and wraps only between its controls at 1024", async (t) => {
  if (needsCore(t)) return;
  clearCollection();
  // A selection whose count runs to five digits, the widest the bar meets in a collector's hands.
  sqlite(
    app.dataDir,
    `WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 10000)
     INSERT INTO collection_items (scryfall_id, quantity, condition, foil, language, added_at)
     SELECT '${BOLT}', 1, 'NM', 0, 'en', '2025-01-01T00:00:00+00:00' FROM n;`,
  );
  const page = await openCollection();
  try {
    await page.getByTestId("collection-row").first().waitFor({ timeout: 120000 });
    await page.getByLabel("Select all").check();
    const bar = page.getByTestId("bulk-bar");
    await bar.getByText("10,000 selected").waitFor();
    for (const name of BULK_ACTIONS) assert.equal(await bar.getByRole("button", { name, exact: true }).count(), 1, `the action "${name}"`);
    for (const [size, oneLine] of [[{ width: 1440, height: 900 }, true], [{ width: 1024, height: 700 }, false]]) {
      await page.setViewportSize(size);
      // The bar takes its width as the page settles after the resize: the check waits a while for a
      // clean layout, then reports what it finds.
      const faults = await settledFaults(page, bulkBarFaults, oneLine);
      assert.deepEqual(faults, [], `at ${size.width}×${size.height}`);
    }
    // Still beside the side column at the wide size: the one line is not had by stacking the columns.
    await page.setViewportSize({ width: 1440, height: 900 });
    const [barBox, sideBox] = [await bar.boundingBox(), await page.getByText("Missing From Decks").boundingBox()];
    assert.ok(barBox.x + barBox.width < sideBox.x, "the bar ends before the side column");
    assert.deepEqual(page.errors, []);
  } finally {
    await page.close();
    clearCollection();
  }
});

test("Collection: CSV import through the open dialog shows its result, and the export writes the file", async (t) => {
  if (needsCore(t)) return;
  clearCollection();
  const dir = tempDir("tm-e2e-csv-");
  const source = join(dir, "other-app.csv");
  writeFileSync(source, "sep=,\r\nName,Quantity,Set Code,Foil\r\nLightning Bolt,3,tst,foil\r\nNo Such Card,1,,\r\nSol Ring,0,,\r\nSol Ring,2,,\r\n");
  const page = await openCollection();
  await page.getByText("No cards in your collection").waitFor();

  await call("plugin:test|set_dialog_answer", { answer: source });
  await headerAction(page, "Import CSV");
  const result = page.getByRole("dialog", { name: "CSV import complete" });
  const stat = (label) => result.locator("div.panel", { hasText: label });
  await stat("Imported").getByText("2", { exact: true }).waitFor();
  await stat("Rows read").getByText("3", { exact: true }).waitFor();
  await stat("Unmatched").getByText("1", { exact: true }).waitFor();
  await result.getByText("No Such Card").waitFor();
  await result.getByText("1 row with quantity 0 (not owned) was skipped.").waitFor();
  await result.getByRole("button", { name: "Done" }).click();
  await page.getByTestId("collection-row").nth(1).waitFor();
  const log = await call("plugin:test|log");
  assert.deepEqual(log.dialogs.at(-1).filters, [{ name: "CSV", extensions: ["csv"] }]);

  // Cancelling the dialog starts nothing: by the time the export asked after it is done, no import
  // was sent.
  const sent = [];
  page.on("request", (r) => r.url().includes("/ipc/invoke") && sent.push(JSON.parse(r.postData()).cmd));
  const asked = log.dialogs.length;
  await headerAction(page, "Import CSV");
  await waitUntil("the cancelled open dialog", async () => (await call("plugin:test|log")).dialogs.length > asked);

  const target = join(dir, "export.csv");
  await call("plugin:test|set_dialog_answer", { answer: target });
  await headerAction(page, "Export CSV");
  await toast(page, "Collection exported").waitFor();
  assert.equal(await result.count(), 0);
  assert.deepEqual(sent.filter((cmd) => cmd.startsWith("import_")), []);
  assert.ok(existsSync(target));
  const text = readFileSync(target, "utf8");
  assert.match(text, /^Name,Set,CollectorNumber,Quantity,Condition,Foil,Language,PurchasePrice,EstimatedUSD,Location,Notes\n/);
  assert.match(text, /\nLightning Bolt,tst,101,3,NM,yes,en,,3.00,,\n/);
  assert.equal((await call("plugin:test|log")).dialogs.at(-1).defaultPath, "tallowmere-collection.csv");

  // A failed export is an error toast, never "exported".
  await toast(page, "Collection exported").waitFor({ state: "detached" });
  await call("plugin:test|set_dialog_answer", { answer: join(dir, "no-such-folder", "x.csv") });
  await headerAction(page, "Export CSV");
  await toast(page, "io error: No such file or directory").waitFor();
  assert.equal(await toast(page, "Collection exported").count(), 0);
  assert.deepEqual(page.errors, []);
  await page.close();
});

test("Collection: 20,000 entries open, scroll and filter without every row in the page", async (t) => {
  if (needsCore(t)) return;
  clearCollection();
  sqlite(
    app.dataDir,
    `WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000),
       p(id, k) AS (SELECT scryfall_id, ROW_NUMBER() OVER (ORDER BY scryfall_id) - 1 FROM card_printings WHERE game = 'mtg')
     INSERT INTO collection_items (scryfall_id, quantity, condition, foil, language, purchase_price, added_at)
     SELECT p.id, 1 + i % 4, 'NM', i % 5 = 0, 'en', CASE WHEN i % 2 = 0 THEN 1.5 END, '2025-01-01T00:00:00+00:00'
     FROM n JOIN p ON p.k = n.i % 66;`,
  );
  // The loopback transport carries the whole listing (15 MB) in one reply.
  const started = Date.now();
  const page = await openCollection();
  await page.getByTestId("collection-row").first().waitFor({ timeout: 120000 });
  const firstRows = Date.now() - started;
  console.log(`# timing: Collection page shows its first rows of 20,000 entries after ${firstRows} ms`);
  // The first screen's rows come before the rest of the listing.
  await page.getByTestId("owned-count").getByText("20,000 entries").waitFor();
  assert.equal(await page.getByTestId("collection-table").getAttribute("aria-rowcount"), "20001");

  const rendered = await page.getByTestId("collection-row").count();
  assert.ok(rendered > 0 && rendered < 200, `rows in the page: ${rendered}`);
  // A collector's screen: at 1440×900, with the tiles and the profit line above it, the table shows 25 rows or more.
  await page.getByTestId("profit-panel").waitFor();
  const inView = await page.evaluate(() => {
    const body = document.querySelector("[data-testid=collection-table]").closest(".overflow-y-auto").getBoundingClientRect();
    return [...document.querySelectorAll("[data-testid=collection-row]")].filter((r) => {
      const row = r.getBoundingClientRect();
      return row.top >= body.top && row.bottom <= body.bottom;
    }).length;
  });
  assert.deepEqual(page.viewportSize(), { width: 1440, height: 900 });
  assert.ok(inView >= 25, `rows in view at 1440×900: ${inView}`);
  // Scrolling to the end brings the last rows in, still only a window of them.
  await page.evaluate(() => {
    const body = document.querySelector("[data-testid=collection-table]").closest(".overflow-y-auto");
    body.scrollTop = body.scrollHeight;
  });
  await page.getByTestId("collection-row").last().getByText("Sol Ring").waitFor();
  assert.ok((await page.getByTestId("collection-row").count()) < 200);

  const filterStarted = Date.now();
  await page.getByPlaceholder("Filter by name…").fill("Sol Ring");
  await page.waitForFunction(() => document.querySelectorAll("[data-testid=collection-row]").length > 0 &&
    [...document.querySelectorAll("[data-testid=collection-row]")].every((r) => r.textContent.includes("Sol Ring")), null,
    { timeout: 120000 });
  console.log(`# timing: filtering 20,000 entries shows its rows after ${Date.now() - filterStarted} ms`);
  assert.deepEqual(page.errors, []);
  await page.close();
  clearCollection();
});

// A move inside the program, as its own links make it: the page's scripts and what they keep stay.
const moveTo = (page, to) =>
  page.evaluate((route) => {
    window.history.pushState({}, "", route);
    window.dispatchEvent(new PopStateEvent("popstate"));
  }, to);
// What the owned cards show from now on, in order: their count's text, "loading" for the spinner,
// or "" for neither.
const recordCounts = (page) =>
  page.evaluate(() => {
    window.__counts = [];
    const look = () => {
      const count = document.querySelector("[data-testid=owned-count]")?.textContent;
      const now = count ?? (document.body.innerText.includes("Loading collection…") ? "loading" : "");
      if (window.__counts.at(-1) !== now) window.__counts.push(now);
    };
    look();
    new MutationObserver(look).observe(document, { subtree: true, childList: true, characterData: true });
  });

test("Collection: opened again, it shows its rows at once, and never the rows from before a write", async (t) => {
  if (needsCore(t)) return;
  clearCollection();
  await call("add_collection_item", { item: { scryfall_id: BOLT, quantity: 1 } });
  await call("add_collection_item", { item: { scryfall_id: RING, quantity: 1 } });
  const page = await openCollection();
  await page.getByTestId("owned-count").getByText("2 entries").waitFor();
  const opened = () => page.waitForFunction(() => document.documentElement.dataset.ready === "collection");

  // Nothing written since: the rows are there at once, with no loading state between.
  await moveTo(page, "/wishlist");
  await page.waitForFunction(() => document.documentElement.dataset.ready === "wishlist");
  await recordCounts(page);
  await moveTo(page, "/collection");
  await opened();
  assert.equal(await page.getByTestId("collection-row").count(), 2);
  assert.deepEqual(await page.evaluate(() => window.__counts), ["", "2 entries"]);

  // A card added on another page: the collection shows the stored rows, never the two of before.
  await moveTo(page, "/cards?q=Lightning");
  await page.getByTestId("card-grid").getByRole("button", { name: "Lightning Bolt" }).click();
  // Foil, so that the copy does not join the plain entry of the same printing.
  await page.getByTestId("card-actions").getByRole("checkbox", { name: "Foil" }).check();
  await page.getByTestId("card-actions").getByRole("button", { name: "+ Collection" }).click();
  await page.getByTestId("card-actions").getByText("✓ Added to collection").waitFor();
  await page.keyboard.press("Escape");
  await recordCounts(page);
  await moveTo(page, "/collection");
  await page.getByTestId("owned-count").getByText("3 entries").waitFor();
  assert.deepEqual(await page.evaluate(() => window.__counts), ["", "loading", "3 entries"]);

  // An edit on the page itself: the next opening shows it too.
  await page.getByRole("button", { name: `Remove ${"Sol Ring"}` }).click();
  await page.getByTestId("owned-count").getByText("2 entries").waitFor();
  await moveTo(page, "/wishlist");
  await page.waitForFunction(() => document.documentElement.dataset.ready === "wishlist");
  await recordCounts(page);
  await moveTo(page, "/collection");
  await opened();
  await page.getByTestId("owned-count").getByText("2 entries").waitFor();
  assert.ok(!(await page.evaluate(() => window.__counts)).includes("3 entries"));
  assert.deepEqual(page.errors, []);
  await page.close();
  clearCollection();
});

test("Collection: panels say loading until the first answer; counts keep their separators; foil copies at the foil price", async (t) => {
  if (needsCore(t, ["db_status", "create_deck", "set_deck_card", "missing_cards"])) return;
  clearCollection();
  // 1,234 Sol Rings (1,200 with a purchase price) and two foil Bolts; a deck that wants four Bolts.
  sqlite(
    app.dataDir,
    `WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1234)
     INSERT INTO collection_items (scryfall_id, quantity, condition, foil, language, purchase_price, added_at)
     SELECT '${RING}', 1, 'NM', 0, 'en', CASE WHEN i <= 1200 THEN 1.0 END, '2025-01-01T00:00:00+00:00' FROM n;
     INSERT INTO collection_items (scryfall_id, quantity, condition, foil, language, purchase_price, added_at)
     VALUES ('${BOLT}', 2, 'NM', 1, 'en', 5.0, '2025-01-02T00:00:00+00:00');`,
  );
  const deck = await call("create_deck", { deck: { name: "Bolt deck", format: "modern", description: null } });
  await call("set_deck_card", { entry: { deck_id: deck.id, scryfall_id: BOLT, category: "mainboard", quantity: 4 } });
  const held = await holdCommand(suite.context, "missing_cards");
  try {
    const page = await openApp(suite.context, app, "/collection", {
      init: `localStorage.setItem("tm_onboarded", "true");${watchTexts(["You own every card in your decks"])}`,
    });
    await held.requested;
    const missing = page.locator("section.panel", { hasText: "Missing From Decks" });
    await missing.getByText("Checking your decks…").waitFor();
    assert.equal(await missing.getByText("0", { exact: true }).count(), 0, "no count before the answer");
    held.release();
    await missing.getByText("need 2 of 4").waitFor();
    await missing.getByText("1", { exact: true }).waitFor();
    assert.deepEqual(await shownTexts(page), []);

    await tile(page, "Total Cards").getByText("1,236", { exact: true }).waitFor();
    await page.getByTestId("owned-count").getByText("1,235 entries").waitFor();
    const footer = page.getByTestId("profit-panel").getByText(/cards tracked/);
    assert.match(await footer.innerText(), /^1,20[12] cards tracked · 34 without a purchase price$/);
    // The foil copies are worth the foil price ($6.50 each), in the table and in the estimate.
    await page.getByPlaceholder("Filter by name…").fill("Lightning");
    const row = page.getByTestId("collection-row").filter({ hasText: "Lightning Bolt" });
    await row.getByText("$13.00").waitFor();
    const summary = await call("collection_summary");
    assert.equal(summary.estimated_value_usd, 1234 * 1.25 + 13);
    // A deck the collection fills: every card is owned.
    await call("set_deck_card", { entry: { deck_id: deck.id, scryfall_id: BOLT, category: "mainboard", quantity: 2 } });
    await page.reload();
    await page.locator("section.panel", { hasText: "Missing From Decks" }).getByText("You own every card in your decks. 🎉").waitFor();
    assert.deepEqual(page.errors, []);
    await page.close();
  } finally {
    held.release();
    await held.done();
    await call("delete_deck", { deckId: deck.id });
    clearCollection();
  }
});

// The longest kind of name a collector's catalogue holds, on a card of the test's own.
const LONG_NAME = "Hallowed Quartermaster of Mirrowmere";
const LONG_CARD = "00000000-0000-4000-c000-000000000001";
const LONG_PRINTING = "30000000-0000-4000-c000-000000000001";

// What is amiss in the first pile of the stacks view, in the page: each covered card's name on two
// lines, clear of the next card and of the marks, the whole name in its title.
function stackFaults(full) {
  const root = document.querySelector("[data-testid=collection-stacks]");
  const found = [];
  const [pile] = root.querySelectorAll(".card-stack");
  const items = [...pile.querySelectorAll(":scope > .stack-item")];
  if (items.length !== 8) found.push(`a pile of ${items.length}`);
  items.slice(0, -1).forEach((item, i) => {
    const name = item.querySelector("[data-testid=card-placeholder] > div:first-child > div:first-child");
    const box = name.getBoundingClientRect();
    const marks = item.querySelector("[data-testid=stack-marks]").getBoundingClientRect();
    const next = items[i + 1].getBoundingClientRect();
    const lines = Math.round(box.height / parseFloat(getComputedStyle(name).lineHeight));
    if (lines !== 2) found.push(`card ${i}: ${lines} lines of name`);
    if (box.bottom > next.top + 0.5) found.push(`card ${i}: name under the next card by ${box.bottom - next.top} px`);
    if (box.right > marks.left + 0.5 && box.top < marks.bottom) found.push(`card ${i}: name under the marks`);
    if (item.firstElementChild.title.indexOf(full) < 0) found.push(`card ${i}: title "${item.firstElementChild.title}"`);
  });
  return found;
}

test("Collection stacks: a long name shows two lines clear of the marks and the next card, whole in its title", async (t) => {
  if (needsCore(t)) return;
  clearCollection();
  // Nine copies of the card, every other one foil: a full pile of eight with seven covered, then one more.
  sqlite(
    app.dataDir,
    `INSERT INTO cards (oracle_id, name, mana_cost, cmc, type_line, oracle_text, colors, color_identity, keywords, legalities, game)
       VALUES ('${LONG_CARD}', '${LONG_NAME}', '{2}{W}', 3, 'Creature — Human Knight', '', '["W"]', '["W"]', '[]', '{}', 'mtg');
     INSERT INTO card_printings (scryfall_id, oracle_id, name, set_code, set_name, collector_number, rarity, released_at, finishes, game)
       VALUES ('${LONG_PRINTING}', '${LONG_CARD}', '${LONG_NAME}', 'tst', 'Test Set', '301', 'rare', '2024-01-05', '["nonfoil","foil"]', 'mtg');
     WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 9)
     INSERT INTO collection_items (scryfall_id, quantity, condition, foil, language, added_at)
     SELECT '${LONG_PRINTING}', 1 + i % 4, 'NM', i % 2, 'en', '2025-01-01T00:00:00+00:00' FROM n;`,
  );
  const page = await openCollection();
  try {
    await page.getByTestId("collection-row").first().waitFor();
    await page.getByRole("button", { name: "stacks", exact: true }).click();
    const stacks = page.getByTestId("collection-stacks");
    await stacks.getByText(LONG_NAME).first().waitFor();
    for (const size of [{ width: 1440, height: 900 }, { width: 1024, height: 700 }]) {
      await page.setViewportSize(size);
      // Two piles, every copy drawn as its placeholder (the card has no picture).
      await page.waitForFunction(() => document.querySelectorAll("[data-testid=collection-stacks] .card-stack").length === 2 &&
        document.querySelectorAll("[data-testid=collection-stacks] [data-testid=card-placeholder]").length === 9);
      // The piles take their widths as the page settles after the resize: the check waits a while for
      // a clean layout, then reports what it finds.
      const faults = await settledFaults(page, stackFaults, LONG_NAME);
      assert.deepEqual(faults, [], `at ${size.width}×${size.height}`);
    }
    assert.deepEqual(page.errors, []);
  } finally {
    await page.close();
    clearCollection();
    sqlite(app.dataDir, `DELETE FROM card_printings WHERE scryfall_id = '${LONG_PRINTING}'; DELETE FROM cards WHERE oracle_id = '${LONG_CARD}';`);
  }
});

// The panels' collection: Bolts of both printings (four plain and one foil
// copy marked for trade), two Sol Rings and an unpriced Counterspell; a
// wishlist of a Golem and a Sol Ring for the trade matcher.
const OLD_BOLT = "10000000-0000-4000-a000-000000000011";
const COUNTERSPELL = "10000000-0000-4000-a000-000000000003";
const GOLEM = "20000000-0000-4000-b000-000000000001";
const seedPanels = () => {
  clearCollection();
  sqlite(
    app.dataDir,
    `INSERT INTO collection_items (scryfall_id, quantity, condition, foil, language, added_at, for_trade) VALUES
       ('${BOLT}', 4, 'NM', 0, 'en', '2025-01-01T00:00:00+00:00', 1),
       ('${BOLT}', 1, 'LP', 1, 'en', '2025-01-01T00:00:00+00:00', 1),
       ('${OLD_BOLT}', 1, 'NM', 0, 'en', '2025-01-01T00:00:00+00:00', 0),
       ('${RING}', 2, 'NM', 0, 'en', '2025-01-01T00:00:00+00:00', 0),
       ('${COUNTERSPELL}', 1, 'NM', 0, 'en', '2025-01-01T00:00:00+00:00', 0);
     INSERT INTO wishlist_items (scryfall_id, quantity, foil, added_at) VALUES
       ('${GOLEM}', 2, 0, '2025-01-01T00:00:00+00:00'),
       ('${RING}', 1, 0, '2025-01-01T00:00:00+00:00');`,
  );
};
// What the panels show of it: the Bolts' foil copy is light-played (85% of $6.50).
const INSIGHT_ROWS = {
  color: ["Red 6 $20.53", "Colorless 2 $2.50", "Blue 1 $0.00"],
  type: ["Instants 7 $20.53", "Artifacts 2 $2.50"],
  rarity: ["Common 6 $20.53", "Uncommon 2 $2.50", "Rare 1 $0.00"],
  top: [
    "4× Lightning Bolt TST $3.00 ea $12.00",
    "1× Lightning Bolt Foil TST $5.53 ea $5.53",
    "1× Lightning Bolt OLD $3.00 ea $3.00",
    "2× Sol Ring TST $1.25 ea $2.50",
  ],
};
const TRADE_ROWS = ["4× Lightning Bolt NM · $3.00", "1× Lightning Bolt Foil LP · $3.00"];
const TRADE_LIST = "4 Lightning Bolt\n1 Lightning Bolt *F*";
const MATCH_ROWS = ["2× Filler Golem 01 —", "1× Sol Ring $1.25"];
const toggle = (page, name) => page.getByRole("button", { name, exact: true });
const rowTexts = async (list) => (await list.locator(":scope > li").allInnerTexts()).map((t) => t.replace(/\s+/g, " ").trim());

test("Collection panels: the toggles, insights and set completion", async (t) => {
  if (needsCore(t, ["collection_insights", "set_completion"])) return;
  seedPanels();
  const page = await openCollection();
  await page.getByTestId("collection-row").first().waitFor();
  for (const name of ["Insights", "Sets", "Sealed", "Trade"]) {
    assert.equal(await toggle(page, name).getAttribute("aria-pressed"), "false");
  }

  await toggle(page, "Insights").click();
  const insights = page.getByTestId("insights-panel");
  await insights.waitFor();
  assert.equal(await toggle(page, "Hide insights").getAttribute("aria-pressed"), "true");
  const panel = (title) => insights.locator("section.panel", { hasText: title });
  assert.deepEqual(await rowTexts(panel("Value by Color").locator("ul")), INSIGHT_ROWS.color);
  assert.deepEqual(await rowTexts(panel("Value by Type").locator("ul")), INSIGHT_ROWS.type);
  assert.deepEqual(await rowTexts(panel("Value by Rarity").locator("ul")), INSIGHT_ROWS.rarity);
  assert.deepEqual(await rowTexts(panel("Most Valuable Cards").locator("ul")), INSIGHT_ROWS.top);
  // The largest value fills its bar; the others are their share of it.
  const bars = panel("Value by Color").locator("li span.block");
  assert.match(await bars.nth(0).getAttribute("style"), /width: 100%/);
  assert.match(await bars.nth(1).getAttribute("style"), /width: 12\.17/); // 2.50 of 20.53
  assert.match(await bars.nth(2).getAttribute("style"), /width: 0%/);
  await toggle(page, "Hide insights").click();
  await insights.waitFor({ state: "detached" });

  await toggle(page, "Sets").click();
  const sets = page.getByTestId("set-completion");
  await sets.waitFor();
  // % complete: the old set is whole (and green), then the test set.
  assert.deepEqual(await rowTexts(sets), ["OLD Old Test Set 2/2 · $3.00 100%", "TST Test Set 2/65 · $20.02 3%"]);
  assert.match(await sets.locator("li").first().locator("span.font-medium").getAttribute("class"), /text-green-400/);
  assert.doesNotMatch(await sets.locator("li").nth(1).locator("span.font-medium").getAttribute("class"), /text-green-400/);
  const sort = page.getByLabel("Sort sets");
  await sort.selectOption({ label: "Newest" });
  assert.match((await rowTexts(sets))[0], /^TST Test Set/);
  await sort.selectOption({ label: "Most owned" });
  assert.match((await rowTexts(sets))[0], /^(TST|OLD)/);
  await page.getByPlaceholder("Filter sets…").fill("  OLD ");
  assert.deepEqual((await rowTexts(sets)).length, 1);
  await page.getByPlaceholder("Filter sets…").fill("test set");
  assert.deepEqual((await rowTexts(sets)).length, 2);
  await page.getByPlaceholder("Filter sets…").fill("nothing like it");
  await page.getByText("No sets match — add cards to your collection to track set completion.").waitFor();

  // Hiding drops the panel's state: shown again, the filter is empty and the
  // figures are fresh.
  await toggle(page, "Hide sets").click();
  await call("add_collection_item", { item: { scryfall_id: GOLEM, quantity: 1 } });
  await toggle(page, "Sets").click();
  assert.equal(await page.getByPlaceholder("Filter sets…").inputValue(), "");
  await sets.getByText("3/65", { exact: false }).waitFor();
  assert.deepEqual(page.errors, []);
  await page.close();
});

test("Collection panels: an empty collection's insights and sets", async (t) => {
  if (needsCore(t, ["collection_insights", "set_completion"])) return;
  clearCollection();
  const page = await openCollection();
  await page.getByText("No cards in your collection").waitFor();
  await toggle(page, "Insights").click();
  await toggle(page, "Sets").click();
  await page.getByText("Add cards to your collection to see value breakdowns.").waitFor();
  await page.getByText("No sets match — add cards to your collection to track set completion.").waitFor();
  assert.equal(await page.locator(".toast").count(), 0);
  await page.close();
});

test("Collection panels: the trade binder, its copied list and the wishlist matcher", async (t) => {
  if (needsCore(t, ["trade_binder", "match_wishlist_haves"])) return;
  seedPanels();
  await suite.context.grantPermissions(["clipboard-read", "clipboard-write"], { origin: app.base });
  const page = await openCollection();
  await page.getByTestId("collection-row").first().waitFor();
  await toggle(page, "Trade").click();
  const trade = page.getByTestId("trade-panel");
  const binder = trade.locator("section.panel", { hasText: "Your Trade Binder" });
  await binder.getByText("4× Lightning Bolt").waitFor();
  assert.deepEqual(await rowTexts(binder.locator("ul")), TRADE_ROWS);
  await binder.getByRole("button", { name: "Copy list" }).click();
  await toast(page, "Trade list copied").waitFor();
  assert.equal(await page.evaluate(() => navigator.clipboard.readText()), TRADE_LIST);

  const matcher = trade.locator("section.panel", { hasText: "Match a Friend's List" });
  await matcher.getByText("Paste a friend's have-list (any decklist-style format). We'll show the cards on your wishlist that they have.").waitFor();
  const find = matcher.getByRole("button", { name: "Find matches" });
  const list = matcher.getByPlaceholder("4 Lightning Bolt\n1 Sol Ring\n…");
  await list.fill("   \n ");
  assert.equal(await find.isDisabled(), true);
  await list.fill("4 Lightning Bolt\n3 Filler Golem 01\n1x Sol Ring (TST) 102\n");
  await find.click();
  const matches = page.getByTestId("trade-matches");
  await matches.getByText("2 of your wants matched").waitFor();
  assert.deepEqual(await rowTexts(matches.locator("ul")), MATCH_ROWS);
  await list.fill("1 Counterspell");
  await find.click();
  await matches.getByText("0 of your wants matched").waitFor();
  assert.equal(await matches.locator("ul").count(), 0);

  // Shown again after the binder was emptied: fresh, and nothing to copy.
  await toggle(page, "Hide trade").click();
  await trade.waitFor({ state: "detached" });
  sqlite(app.dataDir, "UPDATE collection_items SET for_trade = 0");
  await toggle(page, "Trade").click();
  await page.getByText("No cards marked for trade. Select cards in the table and use “For trade”.").waitFor();
  assert.equal(await page.getByRole("button", { name: "Copy list" }).count(), 0);
  assert.deepEqual(page.errors, []);
  await page.close();
});

// The sealed panel runs in the Pokémon workspace, whose catalogue the loopback
// tcgcsv stand-in serves from the real samples.
test("Collection panels: sealed products, the catalogue sync, the lookup and the add dialog", async (t) => {
  const port = Number(process.env.TALLOWMERE_E2E_SCRYFALL_PORT);
  if (!port) {
    t.skip("needs tallowmere-fixture and TALLOWMERE_E2E_SCRYFALL_PORT (the tcgcsv stand-in's loopback origin)");
    return;
  }
  if (needsCore(t, ["sync_sealed_products", "list_sealed_items"])) return;
  const origin = await fixtureOrigin(port);
  let hold = null;
  let failing = null; // a path answered 502
  origin.serve(
    "/tcgcsv/tcgplayer/",
    async (req, res, path) => {
      const relative = path.slice("/tcgcsv/tcgplayer/".length);
      if (hold && relative === hold.path) await hold.released;
      if (relative === failing) return res.writeHead(502, { "Content-Type": "text/plain" }).end("Bad gateway");
      let body;
      try {
        body = readFileSync(fixturePath(`tcgcsv/tcgplayer/${relative}.json`));
      } catch {
        return res.writeHead(404, { "Content-Type": "application/json" }).end('{"success":false}');
      }
      res.writeHead(200, { "Content-Type": "application/json" }).end(body);
    },
    { prefix: true },
  );
  clearCollection();
  // One Pokémon card, so the workspace is set up.
  sqlite(
    app.dataDir,
    `DELETE FROM sealed_items; DELETE FROM sealed_products;
     INSERT OR IGNORE INTO sets (code, name, set_type, released_at, card_count, game) VALUES ('sv8', 'Surging Sparks', 'expansion', '2024-11-08', 1, 'pokemon');
     INSERT OR IGNORE INTO cards (oracle_id, name, cmc, type_line, colors, color_identity, game) VALUES ('pokemon:o-1', 'Pikachu ex', 0, 'Pokémon', '[]', '[]', 'pokemon');
     INSERT OR IGNORE INTO card_printings (scryfall_id, oracle_id, name, set_code, set_name, collector_number, rarity, released_at, game)
       VALUES ('pokemon:sv8-57', 'pokemon:o-1', 'Pikachu ex', 'sv8', 'Surging Sparks', '57', 'rare', '2024-11-08', 'pokemon');`,
  );
  await call("set_active_game", { game: "pokemon" });
  t.after(() => call("set_active_game", { game: "mtg" }));

  const lookups = [];
  const page = await openCollection();
  page.on("request", (r) => {
    if (r.url().includes("/ipc/invoke") && r.postData()?.includes('"search_sealed_products"')) lookups.push(JSON.parse(r.postData()));
  });
  await toggle(page, "Sealed").click();
  const sealed = page.getByTestId("sealed-panel");
  const stat = (label) => sealed.locator("div.panel", { hasText: label });
  await page.getByText("No sealed products tracked yet. Sync the catalog, then “Add sealed” to track booster boxes, ETBs and more as investments.").waitFor();
  assert.match(await stat("Market value").innerText(), /\$0\.00/);
  assert.match(await stat("Gain / loss").innerText(), /\+\$0\.00[\s\S]*add sealed products to track/);

  // A failed sync is an error toast with its text.
  failing = "3/groups";
  await page.getByRole("button", { name: "Sync catalog" }).click();
  await toast(page, "invalid input: tcgcsv request failed: HTTP status 502").waitFor();
  await page.getByRole("button", { name: "Sync catalog" }).waitFor();
  failing = null;

  // The sync reports its progress in its button while it runs.
  let release;
  hold = { path: "3/635/prices", released: new Promise((r) => (release = r)) };
  const syncButton = page.getByRole("button", { name: /^(Sync catalog|Syncing…)/ });
  await syncButton.click();
  await page.getByRole("button", { name: "Syncing… Reading sealed products… (10/10)" }).waitFor();
  assert.equal(await syncButton.isDisabled(), true);
  release();
  await toast(page, "Synced 15 sealed products").waitFor();
  await page.getByRole("button", { name: "Sync catalog" }).waitFor();
  hold = null;

  await page.getByRole("button", { name: "+ Add sealed" }).click();
  const dialog = page.getByRole("dialog", { name: "Add sealed product" });
  await dialog.getByText("No results? Sync the catalog first (button on the Sealed panel), or just type a name below to track it manually.").waitFor();
  const search = dialog.getByPlaceholder("e.g. booster box, elite trainer box…");
  assert.equal(await search.evaluate((el) => el === document.activeElement), true);
  assert.equal(await dialog.getByRole("button", { name: "Add", exact: true }).isDisabled(), true);
  // The page's clock runs past the lookup's delay after each letter: one letter sends nothing, so the
  // lookup of the two is the first one sent.
  await page.clock.install();
  await search.pressSequentially("b");
  await page.clock.runFor(1000);
  await search.pressSequentially("o");
  await page.clock.runFor(1000);
  await waitUntil("the lookup of two letters", () => lookups.length > 0);
  assert.deepEqual(lookups.map((l) => l.args), [{ query: "bo", limit: 25 }], "one letter sends nothing");

  // A price typed before picking is kept; the pick names the item.
  const paid = dialog.getByPlaceholder("optional");
  await paid.fill("20000");
  await search.fill("  jungle booster box ");
  const hits = dialog.getByTestId("sealed-hits");
  // The list of "bo" stays until the newer lookup answers.
  await page.waitForFunction(() => document.querySelectorAll("[data-testid=sealed-hits] > li").length === 2);
  assert.deepEqual(await rowTexts(hits), [
    "Jungle Booster Box [1st Edition] Jungle $27,999.50",
    "Jungle Booster Box [Unlimited Edition] Jungle —",
  ]);
  assert.deepEqual(lookups.at(-1).args, { query: "jungle booster box", limit: 25 });
  await hits.getByRole("button", { name: /1st Edition/ }).click();
  await hits.waitFor({ state: "detached" });
  assert.equal(await dialog.getByLabel("Name").inputValue(), "Jungle Booster Box [1st Edition]");
  assert.equal(await paid.inputValue(), "20000");
  await dialog.getByLabel("Qty").fill("2");
  await dialog.getByLabel("Acquired").fill("2024-05-06");
  await dialog.getByLabel("Notes").fill("  sealed in shrink  ");
  await dialog.getByRole("button", { name: "Add", exact: true }).click();
  await toast(page, "Added Jungle Booster Box [1st Edition]").waitFor();
  await dialog.waitFor({ state: "detached" });
  assert.equal(
    sqlite(app.dataDir, "SELECT game || '|' || product_id || '|' || set_name || '|' || quantity || '|' || purchase_price || '|' || acquired_at || '|' || notes FROM sealed_items"),
    "pokemon|107598|Jungle|2|20000.0|2024-05-06|sealed in shrink",
  );

  // Picking into an empty "Paid (each)" fills the market price; a name typed
  // by hand has no product and no market price.
  await page.getByRole("button", { name: "+ Add sealed" }).click();
  await search.fill("surging sparks booster pack");
  await hits.getByRole("button", { name: /^Surging Sparks Booster Pack SV08/ }).click();
  assert.equal(await paid.inputValue(), "6.26");
  await dialog.getByRole("button", { name: "Cancel" }).click();
  await dialog.waitFor({ state: "detached" });
  await page.getByRole("button", { name: "+ Add sealed" }).click();
  await dialog.getByLabel("Name").fill("Mystery tin");
  await dialog.getByLabel("Qty").fill("");
  await paid.fill("10");
  await dialog.getByRole("button", { name: "Add", exact: true }).click();
  await toast(page, "Added Mystery tin").waitFor();

  const rows = sealed.getByTestId("sealed-items").locator("tbody tr");
  await rows.nth(1).waitFor();
  const cells = async (row) => (await row.locator("td").allInnerTexts()).map((c) => c.replace(/\s+/g, " ").trim());
  const byName = async (name) => cells(rows.filter({ hasText: name }));
  assert.deepEqual(await byName("Jungle Booster Box"), ["Jungle Booster Box [1st Edition] Jungle", "2", "$20,000.00", "$27,999.50", "$55,999.00", "+$15,999.00", "✕"]);
  assert.deepEqual(await byName("Mystery tin"), ["Mystery tin", "1", "$10.00", "—", "—", "—", "✕"]);
  assert.match(await rows.filter({ hasText: "Jungle" }).locator("td").nth(5).getAttribute("class"), /text-green-400/);
  // A price nobody knows is "—", never $0.00, and the tile says what it leaves out.
  assert.match(await stat("Market value").innerText(), /\$55,999\.00[\s\S]*1 item without a market price/);
  assert.match(await stat("Cost basis").innerText(), /\$40,010\.00/);
  assert.match(await stat("Gain / loss").innerText(), /\+\$15,999\.00[\s\S]*\+40\.0% on tracked/);

  // Removing asks first.
  const remove = rows.filter({ hasText: "Mystery tin" }).getByRole("button", { name: "Remove sealed item" });
  assert.equal(await remove.getAttribute("title"), "Remove");
  await remove.click();
  const confirm = page.getByRole("dialog").filter({ hasText: "Remove sealed item?" });
  await confirm.getByRole("button", { name: "Remove" }).click();
  await rows.filter({ hasText: "Mystery tin" }).waitFor({ state: "detached" });
  assert.equal(sqlite(app.dataDir, "SELECT COUNT(*) FROM sealed_items"), "1");
  await toggle(page, "Hide sealed").click();
  await sealed.waitFor({ state: "detached" });
  assert.deepEqual(page.errors, []);
  await page.close();
  sqlite(app.dataDir, "DELETE FROM sealed_items; DELETE FROM sealed_products;");
});

// Offline (every picture's web address refuses), a row's hover preview shows the image cache's copy
// where the cache has one, and the page's placeholder with the card's name where nothing loads:
// over the Collection's table, the trade binder, the Wishlist and the Cards list; and it never
// covers the card detail that a click opens.
test("Hover preview offline: the cached picture where there is one, else the placeholder, never a broken image", async (t) => {
  if (needsCore(t, ["get_paths", "cache_image"])) return;
  seedPanels();
  sqlite(app.dataDir, "UPDATE card_printings SET image_normal = 'http://127.0.0.1:9/' || scryfall_id || '.jpg'");
  const { cache_dir: cacheDir } = await call("get_paths");
  mkdirSync(join(cacheDir, "normal"), { recursive: true });
  // A 1x1 PNG: the browser reads the picture by its bytes, whatever the file's name says.
  const picture = Buffer.from("iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHwAFBQIAX8jx0gAAAABJRU5ErkJggg==", "base64");
  writeFileSync(join(cacheDir, "normal", `${BOLT}.jpg`), picture);
  try {
    const page = await openApp(suite.context, app, "/collection", {
      init: () => {
        localStorage.setItem("tm_onboarded", "true");
        localStorage.setItem("tm_cards_view", "list");
      },
    });
    const preview = page.getByTestId("hover-preview");
    // Hovers `target` and says what the preview shows: "cached" (the cache's copy, loaded), "placeholder
    // (name)", or what else it is (a broken or outside picture fails the check).
    const shown = async (target) => {
      await page.mouse.move(2, 2);
      await preview.waitFor({ state: "detached" });
      await target.hover();
      await preview.waitFor();
      return waitUntil("the preview settled", () =>
        preview.evaluate((el) => {
          if (el.tagName !== "IMG") return `placeholder (${el.textContent.trim()})`;
          if (!el.complete) return null;
          const src = el.getAttribute("src");
          return src.startsWith("/asset?path=") && el.naturalWidth > 0 ? "cached" : `broken ${src}`;
        }),
      );
    };
    const row = (name) => page.getByTestId("collection-row").filter({ hasText: name }).first().locator("[data-card-id]");
    await row("Lightning Bolt").waitFor();
    assert.equal(await shown(row("Lightning Bolt")), "cached");
    assert.equal(await shown(row("Sol Ring")), "placeholder (Sol Ring)");

    await toggle(page, "Trade").click();
    const binder = page.getByTestId("trade-panel").locator("section.panel", { hasText: "Your Trade Binder" });
    await binder.getByText("4× Lightning Bolt").waitFor();
    assert.equal(await shown(binder.locator("li").first()), "cached");

    await page.goto(page.url().replace("/collection", "/wishlist"));
    const wish = (name) => page.getByTestId("wishlist-row").filter({ hasText: name }).first();
    await wish("Sol Ring").waitFor();
    assert.equal(await shown(wish("Sol Ring")), "placeholder (Sol Ring)");

    await page.goto(page.url().replace("/wishlist", "/cards?q=Lightning"));
    await page.locator(`tr[data-card-id="${BOLT}"]`).waitFor();
    assert.equal(await shown(page.locator(`tr[data-card-id="${BOLT}"]`)), "cached");
    // A click that opens the card detail ends the row's preview: the detail's own picture is not
    // covered, neither with the pointer still where it clicked nor moved over the picture.
    await page.locator(`tr[data-card-id="${BOLT}"]`).click();
    const picture = page.getByTestId("card-detail").locator("[data-preview-avoid] img");
    await picture.waitFor();
    await preview.waitFor({ state: "detached" });
    const frame = await picture.boundingBox();
    await page.mouse.move(frame.x + frame.width / 2, frame.y + frame.height / 2);
    await page.mouse.move(frame.x + frame.width / 2 + 5, frame.y + frame.height / 2 + 5);
    assert.equal(await preview.count(), 0);
    assert.deepEqual(page.errors, []);
    await page.close();
  } finally {
    sqlite(app.dataDir, "UPDATE card_printings SET image_normal = NULL");
    rmSync(join(cacheDir, "normal", `${BOLT}.jpg`), { force: true });
    clearCollection();
  }
});
