// The deck list page: new decks, imports by text, code and dropped link, the
// comparison of two decks and the cover photo.
import { test } from "node:test";
import assert from "node:assert/strict";
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import { invokeDirect, openApp, tempDir } from "../harness.mjs";
import { suite, needsCore } from "../suite.mjs";
import { deckProgram, dropText, skipTourInit, serveMoxfieldDeck } from "../decks-program.mjs";

const DECKS = ["list_decks", "create_deck", "import_deck", "import_deck_code", "compare_decks", "set_deck_cover"];

async function openDecks(path = "/decks") {
  const program = await deckProgram();
  const page = await openApp(suite.context, program, path, { init: skipTourInit });
  return { page, program };
}

test("Decks: a new deck opens in the editor and shows in the list", async (t) => {
  if (needsCore(t, DECKS)) return;
  const { page } = await openDecks();
  await page.getByRole("button", { name: "+ New deck" }).first().click();
  const dialog = page.getByRole("dialog", { name: "New deck" });
  const create = dialog.getByRole("button", { name: "Create deck" });
  await dialog.getByPlaceholder("Deck name").fill("   ");
  assert.equal(await create.isDisabled(), true, "a blank name cannot be created");
  await dialog.getByPlaceholder("Deck name").fill("Goblin Party");
  await dialog.getByLabel("Format").selectOption("commander");
  await create.click();
  await page.waitForURL(/\/decks\/\d+$/);
  await page.getByRole("button", { name: "Goblin Party" }).waitFor();
  await page.getByTestId("section-commander").getByText("Drag a legendary creature here").waitFor();
  await page.getByRole("button", { name: "← Decks" }).click();
  const tile = page.getByTestId("deck-tile").filter({ hasText: "Goblin Party" });
  await tile.waitFor();
  assert.match(await tile.innerText(), /Commander/);
  assert.deepEqual(page.errors, []);
  await page.close();
});

test("Decks: import by text and by code", async (t) => {
  if (needsCore(t, DECKS)) return;
  const { page, program } = await openDecks();
  await page.getByRole("button", { name: "Import", exact: true }).click();
  let dialog = page.getByRole("dialog", { name: "Import decklist" });
  await dialog.getByLabel("Deck name").fill("Burn");
  await dialog.getByLabel("Deck list").fill("4 Lightning Bolt\n1 Sol Ring\n// SIDEBOARD\n2 Counterspell\n3 Nothing Like This");
  await dialog.getByRole("button", { name: "Import" }).click();
  await dialog.getByTestId("import-result").getByText("Imported 3 cards.").waitFor();
  await dialog.getByText("Unmatched (1): Nothing Like This").waitFor();
  // The deck exists; the button now opens it instead of importing again.
  assert.equal(await dialog.getByRole("button", { name: "Import" }).count(), 0);
  const decks = await invokeDirect(program, "list_decks");
  assert.equal(decks.value.filter((d) => d.name === "Burn").length, 1);
  await dialog.getByRole("button", { name: "Open deck" }).click();
  await page.waitForURL(/\/decks\/\d+$/);
  await page.getByTestId("section-sideboard").getByText("Sideboard (2)").waitFor();
  const burnId = Number(page.url().split("/").pop());

  const code = (await invokeDirect(program, "export_deck_code", { deckId: burnId })).value;
  assert.match(code, /^TMDECK1:/);
  await page.getByRole("button", { name: "← Decks" }).click();
  await page.getByRole("button", { name: "Import code" }).click();
  dialog = page.getByRole("dialog", { name: "Import deck from code" });
  await dialog.getByLabel("Deck code").fill("TMDECK1:not base64!");
  await dialog.getByRole("button", { name: "Import deck" }).click();
  await dialog.getByText("invalid input: not a valid Tallowmere deck code").waitFor();
  await dialog.getByLabel("Deck code").fill(`  ${code}\n`);
  await dialog.getByRole("button", { name: "Import deck" }).click();
  await page.waitForURL((url) => /\/decks\/\d+$/.test(url.pathname) && Number(url.pathname.split("/").pop()) !== burnId);
  await page.getByText("Deck imported").waitFor();
  await page.getByTestId("section-mainboard").getByText("Main deck (5)").waitFor();
  assert.deepEqual(page.errors, []);
  await page.close();
});

test("Decks: a text import names the first 12 unmatched cards, then …", async (t) => {
  if (needsCore(t, DECKS)) return;
  const { page } = await openDecks();
  await page.getByRole("button", { name: "Import", exact: true }).click();
  const dialog = page.getByRole("dialog", { name: "Import decklist" });
  const unknown = Array.from({ length: 15 }, (_, i) => `Nowhere Card ${String(i + 1).padStart(2, "0")}`);
  await dialog.getByLabel("Deck name").fill("Mostly unknown");
  await dialog.getByLabel("Deck list").fill(["1 Sol Ring", ...unknown.map((n) => `1 ${n}`)].join("\n"));
  await dialog.getByRole("button", { name: "Import" }).click();
  const result = dialog.getByTestId("import-result");
  await result.getByText("Imported 1 card.").waitFor();
  await result.getByText(`Unmatched (15): ${unknown.slice(0, 12).join(", ")}…`, { exact: true }).waitFor();
  assert.equal(await result.getByText("Nowhere Card 13").count(), 0);
  assert.deepEqual(page.errors, []);
  await page.close();
});

