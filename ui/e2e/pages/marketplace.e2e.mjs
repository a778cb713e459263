// The Marketplace page: the empty and the demo storefront, the cart and its
// stepper, checkout and the Orders tab, refusals in the banner and in the
// message dialog, messaging the demo seller, drafting and publishing.
import { test, before } from "node:test";
import assert from "node:assert/strict";
import { openApp, invokeOk, startSeededProgram, sqlite } from "../harness.mjs";
import { suite, needsCore } from "../suite.mjs";

const SOL_RING = "10000000-0000-4000-a000-000000000002"; // $1.25
const onboarded = () => localStorage.setItem("tm_onboarded", "true");
// Twelve filler cards priced above $1, so the demo seller has a full store.
const PRICED_FILLERS = `
  INSERT INTO prices (scryfall_id, usd, captured_at)
  SELECT scryfall_id, 1.5 + CAST(substr(scryfall_id, -2) AS REAL), '2024-03-02T00:00:00+00:00'
  FROM card_printings WHERE scryfall_id LIKE '20000000-%' AND CAST(substr(scryfall_id, -2) AS INTEGER) <= 12;`;

// A program of its own: these tests fill the marketplace's tables.
let app;
before(async () => {
  app = await startSeededProgram(PRICED_FILLERS);
});
const call = (cmd, args) => invokeOk(app, cmd, args);
const reset = () =>
  sqlite(app.dataDir, "DELETE FROM cart_items; DELETE FROM order_items; DELETE FROM transactions; DELETE FROM orders; " +
    "DELETE FROM messages; DELETE FROM marketplace_listings; DELETE FROM stores; DELETE FROM seller_profiles; DELETE FROM marketplace_users;");

async function openMarket() {
  const page = await openApp(suite.context, app, "/marketplace", { init: onboarded });
  await page.locator('html[data-ready="marketplace"]').waitFor({ state: "attached" });
  return page;
}
const tab = (page, name) => page.getByRole("tab", { name, exact: true });
const tile = (page, label) => page.getByTestId("market-tiles").locator("div.panel", { hasText: label });
const storeTile = (page, text) => page.getByTestId("storefront-tile").filter({ hasText: text });
const banner = (page) => page.getByRole("alert");

// A published listing of the user's own; its id.
async function ownListing(price, quantity) {
  const id = await call("create_listing", { listing: { scryfall_id: SOL_RING, price, quantity } });
  await call("publish_listing", { id, active: true });
  return id;
}

test("Marketplace: the palette opens it; the empty storefront, then the demo storefront", async (t) => {
  if (needsCore(t)) return;
  reset();
  const page = await openApp(suite.context, app, "/", { init: onboarded });
  await page.getByTestId("sidebar").waitFor();
  await page.keyboard.press("Control+k");
  await page.getByPlaceholder("Type a command or search…").fill("simulation");
  await page.keyboard.press("Enter");
  await page.getByRole("heading", { name: "Marketplace (Preview)" }).waitFor();
  await page.getByText("Storefront is empty").waitFor();
  await page.getByText("Use “Populate demo storefront”, or publish one of your own listings from the My Listings tab.").waitFor();
  await tile(page, "Sellers").getByText("0", { exact: true }).waitFor();

  await page.getByRole("button", { name: "Populate demo storefront" }).click();
  await page.getByText("Demo storefront populated").waitFor();
  await tile(page, "Sellers").getByText("1", { exact: true }).waitFor();
  await tile(page, "Stores").getByText("1", { exact: true }).waitFor();
  const tiles = page.getByTestId("storefront-tile");
  assert.equal(await tiles.count(), 12);
  assert.equal(await tiles.filter({ hasText: "The Kilnworth Emporium · NM" }).count(), 12);
  await tile(page, "Listings").getByText("12", { exact: true }).waitFor();
  // The notice goes after its time.
  await page.getByText("Demo storefront populated").waitFor({ state: "detached" });
  assert.deepEqual(page.errors, []);
  await page.close();
});

