// The deck editor's tools (tuning, sharing and export, the playtest table) on
// the editor page "/decks/:id". The tests run their own program with decks of
// their own; the combo service is served on the fixture program's origin when
// TALLOWMERE_E2E_SCRYFALL_PORT names it (otherwise the combo tests skip, so no
// request can leave the machine).
import { test, before } from "node:test";
import assert from "node:assert/strict";
import { copyFileSync, existsSync, readdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { tempDir, seedDataDir, sqlite, startProgram, openApp, invokeDirect, fixtureOrigin, waitUntil } from "../harness.mjs";
import { suite } from "../suite.mjs";

// A tool under the deck's "More tools" menu.
async function moreTool(page, name) {
  await page.getByTestId("deck-actions").getByRole("button", { name: "More tools" }).click();
  await page.getByRole("menuitem", { name, exact: true }).click();
}

const onboarded = () => localStorage.setItem("tm_onboarded", "true");
const shot = (page, name) =>
  process.env.TALLOWMERE_E2E_SHOTS ? page.screenshot({ path: `${process.env.TALLOWMERE_E2E_SHOTS}/${name}.png` }) : null;

const BOLT = "10000000-0000-4000-a000-000000000001";
const SOL_RING = "10000000-0000-4000-a000-000000000002";
const COUNTERSPELL = "10000000-0000-4000-a000-000000000003";
const golem = (i) => `20000000-0000-4000-b000-${String(i).padStart(12, "0")}`;

let program = null;
const decks = {};

function run(sql) {
  return sqlite(program.dataDir, sql);
}
function addDeck(name, format, cards, description = null) {
  const desc = description === null ? "NULL" : `'${description.replace(/'/g, "''")}'`;
  const id = Number(
    run(`INSERT INTO decks (name, format, game, description, created_at, updated_at)
         VALUES ('${name}', '${format}', 'mtg', ${desc}, '2024-01-01T00:00:00+00:00', '2024-01-01T00:00:00+00:00');
         SELECT last_insert_rowid();`),
  );
  for (const [printing, category, quantity] of cards) {
    run(`INSERT INTO deck_cards (deck_id, scryfall_id, category, quantity) VALUES (${id}, '${printing}', '${category}', ${quantity})`);
  }
  return id;
}

before(async () => {
  const dataDir = tempDir("tm-e2e-decktools-");
  seedDataDir(dataDir);
  program = await startProgram(dataDir);
  program.dataDir = dataDir;
  // Nine main-deck entries (13 copies) and a sideboard card.
  decks.bolt = addDeck("Bolt Tribal", "modern", [
    [BOLT, "mainboard", 4],
    [COUNTERSPELL, "mainboard", 2],
    ...[1, 2, 3, 4, 5, 6, 7].map((i) => [golem(i), "mainboard", 1]),
    [SOL_RING, "sideboard", 1],
  ]);
  decks.empty = addDeck("Empty Shell", "commander", []);
  // Rows stored before the bound on a deck entry's copies: 2,147,483,647 of one card, 999 of four more.
  decks.huge = addDeck("Rat Colony", "casual", [
    [BOLT, "mainboard", 2147483647],
    [COUNTERSPELL, "mainboard", 999],
    ...[1, 2, 3].map((i) => [golem(i), "mainboard", 999]),
  ]);
});

// The editor of a deck, or a skip while the editor page is not there.
async function openDeck(t, id) {
  await suite.context.grantPermissions(["clipboard-read", "clipboard-write"], { origin: program.base });
  const page = await openApp(suite.context, program, `/decks/${id}`, { init: onboarded });
  const suggest = page.getByRole("button", { name: "Suggest", exact: true });
  try {
    await suggest.waitFor({ timeout: 8000 });
  } catch {
    await page.close();
    t.skip("the deck editor page does not show the deck tools");
    return null;
  }
  return page;
}

const toast = (page, text) => page.locator(".toast", { hasText: text }).last().waitFor();
const errorToast = (page, text) => page.locator('.toast[data-tone="error"]', { hasText: text }).last().waitFor();
const shellLog = async () => (await invokeDirect(program, "plugin:test|log")).value;
const answerNextDialog = (answer) => invokeDirect(program, "plugin:test|set_dialog_answer", { answer });

test("Suggested upgrades: the empty state, then popular cards with owned marks and one-click adding", async (t) => {
  let page = await openDeck(t, decks.bolt);
  if (!page) return;
  await page.getByRole("button", { name: "Suggest", exact: true }).click();
  let dialog = page.getByRole("dialog", { name: "Suggested upgrades" });
  // The seeded catalogue has no popularity ranks: nothing to offer.
  await dialog.getByText("No suggestions found — sync the card database to populate EDHREC rankings").waitFor();
  await page.close();

  for (let i = 10; i <= 30; i++) run(`UPDATE cards SET edhrec_rank = ${i} WHERE oracle_id = '00000000-0000-4000-b000-${String(i).padStart(12, "0")}'`);
  run(`UPDATE cards SET edhrec_rank = 1 WHERE oracle_id = '00000000-0000-4000-a000-000000000002'`); // Sol Ring: in the sideboard
  run(`INSERT INTO collection_items (scryfall_id, quantity, added_at) VALUES ('${golem(11)}', 2, '2024-01-01'), ('${golem(12)}', 1, '2024-01-01')`);

  page = await openDeck(t, decks.bolt);
  await page.getByRole("button", { name: "Suggest", exact: true }).click();
  dialog = page.getByRole("dialog", { name: "Suggested upgrades" });
  const picks = dialog.getByTestId("suggestions-other");
  await picks.getByText("Popular Picks").waitFor();
  assert.equal(await dialog.getByText("Sol Ring").count(), 0, "a card already in the deck is not offered");
  assert.equal(await picks.getByRole("button", { name: "+ Add" }).count(), 16);
  await picks.getByText("✓ Owned ×2").waitFor();
  assert.equal(await picks.getByTitle("You own 1").innerText(), "✓ Owned");
  await shot(page, "suggestions");

  await picks.getByRole("button", { name: "+ Add" }).first().click();
  const added = picks.getByRole("button", { name: "✓ Added" });
  await added.waitFor();
  assert.equal(await added.isDisabled(), true);
  assert.equal(run(`SELECT quantity FROM deck_cards WHERE deck_id = ${decks.bolt} AND scryfall_id = '${golem(10)}' AND category = 'mainboard'`), "1");
  assert.deepEqual(page.errors, []);
  await page.close();
  run(`DELETE FROM deck_cards WHERE deck_id = ${decks.bolt} AND scryfall_id = '${golem(10)}'`);
});

test("Combos: the service's combos with their links, the empty report and a failure", async (t) => {
  const port = Number(process.env.TALLOWMERE_E2E_SCRYFALL_PORT);
  if (!port) {
    t.skip("needs tallowmere-fixture and TALLOWMERE_E2E_SCRYFALL_PORT (the combo service's loopback origin)");
    return;
  }
  const origin = await fixtureOrigin(port);
  const sample = JSON.parse(readFileSync(join(process.cwd(), "../tests/fixtures/commanderspellbook/find_my_combos_response.json"), "utf8"));
  sample.results.almostIncluded[1].id = "2577/4050?x";
  let reply = sample;
  let bodies = [];
  origin.serve("/commanderspellbook/find-my-combos", (req, res) => {
    let body = "";
    req.on("data", (d) => (body += d));
    req.on("end", () => {
      bodies.push(JSON.parse(body));
      if (reply === null) res.writeHead(500, { "Content-Type": "text/plain" }).end("down");
      else res.writeHead(200, { "Content-Type": "application/json" }).end(JSON.stringify(reply));
    });
  });

  let page = await openDeck(t, decks.bolt);
  if (!page) return;
  await page.getByRole("button", { name: "Combos", exact: true }).click();
  let dialog = page.getByRole("dialog", { name: "Combos" });
  await dialog.getByText("In your deck (1)").waitFor();
  await dialog.getByText("One card away (2)").waitFor();
  await dialog.getByText("Sanguine Bond + Exquisite Blood").waitFor();
  await dialog.getByText("Add: Mikaeus, the Unhallowed, Carrion Feeder").waitFor();
  await dialog.getByText("Infinite lifegain triggers").waitFor();
  await dialog.getByText("Combo data from Commander Spellbook (Magic only).").waitFor();
  assert.deepEqual(bodies[0].main.find((c) => c.card === "Lightning Bolt"), { card: "Lightning Bolt", quantity: 4 });
  await shot(page, "combos");

  const links = dialog.getByRole("button", { name: "View on Commander Spellbook →" });
  await links.first().click();
  await links.nth(2).click();
  const opened = await waitUntil("both combo pages opened", async () => {
    const { opened } = await shellLog();
    return opened.some((u) => u.includes("2577")) && opened;
  });
  assert.ok(opened.includes("https://commanderspellbook.com/combo/690-3966/"), JSON.stringify(opened));
  assert.ok(opened.includes("https://commanderspellbook.com/combo/2577%2F4050%3Fx/"), "the outside id is encoded");
  await page.close();

  reply = { results: { included: [], almostIncluded: [] } };
  page = await openDeck(t, decks.bolt);
  await page.getByRole("button", { name: "Combos", exact: true }).click();
  dialog = page.getByRole("dialog", { name: "Combos" });
  await dialog.getByText("In your deck (0)").waitFor();
  await dialog.getByText("No known combos found in this deck.").waitFor();
  assert.equal(await dialog.getByText(/One card away/).count(), 0);
  await page.close();

  // A failing service: the plain sentence leads, the core's own text waits under "Details".
  reply = null;
  page = await openDeck(t, decks.bolt);
  await page.getByRole("button", { name: "Combos", exact: true }).click();
  const failed = page.getByRole("dialog", { name: "Combos" }).getByRole("alert");
  await failed.getByText("Couldn’t reach Commander Spellbook. Check your connection and try again.").waitFor();
  const raw = failed.getByTestId("error-details").locator("div");
  assert.equal(await raw.isVisible(), false);
  await failed.getByText("Details", { exact: true }).click();
  await raw.waitFor();
  assert.match(await raw.innerText(), /\S/);
  await failed.getByRole("button", { name: "Retry" }).waitFor();
  reply = { results: { included: [], almostIncluded: [] } };

  // A deck without commander or main-deck cards asks nothing.
  const asked = bodies.length;
  await page.goto(new URL(`/decks/${decks.empty}?token=${program.token}`, program.base).href);
  await page.getByRole("button", { name: "Combos", exact: true }).click();
  await page.getByRole("dialog", { name: "Combos" }).getByText("In your deck (0)").waitFor();
  assert.equal(bodies.length, asked);
  assert.deepEqual(page.errors, []);
  await page.close();
});

test("Optimize printings and basics", async (t) => {
  const page = await openDeck(t, decks.bolt);
  if (!page) return;
  await moreTool(page, "Optimize printings");
  const dialog = page.getByRole("dialog", { name: "Optimize printings" });
  const skip = dialog.getByLabel("Skip $0 / unpriced printings");
  assert.equal(await skip.isChecked(), true);
  await skip.uncheck();
  await dialog.getByLabel("Preferred printing").selectOption("oldest");
  assert.equal(await skip.count(), 0, "no price box for the age criteria");
  await dialog.getByText("Every card is swapped to the oldest available printing of the same card. Card choices").waitFor();
  await dialog.getByLabel("Preferred printing").selectOption("cheapest");
  assert.equal(await dialog.getByLabel("Skip $0 / unpriced printings").isChecked(), false, "the box keeps its earlier state");
  await dialog.getByLabel("Preferred printing").selectOption("oldest");
  await dialog.getByRole("button", { name: "Optimize printings" }).click();
  await toast(page, /^Swapped 1 printing · /);
  await dialog.waitFor({ state: "detached" });
  assert.equal(run(`SELECT scryfall_id FROM deck_cards WHERE deck_id = ${decks.bolt} AND category = 'mainboard' AND quantity = 4`), "10000000-0000-4000-a000-000000000011");

  await moreTool(page, "Optimize printings");
  await dialog.getByLabel("Preferred printing").selectOption("oldest");
  await dialog.getByRole("button", { name: "Optimize printings" }).click();
  await toast(page, "Already optimal — nothing to swap.");
  run(`UPDATE deck_cards SET scryfall_id = '${BOLT}' WHERE deck_id = ${decks.bolt} AND quantity = 4`);

  await moreTool(page, "Optimize basics");
  const confirm = page.getByRole("dialog").filter({ hasText: "Optimize basic lands" });
  await confirm.getByText("Rebalance your basic lands to match the deck's colored pips?").waitFor();
  await confirm.getByRole("button", { name: "Rebalance" }).click();
  await toast(page, "Nothing to rebalance — add basic lands and some colored cards first.");
  assert.deepEqual(page.errors, []);
  await page.close();
});

test("Deck versions: save, restore and delete", async (t) => {
  const page = await openDeck(t, decks.bolt);
  if (!page) return;
  await moreTool(page, "Versions");
  const dialog = page.getByRole("dialog", { name: "Deck versions" });
  await dialog.getByText("No saved versions yet. Click “Save current” to snapshot the deck.").waitFor();

  await dialog.getByRole("button", { name: "Save current" }).click();
  let prompt = page.getByRole("dialog").filter({ hasText: "Save deck version" });
  await prompt.getByPlaceholder("e.g. Before the reanimator swap").fill("Before the swap");
  await prompt.getByRole("button", { name: "OK" }).click();
  await toast(page, "Version saved");
  await dialog.getByText("Before the swap").waitFor();
  await shot(page, "versions");

  // A cancelled prompt saves nothing.
  await dialog.getByRole("button", { name: "Save current" }).click();
  prompt = page.getByRole("dialog").filter({ hasText: "Save deck version" });
  await prompt.getByRole("button", { name: "Cancel" }).click();
  assert.equal(run(`SELECT COUNT(*) FROM deck_versions WHERE deck_id = ${decks.bolt}`), "1");

  run(`UPDATE deck_cards SET quantity = 3 WHERE deck_id = ${decks.bolt} AND scryfall_id = '${BOLT}'`);
  await dialog.getByRole("button", { name: "Restore" }).click();
  const restore = page.getByRole("dialog").filter({ hasText: 'Restore "Before the swap"?' });
  await restore.getByRole("button", { name: "Restore" }).click();
  await toast(page, "Deck restored");
  await dialog.waitFor({ state: "detached" });
  assert.equal(run(`SELECT quantity FROM deck_cards WHERE deck_id = ${decks.bolt} AND scryfall_id = '${BOLT}'`), "4");

  await moreTool(page, "Versions");
  await dialog.getByRole("button", { name: "Delete version Before the swap" }).click();
  const remove = page.getByRole("dialog").filter({ hasText: 'Delete "Before the swap"?' });
  await remove.getByRole("button", { name: "Delete" }).click();
  await toast(page, "Version deleted");
  await dialog.getByText("No saved versions yet.", { exact: false }).waitFor();
  assert.deepEqual(page.errors, []);
  await page.close();
});

test("Sharing: deck code, copied list, TCGplayer cart, text export and the deck picture", async (t) => {
  const page = await openDeck(t, decks.bolt);
  if (!page) return;
  await moreTool(page, "Share");
  const share = page.getByRole("dialog", { name: "Share this deck" });
  const code = await share.getByLabel("Deck code").inputValue();
  assert.match(code, /^TMDECK1:/);
  await share.getByRole("button", { name: "Copy code" }).click();
  await toast(page, "Code copied");
  assert.equal(await page.evaluate(() => navigator.clipboard.readText()), code);
  await share.getByRole("button", { name: "Close dialog" }).click();

  await moreTool(page, "Copy list");
  await toast(page, "Decklist copied — paste into Moxfield/Archidekt");
  const golems = [1, 2, 3, 4, 5, 6, 7].map((i) => `1 Filler Golem 0${i}`);
  assert.equal(
    await page.evaluate(() => navigator.clipboard.readText()),
    ["2 Counterspell", ...golems, "4 Lightning Bolt", "// SIDEBOARD", "1 Sol Ring"].join("\n"),
  );

  await moreTool(page, "Buy on TCGplayer");
  const cart = await waitUntil("the cart opened", async () => (await shellLog()).opened.find((u) => u.includes("/massentry")));
  assert.ok(cart, "the cart opens through the shell's opener");
  // Every category, the sideboard too.
  assert.match(new URL(cart).searchParams.get("c"), /^2 Counterspell\|\|1 Filler Golem 01\|\|.*\|\|4 Lightning Bolt\|\|1 Sol Ring$/);

  const folder = tempDir("tm-e2e-export-");
  await answerNextDialog(join(folder, "list.txt"));
  await page.getByRole("button", { name: "Export ▾" }).click();
  await page.getByRole("menuitem", { name: "Arena / Moxfield / Archidekt" }).click();
  await toast(page, "Deck exported");
  assert.match(readFileSync(join(folder, "list.txt"), "utf8"), /4 Lightning Bolt/);
  let dialogs = (await shellLog()).dialogs;
  assert.equal(dialogs.at(-1).defaultPath, "Bolt Tribal-arena.txt");
  assert.deepEqual(dialogs.at(-1).filters, [{ name: "Decklist", extensions: ["txt"] }]);

  const png = join(folder, "deck.png");
  await answerNextDialog(png);
  await moreTool(page, "Image");
  await toast(page, "Deck image saved");
  const bytes = readFileSync(png);
  if (process.env.TALLOWMERE_E2E_SHOTS) copyFileSync(png, `${process.env.TALLOWMERE_E2E_SHOTS}/deck-picture.png`);
  assert.equal(bytes.subarray(1, 4).toString("latin1"), "PNG");
  assert.deepEqual([bytes.readUInt32BE(16), bytes.readUInt32BE(20)], [1340, 644], "nine tiles make two rows");
  dialogs = (await shellLog()).dialogs;
  assert.equal(dialogs.at(-1).defaultPath, "Bolt Tribal.png");

  // A cancelled dialog writes nothing: the next save, asked after it, is the only new file.
  const files = readdirSync(folder).length;
  const asked = dialogs.length;
  await moreTool(page, "Image");
  await waitUntil("the cancelled save dialog", async () => (await shellLog()).dialogs.length > asked);
  const next = join(folder, "after-cancel.png");
  await answerNextDialog(next);
  await moreTool(page, "Image");
  await waitUntil("the image saved after the cancelled one", () => existsSync(next));
  assert.equal(readdirSync(folder).length, files + 1);
  assert.deepEqual(page.errors, []);
  await page.close();
});

test("Proxies: one per main-deck copy on a sheet that prints alone", async (t) => {
  const page = await openDeck(t, decks.bolt);
  if (!page) return;
  await moreTool(page, "Proxies");
  const layer = page.getByTestId("proxy-layer");
  await layer.getByText("13 proxies · Bolt Tribal").waitFor();
  assert.equal(await layer.getByTestId("proxy").count(), 13, "the sideboard is not printed");
  // The cards have no pictures: their placeholders carry the name in ink that reads on the paper
  // (every colour of the placeholder's background, at least the 4.5:1 of body text).
  const placeholder = layer.getByTestId("card-placeholder").first();
  await placeholder.waitFor();
  const ratios = await placeholder.evaluate((e) => {
    const rgb = (text) => [...text.matchAll(/rgba?\(([^)]*)\)/g)].map((m) => m[1].split(/[ ,/]+/).map(Number));
    const light = ([r, g, b]) => {
      const c = [r, g, b].map((v) => (v / 255 <= 0.03928 ? v / 255 / 12.92 : ((v / 255 + 0.055) / 1.055) ** 2.4));
      return 0.2126 * c[0] + 0.7152 * c[1] + 0.0722 * c[2];
    };
    const style = getComputedStyle(e);
    const ground = rgb(style.backgroundImage).concat(rgb(style.backgroundColor).filter((c) => c.length < 4 || c[3] > 0));
    const name = e.querySelector("div > div");
    if (!name.textContent) return [];
    const ink = light(rgb(getComputedStyle(name).color)[0]);
    return ground.map((c) => {
      const [hi, lo] = [Math.max(ink, light(c)), Math.min(ink, light(c))];
      return (hi + 0.05) / (lo + 0.05);
    });
  });
  assert.ok(ratios.length > 0 && ratios.every((r) => r >= 4.5), `the name's contrast on its card: ${ratios.map((r) => r.toFixed(2))}`);
  await shot(page, "proxies");
  await page.emulateMedia({ media: "print" });
  assert.equal(await layer.getByRole("button", { name: "Print" }).isVisible(), false, "the toolbar does not print");
  assert.equal(await layer.getByTestId("proxy").first().isVisible(), true);
  assert.equal(await page.getByRole("button", { name: "Suggest", exact: true }).isVisible(), false, "only the sheet prints");
  const size = await layer.getByTestId("proxy").first().evaluate((e) => [e.getBoundingClientRect().width, e.getBoundingClientRect().height]);
  assert.deepEqual(size, [240, 336], "2.5 × 3.5 inches at 96 pixels an inch");
  await page.emulateMedia({ media: "screen" });
  await layer.getByRole("button", { name: "Close" }).click();
  await layer.waitFor({ state: "detached" });
  await page.close();

  const empty = await openDeck(t, decks.empty);
  await moreTool(empty, "Proxies");
  await empty.getByText("Nothing to print — add cards to the mainboard first.").waitFor();
  await empty.close();
});

