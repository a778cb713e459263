// The deck editor: adding cards, moving them, the command zone's rules, undo
// and redo with labels, renaming, the format and its legality badge, the card
// detail's "+ Deck" and deleting the deck.
import { test } from "node:test";
import assert from "node:assert/strict";
import { invokeDirect, openApp, settledFaults } from "../harness.mjs";
import { suite, needsCore } from "../suite.mjs";
import { deckProgram, skipTourInit } from "../decks-program.mjs";

const EDITOR = ["get_deck", "set_deck_card", "move_deck_card", "replace_deck_cards", "set_deck_card_tags", "update_deck"];

async function newDeck(name, format, list) {
  const program = await deckProgram();
  const r = await invokeDirect(program, "import_deck", { name, format, text: list });
  assert.ok(r.ok, JSON.stringify(r));
  const page = await openApp(suite.context, program, `/decks/${r.value.deck_id}`, { init: skipTourInit });
  await page.getByRole("button", { name }).waitFor();
  return { page, program, id: r.value.deck_id };
}

const rows = async (program, id) =>
  (await invokeDirect(program, "get_deck", { deckId: id })).value.entries
    .map((e) => `${e.category} ${e.card.name} ${e.quantity}`)
    .sort();

test("Deck editor: add cards from the dialog and the card detail, drag between sections", async (t) => {
  if (needsCore(t, EDITOR)) return;
  const { page, program, id } = await newDeck("Adds", "modern", "1 Sol Ring");
  await page.getByRole("button", { name: "+ Add cards" }).click();
  const dialog = page.getByRole("dialog", { name: "Add to mainboard" });
  await dialog.getByPlaceholder(/Search cards/).fill("Lightning");
  await dialog.getByRole("button", { name: /Lightning Bolt/ }).first().click();
  await dialog.getByRole("button", { name: /Lightning Bolt/ }).first().click();
  await page.getByTestId("section-mainboard").getByText("Main deck (3)").waitFor();
  await dialog.getByRole("button", { name: "Close dialog" }).click();
  assert.deepEqual(await rows(program, id), ["mainboard Lightning Bolt 2", "mainboard Sol Ring 1"]);

  // Drag the Sol Ring into the tokens (text view: the rows and the target fit on the screen together).
  await page.getByLabel("View as").selectOption("text");
  await page.locator('[data-testid="deck-card"][data-name="Sol Ring"]').first().dragTo(page.getByTestId("section-token"));
  await page.getByTestId("section-token").getByText("Tokens (1)").waitFor();
  assert.deepEqual(await rows(program, id), ["mainboard Lightning Bolt 2", "token Sol Ring 1"]);

  // The card detail adds the chosen quantity to a deck category.
  const cards = await openApp(suite.context, program, "/cards?q=Counterspell", { init: skipTourInit });
  await cards.getByText("Counterspell").first().click();
  const detail = cards.getByTestId("card-detail");
  await detail.getByLabel("Deck", { exact: true }).selectOption(String(id));
  await detail.getByLabel("Deck category").selectOption("sideboard");
  await detail.getByRole("spinbutton").fill("3");
  await detail.getByRole("button", { name: "+ Deck" }).click();
  await detail.getByText("✓ Added to deck").waitFor();
  assert.deepEqual(await rows(program, id), ["mainboard Lightning Bolt 2", "sideboard Counterspell 3", "token Sol Ring 1"]);
  assert.deepEqual([...page.errors, ...cards.errors], []);
  await cards.close();
  await page.close();
});

test("Deck editor: the command zone refuses what cannot lead a deck", async (t) => {
  if (needsCore(t, EDITOR)) return;
  const { page, program, id } = await newDeck("Leaders", "commander", "1 Filler Golem 01\n1 Krenko, Mob Boss\n1 Tymna the Weaver\n1 Kraum, Ludevic's Opus");
  await page.getByLabel("View as").selectOption("grid");
  const card = (name) => page.locator(`[data-testid="deck-card"][data-name="${name}"]`).first();
  const zone = page.getByTestId("section-commander");
  await card("Filler Golem 01").dragTo(zone);
  await page.getByText("Only legendary creatures (or “can be your commander” cards) can go in the command zone.").waitFor();
  assert.ok((await rows(program, id)).includes("mainboard Filler Golem 01 1"));

  await card("Tymna the Weaver").click({ button: "right" });
  await page.getByRole("menuitem").getByText("Set as commander").click();
  await zone.getByText("Command zone (1)").waitFor();
  await card("Krenko, Mob Boss").dragTo(zone);
  await page.getByText(/aren’t a legal commander pair/).waitFor();
  await card("Kraum, Ludevic's Opus").dragTo(zone);
  await zone.getByText("Command zone (2)").waitFor();
  assert.deepEqual(page.errors, []);
  await page.close();
});

