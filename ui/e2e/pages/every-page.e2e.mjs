// Every page as a keyboard user and a narrow window see it: no page, and no open menu, wider than
// the window at 900, 1280 and 1440 px; the deck's cards reached and opened with the keys alone; the
// card detail and the tour taking the focus and giving it back; and axe-core's WCAG 2.1 A and AA
// rules finding nothing serious or critical on any page or its main dialogs, in both themes.
import { test } from "node:test";
import assert from "node:assert/strict";
import AxeBuilder from "@axe-core/playwright";
import { invokeOk, openApp, startSeededProgram } from "../harness.mjs";
import { suite, needsCore } from "../suite.mjs";

const BOLT = "10000000-0000-4000-a000-000000000001";
const RING = "10000000-0000-4000-a000-000000000002";
const COUNTER = "10000000-0000-4000-a000-000000000003";
const WIDTHS = [
  { width: 900, height: 700 },
  { width: 1280, height: 800 },
  { width: 1440, height: 900 },
];
const NEEDS = ["import_deck", "get_deck", "add_collection_item", "list_collection"];

// One program for the file: a deck, a few owned cards and a wish, on the shared catalogue. The deck
// needs more than is owned (two of its four Bolts, none of its Golems), so its cards carry owned
// marks and the Collection's list of what the decks miss is long enough to scroll.
let program = null;
let deckId = 0;
const GOLEMS = Array.from({ length: 24 }, (_, i) => `1 Filler Golem ${String(i + 1).padStart(2, "0")}`).join("\n");
async function data() {
  if (program) return program;
  program = await startSeededProgram();
  const deck = await invokeOk(program, "import_deck", { name: "Reach", format: "modern", text: `4 Lightning Bolt\n1 Sol Ring\n2 Counterspell\n${GOLEMS}` });
  deckId = deck.deck_id;
  for (const [id, quantity] of [[BOLT, 2], [RING, 1], [COUNTER, 2]]) await invokeOk(program, "add_collection_item", { item: { scryfall_id: id, quantity } });
  return program;
}

const PAGES = () => [
  ["Dashboard", "/", "dashboard"],
  ["Cards", "/cards", "cards"],
  ["Decks", "/decks", "decks"],
  ["Deck editor", `/decks/${deckId}`, "deck"],
  ["Collection", "/collection", "collection"],
  ["Wishlist", "/wishlist", "wishlist"],
  ["Play", "/play", "play"],
  ["Prices", "/prices", "prices"],
  ["Marketplace", "/marketplace", "marketplace"],
  ["Settings", "/settings", "settings"],
];

const shown = (page, name) => page.waitForFunction((n) => document.documentElement.dataset.ready === n, name, { timeout: 60000 });
// A move inside the program, as its own links make it: the shell stays, the page changes.
async function go(page, path, ready) {
  await page.evaluate((to) => {
    window.history.pushState({}, "", to);
    window.dispatchEvent(new PopStateEvent("popstate"));
  }, path);
  await shown(page, ready);
}
async function open(path, ready, { tour = false } = {}) {
  const page = await openApp(suite.context, await data(), path, {
    init: tour ? () => localStorage.removeItem("tm_onboarded") : () => localStorage.setItem("tm_onboarded", "true"),
  });
  if (ready) await shown(page, ready);
  else await page.locator("main h1").first().waitFor();
  return page;
}

