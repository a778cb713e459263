// @ts-check
// Wrappers of the application's own commands: paths, backups, the image
// cache's place, and the dashboard's summary (which joins the collection and
// the decks). The settings and the games are the core's (../core/commands.js).
import { defineCommands } from "../../bridge/define.js";

/** @typedef {{ data_dir: string, cache_dir: string, db_path: string }} AppPaths */

/**
 * The dashboard's figures of the active game; the two values are in the
 * current price currency whatever their names say.
 * @typedef {object} DashboardSummary
 * @property {number} collection_value_usd
 * @property {number} cards_owned
 * @property {number} unique_cards_owned
 * @property {number} deck_count
 * @property {number} wishlist_count
 * @property {number} wishlist_value_usd
 * @property {number} card_db_count
 * @property {string | null} last_sync_at
 * @property {RecentDeck[]} recent_decks  at most five, most recently updated first
 */
/** @typedef {{ id: number, name: string, format: string | null, color_identity: string | null, updated_at: string }} RecentDeck */

/** @template {unknown[]} P, R @typedef {import("../../bridge/define.js").Command<P, R>} Command */

export const COMMANDS = {
  /** @type {Command<[], AppPaths>} */
  getPaths: { name: "get_paths", args: [] },
  /** @type {Command<[], number>} bytes freed */
  clearCache: { name: "clear_cache", args: [] },
  /** @type {Command<[path: string], null>} */
  setCacheLocation: { name: "set_cache_location", args: ["path"] },
  /** @type {Command<[dest: string], number>} bytes written */
  exportBackup: { name: "export_backup", args: ["dest"] },
  /** @type {Command<[src: string], null>} */
  importBackup: { name: "import_backup", args: ["src"] },
  /** @type {Command<[], DashboardSummary>} */
  dashboardSummary: { name: "dashboard_summary", args: [] },
};

export const { getPaths, clearCache, setCacheLocation, exportBackup, importBackup, dashboardSummary } =
  defineCommands(COMMANDS);