test("Deck editor: undo and redo by buttons and keys keep the tags", async (t) => {
  if (needsCore(t, EDITOR)) return;
  const { page, program, id } = await newDeck("Labelled", "modern", "4 Lightning Bolt\n1 Sol Ring");
  await invokeDirect(program, "set_deck_card_tags", { deckId: id, scryfallId: "10000000-0000-4000-a000-000000000001", category: "mainboard", tags: ["burn"] });
  await invokeDirect(program, "set_deck_card_category", { deckId: id, scryfallId: "10000000-0000-4000-a000-000000000001", category: "mainboard", customCategory: "Removal" });
  await page.reload();
  await page.getByTestId("tag-filter").getByText("burn").waitFor();
  await page.getByLabel("View as").selectOption("grid");
  const bolt = page.locator('[data-testid="deck-card"][data-name="Lightning Bolt"]').first();
  await bolt.hover();
  await bolt.getByRole("button", { name: "Add one" }).click();
  await page.getByTestId("section-mainboard").getByText("Main deck (6)").waitFor();
  await page.getByRole("button", { name: "Undo" }).click();
  await page.getByTestId("section-mainboard").getByText("Main deck (5)").waitFor();
  let deck = (await invokeDirect(program, "get_deck", { deckId: id })).value;
  let entry = deck.entries.find((e) => e.card.name === "Lightning Bolt");
  assert.deepEqual([entry.quantity, entry.tags, entry.custom_category], [4, ["burn"], "Removal"]);
  await page.getByRole("button", { name: "Redo" }).click();
  await page.getByTestId("section-mainboard").getByText("Main deck (6)").waitFor();
  await page.locator("body").click({ position: { x: 5, y: 5 } });
  await page.keyboard.press("Control+z");
  await page.getByTestId("section-mainboard").getByText("Main deck (5)").waitFor();
  await page.keyboard.press("Control+y");
  await page.getByTestId("section-mainboard").getByText("Main deck (6)").waitFor();
  await page.keyboard.press("Control+Shift+z");
  deck = (await invokeDirect(program, "get_deck", { deckId: id })).value;
  entry = deck.entries.find((e) => e.card.name === "Lightning Bolt");
  assert.deepEqual([entry.quantity, entry.tags, entry.custom_category], [5, ["burn"], "Removal"]);
  // Ctrl+Z while typing in the filter is the field's own.
  await page.getByPlaceholder("Filter deck…").fill("bolt");
  await page.keyboard.press("Control+z");
  await page.getByRole("button", { name: "Undo" }).waitFor();
  assert.equal((await invokeDirect(program, "get_deck", { deckId: id })).value.entries.find((e) => e.card.name === "Lightning Bolt").quantity, 5);
  assert.deepEqual(page.errors, []);
  await page.close();
});

test("Deck editor: the header's figures keep one line in a 1024-wide window, their full text in titles", async (t) => {
  if (needsCore(t, EDITOR)) return;
  // A four-colour commander deck with the longest bracket name.
  const list = "1 Krenko, Mob Boss\n1 Tymna the Weaver\n1 Kraum, Ludevic's Opus\n4 Lightning Bolt\n1 Counterspell";
  const { page } = await newDeck("Header Line", "commander", list);
  await page.setViewportSize({ width: 1024, height: 700 });
  const line = page.getByTestId("deck-header-line");
  await line.getByText(/^Salt /).waitFor();
  const rows = await line.evaluate((e) => {
    const items = [...e.children].map((c) => c.getBoundingClientRect()).filter((r) => r.width > 0);
    const middles = items.map((r) => r.top + r.height / 2);
    return {
      spread: Math.max(...middles) - Math.min(...middles),
      lowest: Math.min(...items.map((r) => r.height)),
      right: Math.max(...items.map((r) => r.right)),
      room: e.closest("header").getBoundingClientRect().right - parseFloat(getComputedStyle(e.closest("header")).paddingRight),
    };
  });
  assert.ok(rows.spread < rows.lowest / 2, `one row of figures: ${JSON.stringify(rows)}`);
  assert.ok(rows.right <= rows.room, `the figures stay inside the header: ${JSON.stringify(rows)}`);
  const bracket = page.getByTestId("deck-bracket");
  assert.match(await bracket.getAttribute("title"), /^Power bracket \d\/5 · \S/, "the bracket's name stays in its title");
  assert.match(await line.getByText(/^Salt /).getAttribute("title"), /^Salt \d+\.\d\d: the sum of EDHREC saltiness scores/);
  assert.deepEqual(page.errors, []);
  await page.close();
});

