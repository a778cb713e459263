// Typed wrappers of the core's commands. Each sends exactly its listed keys;
// an optional key without a value goes out as null. Replies keep the core's
// snake_case keys; failures reject with the core's error text.
import { invoke } from "./transport.js";

const opt = (v) => (v === undefined ? null : v);

// Settings, paths and backups
export const getSetting = (key) => invoke("get_setting", { key });
export const setSetting = (key, value) => invoke("set_setting", { key, value });
export const getPaths = () => invoke("get_paths", {});
export const clearCache = () => invoke("clear_cache", {});
export const setCacheLocation = (path) => invoke("set_cache_location", { path });
export const exportBackup = (dest) => invoke("export_backup", { dest });
export const importBackup = (src) => invoke("import_backup", { src });
export const saveBinary = (path, dataBase64) => invoke("save_binary", { path, dataBase64 });

// Card catalogue
export const searchCards = (query) => invoke("search_cards", { query });
export const getCard = (scryfallId) => invoke("get_card", { scryfallId });
export const getPrintings = (oracleId) => invoke("get_printings", { oracleId });
export const relatedCards = (oracleId) => invoke("related_cards", { oracleId });
export const cardRulings = (scryfallId) => invoke("card_rulings", { scryfallId });
export const findBySetNumber = (setCode, number) => invoke("find_by_set_number", { setCode, number });
export const listSets = () => invoke("list_sets", {});
export const listRarities = () => invoke("list_rarities", {});
export const randomCard = () => invoke("random_card", {});
export const scanMatch = (text, limit) => invoke("scan_match", { text, limit: opt(limit) });
export const cacheImage = (scryfallId, size) => invoke("cache_image", { scryfallId, size });

// Catalogue import
export const dbStatus = () => invoke("db_status", {});
export const autoSyncDue = () => invoke("auto_sync_due", {});
export const syncScryfall = (dataset) => invoke("sync_scryfall", { dataset: opt(dataset) });
export const syncGame = (game) => invoke("sync_game", { game });
export const priceCoverage = () => invoke("price_coverage", {});
export const refreshPrices = (game) => invoke("refresh_prices", { game });

// Remote play
export const netplayDefaultRelay = () => invoke("netplay_default_relay", {});

// Prices (served by the price subsystem; until it is present the call fails
// with the core's "not found" text and the callers show their empty state)
export const priceHistoryFor = (scryfallId) => invoke("price_history_for", { scryfallId });

// Games
export const listSupportedGames = () => invoke("list_supported_games", {});
export const getActiveGame = () => invoke("get_active_game", {});
export const setActiveGame = (game) => invoke("set_active_game", { game });
