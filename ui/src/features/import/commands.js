// @ts-check
// Wrappers of the catalogue import: the catalogue's status, the card-data
// syncs and the price coverage.
import { defineCommands } from "../../bridge/define.js";

/**
 * @typedef {object} DbStatus
 * @property {number} card_count
 * @property {number} price_points
 * @property {string | null} last_sync_at
 * @property {boolean} needs_setup
 * @property {string} game
 * @property {string} game_label
 * @property {boolean} staging
 * @property {string} data_dir
 */

/**
 * @typedef {object} ImportSummary
 * @property {number} cards_upserted
 * @property {number} printings_upserted
 * @property {number} sets_upserted
 * @property {number} prices_recorded
 */

/**
 * @typedef {object} PriceCoverage
 * @property {string} game
 * @property {number} printings
 * @property {number} priced
 * @property {number} recoverable_by_fallback
 * @property {string | null} captured_at
 * @property {{ set_code: string, set_name: string, unpriced: number }[]} worst_sets
 */

/**
 * @typedef {object} PriceRefresh
 * @property {number} cards_priced
 * @property {number} cards_total
 * @property {number} sets_matched
 * @property {number} sets_total
 */

/**
 * Payload of the "sync://progress" event.
 * @typedef {{ phase: string, processed: number, total: number, message: string }} SyncProgress
 */

/** @template {unknown[]} P, R @typedef {import("../../bridge/define.js").Command<P, R>} Command */

export const COMMANDS = {
  /** @type {Command<[], DbStatus>} */
  dbStatus: { name: "db_status", args: [] },
  /** @type {Command<[], boolean>} */
  autoSyncDue: { name: "auto_sync_due", args: [] },
  /** @type {Command<[dataset?: string | null], ImportSummary>} */
  syncScryfall: { name: "sync_scryfall", args: ["dataset"], optional: ["dataset"] },
  /** @type {Command<[game: string], ImportSummary>} */
  syncGame: { name: "sync_game", args: ["game"] },
  /** @type {Command<[], PriceCoverage[]>} */
  priceCoverage: { name: "price_coverage", args: [] },
  /** @type {Command<[game: string], PriceRefresh>} */
  refreshPrices: { name: "refresh_prices", args: ["game"] },
};

export const { dbStatus, autoSyncDue, syncScryfall, syncGame, priceCoverage, refreshPrices } = defineCommands(COMMANDS);