test("Decks: a dropped deck address with a line break after it is a list, not a link", async (t) => {
  if (needsCore(t, DECKS)) return;
  const { page } = await openDecks();
  await page.getByTestId("deck-grid").or(page.getByText("No decks yet")).first().waitFor();
  await dropText(page, "https://www.moxfield.com/decks/AbC-12_x\n");
  const dialog = page.getByTestId("drop-dialog");
  await dialog.waitFor();
  assert.equal(await dialog.getByLabel("Dropped list").inputValue(), "https://www.moxfield.com/decks/AbC-12_x\n");
  await dialog.getByText("Dropped 1 line.").waitFor();
  assert.equal(await page.getByText("Fetching deck…").count(), 0);
  await dialog.getByRole("button", { name: "Cancel" }).click();
  assert.deepEqual(page.errors, []);
  await page.close();
});

test("Decks: a dropped Moxfield link becomes a deck", async (t) => {
  if (needsCore(t, [...DECKS, "fetch_deck_from_url"])) return;
  const port = Number(process.env.TALLOWMERE_E2E_SCRYFALL_PORT);
  if (!port) {
    t.skip("set TALLOWMERE_E2E_SCRYFALL_PORT for a build whose deck-site addresses are loopback fixtures");
    return;
  }
  await serveMoxfieldDeck(port, "AbC-12_x");
  const { page, program } = await openDecks();
  await page.getByTestId("deck-grid").or(page.getByText("No decks yet")).first().waitFor();
  await dropText(page, "https://www.moxfield.com/decks/AbC-12_x");
  const dialog = page.getByTestId("drop-dialog");
  await dialog.waitFor();
  assert.equal(await dialog.getByLabel("Deck name").inputValue(), "Fixture Blue Farm");
  assert.match(await dialog.getByLabel("Dropped list").inputValue(), /^Commander\n1 Kraum, Ludevic's Opus\n1 Tymna the Weaver\n\nDeck\n/);
  await dialog.getByText("Dropped 11 lines.").waitFor();
  await dialog.getByRole("button", { name: "Create deck" }).click();
  const unmatched = dialog.getByTestId("drop-unmatched");
  await unmatched.getByText("3 names didn't match your synced cards:").waitFor();
  await unmatched.getByText(/Underworld Breach/).waitFor();
  // The deck exists: the dialog offers to open it, never to make it again.
  assert.equal(await dialog.getByRole("button", { name: "Create deck" }).count(), 0);
  assert.equal((await invokeDirect(program, "list_decks")).value.filter((d) => d.name === "Fixture Blue Farm").length, 1);
  await dialog.getByRole("button", { name: "Open deck" }).click();
  await page.waitForURL(/\/decks\/\d+$/);
  await page.getByTestId("section-commander").getByText("Command zone (2)").waitFor();
  assert.deepEqual(page.errors, []);
  await page.close();
});

test("Decks: compare two decks and set a cover photo", async (t) => {
  if (needsCore(t, DECKS)) return;
  const program = await deckProgram();
  const made = [];
  for (const [name, list] of [["Alpha", "4 Lightning Bolt\n2 Sol Ring"], ["Beta", "2 Lightning Bolt\n1 Counterspell"]]) {
    const r = await invokeDirect(program, "import_deck", { name, format: "modern", text: list });
    made.push(r.value.deck_id);
  }
  const { page } = await openDecks();
  await page.getByRole("button", { name: "Compare" }).click();
  const dialog = page.getByRole("dialog", { name: "Compare decks" });
  await dialog.getByLabel("First deck").selectOption(String(made[0]));
  await dialog.getByLabel("Second deck").selectOption(String(made[0]));
  await dialog.getByText("Pick two different decks.").waitFor();
  await dialog.getByLabel("Second deck").selectOption(String(made[1]));
  const result = dialog.getByTestId("comparison");
  await result.getByText("Shared (1)").waitFor();
  await result.getByText("4 / 2").waitFor();
  await result.getByText("Only in Alpha").waitFor();
  await result.getByText("Sol Ring").waitFor();
  await result.getByText("Counterspell").waitFor();
  await dialog.getByRole("button", { name: "Close dialog" }).click();

  const picture = join(tempDir("tm-e2e-cover-"), "cover.PNG");
  writeFileSync(picture, Buffer.from("iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHwAFBQIAX8jx0gAAAABJRU5ErkJggg==", "base64"));
  await invokeDirect(program, "plugin:test|set_dialog_answer", { answer: picture });
  const tile = page.getByTestId("deck-tile").filter({ hasText: "Alpha" });
  await tile.hover();
  await tile.getByRole("button", { name: "Set a cover photo" }).click();
  await page.getByText("Cover photo updated").waitFor();
  await tile.locator("img").waitFor();
  assert.match(await tile.locator("img").getAttribute("src"), /deck_covers/);
  await tile.hover();
  await tile.getByRole("button", { name: "Remove cover photo" }).click();
  await tile.locator("img").waitFor({ state: "detached" });
  assert.deepEqual(page.errors, []);
  await page.close();
});
