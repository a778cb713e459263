// @ts-check
// Wrappers of the collection room's price and analytics commands: the price
// history figures, the collection insights and set completion, the sealed
// products, and the trade binder the collection panels show.
import { defineCommands } from "../../bridge/define.js";

/** @typedef {{ captured_at: string, value: number }} PortfolioPoint */
/**
 * An owned printing whose price moved between the two newest snapshots; the
 * `_usd` values are in the current price currency.
 * @typedef {object} TopMover
 * @property {string} name
 * @property {string} scryfall_id
 * @property {number} owned
 * @property {number} prev_usd
 * @property {number} latest_usd
 * @property {number} delta_usd
 * @property {number} delta_total
 */
/** @typedef {{ label: string, count: number, value: number }} InsightBucket */
/**
 * @typedef {object} InsightCard
 * @property {string} scryfall_id
 * @property {string} name
 * @property {string | null} set_code
 * @property {string | null} image_small
 * @property {number} quantity
 * @property {number} unit_usd
 * @property {number} total_usd
 * @property {boolean} foil
 */
/**
 * @typedef {object} CollectionInsights
 * @property {InsightBucket[]} by_color
 * @property {InsightBucket[]} by_rarity
 * @property {InsightBucket[]} by_type
 * @property {InsightCard[]} top_cards
 */
/**
 * @typedef {object} SetCompletionRow
 * @property {string} code
 * @property {string} name
 * @property {string | null} set_type
 * @property {string | null} released_at
 * @property {number} total
 * @property {number} owned
 * @property {number} value_owned
 */
/**
 * A sealed product the user owns; market prices are US dollars.
 * @typedef {object} SealedItem
 * @property {number} id
 * @property {number | null} product_id
 * @property {string} name
 * @property {string | null} set_name
 * @property {number} quantity
 * @property {number | null} purchase_price
 * @property {number | null} market_price
 * @property {string | null} acquired_at
 * @property {string | null} notes
 */
/**
 * @typedef {object} NewSealedItem
 * @property {number | null} product_id
 * @property {string} name
 * @property {string | null} set_name
 * @property {number} quantity
 * @property {number | null} purchase_price
 * @property {string | null} acquired_at
 * @property {string | null} notes
 */
/** @typedef {{ product_id: number, group_id: number, name: string, group_name: string | null, market_price: number | null }} SealedProductHit */
/** @typedef {{ products: number }} SealedRefreshSummary */
/**
 * A collection entry marked for trade (the collection listing's item).
 * @typedef {object} TradeEntry
 * @property {number} id
 * @property {number} quantity
 * @property {string | null} condition
 * @property {boolean} foil
 * @property {import("../catalog/commands.js").Card} card
 */
/** @typedef {{ name: string, quantity: number, price: number | null }} WishlistMatch */

/** @template {unknown[]} P, R @typedef {import("../../bridge/define.js").Command<P, R>} Command */

export const COMMANDS = {
  /** @type {Command<[], PortfolioPoint[]>} */
  portfolioValueHistory: { name: "portfolio_value_history", args: [] },
  /** @type {Command<[limit?: number | null], TopMover[]>} */
  topMovers: { name: "top_movers", args: ["limit"], optional: ["limit"] },
  /** @type {Command<[top?: number | null], CollectionInsights>} */
  collectionInsights: { name: "collection_insights", args: ["top"], optional: ["top"] },
  /** @type {Command<[], SetCompletionRow[]>} */
  setCompletion: { name: "set_completion", args: [] },
  /** @type {Command<[game: string], SealedRefreshSummary>} */
  syncSealedProducts: { name: "sync_sealed_products", args: ["game"] },
  /** @type {Command<[], SealedItem[]>} */
  listSealedItems: { name: "list_sealed_items", args: [] },
  /** @type {Command<[item: NewSealedItem], number>} the new item's id */
  addSealedItem: { name: "add_sealed_item", args: ["item"] },
  /** @type {Command<[id: number], null>} */
  deleteSealedItem: { name: "delete_sealed_item", args: ["id"] },
  /** @type {Command<[query: string, limit?: number | null], SealedProductHit[]>} */
  searchSealedProducts: { name: "search_sealed_products", args: ["query", "limit"], optional: ["limit"] },
  /** @type {Command<[], TradeEntry[]>} */
  tradeBinder: { name: "trade_binder", args: [] },
  /** @type {Command<[listText: string], WishlistMatch[]>} */
  matchWishlistHaves: { name: "match_wishlist_haves", args: ["listText"] },
  /** @type {Command<[], number>} */
  wishlistAlertCount: { name: "wishlist_alert_count", args: [] },
};

export const {
  portfolioValueHistory, topMovers, collectionInsights, setCompletion, syncSealedProducts, listSealedItems,
  addSealedItem, deleteSealedItem, searchSealedProducts, tradeBinder, matchWishlistHaves, wishlistAlertCount,
} = defineCommands(COMMANDS);
