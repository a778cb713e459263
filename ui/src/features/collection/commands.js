// @ts-check
// Wrappers of the collection room: entries and their edits, valuation and
// needs, CSV and card-list imports, the CSV export, bulk edits of selections,
// the wishlist with its price targets; the price history figures, the
// collection insights and set completion, the sealed products, and the owned
// copies per card that the deck tools mark.
import { defineCommands } from "../../bridge/define.js";

/** @typedef {import("../catalog/commands.js").Card} Card */

/**
 * One collection entry: a stack of copies of one printing.
 * @typedef {object} CollectionItem
 * @property {number} id
 * @property {number} quantity
 * @property {string} condition        NM, LP, MP, HP or DMG (any text is kept)
 * @property {boolean} foil
 * @property {string} language
 * @property {number | null} purchase_price  per copy
 * @property {string | null} notes
 * @property {string | null} location
 * @property {boolean} for_trade
 * @property {string} added_at
 * @property {Card} card               prices in the current currency
 */

/**
 * @typedef {object} NewCollectionItem
 * @property {string} scryfall_id
 * @property {number} quantity
 * @property {string} [condition]
 * @property {boolean} [foil]
 * @property {string} [language]
 * @property {number | null} [purchase_price]
 * @property {string} [notes]
 * @property {string} [location]
 */

/**
 * Members left out (or null) keep their stored values.
 * @typedef {object} CollectionItemChange
 * @property {number} id
 * @property {number | null} [quantity]
 * @property {string | null} [condition]
 * @property {boolean | null} [foil]
 * @property {string | null} [language]
 * @property {number | null} [purchase_price]
 * @property {string | null} [notes]
 * @property {string | null} [location]
 */

/**
 * @typedef {object} BulkCollectionEdit
 * @property {number[]} ids
 * @property {string} [condition]
 * @property {boolean} [foil]
 * @property {string} [language]
 * @property {string} [location]
 * @property {number} [quantity_delta]
 */

/** @typedef {{ unique_cards: number, total_cards: number, estimated_value_usd: number, total_spent_usd: number }} CollectionSummary */
/** @typedef {{ cost_basis: number, market_value: number, unrealized: number, roi_percent: number, tracked_cards: number, untracked_cards: number }} CollectionPnl */
/** @typedef {{ name: string, needed: number, owned: number, missing: number }} MissingCard */
/** @typedef {{ total_rows: number, imported: number, unmatched: string[], skipped_zero_quantity: number }} CsvImportResult */
/** @typedef {{ imported: number, unmatched: string[] }} ListImportResult */

/**
 * @typedef {object} WishlistItem
 * @property {number} id
 * @property {number} quantity
 * @property {boolean} foil
 * @property {number} priority
 * @property {string | null} notes
 * @property {number | null} target_price
 * @property {boolean} alert   the price is known and at or below the target
 * @property {string} added_at
 * @property {Card} card
 */
/** @typedef {{ scryfall_id: string, quantity?: number, foil?: boolean, priority?: number, notes?: string | null }} NewWishlistItem */
/** @typedef {{ unique_cards: number, total_cards: number, estimated_cost_usd: number }} WishlistSummary */
/** @typedef {{ name: string, quantity: number, price: number | null }} HaveMatch */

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
/** @template {unknown[]} P, R @typedef {import("../../bridge/define.js").Command<P, R>} Command */
/** @template {unknown[]} P, R @typedef {import("../../bridge/define.js").ListCommand<P, R>} ListCommand */

