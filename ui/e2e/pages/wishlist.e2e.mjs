// The Wishlist page: its empty state, the target field with its alerts,
// "→ Owned", and the list import.
import { test, before } from "node:test";
import assert from "node:assert/strict";
import { openApp, invokeOk, startSeededProgram, sqlite, waitUntil } from "../harness.mjs";
import { suite, needsCore } from "../suite.mjs";
import { holdCommand, reloadWhileTyping, shownTexts, watchTexts } from "../held.mjs";

const BOLT = "10000000-0000-4000-a000-000000000001"; // $3.00
const RING = "10000000-0000-4000-a000-000000000002"; // $1.25
const onboarded = () => localStorage.setItem("tm_onboarded", "true");

// A program of its own: these tests change the collection and the wishlist.
let app;
before(async () => {
  app = await startSeededProgram();
});
const call = (cmd, args) => invokeOk(app, cmd, args);
const openWishlist = () => openApp(suite.context, app, "/wishlist", { init: onboarded });
const tile = (page, label) => page.getByTestId("wishlist-tiles").locator("div.panel", { hasText: label });

test("Wishlist: the empty state", async (t) => {
  if (needsCore(t)) return;
  sqlite(app.dataDir, "DELETE FROM wishlist_items");
  const page = await openWishlist();
  await page.getByText("Your wishlist is empty").waitFor();
  await page.getByText("Add cards you'd like to acquire and track their cost.").waitFor();
  await tile(page, "Estimated Cost").getByText("$0.00").waitFor();
  assert.deepEqual(page.errors, []);
  await page.close();
});

test("Wishlist: the target field raises the alert, and → Owned moves the card", async (t) => {
  if (needsCore(t)) return;
  sqlite(app.dataDir, "DELETE FROM wishlist_items; DELETE FROM collection_items;");
  const bolt = await call("add_wishlist_item", { item: { scryfall_id: BOLT, quantity: 2 } });
  await call("add_wishlist_item", { item: { scryfall_id: RING, quantity: 1, foil: true } });
  const page = await openWishlist();
  const row = page.getByTestId("wishlist-row").filter({ hasText: "Lightning Bolt" });
  await row.waitFor();
  await row.getByText("≤$").waitFor();
  await tile(page, "Estimated Cost").getByText("$7.25").waitFor();

  const target = row.getByLabel("Target price of Lightning Bolt");
  await target.fill("2.5");
  await target.blur();
  await tile(page, "At Target").getByText("0", { exact: true }).waitFor();
  const stored = async () => (await call("list_wishlist")).find((w) => w.id === bolt).target_price;
  await waitUntil("the target price 2.5 stored", async () => (await stored()) === 2.5);

  await target.fill("3");
  await target.blur();
  await row.getByText("at target").waitFor();
  assert.equal(await row.getAttribute("data-alert"), "true");
  await tile(page, "At Target").getByText("1", { exact: true }).waitFor();
  // The alerted row is as high as the foil row without an alert: the mark sits on the row's one line.
  const heights = await page.getByTestId("wishlist-row").evaluateAll((rows) => rows.map((r) => r.getBoundingClientRect().height));
  assert.equal(heights.length, 2);
  assert.equal(heights[0], heights[1], `row heights ${heights.join(", ")}`);

  await target.fill("");
  await target.blur();
  await tile(page, "At Target").getByText("0", { exact: true }).waitFor();
  assert.equal(await stored(), null);

  await row.getByRole("button", { name: "→ Owned" }).click();
  await row.waitFor({ state: "detached" });
  const owned = await call("list_collection");
  assert.equal(owned.length, 1);
  assert.equal(owned[0].quantity, 2);
  assert.equal(owned[0].condition, "NM");
  const ring = page.getByTestId("wishlist-row").filter({ hasText: "Sol Ring" });
  await ring.getByText("Foil").waitFor();

  // A move that fails (the entry went away behind the page) is an error toast,
  // never a move; the reload shows what is stored.
  sqlite(app.dataDir, "DELETE FROM wishlist_items");
  await ring.getByRole("button", { name: "→ Owned" }).click();
  await page.locator(".toast[data-tone=error]", { hasText: /not found: wishlist item \d+/ }).waitFor();
  await page.getByText("Your wishlist is empty").waitFor();
  assert.equal((await call("list_collection")).length, 1);
  assert.deepEqual(page.errors, []);
  await page.close();
});

