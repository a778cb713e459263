// @ts-check
// Wrappers of the core's own commands, which every room may use: the stored
// settings, the games and the active game, and saving a file the page made.
import { defineCommands } from "../../bridge/define.js";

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

/** @template {unknown[]} P, R @typedef {import("../../bridge/define.js").Command<P, R>} Command */

export const COMMANDS = {
  /** @type {Command<[key: string], string | null>} */
  getSetting: { name: "get_setting", args: ["key"] },
  /** @type {Command<[key: string, value: string], null>} */
  setSetting: { name: "set_setting", args: ["key", "value"] },
  /** @type {Command<[path: string, dataBase64: string], null>} */
  saveBinary: { name: "save_binary", args: ["path", "dataBase64"] },
  /** @type {Command<[], SupportedGame[]>} */
  listSupportedGames: { name: "list_supported_games", args: [] },
  /** @type {Command<[], string>} */
  getActiveGame: { name: "get_active_game", args: [] },
  /** @type {Command<[game: string], null>} */
  setActiveGame: { name: "set_active_game", args: ["game"] },
};

export const { getSetting, setSetting, saveBinary, listSupportedGames, getActiveGame, setActiveGame } =
  defineCommands(COMMANDS);
