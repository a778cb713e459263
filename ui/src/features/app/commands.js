// @ts-check
// Wrappers of the application's own commands: settings, paths, backups, the
// active game, and the dashboard's summary (which joins the collection and
// the decks).
import { defineCommands } from "../../bridge/define.js";

/** @typedef {{ data_dir: string, cache_dir: string, db_path: string }} AppPaths */

/**
 * One game the program knows, as `list_supported_games` answers it.
 * @typedef {object} SupportedGame
 * @property {string} id
 * @property {string} label
 * @property {string} short
 * @property {string} cost_label
 * @property {string} color_label
 * @property {string[]} formats
 * @property {boolean} syncable
 * @property {boolean} has_curve
 * @property {boolean} has_power
 * @property {number} card_count
 * @property {boolean} active
 */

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
  /** @type {Command<[key: string], string | null>} */
  getSetting: { name: "get_setting", args: ["key"] },
  /** @type {Command<[key: string, value: string], null>} */
  setSetting: { name: "set_setting", args: ["key", "value"] },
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
  /** @type {Command<[path: string, dataBase64: string], null>} */
  saveBinary: { name: "save_binary", args: ["path", "dataBase64"] },
  /** @type {Command<[], SupportedGame[]>} */
  listSupportedGames: { name: "list_supported_games", args: [] },
  /** @type {Command<[], string>} */
  getActiveGame: { name: "get_active_game", args: [] },
  /** @type {Command<[game: string], null>} */
  setActiveGame: { name: "set_active_game", args: ["game"] },
  /** @type {Command<[], DashboardSummary>} */
  dashboardSummary: { name: "dashboard_summary", args: [] },
};

export const {
  getSetting, setSetting, getPaths, clearCache, setCacheLocation, exportBackup, importBackup, saveBinary,
  listSupportedGames, getActiveGame, setActiveGame, dashboardSummary,
} = defineCommands(COMMANDS);
