// @ts-check
// Operations of the desktop shell itself. They travel over the same invoke
// with "plugin:" names and never reach the core's dispatcher.
import { callHeaders, errorText, filesThroughBrowser, invoke, isDesktopShell, linkAddress, uploadLimit } from "./transport.js";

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
 * @property {string} [for] the command that will take the chosen file (the browser's chooser
 *   uploads it for that one call, within that job's cap)
 */

// Open: the shell's own dialog, or in the browser its file chooser, whose file is uploaded to the
// program and answered as the path the command is then called with. Save: the shell answers a path
// either way (in the browser one of its own folders); after the command has written the file,
// deliverSavedFile hands it to the browser as a download.
/** @type {(options?: DialogOptions) => Promise<string | string[] | null>} */
export const openDialog = (options = {}) =>
  filesThroughBrowser() ? chooseInBrowser(options) : invoke("plugin:dialog|open", { options });
/** @type {(options?: DialogOptions) => Promise<string | null>} */
export const saveDialog = (options = {}) => invoke("plugin:dialog|save", { options });

/**
 * After a command wrote the path a save dialog answered: in the browser, the file is downloaded under
 * its suggested name (and the program removes its copy); the window has already put it in place.
 * @param {string | null | undefined} path
 */
export function deliverSavedFile(path) {
  if (!filesThroughBrowser() || typeof path !== "string") return;
  const link = document.createElement("a");
  link.href = linkAddress("/ipc/download", path);
  link.download = "";
  link.hidden = true;
  document.body.append(link);
  link.click();
  link.remove();
}

/** @param {DialogOptions} options */
function acceptOf(options) {
  return (options.filters ?? []).flatMap((f) => f.extensions.map((ext) => "." + ext)).join(",");
}

// The browser's own chooser; the chosen file, or null when the user cancels.
/** @param {string} accept @returns {Promise<File | null>} */
function pickFile(accept) {
  return new Promise((resolve) => {
    const input = document.createElement("input");
    input.type = "file";
    if (accept) input.accept = accept;
    input.hidden = true;
    const done = (/** @type {File | null} */ file) => {
      input.remove();
      resolve(file);
    };
    input.addEventListener("change", () => done(input.files?.[0] ?? null), { once: true });
    input.addEventListener("cancel", () => done(null), { once: true });
    document.body.append(input);
    input.click();
  });
}

/** @param {DialogOptions} options @returns {Promise<string | null>} */
async function chooseInBrowser(options) {
  if (options.directory) throw "In the browser, folders are chosen only in the desktop window.";
  const job = options.for ?? "";
  const limit = uploadLimit(job);
  if (limit === undefined) throw `${job || "this job"} takes no file from the browser`;
  const file = await pickFile(acceptOf(options));
  if (!file) return null;
  // Refused here, before a byte is sent; the program refuses it the same way.
  if (limit !== null && file.size > limit) throw `${file.name} is larger than ${Math.floor(limit / 1048576)} MB, the most this job takes.`;
  let res;
  try {
    res = await fetch(`/ipc/upload?for=${encodeURIComponent(job)}&name=${encodeURIComponent(file.name)}`, {
      method: "POST",
      headers: { "Content-Type": "application/octet-stream", ...callHeaders() },
      body: file,
    });
  } catch (err) {
    throw errorText(err);
  }
  if (!res.ok) throw (await res.text()) || `bridge error: HTTP ${res.status}`;
  const body = await res.json();
  return body.value;
}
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