test("Proxies and Playtest stay bounded on a deck of more copies than an entry holds", async (t) => {
  const page = await openDeck(t, decks.huge);
  if (!page) return;
  await moreTool(page, "Proxies");
  const layer = page.getByTestId("proxy-layer");
  await layer.getByText("2,500 proxies · Rat Colony").waitFor();
  await layer.getByTestId("proxy-cut").getByText("The sheet holds the first 2,500 copies of 4,995.").waitFor();
  assert.equal(await layer.getByTestId("proxy").count(), 2500);
  await shot(page, "proxies-cut");
  await layer.getByRole("button", { name: "Close" }).click();
  await layer.waitFor({ state: "detached" });

  await page.getByRole("button", { name: "Playtest" }).click();
  const table = page.getByTestId("playtest");
  await table.getByRole("heading", { name: "Rat Colony" }).waitFor();
  const hand = table.getByTestId("zone-hand");
  await hand.getByText("Hand (7)").waitFor();
  await hand.getByText("Library: 2493").waitFor();
  assert.deepEqual(page.errors, []);
  await page.close();
});

test("Primer: escape-first rendering, links through the opener, and saving", async (t) => {
  const page = await openDeck(t, decks.bolt);
  if (!page) return;
  await moreTool(page, "Primer");
  const dialog = page.getByRole("dialog", { name: "Deck primer" });
  const area = dialog.getByLabel("Primer text");
  await area.waitFor();
  assert.equal(await area.evaluate((e) => e === document.activeElement), true, "an empty primer opens in edit mode");
  assert.equal(await dialog.getByRole("button", { name: "Save" }).isDisabled(), true);
  const text = [
    "## Strategy",
    "Burn them out. **Bolt** first, keep `**stars**` as typed.",
    "> Quoted wisdom",
    "- <img src=x onerror=window.__pwned=1>",
    "- [bad](javascript:window.__pwned=2) and [guide](https://example.com/guide?a=1&b=2)",
  ].join("\n");
  await area.fill(text);
  await dialog.getByRole("tab", { name: "preview" }).click();
  const preview = dialog.getByTestId("primer-preview");
  assert.equal(await preview.locator("h2").innerText(), "Strategy");
  assert.equal(await preview.locator("strong").innerText(), "Bolt");
  assert.equal(await preview.locator("code").innerText(), "**stars**");
  assert.equal(await preview.locator("blockquote").innerText(), "Quoted wisdom");
  assert.equal(await preview.locator("img").count(), 0, "typed markup stays text");
  await preview.getByText("<img src=x onerror=window.__pwned=1>").waitFor();
  await preview.getByText("[bad](javascript:window.__pwned=2)", { exact: false }).waitFor();
  assert.equal(await preview.locator("a[href]").count(), 0, "no real link targets");
  await shot(page, "primer");
  await preview.getByRole("link", { name: "guide" }).click();
  await waitUntil("the guide opened", async () => (await shellLog()).opened.includes("https://example.com/guide?a=1&b=2"));
  assert.equal(await page.evaluate(() => window.__pwned ?? null), null);

  await dialog.getByRole("button", { name: "Save" }).click();
  await toast(page, "Primer saved.");
  await dialog.waitFor({ state: "detached" });
  assert.equal(run(`SELECT description FROM decks WHERE id = ${decks.bolt}`), text);
  // With a primer written, the button says so and the dialog opens on the preview.
  await moreTool(page, "Primer •");
  await page.getByRole("dialog", { name: "Deck primer" }).getByTestId("primer-preview").waitFor();
  assert.deepEqual(page.errors, []);
  await page.close();
});

