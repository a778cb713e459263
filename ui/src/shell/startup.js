// @ts-check
// The start-up commands go out from the entry module as soon as the bridge is known, while the
// interface's own files are still being fetched, parsed and first rendered; the component that would
// have sent each one takes its reply instead. A reply is taken once: the next call of the same kind (a
// status reload, the start page shown again) is a new call. A call is its own key, so a component
// cannot take the reply of another. A reply that has come by the time its component first renders is
// shown by that render, so the first page is drawn once with its content, not through loading states.
import { useEffect, useState } from "react";
import { appVersion } from "../bridge/index.js";
import { getActiveGame, getSetting, listSupportedGames } from "../features/core/commands.js";
import { dbStatus } from "../features/import/commands.js";
import { ignoreFailure } from "../lib/ignoreFailure.js";

/** @typedef {{ ok: boolean, value?: any, error?: unknown }} Outcome a reply that has come: its value, or its failure */

/** @type {Map<() => Promise<unknown>, Promise<unknown>>} */
const early = new Map();
/** @type {Map<() => Promise<unknown>, Outcome>} the early replies that have come, until taken */
const settled = new Map();

/**
 * Calls `call` now, its reply kept for takeEarly(call); nothing when one is already waiting.
 * @param {() => Promise<unknown>} call
 */
export function sendEarly(call) {
  if (early.has(call)) return;
  const reply = call();
  early.set(call, reply);
  // A failure reaches whoever takes the reply; one never taken is dropped.
  const keep = (/** @type {Outcome} */ outcome) => {
    if (early.get(call) === reply) settled.set(call, outcome);
  };
  reply.then((value) => keep({ ok: true, value }), (error) => keep({ ok: false, error }));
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
  settled.delete(call);
  return /** @type {Promise<T>} */ (reply);
}

/**
 * The early reply of `call` when it has already come, without taking it (the component's first render
 * shows it at once; its effect then takes the same reply); undefined while it is on its way or when
 * none was sent.
 * @param {() => Promise<unknown>} call
 * @returns {Outcome | undefined}
 */
export const earlyOutcome = (call) => settled.get(call);

/**
 * Forgets the early replies of `calls` (they describe a state that no longer holds); their takers call
 * anew.
 * @param {Array<() => Promise<unknown>>} calls
 */
export function dropEarly(calls) {
  for (const call of calls) {
    early.delete(call);
    settled.delete(call);
  }
}

/**
 * The answer of `call`, sent early at start-up: at the first render when it has already come, else
 * once it comes; `fallback` until then and after a failure. The call is made when the component is
 * first shown (taking the early reply when there is one) and not again.
 * @template T
 * @param {() => Promise<T>} call
 * @param {T} fallback
 * @returns {T}
 */
export function useEarlyValue(call, fallback) {
  const [value, setValue] = useState(() => {
    const outcome = earlyOutcome(call);
    return outcome?.ok ? /** @type {T} */ (outcome.value) : fallback;
  });
  useEffect(() => {
    let live = true;
    ignoreFailure(takeEarly(call).then((next) => live && setValue(next)), "the fallback stays");
    return () => {
      live = false;
    };
  }, [call]);
  return value;
}

// What the shell asks of the core on start (App.jsx applies the answers), and the sidebar's two
// questions (Sidebar.jsx).
export const readDarkMode = () => getSetting("dark_mode");
export const readCurrency = () => getSetting("currency");
export const readActiveGame = () => getActiveGame();
export const readStatus = () => dbStatus();
export const readGames = () => listSupportedGames();
export const readVersion = () => appVersion();

// The sidebar's answers describe the catalogue: a first-run set-up changes them before the sidebar shows.
export const SIDEBAR_START = [readGames, readVersion];

export function sendShellStart() {
  for (const call of [readDarkMode, readActiveGame, readCurrency, readStatus, ...SIDEBAR_START]) sendEarly(call);
}