// At 900 px the header's figures wrap between figures, never with a dot at the start of a line, and
// keep what lies outside the main deck; the "More tools" menu lies whole inside the window.
test("Deck editor at 900 px: the header wraps clean and keeps its sideboard; More tools fits", async (t) => {
  if (needsCore(t, EDITOR)) return;
  const list = "1 Krenko, Mob Boss\n1 Tymna the Weaver\n1 Kraum, Ludevic's Opus\n4 Lightning Bolt\n1 Counterspell\n\nSideboard\n1 Sol Ring";
  const { page } = await newDeck("Narrow Header", "commander", list);
  await page.setViewportSize({ width: 900, height: 700 });
  const line = page.getByTestId("deck-header-line");
  await line.getByText(/^Salt /).waitFor();
  assert.match(await page.getByTestId("deck-size").innerText(), / \+ 1 sideboard$/);
  const dots = await line.evaluate((e) => {
    const clip = e.parentElement.getBoundingClientRect();
    return [...e.children].map((item) => {
      const box = item.getBoundingClientRect();
      const dotShown = box.left + 12 > clip.left;
      const firstOfLine = ![...e.children].some((o) => o !== item && Math.abs(o.getBoundingClientRect().top - box.top) < 4 && o.getBoundingClientRect().left < box.left);
      return { text: item.innerText, dotShown, firstOfLine };
    });
  });
  assert.deepEqual(dots.filter((d) => d.dotShown && d.firstOfLine), [], `a line begins with a dot: ${JSON.stringify(dots)}`);
  assert.ok(dots.some((d) => !d.dotShown || !d.firstOfLine), "the figures were measured");
  await page.getByTestId("deck-actions").getByRole("button", { name: "More tools" }).click();
  const outside = await page.getByRole("menuitem").evaluateAll((items) =>
    items.filter((i) => {
      const r = i.getBoundingClientRect();
      return r.top < 0 || r.left < 0 || r.bottom > window.innerHeight || r.right > window.innerWidth;
    }).map((i) => i.textContent.trim()),
  );
  assert.deepEqual(outside, [], "menu items cut off by the window");
  await page.keyboard.press("Escape");
  assert.deepEqual(page.errors, []);
  await page.close();
});

test("Deck editor: the header counts the deck and names what lies outside it; buildability says cards and copies", async (t) => {
  if (needsCore(t, [...EDITOR, "deck_buildability"])) return;
  const { page, program, id } = await newDeck("Counted", "modern", "4 Lightning Bolt\n1 Counterspell");
  const SOL_RING = "10000000-0000-4000-a000-000000000002";
  assert.ok((await invokeDirect(program, "set_deck_card", { entry: { deck_id: id, scryfall_id: SOL_RING, category: "maybeboard", quantity: 2 } })).ok);
  await page.setViewportSize({ width: 1440, height: 900 });
  await page.reload();
  const size = page.getByTestId("deck-size");
  await page.waitForFunction(() => document.querySelector("[data-testid=deck-size]")?.innerText === "5 cards + 2 maybeboard");
  assert.match(await size.getAttribute("title"), /^Deck size: 5 in the main deck · 2 maybeboard/);
  // Narrower, the figure keeps what lies outside the main deck: the line wraps between figures instead.
  await page.setViewportSize({ width: 900, height: 700 });
  await page.waitForFunction(() => document.querySelector("[data-testid=deck-size]")?.innerText === "5 cards + 2 maybeboard");
  // Nothing of it is owned: two cards, five copies.
  await page.getByTestId("buildability").getByText(/^2 cards missing \(5 copies\) · /).waitFor();
  assert.deepEqual(page.errors, []);
  await page.close();
});