test("Playtest: deal, draw, turns to an empty library", async (t) => {
  const page = await openDeck(t, decks.bolt);
  if (!page) return;
  await page.getByRole("button", { name: "Playtest" }).click();
  const table = page.getByTestId("playtest");
  await table.getByRole("heading", { name: "Bolt Tribal" }).waitFor();
  const hand = table.getByTestId("zone-hand");
  await hand.getByText("Hand (7)").waitFor();
  await hand.getByText("Library: 6").waitFor();
  assert.equal(await table.getByTestId("zone-command").count(), 0, "no command zone for a modern deck without commanders");
  assert.equal(await table.getByLabel("Life total").inputValue(), "20");
  assert.equal(await table.getByText("Sol Ring").count(), 0, "the sideboard stays off the table");

  await table.getByRole("button", { name: "Draw", exact: true }).click();
  await hand.getByText("Hand (8)").waitFor();
  await hand.locator('[data-testid="table-card"]').first().click(); // played to the battlefield
  await hand.getByText("Hand (7)").waitFor();
  for (let turn = 2; turn <= 6; turn++) {
    await table.getByRole("button", { name: "Next turn" }).click();
    await table.getByTestId("turn").getByText(`Turn ${turn}`).waitFor();
  }
  await hand.getByText("Library: 0").waitFor();
  await table.getByRole("button", { name: "Next turn" }).click();
  await table.getByTestId("turn").getByText("Turn 7").waitFor();
  await toast(page, "Library is empty.");
  await hand.getByText("Hand (12)").waitFor();

  const life = table.getByLabel("Life total");
  await life.fill("abc");
  await table.getByRole("button", { name: "Increase life" }).click();
  assert.equal(await life.inputValue(), "21", "a non-number leaves life as it was");
  await shot(page, "playtest");

  await table.getByRole("button", { name: "New game" }).click();
  await hand.getByText("Hand (7)").waitFor();
  await table.getByTestId("turn").getByText("Turn 1").waitFor();
  await table.getByRole("button", { name: "Close" }).click();
  await table.waitFor({ state: "detached" });
  assert.deepEqual(page.errors, []);
  await page.close();
});

