// @ts-check
// What the Marketplace page computes from the core's replies.

/** The five tabs in order. */
export const TABS = /** @type {const} */ (["storefront", "listings", "cart", "orders", "messages"]);

/**
 * A tab's label: the cart counts copies, the messages the unread ones; a count
 * of 0 is not shown.
 * @param {typeof TABS[number]} tab
 * @param {{ cartCount?: number, unread?: number }} counts
 */
export function tabLabel(tab, { cartCount = 0, unread = 0 } = {}) {
  const withCount = (label, n) => (n > 0 ? `${label} (${n})` : label);
  switch (tab) {
    case "storefront": return "Storefront";
    case "listings": return "My Listings";
    case "cart": return withCount("Cart", cartCount);
    case "orders": return "Orders";
    default: return withCount("Messages", unread);
  }
}

/**
 * The price field of the draft dialog as the number sent: empty or not a
 * number is 0.
 * @param {string} text
 */
export function draftPrice(text) {
  const value = Number(String(text).trim());
  return text.trim() === "" || !Number.isFinite(value) ? 0 : value;
}

/** The largest price of one copy the core takes, either way from 0. */
export const MAX_LISTING_PRICE = 1_000_000;

/**
 * Why the price field cannot be drafted, or null: a price beyond the
 * largest one the core takes (a total of such copies would not be an amount).
 * @param {string} text
 */
export function draftPriceRefusal(text) {
  const value = Number(String(text).trim());
  if (value > MAX_LISTING_PRICE) return "The price can be at most 1,000,000.";
  if (value < -MAX_LISTING_PRICE) return "The price can be at least -1,000,000.";
  return null;
}

/**
 * The quantity field: the larger of 1 and the whole number typed.
 * @param {string} text
 */
export function draftQuantity(text) {
  const value = Math.trunc(Number(text));
  return Number.isFinite(value) && value > 1 ? value : 1;
}

/**
 * A listing as the card picture shows it.
 * @param {import("./commands.js").StorefrontListing} l
 */
export function listingCard(l) {
  return {
    scryfall_id: l.scryfall_id,
    name: l.card_name ?? "Card",
    set_code: l.set_code,
    image_small: l.image_small,
    image_normal: l.image_small,
    usd: l.price,
  };
}
