// @ts-check
// How a failed call to an outside service reads: the program says what it
// could not reach and that the network may be down, and the core's technical
// text follows. Failures that are not about the network keep their own text.
import { errorText } from "./transport.js";

const NETWORK = "network error: ";

/** True when the core's text reports a failed connection or request. */
export const isNetworkFailure = (/** @type {string} */ text) => text.startsWith(NETWORK);

/**
 * @param {string} service what was being reached, e.g. "Commander Spellbook"
 * @param {unknown} err the failure (a core error text or an Error)
 * @returns {{ text: string, detail: string | null }}
 */
export function serviceFailure(service, err) {
  const detail = errorText(err);
  if (!isNetworkFailure(detail)) return { text: detail, detail: null };
  return { text: `Couldn’t reach ${service}. Check your connection — the network may be down.`, detail };
}

/** The failure as one line: the program's text, then the detail. */
export function serviceFailureLine(/** @type {string} */ service, /** @type {unknown} */ err) {
  const { text, detail } = serviceFailure(service, err);
  return detail ? `${text} (${detail})` : text;
}