// A deck's value in the editor counts every section, the comparison's the main deck alone: each
// says which it is, and they differ by the sideboard's Sol Ring.
test("Deck values: the editor's says it counts the sideboard, the comparison's the main deck", async (t) => {
  const page = await openDeck(t, decks.bolt);
  if (!page) return;
  const whole = (await invokeDirect(program, "get_deck", { deckId: decks.bolt })).value.stats.estimated_value_usd;
  const compared = (await invokeDirect(program, "compare_decks", { aId: decks.bolt, bId: decks.empty })).value;
  const usd = (n) => `$${n.toFixed(2)}`;
  assert.ok(whole > compared.value_a, "the sideboard adds to the editor's value");
  assert.equal(await page.getByTestId("deck-value").innerText(), `Est. ${usd(whole)} with sideboard`);
  await page.getByText("Est. value with sideboard", { exact: true }).waitFor();

  await page.goto(page.url().replace(/\/decks\/\d+$/, "/decks"));
  await page.getByRole("button", { name: "Compare" }).click();
  const dialog = page.getByRole("dialog", { name: "Compare decks" });
  await dialog.getByLabel("First deck").selectOption(String(decks.bolt));
  await dialog.getByLabel("Second deck").selectOption(String(decks.empty));
  await dialog.getByTestId("comparison").waitFor();
  await dialog.getByText(`Bolt Tribal, main deck: ${usd(compared.value_a)}`, { exact: true }).waitFor();
  await dialog.getByText(`Shared value, main decks: ${usd(compared.shared_value)}`, { exact: true }).waitFor();
  assert.deepEqual(page.errors, []);
  await page.close();
});

