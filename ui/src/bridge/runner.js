// @ts-check
// Runs the calls of one command for one screen, without React so it can be
// tested on its own (useCommand.js is the hook around it):
//  - a failure is shown as an error toast unless the runner is quiet; a
//    failure is still shown after the screen has gone (a save that failed
//    must not read as done);
//  - with `latestOnly`, a call's answer is dropped once a newer call has
//    started (searches: only the newest request may fill the screen);
//  - after drop(), the calls in flight resolve as dropped and the last
//    failure is forgotten;
//  - after close(), answers change no state and resolve as dropped.
import { errorToast } from "../overlays/host.js";
import { errorText } from "./transport.js";

/**
 * @template R
 * @typedef {{ ok: true, value: R } | { ok: false, error?: string }} Outcome
 *   ok with the reply; or not ok, with the error text when the call failed
 *   and without one when its answer was dropped
 */

/**
 * @typedef {object} RunnerState
 * @property {boolean} loading    a call that still counts is in flight
 * @property {string | null} error the newest counted failure, cleared by a success
 */

/**
 * @typedef {object} RunnerOptions
 * @property {boolean} [quiet]      no toast; the caller shows `error` itself
 * @property {boolean} [latestOnly] only the newest call's answer counts
 */

/**
 * @template {unknown[]} P
 * @template R
 * @param {(...params: P) => Promise<R>} command
 * @param {RunnerOptions} options
 * @param {(state: RunnerState) => void} onState
 */
export function commandRunner(command, options, onState) {
  let current = command;
  let settings = options;
  let newest = 0;
  let open = true;
  /** @type {Set<number>} calls in flight that still count */
  const inFlight = new Set();
  /** @type {RunnerState} */
  let state = { loading: false, error: null };

  /** @param {Partial<RunnerState>} change */
  const update = (change) => {
    state = { ...state, ...change };
    if (open) onState(state);
  };

  return {
    /**
     * @param {P} params
     * @returns {Promise<Outcome<R>>}
     */
    async run(...params) {
      const id = ++newest;
      if (settings.latestOnly) inFlight.clear();
      inFlight.add(id);
      update({ loading: true });
      const counts = () => inFlight.has(id);
      try {
        const value = await current(...params);
        if (!counts()) return { ok: false };
        inFlight.delete(id);
        update({ loading: inFlight.size > 0, error: null });
        return open ? { ok: true, value } : { ok: false };
      } catch (err) {
        if (!counts()) return { ok: false };
        inFlight.delete(id);
        const text = errorText(err);
        if (!settings.quiet) errorToast(text);
        update({ loading: inFlight.size > 0, error: text });
        return open ? { ok: false, error: text } : { ok: false };
      }
    },
    /**
     * Takes the command and options of the screen's latest render.
     * @param {(...params: P) => Promise<R>} nextCommand
     * @param {RunnerOptions} nextOptions
     */
    refresh(nextCommand, nextOptions) {
      current = nextCommand;
      settings = nextOptions;
    },
    /** Drops the answers of every call in flight and forgets the last failure. */
    drop() {
      inFlight.clear();
      update({ loading: false, error: null });
    },
    /** The screen has gone. */
    close() {
      open = false;
    },
    /** The screen is back (React may mount a screen twice). */
    reopen() {
      open = true;
    },
  };
}