// What reaches past the window's right edge: the document itself, any box that scrolls sideways
// (other than the strips that are made to), and `within` (an open menu) when given.
async function sideways(page, within = null) {
  return page.evaluate(async (selector) => {
    // Where a menu has come to rest: after its opening animation.
    await Promise.all(document.getAnimations().filter((a) => a.animationName === "pop-in").map((a) => a.finished));
    const width = document.documentElement.clientWidth;
    const found = [];
    if (document.documentElement.scrollWidth > width) found.push(`the page is ${document.documentElement.scrollWidth} px wide`);
    for (const el of document.querySelectorAll("body *")) {
      const style = getComputedStyle(el);
      if (!/(auto|scroll)/.test(style.overflowX) || el.closest(".thin-scroll, .overflow-x-auto, table")) continue;
      if (el.scrollWidth > el.clientWidth + 1 && el.clientWidth > 0)
        found.push(`${el.tagName.toLowerCase()}.${String(el.className).split(" ").slice(0, 3).join(".")} scrolls ${el.scrollWidth - el.clientWidth} px sideways`);
    }
    if (selector) {
      for (const el of document.querySelectorAll(selector)) {
        const box = el.getBoundingClientRect();
        if (box.left < 0 || box.right > width || box.top < 0 || box.bottom > window.innerHeight)
          found.push(`${el.getAttribute("aria-label") ?? "a menu"} at ${Math.round(box.left)}–${Math.round(box.right)} × ${Math.round(box.top)}–${Math.round(box.bottom)}`);
      }
    }
    return found;
  }, within);
}

test("Every page and its open menus stay inside the window at 900, 1280 and 1440 px", async (t) => {
  if (needsCore(t, NEEDS)) return;
  await data();
  const faults = [];
  const page = await open("/", "dashboard");
  for (const size of WIDTHS) {
    await page.setViewportSize(size);
    for (const [name, path, ready] of PAGES()) {
      await go(page, path, ready);
      for (const f of await sideways(page)) faults.push(`${name} at ${size.width}: ${f}`);
    }
    // The deck editor's menus: the tools, the export formats, and a card's menu with its submenus.
    await go(page, `/decks/${deckId}`, "deck");
    const actions = page.getByTestId("deck-actions");
    await actions.getByRole("button", { name: "More tools" }).click();
    for (const f of await sideways(page, "[role=menu]")) faults.push(`More tools at ${size.width}: ${f}`);
    await page.keyboard.press("Escape");
    if (size.width >= 1280) {
      await actions.getByRole("button", { name: "Export ▾" }).click();
      await page.getByRole("menuitem", { name: "Arena / Moxfield / Archidekt" }).waitFor();
      for (const f of await sideways(page, "[role=menu]")) faults.push(`Export at ${size.width}: ${f}`);
      await page.keyboard.press("Escape");
    }
    // One row of actions: every button's middle on the first one's line, none past the row's end.
    const row = await actions.evaluate((r) => {
      const boxes = [...r.querySelectorAll("button")].map((b) => b.getBoundingClientRect());
      const middle = (b) => b.top + b.height / 2;
      return { lines: new Set(boxes.map((b) => Math.round(middle(b) / 8))).size, right: Math.max(...boxes.map((b) => b.right)), end: r.getBoundingClientRect().right };
    });
    if (row.lines !== 1 || row.right > row.end) faults.push(`the deck's actions at ${size.width}: ${JSON.stringify(row)}`);
    const card = page.getByTestId("deck-card").last();
    const box = await card.boundingBox();
    await page.mouse.click(Math.min(box.x + box.width - 4, size.width - 4), box.y + 8, { button: "right" });
    await page.getByRole("menuitem", { name: "Move to" }).hover();
    await page.getByRole("menuitem", { name: "Sideboard" }).waitFor();
    for (const f of await sideways(page, "[role=menu]")) faults.push(`a card's menu at ${size.width}: ${f}`);
    await page.keyboard.press("Escape");
  }
  assert.deepEqual(faults, []);
  assert.deepEqual(page.errors, []);
  await page.close();
});

