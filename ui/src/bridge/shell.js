// @ts-check
// Operations of the desktop shell itself. They travel over the same invoke
// with "plugin:" names and never reach the core's dispatcher.
import { invoke, isDesktopShell } from "./transport.js";

// Every shell operation the interface calls, with exactly the keys it sends;
// the contract test checks them against the shell's own table.
export const SHELL_OPERATIONS = {
  openDialog: { name: "plugin:dialog|open", args: ["options"] },
  saveDialog: { name: "plugin:dialog|save", args: ["options"] },
  appVersion: { name: "plugin:app|version", args: [] },
  restartApp: { name: "plugin:process|restart", args: [] },
  pageReady: { name: "plugin:app|page_ready", args: ["page"] },
  checkForUpdate: { name: "plugin:updater|check", args: [] },
  downloadUpdate: { name: "plugin:updater|download", args: ["rid"] },
  openExternalUrl: { name: "plugin:opener|open_url", args: ["url", "with"] },
};

/**
 * @typedef {object} DialogOptions
 * @property {string} [title]
 * @property {string} [defaultPath]
 * @property {boolean} [directory]
 * @property {boolean} [multiple]
 * @property {{ name: string, extensions: string[] }[]} [filters]
 */

/** @type {(options?: DialogOptions) => Promise<string | string[] | null>} */
export const openDialog = (options = {}) => invoke("plugin:dialog|open", { options });
/** @type {(options?: DialogOptions) => Promise<string | null>} */
export const saveDialog = (options = {}) => invoke("plugin:dialog|save", { options });
/** @type {() => Promise<string>} */
export const appVersion = () => invoke("plugin:app|version", {});
/** @type {() => Promise<null>} */
export const restartApp = () => invoke("plugin:process|restart", {});
// A page tells the desktop shell that its first content is on screen; a run
// asked to report it (the window picture of scripts/screenshot-window) prints
// the page's name. See shell/ready.js.
/** @type {(page: string) => Promise<null>} */
export const pageReady = (page) => invoke("plugin:app|page_ready", { page });
/**
 * An update the feed offers; `rid` names it for the download.
 * @typedef {{ version: string, currentVersion: string, date: string | null, body: string, rid: number, installable: boolean, verifiable?: boolean }} UpdateOffer
 */
/** @type {() => Promise<UpdateOffer | null>} */
export const checkForUpdate = () => invoke("plugin:updater|check", {});
/**
 * Fetches the update's package, checks its signature and saves it.
 * @type {(rid: number) => Promise<{ path: string, version: string }>}
 */
export const downloadUpdate = (rid) => invoke("plugin:updater|download", { rid });

// Only absolute web addresses may leave the program for the user's browser;
// anything else (file:, javascript:, relative paths, credentials in the
// address) is refused before the shell is asked.
/** @param {unknown} url */
export function isOpenableUrl(url) {
  if (typeof url !== "string" || url.trim() !== url || url === "") return false;
  let parsed;
  try {
    parsed = new URL(url);
  } catch {
    return false;
  }
  if (parsed.protocol !== "http:" && parsed.protocol !== "https:") return false;
  if (!parsed.hostname) return false;
  if (parsed.username || parsed.password) return false;
  return /^https?:\/\//i.test(url);
}

/**
 * @param {string} url
 * @returns {Promise<null>}
 */
export function openExternalUrl(url) {
  if (!isOpenableUrl(url)) return Promise.reject(`refused to open "${url}": only http and https addresses`);
  if (!isDesktopShell()) return Promise.reject("Links open only in the desktop app.");
  return invoke("plugin:opener|open_url", { url, with: null });
}