test("Wishlist: a reload that lands while the target is being typed leaves what is typed", async (t) => {
  if (needsCore(t)) return;
  sqlite(app.dataDir, "DELETE FROM wishlist_items; DELETE FROM collection_items;");
  const bolt = await call("add_wishlist_item", { item: { scryfall_id: BOLT, quantity: 1 } });
  const page = await openWishlist();
  const row = page.getByTestId("wishlist-row").filter({ hasText: "Lightning Bolt" });
  const target = row.getByLabel("Target price of Lightning Bolt");
  await target.waitFor();
  // The reload after the first save lands while the field is being typed in again.
  await reloadWhileTyping(suite.context, page, "list_wishlist", target, "2.5", "3");
  assert.equal(await target.inputValue(), "3");
  await target.blur();
  await row.getByText("at target").waitFor();
  assert.equal((await call("list_wishlist")).find((w) => w.id === bolt).target_price, 3);
  assert.equal(await target.inputValue(), "3.00");
  assert.deepEqual(page.errors, []);
  await page.close();
});

test("Wishlist: a pasted list adds what matches and names the rest", async (t) => {
  if (needsCore(t)) return;
  sqlite(app.dataDir, "DELETE FROM wishlist_items");
  const page = await openWishlist();
  await page.getByText("Your wishlist is empty").waitFor();
  await page.getByRole("button", { name: "Import list" }).click();
  const dialog = page.getByRole("dialog", { name: "Import cards to wishlist" });
  assert.equal(await dialog.getByRole("button", { name: "Import" }).isDisabled(), true);
  await dialog.getByLabel("Card list").fill("2 Lightning Bolt\nNo Such Card\n");
  await dialog.getByRole("button", { name: "Import" }).click();
  const result = dialog.getByTestId("list-import-result");
  await result.getByText("✓ Added 1 card to your wishlist.").waitFor();
  await result.getByText("1 name didn't match a card (check spelling or sync your card database):").waitFor();
  await result.getByText("No Such Card").waitFor();
  await page.locator(".toast", { hasText: "Added 1 card" }).waitFor();
  await dialog.getByRole("button", { name: "Done" }).click();
  await page.getByTestId("wishlist-row").getByText("Lightning Bolt").waitFor();

  // A list without cards is the core's refusal, shown as an error toast.
  await page.getByRole("button", { name: "Import list" }).click();
  await dialog.getByLabel("Card list").fill("// nothing here\nSideboard\n");
  await dialog.getByRole("button", { name: "Import" }).click();
  await page.locator(".toast", { hasText: "invalid input: no cards found in the list" }).waitFor();
  assert.deepEqual(page.errors, []);
  await page.close();
});

test("Wishlist: says loading, never that it is empty, until its rows arrive", async (t) => {
  if (needsCore(t)) return;
  sqlite(app.dataDir, "DELETE FROM wishlist_items");
  await call("add_wishlist_item", { item: { scryfall_id: RING, quantity: 1 } });
  const held = await holdCommand(suite.context, "list_wishlist");
  try {
    const page = await openApp(suite.context, app, "/wishlist", {
      init: `localStorage.setItem("tm_onboarded", "true");${watchTexts(["Your wishlist is empty"])}`,
    });
    await held.requested;
    await page.getByText("Loading wishlist…").waitFor();
    held.release();
    await page.getByTestId("wishlist-row").filter({ hasText: "Sol Ring" }).waitFor();
    assert.deepEqual(await shownTexts(page), []);
    assert.deepEqual(page.errors, []);
    await page.close();
  } finally {
    held.release();
    await held.done();
  }
});

