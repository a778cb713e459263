// The pages' file jobs in the browser face: the program as a user starts it on
// a machine without a display (`--serve`, no scripted dialogs), so files are
// chosen with the browser's own file chooser and uploaded, and saved files reach
// the browser as downloads. A CSV imported and exported, a backup taken and
// restored, a deck exported and given a cover, a file over its job's cap, and
// the image cache's folder, which stays where it is.
import { test, before } from "node:test";
import assert from "node:assert/strict";
import { existsSync, readdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { openApp, invokeOk, invokeDirect, startSeededProgram, tempDir, waitUntil } from "../harness.mjs";
import { suite, needsCore } from "../suite.mjs";

const onboarded = () => localStorage.setItem("tm_onboarded", "true");
const PNG = Buffer.from("iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHwAFBQIAX8jx0gAAAABJRU5ErkJggg==", "base64");

let app;
let files;
before(async () => {
  app = await startSeededProgram("", { testShell: false });
  files = tempDir("tm-e2e-browser-files-");
});

const toast = (page, text) => page.locator(".toast", { hasText: text }).first();
// The files the program holds for the browser (uploads not yet taken, saves not yet served).
function transfers() {
  const root = join(app.dataDir, "transfers");
  if (!existsSync(root)) return 0;
  return readdirSync(root, { recursive: true, withFileTypes: true }).filter((e) => e.isFile()).length;
}
// Every upload the page sends.
function watchUploads(page) {
  const sent = [];
  page.on("request", (r) => r.url().includes("/ipc/upload") && sent.push(r.url()));
  return sent;
}
async function headerAction(page, name) {
  const button = page.getByRole("button", { name, exact: true });
  if (await button.count()) return button.click();
  await page.getByRole("button", { name: "More" }).click();
  await page.getByRole("menuitem", { name }).click();
}
// `act` opens the browser's file chooser; it is answered with `path`.
async function choose(page, act, path) {
  const chooser = page.waitForEvent("filechooser");
  await act();
  const picked = await chooser;
  await picked.setFiles(path);
  return picked;
}
// `act` saves a file; the browser's download of it.
async function downloaded(page, act) {
  const download = page.waitForEvent("download");
  await act();
  return download;
}

test("Collection: a CSV chosen in the browser is imported, and the export is a download", async (t) => {
  if (needsCore(t)) return;
  const csv = join(files, "my cards.csv");
  writeFileSync(csv, "Name,Set,CollectorNumber,Quantity\nLightning Bolt,tst,101,3\nNo Such Card,tst,999,1\n");
  const page = await openApp(suite.context, app, "/collection", { init: onboarded });
  await page.getByText("No cards in your collection").waitFor();

  const picked = await choose(page, () => headerAction(page, "Import CSV"), csv);
  assert.equal(await picked.element().getAttribute("accept"), ".csv");
  const result = page.getByRole("dialog", { name: "CSV import complete" });
  const stat = (label) => result.locator("div.panel", { hasText: label });
  await stat("Imported").getByText("1", { exact: true }).waitFor();
  await stat("Unmatched").getByText("1", { exact: true }).waitFor();
  await result.getByText("No Such Card").waitFor();
  await result.getByRole("button", { name: "Done" }).click();
  await page.getByTestId("collection-row").first().waitFor();
  // The uploaded copy served that one call.
  await waitUntil("the uploaded copy removed", () => transfers() === 0);
  // The page's reach is what it was: a path it names itself is refused.
  const typed = await invokeDirect(app, "import_collection_csv", { path: csv });
  assert.equal(typed.ok, false);
  assert.match(typed.value, /was not chosen in an open dialog of this run/);

  const download = await downloaded(page, () => headerAction(page, "Export CSV"));
  assert.equal(download.suggestedFilename(), "tallowmere-collection.csv");
  const text = readFileSync(await download.path(), "utf8");
  assert.match(text, /^Name,Set,CollectorNumber,Quantity,Condition,Foil,Language,PurchasePrice,EstimatedUSD,Location,Notes\n/);
  assert.match(text, /\nLightning Bolt,tst,101,3,NM,/);
  await toast(page, "Collection exported").waitFor();
  await waitUntil("the served copy removed", () => transfers() === 0);
  assert.deepEqual(page.errors, []);
  await page.close();
});

test("Settings: a backup downloaded and restored from the browser; the image cache stays in its folder", async (t) => {
  if (needsCore(t, ["db_status"])) return;
  const page = await openApp(suite.context, app, "/settings", { init: onboarded });
  await page.locator('html[data-ready="settings"]').waitFor({ state: "attached" });
  const { cache_dir: cacheDir } = await invokeOk(app, "get_paths");
  await page.locator("dl").getByText(cacheDir, { exact: true }).waitFor();
  await page.getByText("In the browser the image cache stays in this folder; move it from the desktop window.").waitFor();
  assert.equal(await page.getByRole("button", { name: "Choose cache location" }).count(), 0);

  const download = await downloaded(page, () => page.getByRole("button", { name: "Export database backup" }).click());
  assert.equal(download.suggestedFilename(), "tallowmere-backup.db");
  await page.getByText(/^Backup exported \(\d+ MB\)\.$/).waitFor();
  const backup = join(files, "tallowmere-backup.db");
  await download.saveAs(backup);
  assert.equal(readFileSync(backup).subarray(0, 15).toString("latin1"), "SQLite format 3");
  await waitUntil("the served copy removed", () => transfers() === 0);

  // Changed after the backup; the restore brings the old value back.
  await invokeOk(app, "set_setting", { key: "currency", value: "tix" });
  const picked = await choose(page, () => page.getByRole("button", { name: "Import backup" }).click(), backup);
  assert.equal(await picked.element().getAttribute("accept"), ".db");
  await page.getByRole("dialog").filter({ hasText: "Restore from backup?" }).getByRole("button", { name: "Restore" }).click();
  await page.getByText("Backup restored.").waitFor();
  assert.equal(await invokeOk(app, "get_setting", { key: "currency" }), null);
  await waitUntil("the uploaded copy removed", () => transfers() === 0);
  assert.deepEqual(page.errors, []);
  await page.close();
});

test("Decks: a cover chosen in the browser, a file over its cap refused unsent, and the list and picture as downloads", async (t) => {
  if (needsCore(t, ["import_deck", "set_deck_cover", "export_deck"])) return;
  const { deck_id: deckId } = await invokeOk(app, "import_deck", { name: "Alpha", format: "modern", text: "4 Lightning Bolt\n2 Sol Ring" });
  const page = await openApp(suite.context, app, "/decks", { init: onboarded });
  const uploads = watchUploads(page);
  const tile = page.getByTestId("deck-tile").filter({ hasText: "Alpha" });

  const big = join(files, "big.png");
  writeFileSync(big, Buffer.concat([PNG, Buffer.alloc(20 * 1048576)]));
  await tile.hover();
  await choose(page, () => tile.getByRole("button", { name: "Set a cover photo" }).click(), big);
  await toast(page, "big.png is larger than 20 MB, the most this job takes.").waitFor();
  assert.deepEqual(uploads, [], "nothing of it was sent");

  const cover = join(files, "cover.PNG");
  writeFileSync(cover, PNG);
  await tile.hover();
  const picked = await choose(page, () => tile.getByRole("button", { name: "Set a cover photo" }).click(), cover);
  assert.match(await picked.element().getAttribute("accept"), /^\.png,\.jpg,/);
  await toast(page, "Cover photo updated").waitFor();
  await tile.locator("img").waitFor();
  assert.match(await tile.locator("img").getAttribute("src"), /deck_covers/);
  assert.equal(uploads.length, 1);
  await waitUntil("the uploaded copy removed", () => transfers() === 0);

  await page.goto(new URL(`/decks/${deckId}`, app.base).href);
  await page.getByRole("button", { name: "Export ▾" }).click();
  const list = await downloaded(page, () => page.getByRole("menuitem", { name: "Plain text (.txt)" }).click());
  assert.equal(list.suggestedFilename(), "Alpha.txt");
  assert.match(readFileSync(await list.path(), "utf8"), /4 Lightning Bolt/);
  await toast(page, "Deck exported").waitFor();

  const picture = await downloaded(page, async () => {
    await page.getByTestId("deck-actions").getByRole("button", { name: "More tools" }).click();
    await page.getByRole("menuitem", { name: "Image", exact: true }).click();
  });
  assert.equal(picture.suggestedFilename(), "Alpha.png");
  assert.equal(readFileSync(await picture.path()).subarray(1, 4).toString("latin1"), "PNG");
  await toast(page, "Deck image saved").waitFor();
  await waitUntil("the served copies removed", () => transfers() === 0);
  assert.deepEqual(page.errors, []);
  await page.close();
});
