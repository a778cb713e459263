// Operations of the desktop shell itself. They travel over the same invoke
// with "plugin:" names and never reach the core's dispatcher.
import { invoke, isDesktopShell } from "./transport.js";

export const openDialog = (options = {}) => invoke("plugin:dialog|open", { options });
export const saveDialog = (options = {}) => invoke("plugin:dialog|save", { options });
export const appVersion = () => invoke("plugin:app|version", {});
export const restartApp = () => invoke("plugin:process|restart", {});
// The update feed: null, or {version, currentVersion, date, body, rid, installable}.
export const checkForUpdate = () => invoke("plugin:updater|check", {});
// Fetches and verifies the update's package and saves it; {path, version}.
export const downloadUpdate = (rid) => invoke("plugin:updater|download", { rid });

// Only absolute web addresses may leave the program for the user's browser;
// anything else (file:, javascript:, relative paths, credentials in the
// address) is refused before the shell is asked.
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

export function openExternalUrl(url) {
  if (!isOpenableUrl(url)) return Promise.reject(`refused to open "${url}": only http and https addresses`);
  if (!isDesktopShell()) return Promise.reject("Links open only in the desktop app.");
  return invoke("plugin:opener|open_url", { url, with: null });
}