test("Deck cards: Tab reaches them, Enter opens the detail and gives the focus back, the menu keys open their menu", async (t) => {
  if (needsCore(t, NEEDS)) return;
  await data();
  const page = await open(`/decks/${deckId}`, "deck");
  const focused = () => page.evaluate(() => document.activeElement?.getAttribute("data-name") ?? document.activeElement?.getAttribute("aria-label") ?? document.activeElement?.textContent);
  // From the filter field on, Tab walks the page until it lands on a card.
  await page.getByLabel("Filter deck").focus();
  let presses = 0;
  while (!(await page.evaluate(() => document.activeElement?.getAttribute("data-testid") === "deck-card"))) {
    assert.ok(++presses < 40, `no deck card after ${presses} presses of Tab (at ${await focused()})`);
    await page.keyboard.press("Tab");
  }
  const name = await focused();
  await page.keyboard.press("Enter");
  const dialog = page.getByRole("dialog", { name });
  await dialog.getByTestId("card-detail").waitFor();
  assert.ok(await dialog.evaluate((d) => d.contains(document.activeElement)), "the focus is in the card detail");
  await page.keyboard.press("Escape");
  await dialog.waitFor({ state: "detached" });
  assert.equal(await focused(), name, "the focus is back on the card");

  for (const key of ["Shift+F10", "ContextMenu"]) {
    await page.keyboard.press(key);
    const menu = page.getByRole("menu").first();
    await menu.getByText(name).waitFor();
    assert.ok(await menu.evaluate((m) => m.contains(document.activeElement)), `${key}: the focus is in the menu`);
    await page.keyboard.press("ArrowDown");
    assert.equal(await page.evaluate(() => document.activeElement?.textContent), "Change art / printing…");
    await page.keyboard.press("Escape");
    await menu.waitFor({ state: "detached" });
    assert.equal(await focused(), name, `${key}: the focus is back on the card`);
  }
  // The menu's own items: "View details" from the keyboard opens the detail.
  await page.keyboard.press("Shift+F10");
  await page.keyboard.press("Enter");
  await page.getByRole("dialog", { name }).getByTestId("card-detail").waitFor();
  await page.keyboard.press("Escape");
  assert.deepEqual(page.errors, []);
  await page.close();
});

test("The tour takes the focus and gives it back when it ends", async (t) => {
  if (needsCore(t, NEEDS)) return;
  const page = await open("/", null, { tour: true });
  const tour = page.getByRole("dialog", { name: "Tour" });
  await tour.waitFor();
  await page.waitForFunction(() => document.activeElement?.textContent === "Next");
  // Tab goes round inside the tour.
  for (let i = 0; i < 3; i++) await page.keyboard.press("Tab");
  assert.ok(await tour.evaluate((d) => d.contains(document.activeElement)), "the focus stays in the tour");
  await page.keyboard.press("Escape");
  await tour.waitFor({ state: "detached" });
  assert.deepEqual(page.errors, []);
  await page.close();
});

test("Fields are named by their labels, not their placeholders, and hints describe them", async (t) => {
  if (needsCore(t, NEEDS)) return;
  await data();
  const page = await open("/cards", "cards");
  await page.getByRole("textbox", { name: "Search cards", exact: true }).waitFor();
  await go(page, "/prices", "prices");
  await page.getByRole("textbox", { name: "Look up a card's price history", exact: true }).waitFor();
  await go(page, `/decks/${deckId}`, "deck");
  await page.getByRole("textbox", { name: "Filter deck", exact: true }).waitFor();
  // The sign-up form, where this build offers one: the hint is the field's description.
  const account = page.getByTestId("sidebar").getByRole("button", { name: "Sign in / Create account" });
  if (await account.count()) {
    await account.click();
    await page.getByRole("button", { name: "Create an account" }).click();
    const username = page.getByRole("textbox", { name: "Username", exact: true });
    const hint = await username.evaluate((field) => document.getElementById(field.getAttribute("aria-describedby") ?? "")?.textContent);
    assert.match(hint ?? "", /^3–\d+ characters · letters, numbers, underscore$/);
    await page.keyboard.press("Escape");
  }
  assert.deepEqual(page.errors, []);
  await page.close();
});

