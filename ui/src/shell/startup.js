// @ts-check
// The start-up commands go out from the entry module as soon as the bridge is known, while the
// interface's own files are still being fetched, parsed and first rendered; the component that would
// have sent each one takes its reply instead. A reply is taken once: the next call of the same kind (a
// status reload, the start page shown again) is a new call. A call is its own key, so a component
// cannot take the reply of another.
import { getActiveGame, getSetting } from "../features/app/commands.js";
import { dbStatus } from "../features/import/commands.js";

/** @type {Map<() => Promise<unknown>, Promise<unknown>>} */
const early = new Map();

/**
 * Calls `call` now, its reply kept for takeEarly(call); nothing when one is already waiting.
 * @param {() => Promise<unknown>} call
 */
export function sendEarly(call) {
  if (early.has(call)) return;
  const reply = call();
  reply.catch(() => {}); // a failure reaches whoever takes the reply; one never taken is dropped
  early.set(call, reply);
}

/**
 * The reply of the early `call`, once; without one waiting, `call` is called now.
 * @template T
 * @param {() => Promise<T>} call
 * @returns {Promise<T>}
 */
export function takeEarly(call) {
  const reply = early.get(call);
  if (reply === undefined) return call();
  early.delete(call);
  return /** @type {Promise<T>} */ (reply);
}

// What the shell asks of the core on start (App.jsx applies the answers).
export const readDarkMode = () => getSetting("dark_mode");
export const readCurrency = () => getSetting("currency");
export const readActiveGame = () => getActiveGame();
export const readStatus = () => dbStatus();

export function sendShellStart() {
  for (const call of [readDarkMode, readActiveGame, readCurrency, readStatus]) sendEarly(call);
}