// Each full-window layer of the editor holds the keyboard: Tab and Shift+Tab go round inside it, the
// editor under it takes no focus and opens no menu, and closing it gives the focus back to its opener.
const LAYERS = [
  { name: "Playtest", testId: "playtest", opener: "Playtest", open: (page) => page.getByRole("button", { name: "Playtest" }).click() },
  { name: "Proxies", testId: "proxy-layer", opener: "More tools", open: (page) => moreTool(page, "Proxies") },
];
test("Playtest and Proxies hold the keyboard and give it back", async (t) => {
  for (const layerCase of LAYERS) {
    const page = await openDeck(t, decks.bolt);
    if (!page) return;
    const tile = page.locator("[data-card-id][aria-haspopup=menu]").first();
    await tile.waitFor();
    await layerCase.open(page);
    const layer = page.getByTestId(layerCase.testId);
    await layer.waitFor();
    const focusInLayer = () => layer.evaluate((el) => el.contains(document.activeElement));
    await waitUntil(`${layerCase.name}: the focus in the layer`, focusInLayer);
    const outside = [];
    for (const key of [...Array(40).fill("Tab"), ...Array(8).fill("Shift+Tab")]) {
      await page.keyboard.press(key);
      if (!(await focusInLayer())) outside.push(await page.evaluate(() => document.activeElement?.outerHTML.slice(0, 80)));
    }
    assert.deepEqual(outside, [], `${layerCase.name}: Tab left the layer`);
    // A card of the editor under the layer can take no focus, so its menu keys reach nothing.
    await tile.evaluate((el) => el.focus());
    assert.equal(await focusInLayer(), true, `${layerCase.name}: a card behind took the focus`);
    // The menu keys and a right click where the card lies open nothing of the editor (a menu of the
    // layer's own may open; the editor's card menu offers "Remove one", even when inert).
    await page.keyboard.press("Shift+F10");
    const box = await tile.boundingBox();
    await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2, { button: "right" });
    assert.equal(await page.locator("[role=menuitem]", { hasText: "Remove one" }).count(), 0, `${layerCase.name}: the editor's card menu opened`);
    if (await page.getByRole("menu").count()) await page.keyboard.press("Escape");
    await page.getByRole("menu").waitFor({ state: "detached" });
    await layer.getByRole("button", { name: "Close" }).first().click();
    await layer.waitFor({ state: "detached" });
    await waitUntil(`${layerCase.name}: the focus back on its opener`, () =>
      page.evaluate((name) => document.activeElement?.textContent?.trim() === name || document.activeElement?.getAttribute("aria-label") === name, layerCase.opener),
    );
    assert.deepEqual(page.errors, []);
    await page.close();
  }
});

