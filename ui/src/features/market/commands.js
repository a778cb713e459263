// @ts-check
// Wrappers of the marketplace commands: the local buy-and-sell simulation.
// Amounts are US dollars; times are UTC text compared as text.
import { defineCommands } from "../../bridge/define.js";

/** @typedef {{ users: number, sellers: number, stores: number, listings: number, orders: number, messages: number }} MarketplaceOverview */
/**
 * @typedef {object} NewListing
 * @property {string} scryfall_id
 * @property {number} price
 * @property {string} [condition]  "NM" when left out
 * @property {boolean} [foil]
 * @property {number} [quantity]   below 1 stores 1
 */
/**
 * @typedef {{ id: number, scryfall_id: string, card_name: string | null, condition: string, foil: boolean,
 *   language: string, price: number, quantity: number, status: "draft" | "active" | "sold", created_at: string }} Listing
 */
/**
 * @typedef {{ id: number, scryfall_id: string, card_name: string | null, image_small: string | null,
 *   set_code: string | null, condition: string, foil: boolean, price: number, quantity: number, seller: string }} StorefrontListing
 */
/**
 * @typedef {{ id: number, listing_id: number, card_name: string | null, image_small: string | null, condition: string,
 *   foil: boolean, unit_price: number, quantity: number, available: number }} CartLine
 */
/** @typedef {{ lines: CartLine[], total: number, item_count: number }} Cart */
/** @typedef {{ order_id: number, total: number, item_count: number }} CheckoutResult */
/** @typedef {{ card_name: string, quantity: number, unit_price: number }} OrderLine */
/** @typedef {{ id: number, status: string, total: number, created_at: string, item_count: number, lines: OrderLine[] }} Order */
/**
 * @typedef {{ other_user_id: number, other_name: string, last_body: string | null, last_at: string | null,
 *   unread: number }} Conversation
 */
/** @typedef {{ id: number, from_me: boolean, body: string | null, read: boolean, created_at: string }} MarketMessage */

/** @template {unknown[]} P, R @typedef {import("../../bridge/define.js").Command<P, R>} Command */

export const COMMANDS = {
  /** @type {Command<[], MarketplaceOverview>} */
  marketplaceOverview: { name: "marketplace_overview", args: [] },
  /** @type {Command<[listing: NewListing], number>} the new listing's id */
  createListing: { name: "create_listing", args: ["listing"] },
  /** @type {Command<[id: number], null>} */
  deleteListing: { name: "delete_listing", args: ["id"] },
  /** @type {Command<[id: number, active: boolean], null>} */
  publishListing: { name: "publish_listing", args: ["id", "active"] },
  /** @type {Command<[], Listing[]>} */
  listListings: { name: "list_listings", args: [] },
  /** @type {Command<[], StorefrontListing[]>} */
  storefrontListings: { name: "storefront_listings", args: [] },
  /** @type {Command<[listingId: number, quantity: number], null>} */
  addToCart: { name: "add_to_cart", args: ["listingId", "quantity"] },
  /** @type {Command<[], Cart>} */
  getCart: { name: "get_cart", args: [] },
  /** @type {Command<[id: number, quantity: number], null>} below 1 removes the line */
  updateCartItem: { name: "update_cart_item", args: ["id", "quantity"] },
  /** @type {Command<[id: number], null>} */
  removeCartItem: { name: "remove_cart_item", args: ["id"] },
  /** @type {Command<[], null>} */
  clearCart: { name: "clear_cart", args: [] },
  /** @type {Command<[], CheckoutResult>} */
  checkout: { name: "checkout", args: [] },
  /** @type {Command<[], Order[]>} */
  listOrders: { name: "list_orders", args: [] },
  /** @type {Command<[recipientId: number, body: string, orderId?: number | null], null>} */
  sendMessage: { name: "send_message", args: ["recipientId", "body", "orderId"], optional: ["orderId"] },
  /** @type {Command<[listingId: number, body: string], number>} the seller's user id */
  messageSeller: { name: "message_seller", args: ["listingId", "body"] },
  /** @type {Command<[], Conversation[]>} */
  listConversations: { name: "list_conversations", args: [] },
  /** @type {Command<[otherUserId: number], MarketMessage[]>} */
  getThread: { name: "get_thread", args: ["otherUserId"] },
  /** @type {Command<[], number>} */
  unreadMessageCount: { name: "unread_message_count", args: [] },
  /** @type {Command<[], number>} listings inserted */
  seedDemoMarketplace: { name: "seed_demo_marketplace", args: [] },
};

export const {
  marketplaceOverview, createListing, deleteListing, publishListing, listListings, storefrontListings, addToCart,
  getCart, updateCartItem, removeCartItem, clearCart, checkout, listOrders, sendMessage, messageSeller,
  listConversations, getThread, unreadMessageCount, seedDemoMarketplace,
} = defineCommands(COMMANDS);
