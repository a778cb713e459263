// The Collection page: its empty state, adding from the card detail, quick
// add, the purchase price prompt, bulk delete, the CSV import and export
// through the stubbed file dialogs, and a collection of 20,000 entries.
import { test, before } from "node:test";
import assert from "node:assert/strict";
import { existsSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { openApp, invokeOk, startSeededProgram, sqlite, tempDir } from "../harness.mjs";
import { suite, needsCore } from "../suite.mjs";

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

test("Collection: the empty state, then a card added from the card detail shows in the tiles", async (t) => {
  if (needsCore(t)) return;
  clearCollection();
  const page = await openCollection();
  await page.getByText("No cards in your collection").waitFor();
  await page.getByText("Add cards you own to start tracking value.").waitFor();
  await tile(page, "Estimated Value").getByText("$0.00").waitFor();
  await page.getByText("You own every card in your decks. 🎉").waitFor();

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

test("Collection: CSV import through the open dialog shows its result, and the export writes the file", async (t) => {
  if (needsCore(t)) return;
  clearCollection();
  const dir = tempDir("tm-e2e-csv-");
  const source = join(dir, "other-app.csv");
  writeFileSync(source, "sep=,\r\nName,Quantity,Set Code,Foil\r\nLightning Bolt,3,tst,foil\r\nNo Such Card,1,,\r\nSol Ring,0,,\r\nSol Ring,2,,\r\n");
  const page = await openCollection();
  await page.getByText("No cards in your collection").waitFor();

  await call("plugin:test|set_dialog_answer", { answer: source });
  await page.getByRole("button", { name: "Import CSV" }).click();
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

  // Cancelling the dialog starts nothing.
  await page.getByRole("button", { name: "Import CSV" }).click();
  await page.waitForTimeout(300);
  assert.equal(await result.count(), 0);

  const target = join(dir, "export.csv");
  await call("plugin:test|set_dialog_answer", { answer: target });
  await page.getByRole("button", { name: "Export CSV" }).click();
  await toast(page, "Collection exported").waitFor();
  assert.ok(existsSync(target));
  const text = readFileSync(target, "utf8");
  assert.match(text, /^Name,Set,CollectorNumber,Quantity,Condition,Foil,Language,PurchasePrice,EstimatedUSD,Location,Notes\n/);
  assert.match(text, /\nLightning Bolt,tst,101,3,NM,yes,en,,3.00,,\n/);
  assert.equal((await call("plugin:test|log")).dialogs.at(-1).defaultPath, "tallowmere-collection.csv");

  // A failed export is an error toast, never "exported".
  await toast(page, "Collection exported").waitFor({ state: "detached" });
  await call("plugin:test|set_dialog_answer", { answer: join(dir, "no-such-folder", "x.csv") });
  await page.getByRole("button", { name: "Export CSV" }).click();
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
     INSERT INTO collection_items (scryfall_id, quantity, condition, foil, language, added_at)
     SELECT p.id, 1 + i % 4, 'NM', i % 5 = 0, 'en', '2025-01-01T00:00:00+00:00' FROM n JOIN p ON p.k = n.i % 66;`,
  );
  // The loopback transport carries the whole listing (15 MB) in one reply.
  const started = Date.now();
  const page = await openCollection();
  await page.getByTestId("collection-row").first().waitFor({ timeout: 120000 });
  const firstRows = Date.now() - started;
  console.log(`# timing: Collection page shows its first rows of 20,000 entries after ${firstRows} ms`);
  assert.equal(await page.getByTestId("collection-table").getAttribute("aria-rowcount"), "20001");

  const rendered = await page.getByTestId("collection-row").count();
  assert.ok(rendered > 0 && rendered < 200, `rows in the page: ${rendered}`);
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