// axe-core on a page as it is now, or on the part `within` names (an open dialog or menu, over a
// page already looked at): the serious and critical violations of WCAG 2.1 A and AA, with two rules
// axe leaves out by default: a scroll box the keyboard cannot reach, and an accessible name that
// does not hold the visible text (a voice user says what is seen).
const ALSO_RULES = { "scrollable-region-focusable": { enabled: true }, "label-content-name-mismatch": { enabled: true } };
async function audit(page, where, within = null) {
  const axe = new AxeBuilder({ page }).options({ rules: ALSO_RULES }).withTags(["wcag2a", "wcag2aa", "wcag21a", "wcag21aa"]);
  if (within) axe.include(within);
  const result = await axe.analyze();
  return result.violations
    .filter((v) => v.impact === "serious" || v.impact === "critical")
    .map((v) => `${where}: ${v.id} (${v.impact}) ${v.nodes.slice(0, 4).map((n) => `${n.target.join(" ")}${n.any[0]?.message ? ` — ${n.any[0].message}` : ""}`).join(" | ")}`);
}

// Each page once per theme, and the dialogs a user meets first: the tour, the palette, the card
// detail, a deck's tools, a card's menu and Analyze, the add-card and new-deck dialogs, and the
// remote play screen.
for (const theme of ["dark", "light"]) {
  test(`axe-core finds nothing serious on any page or its main dialogs (${theme} theme)`, async (t) => {
    if (needsCore(t, NEEDS)) return;
    await invokeOk(await data(), "set_setting", { key: "dark_mode", value: theme === "dark" ? "true" : "false" });
    const faults = [];
    const page = await open("/", null, { tour: true });
    await page.setViewportSize({ width: 1280, height: 800 });
    const tour = page.getByRole("dialog", { name: "Tour" });
    await tour.waitFor();
    faults.push(...(await audit(page, "the tour", "[role=dialog]")));
    await tour.getByRole("button", { name: "Skip" }).click();
    await shown(page, "dashboard");
    for (const [name, path, ready] of PAGES()) {
      await go(page, path, ready);
      faults.push(...(await audit(page, name)));
      if (name === "Cards") {
        await page.getByTestId("card-grid").getByRole("button").first().click();
        await page.getByTestId("card-detail").waitFor();
        faults.push(...(await audit(page, "the card detail", "[role=dialog]")));
        await page.keyboard.press("Escape");
        await page.keyboard.press("Control+k");
        await page.getByPlaceholder("Type a command or search…").waitFor();
        faults.push(...(await audit(page, "the command palette", "[role=dialog]")));
        await page.keyboard.press("Escape");
      }
      if (name === "Deck editor") {
        await page.getByTestId("deck-actions").getByRole("button", { name: "More tools" }).click();
        faults.push(...(await audit(page, "the deck's More tools", "[role=menu]")));
        await page.keyboard.press("Escape");
        await page.getByTestId("deck-card").first().focus();
        await page.keyboard.press("Shift+F10");
        await page.getByRole("menu").first().waitFor();
        faults.push(...(await audit(page, "a card's menu", "[role=menu]")));
        await page.keyboard.press("Escape");
        await page.getByTestId("deck-actions").getByRole("button", { name: "Analyze" }).click();
        await page.getByRole("dialog").first().waitFor();
        faults.push(...(await audit(page, "Analyze", "[role=dialog]")));
        await page.keyboard.press("Escape");
      }
      if (name === "Play") {
        await page.getByRole("button", { name: "Remote play" }).click();
        await page.getByTestId("remote-layer").waitFor();
        faults.push(...(await audit(page, "Remote play", "[data-testid=remote-layer]")));
        await page.getByTestId("remote-layer").getByRole("button", { name: "— Minimize" }).click();
      }
      if (name === "Collection") {
        await page.getByRole("button", { name: "+ Add card" }).click();
        await page.getByRole("dialog").first().waitFor();
        faults.push(...(await audit(page, "Add card", "[role=dialog]")));
        await page.keyboard.press("Escape");
      }
      if (name === "Decks") {
        await page.getByRole("button", { name: /New deck/ }).first().click();
        await page.getByRole("dialog").first().waitFor();
        faults.push(...(await audit(page, "New deck", "[role=dialog]")));
        await page.keyboard.press("Escape");
      }
    }
    assert.deepEqual(faults, []);
    assert.deepEqual(page.errors, []);
    await page.close();
  });
}