// What keeps the deck's action row from one named line inside the window at this width.
const actionRowFaults = () => {
  const row = document.querySelector("[data-testid=deck-actions]");
  const found = [];
  const right = row.getBoundingClientRect().right - parseFloat(getComputedStyle(row).paddingRight);
  const middle = (e) => {
    const r = e.getBoundingClientRect();
    return r.top + r.height / 2;
  };
  const buttons = [...row.querySelectorAll("button")];
  for (const b of buttons) {
    const box = b.getBoundingClientRect();
    if (box.right > right + 0.5) found.push(`"${b.textContent}" runs ${box.right - right} px past the row`);
    if (Math.abs(middle(b) - middle(buttons[0])) > 4) found.push(`"${b.textContent}" on a second line`);
    if (b.textContent.trim() === "" && !b.getAttribute("aria-label")) found.push("a button without a name");
  }
  // Only undo and redo are signs; every other tool shows its name.
  for (const b of buttons) if (!/[A-Za-z]/.test(b.textContent) && !["Undo", "Redo"].includes(b.getAttribute("aria-label"))) found.push(`a bare icon: ${b.outerHTML.slice(0, 60)}`);
  const pair = row.querySelector("[data-testid=deck-lifecycle]");
  if (window.innerWidth >= 1280) {
    if (!pair) found.push("no Duplicate and Delete in the row");
    else if (Math.abs(pair.getBoundingClientRect().right - right) > 0.5) found.push("Duplicate and Delete leave the right edge");
  } else if (pair) found.push("Duplicate and Delete in the row of a narrow window");
  return found;
};

test("Deck editor: the actions keep one named row inside the window, Duplicate and Delete at its right end or under More tools", async (t) => {
  if (needsCore(t, EDITOR)) return;
  const { page } = await newDeck("Action Row", "modern", "4 Lightning Bolt");
  for (const size of [{ width: 1440, height: 900 }, { width: 1280, height: 800 }, { width: 1024, height: 700 }, { width: 900, height: 700 }]) {
    await page.setViewportSize(size);
    // The tools follow the width a render after the resize: the check waits a while for a clean
    // layout, then reports what it finds.
    const faults = await settledFaults(page, actionRowFaults);
    assert.deepEqual(faults, [], `at ${size.width}×${size.height}`);
    if (size.width < 1280) {
      await page.getByTestId("deck-actions").getByRole("button", { name: "More tools" }).click();
      for (const name of ["Draw odds", "Combos", "Duplicate", "Delete", "Export: Arena / Moxfield / Archidekt"]) await page.getByRole("menuitem", { name, exact: true }).waitFor();
      await page.keyboard.press("Escape");
    }
  }
  assert.deepEqual(page.errors, []);
  await page.close();
});

test("Deck editor: rename, format and legality badge, duplicate and delete", async (t) => {
  if (needsCore(t, EDITOR)) return;
  const { page, program, id } = await newDeck("Old Name", "modern", "4 Lightning Bolt\n1 Sol Ring");
  const line = page.getByTestId("deck-header-line");
  await line.getByText("Legal", { exact: true }).waitFor();
  await page.getByRole("button", { name: "Old Name" }).click();
  const input = page.getByLabel("Deck name");
  await input.fill("  New Name  ");
  await input.press("Enter");
  await page.getByText("Deck renamed").waitFor();
  await page.getByRole("button", { name: "New Name" }).waitFor();
  await line.getByLabel("Format").selectOption("legacy");
  await line.getByText("1 not legal").waitFor();
  assert.equal(await line.getByText("1 not legal").locator("..").getAttribute("title"), "Sol Ring");
  const detail = (await invokeDirect(program, "get_deck", { deckId: id })).value.deck;
  assert.deepEqual([detail.name, detail.format], ["New Name", "legacy"]);

  await page.getByRole("button", { name: "Duplicate" }).click();
  await page.getByRole("button", { name: "New Name (copy)" }).waitFor();
  await page.getByRole("button", { name: "Delete" }).click();
  const confirm = page.getByRole("dialog").filter({ hasText: 'Delete "New Name (copy)"?' });
  await confirm.getByText("The deck and its card list will be removed. This cannot be undone.").waitFor();
  await confirm.getByRole("button", { name: "Delete deck" }).click();
  await page.getByText("Deck deleted").waitFor();
  await page.waitForURL(/\/decks$/);
  const names = (await invokeDirect(program, "list_decks")).value.map((d) => d.name);
  assert.ok(names.includes("New Name"));
  assert.ok(!names.includes("New Name (copy)"));
  assert.deepEqual(page.errors, []);
  await page.close();
});