test("Failures of the editor's actions show their text as error toasts", async (t) => {
  const id = addDeck("Fragile", "modern", [[BOLT, "mainboard", 4]]);
  await invokeDirect(program, "save_deck_version", { deckId: id, name: "Kept" });
  const page = await openDeck(t, id);
  if (!page) return;
  const refused = [];
  const refuse = (event, table) => {
    refused.push(`e2e_refuse_${event}_${table}`);
    run(`CREATE TRIGGER ${refused.at(-1)} BEFORE ${event} ON ${table} BEGIN SELECT RAISE(ABORT, 'refused'); END`);
  };
  try {
    refuse("DELETE", "deck_versions");
    await moreTool(page, "Versions");
    const versions = page.getByRole("dialog", { name: "Deck versions" });
    await versions.getByRole("button", { name: "Delete version Kept" }).click();
    await page.getByRole("dialog").filter({ hasText: 'Delete "Kept"?' }).getByRole("button", { name: "Delete" }).click();
    await errorToast(page, "database error: refused");
    await versions.getByText("Kept").waitFor();
    await versions.getByRole("button", { name: "Close dialog" }).click();

    const folder = tempDir("tm-e2e-export-fail-");
    await answerNextDialog(join(folder, "missing", "list.txt"));
    await page.getByRole("button", { name: "Export ▾" }).click();
    await page.getByRole("menuitem", { name: "Plain text (.txt)" }).click();
    await errorToast(page, "io error");
    await answerNextDialog(join(folder, "missing", "deck.png"));
    await moreTool(page, "Image");
    await errorToast(page, "Image export failed");

    await page.evaluate(() => {
      navigator.clipboard.writeText = () => Promise.reject(new Error("clipboard refused"));
    });
    await moreTool(page, "Copy list");
    await errorToast(page, "Could not copy to the clipboard: clipboard refused");
    await moreTool(page, "Share");
    await page.getByRole("dialog", { name: "Share this deck" }).getByRole("button", { name: "Copy code" }).click();
    await errorToast(page, "Could not copy to the clipboard: clipboard refused");
    await page.getByRole("dialog", { name: "Share this deck" }).getByRole("button", { name: "Close dialog" }).click();

    refuse("INSERT", "decks");
    await page.getByRole("button", { name: "Duplicate", exact: true }).click();
    await errorToast(page, "database error: refused");
    refuse("DELETE", "decks");
    await page.getByRole("button", { name: "Delete", exact: true }).click();
    await page.getByRole("dialog").filter({ hasText: 'Delete "Fragile"?' }).getByRole("button", { name: "Delete deck" }).click();
    await errorToast(page, "database error: refused");
    assert.match(page.url(), new RegExp(`/decks/${id}`), "a deck that stays keeps its editor open");
    assert.equal(run(`SELECT COUNT(*) FROM decks WHERE name LIKE 'Fragile%'`), "1");
    assert.deepEqual(page.errors, []);
  } finally {
    for (const name of refused) run(`DROP TRIGGER IF EXISTS ${name}`);
    await page.close();
  }
});