test("Marketplace: add twice, the stepper's limits, checkout and the Orders tab", async (t) => {
  if (needsCore(t)) return;
  reset();
  await ownListing(1.25, 2);
  const page = await openMarket();
  const sol = storeTile(page, "Sol Ring");
  await sol.getByText("Local Seller · NM").waitFor();
  await sol.getByText("2 left").waitFor();
  await sol.getByRole("button", { name: "Add to cart" }).click();
  await page.getByText("Added to cart").waitFor();
  await tab(page, "Cart (1)").waitFor();
  await sol.getByRole("button", { name: "Add to cart" }).click();
  await tab(page, "Cart (2)").click();

  const line = page.getByTestId("cart-line");
  assert.equal(await line.count(), 1);
  await line.getByText("NM · $1.25 ea").waitFor();
  assert.equal(await line.getByRole("button", { name: "One more" }).isDisabled(), true);
  await page.getByTestId("cart-total").getByText("$2.50").waitFor();
  await line.getByRole("button", { name: "One fewer" }).click();
  await tab(page, "Cart (1)").waitFor();
  assert.equal(await line.getByRole("button", { name: "One more" }).isDisabled(), false);
  await line.getByRole("button", { name: "One fewer" }).click();
  await page.getByText("Your cart is empty").waitFor();
  await tab(page, "Cart").waitFor();

  await tab(page, "Storefront").click();
  await sol.getByRole("button", { name: "Add to cart" }).click();
  await sol.getByRole("button", { name: "Add to cart" }).click();
  await tab(page, "Cart (2)").click();
  await page.getByRole("button", { name: "Checkout" }).click();
  // The page says the order is placed once the core has written it; only then does the list hold it.
  await page.getByText(/^Order #\d+ placed — \$2\.50$/).waitFor();
  const orders = await call("list_orders");
  assert.equal(orders.length, 1);
  const [order] = orders;
  await page.getByText(`Order #${order.id} placed — $2.50`).waitFor();
  assert.equal(await tab(page, "Orders").getAttribute("aria-selected"), "true");
  const first = page.getByTestId("order").first();
  await first.getByText(`Order #${order.id}`).waitFor();
  await first.getByText("2× Sol Ring").waitFor();
  await first.getByText("paid").waitFor();
  await tab(page, "Cart").waitFor();
  await tile(page, "Orders").getByText("1", { exact: true }).waitFor();
  // Sold out: off the storefront, "sold" in My Listings without a publish link.
  await tab(page, "Storefront").click();
  await page.getByText("Storefront is empty").waitFor();
  await tab(page, "My Listings").click();
  const row = page.getByTestId("listing-row");
  await row.getByText("sold").waitFor();
  assert.equal(await row.getByRole("button", { name: /Publish|Unpublish/ }).count(), 0);
  assert.deepEqual(page.errors, []);
  await page.close();
});

test("Marketplace: refused actions show the core's text and change nothing", async (t) => {
  if (needsCore(t)) return;
  reset();
  const id = await ownListing(1.25, 1);
  await call("add_to_cart", { listingId: id, quantity: 1 });
  const page = await openMarket();
  // The listing went away behind the page: checkout finds an empty cart.
  await call("delete_listing", { id });
  await tab(page, "Cart (1)").click();
  await page.getByRole("button", { name: "Checkout" }).click();
  await banner(page).getByText("invalid input: your cart is empty").waitFor();
  assert.equal(await page.getByTestId("cart-line").count(), 1);
  assert.equal(await tab(page, "Cart (1)").getAttribute("aria-selected"), "true");
  assert.equal((await call("list_orders")).length, 0);

  // A tile whose listing was unpublished behind the page cannot be added.
  const other = await ownListing(2, 1);
  await tab(page, "Storefront").click();
  await page.getByRole("button", { name: "Populate demo storefront" }).click();
  await page.getByText("Demo storefront populated").waitFor();
  await call("publish_listing", { id: other, active: false });
  await storeTile(page, "Local Seller").getByRole("button", { name: "Add to cart" }).click();
  await banner(page).getByText("invalid input: listing is not available").waitFor();
  assert.equal((await call("get_cart")).item_count, 0);
  assert.deepEqual(page.errors, []);
  await page.close();
});

test("Marketplace: messaging the demo seller, the unread count, and an own listing's refusal", async (t) => {
  if (needsCore(t)) return;
  reset();
  await call("seed_demo_marketplace");
  await ownListing(1.25, 1);
  const page = await openMarket();

  await storeTile(page, "Local Seller").getByRole("button", { name: "Message Local Seller" }).click();
  let dialog = page.getByRole("dialog", { name: "Message Local Seller" });
  await dialog.getByText("About Sol Ring — $1.25 (NM)").waitFor();
  assert.equal(await dialog.getByRole("button", { name: "Send message" }).isDisabled(), true);
  await dialog.getByLabel("Message").fill("Is this mine?");
  await dialog.getByRole("button", { name: "Send message" }).click();
  await dialog.getByText("invalid input: this listing has no seller to message (it may be your own)").waitFor();
  await dialog.getByRole("button", { name: "Close dialog" }).click();

  await storeTile(page, "The Kilnworth Emporium").first().getByRole("button", { name: "Message The Kilnworth Emporium" }).click();
  dialog = page.getByRole("dialog", { name: "Message The Kilnworth Emporium" });
  await dialog.getByLabel("Message").fill("  Is this still available?  ");
  await dialog.getByRole("button", { name: "Send message" }).click();
  await page.getByText("Message sent").waitFor();
  await dialog.waitFor({ state: "detached" });
  assert.equal(await tab(page, "Messages (1)").getAttribute("aria-selected"), "true");
  const conversation = page.getByTestId("conversations").getByRole("button", { name: /Demo Seller/ });
  await conversation.getByText("1", { exact: true }).waitFor();

  await conversation.click();
  const thread = page.getByTestId("thread");
  await thread.getByTestId("message-mine").getByText("Is this still available?", { exact: true }).waitFor();
  assert.equal(await thread.getByTestId("message-theirs").count(), 1);
  await tab(page, "Messages").waitFor();

  // A reply in the thread gets its canned answer at once.
  await page.getByPlaceholder("Type a message…").fill("Great, thanks");
  await page.keyboard.press("Enter");
  await thread.getByText("Great, thanks").waitFor();
  await thread.getByTestId("message-theirs").nth(1).waitFor();
  assert.equal(await page.getByPlaceholder("Type a message…").inputValue(), "");
  // Fetching the thread again has read the answer.
  await tab(page, "Messages").waitFor();
  assert.equal(await call("unread_message_count"), 0);
  assert.deepEqual(page.errors, []);
  await page.close();
});

test("Marketplace: Settings opens it; a draft with an empty price, published and unpublished", async (t) => {
  if (needsCore(t)) return;
  reset();
  const page = await openApp(suite.context, app, "/settings", { init: onboarded });
  await page.locator("section.panel", { hasText: "Preview features" }).getByRole("button", { name: "Open" }).click();
  await page.locator('html[data-ready="marketplace"]').waitFor({ state: "attached" });
  await tab(page, "My Listings").click();
  await page.getByText("No listings").waitFor();
  await page.getByRole("button", { name: "+ Draft listing" }).click();
  const dialog = page.getByRole("dialog", { name: "Draft listing" });
  await dialog.getByPlaceholder("Search cards by name, type or text…").fill("Sol Ri");
  await dialog.getByRole("button", { name: /Sol Ring/ }).click();
  assert.equal(await dialog.getByPlaceholder("Price USD").inputValue(), "1.25");
  // A price the core would refuse is refused here, before anything is sent.
  await dialog.getByPlaceholder("Price USD").fill("1e308");
  await dialog.getByText("The price can be at most 1,000,000.").waitFor();
  assert.equal(await dialog.getByRole("button", { name: "Create draft listing" }).isDisabled(), true);
  await dialog.getByPlaceholder("Price USD").fill("");
  await dialog.getByText("The price can be at most 1,000,000.").waitFor({ state: "detached" });
  await dialog.getByLabel("Condition").selectOption("LP");
  await dialog.getByLabel("Quantity").fill("3");
  await dialog.getByRole("button", { name: "Create draft listing" }).click();
  await dialog.waitFor({ state: "detached" });

  const row = page.getByTestId("listing-row").filter({ hasText: "Sol Ring" });
  await row.getByText("draft").waitFor();
  await row.getByText("$0.00").waitFor();
  await row.getByText("LP").waitFor();
  const [stored] = await call("list_listings");
  assert.equal(stored.price, 0);
  assert.equal(stored.quantity, 3);

  await row.getByRole("button", { name: "Publish" }).click();
  await row.getByText("active").waitFor();
  await tab(page, "Storefront").click();
  await storeTile(page, "Sol Ring").getByText("Local Seller · LP").waitFor();
  await tab(page, "My Listings").click();
  await row.getByRole("button", { name: "Unpublish" }).click();
  await row.getByText("draft").waitFor();
  await tab(page, "Storefront").click();
  await page.getByText("Storefront is empty").waitFor();

  await tab(page, "My Listings").click();
  await row.getByRole("button", { name: "Delete Sol Ring" }).click();
  await page.getByText("No listings").waitFor();
  assert.deepEqual(page.errors, []);
  await page.close();
});