export const COMMANDS = {
  /** @type {ListCommand<[filter?: string | null], CollectionItem[]>} */
  listCollection: { name: "list_collection", args: ["filter"], optional: ["filter"], list: true },
  /** @type {Command<[], CollectionItem[]>} */
  tradeBinder: { name: "trade_binder", args: [] },
  /** @type {Command<[item: NewCollectionItem, joinMatching?: boolean | null], number>} the new entry's id; with
   * joinMatching, the id of the oldest entry of the same printing, condition, finish and language the
   * copies joined (a new entry when none matches) */
  addCollectionItem: { name: "add_collection_item", args: ["item", "joinMatching"], optional: ["joinMatching"] },
  /** @type {Command<[item: CollectionItemChange], null>} */
  updateCollectionItem: { name: "update_collection_item", args: ["item"] },
  /** @type {Command<[id: number], null>} */
  removeCollectionItem: { name: "remove_collection_item", args: ["id"] },
  /** @type {Command<[scryfallId: string, quantity?: number | null], null>} */
  collectCard: { name: "collect_card", args: ["scryfallId", "quantity"], optional: ["quantity"] },
  /** @type {Command<[], CollectionSummary>} */
  collectionSummary: { name: "collection_summary", args: [] },
  /** @type {Command<[], CollectionPnl>} */
  collectionPnl: { name: "collection_pnl", args: [] },
  /** @type {Command<[], MissingCard[]>} */
  missingCards: { name: "missing_cards", args: [] },
  /** @type {Command<[], Record<string, number>>} owned copies by card id, every game */
  ownedOracleQuantities: { name: "owned_oracle_quantities", args: [] },
  /** @type {Command<[path: string], null>} */
  exportCollectionCsv: { name: "export_collection_csv", args: ["path"] },
  /** @type {Command<[path: string], CsvImportResult>} */
  importCollectionCsv: { name: "import_collection_csv", args: ["path"] },
  /** @type {Command<[content: string], CsvImportResult>} */
  importCollectionCsvText: { name: "import_collection_csv_text", args: ["content"] },
  /** @type {Command<[text: string], ListImportResult>} */
  importCollectionList: { name: "import_collection_list", args: ["text"] },
  /** @type {Command<[edit: BulkCollectionEdit], number>} entries changed */
  bulkUpdateCollection: { name: "bulk_update_collection", args: ["edit"] },
  /** @type {Command<[ids: number[]], number>} entries removed */
  bulkRemoveCollection: { name: "bulk_remove_collection", args: ["ids"] },
  /** @type {Command<[ids: number[]], number>} entries moved */
  bulkMoveToWishlist: { name: "bulk_move_to_wishlist", args: ["ids"] },
  /** @type {Command<[ids: number[], on: boolean], number>} entries changed */
  setCollectionTrade: { name: "set_collection_trade", args: ["ids", "on"] },

  /** @type {Command<[], WishlistItem[]>} */
  listWishlist: { name: "list_wishlist", args: [] },
  /** @type {Command<[item: NewWishlistItem], number>} the new row's id */
  addWishlistItem: { name: "add_wishlist_item", args: ["item"] },
  /** @type {Command<[id: number], null>} */
  removeWishlistItem: { name: "remove_wishlist_item", args: ["id"] },
  /** @type {Command<[id: number, target?: number | null], null>} null clears the target */
  setWishlistTarget: { name: "set_wishlist_target", args: ["id", "target"], optional: ["target"] },
  /** @type {Command<[], WishlistSummary>} */
  wishlistSummary: { name: "wishlist_summary", args: [] },
  /** @type {Command<[], number>} */
  wishlistAlertCount: { name: "wishlist_alert_count", args: [] },
  /** @type {Command<[text: string], ListImportResult>} */
  importWishlist: { name: "import_wishlist", args: ["text"] },
  /** @type {Command<[id: number], number>} the new collection entry's id */
  moveWishlistToCollection: { name: "move_wishlist_to_collection", args: ["id"] },
  /** @type {Command<[listText: string], HaveMatch[]>} */
  matchWishlistHaves: { name: "match_wishlist_haves", args: ["listText"] },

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
};

export const {
  listCollection, tradeBinder, addCollectionItem, updateCollectionItem, removeCollectionItem, collectCard,
  collectionSummary, collectionPnl, missingCards, ownedOracleQuantities, exportCollectionCsv, importCollectionCsv,
  importCollectionCsvText, importCollectionList, bulkUpdateCollection, bulkRemoveCollection, bulkMoveToWishlist,
  setCollectionTrade, listWishlist, addWishlistItem, removeWishlistItem, setWishlistTarget, wishlistSummary,
  wishlistAlertCount, importWishlist, moveWishlistToCollection, matchWishlistHaves, portfolioValueHistory, topMovers,
  collectionInsights, setCompletion, syncSealedProducts, listSealedItems, addSealedItem, deleteSealedItem,
  searchSealedProducts,
} = defineCommands(COMMANDS);