test("Wishlist: a foil row shows and is alerted at the foil price", async (t) => {
  if (needsCore(t)) return;
  sqlite(app.dataDir, "DELETE FROM wishlist_items");
  // Lightning Bolt costs $3.00, its foil $6.50: a foil want with a target of $7 is at target,
  // one with $5 is not, though the normal price is below both.
  const foil = await call("add_wishlist_item", { item: { scryfall_id: BOLT, quantity: 1, foil: true } });
  await call("set_wishlist_target", { id: foil, target: 7.004 });
  const page = await openWishlist();
  const row = page.getByTestId("wishlist-row").filter({ hasText: "Lightning Bolt" });
  await row.getByText("Foil").waitFor();
  assert.equal(await row.getByTestId("wishlist-price").innerText(), "$6.50");
  await row.getByText("at target").waitFor();
  await tile(page, "Estimated Cost").getByText("$6.50").waitFor();
  const target = row.getByLabel("Target price of Lightning Bolt");
  // The field shows the target with its cents; passing through it saves nothing, so the stored
  // target keeps its finer cents. The edit after it is the first save the page sends.
  const saves = [];
  page.on("request", (r) => r.url().endsWith("/ipc/invoke") && r.postDataJSON()?.cmd === "set_wishlist_target" && saves.push(r));
  assert.equal(await target.inputValue(), "7.00");
  await target.focus();
  await target.blur();
  await target.fill("5");
  await target.blur();
  await tile(page, "At Target").getByText("0", { exact: true }).waitFor();
  assert.equal(saves.length, 1);
  assert.equal(await row.getAttribute("data-alert"), null);
  assert.equal(await row.getByTestId("wishlist-price").innerText(), "$6.50");
  assert.deepEqual(page.errors, []);
  await page.close();
});


// At 900 px a row gives way in its lesser columns first: the name keeps at least its first word
// whole, and an alerted row still says "at target".
test("Wishlist at 900 px: names keep their first words and the alert its words", async (t) => {
  if (needsCore(t)) return;
  sqlite(app.dataDir, "DELETE FROM wishlist_items");
  for (const id of [BOLT, RING]) await call("add_wishlist_item", { item: { scryfall_id: id, quantity: 4, foil: true } });
  const [first] = await call("list_wishlist");
  await call("set_wishlist_target", { id: first.id, target: 100 });
  const page = await openWishlist();
  await page.setViewportSize({ width: 900, height: 700 });
  await page.getByTestId("wishlist-row").nth(1).waitFor();
  await page.getByTestId("wishlist-row").filter({ has: page.getByText("at target", { exact: true }) }).waitFor();
  const cut = await page.getByTestId("wishlist-row").evaluateAll((rows) =>
    rows.flatMap((row) => {
      const name = row.querySelector("span[title]");
      const word = name.title.split(" ")[0];
      const probe = document.createElement("span");
      probe.style.font = getComputedStyle(name).font;
      probe.textContent = `${word}…`;
      document.body.append(probe);
      const needed = probe.getBoundingClientRect().width;
      probe.remove();
      return name.getBoundingClientRect().width + 0.5 < Math.min(needed, name.scrollWidth) ? [`${name.title}: ${name.getBoundingClientRect().width} px for ${needed}`] : [];
    }),
  );
  assert.deepEqual(cut, []);
  // The alert's words lie clear of the price beside them.
  const alerted = page.getByTestId("wishlist-row").filter({ has: page.getByText("at target", { exact: true }) }).first();
  const [words, price] = [await alerted.getByText("at target", { exact: true }).boundingBox(), await alerted.getByTestId("wishlist-price").boundingBox()];
  assert.ok(words.x + words.width <= price.x, `"at target" ends at ${words.x + words.width}, the price starts at ${price.x}`);
  assert.deepEqual(page.errors, []);
  await page.close();
});
