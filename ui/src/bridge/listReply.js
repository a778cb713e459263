// @ts-check
// The leading entries of a list reply while its text is still arriving. The program writes a list's
// reply as {"ok":true,"value":[e1,e2,…]} (no white space, the value last, every character beyond
// ASCII as a \u escape), so the entries can be cut apart as the text comes in, and the first screen's
// worth read long before the last byte of a collector's listing is there. A reply in any other form
// (a failure, a value that is not a list) has no leading entries; its whole text is read when it is
// complete, as every reply is.

const HEAD = '{"ok":true,"value":[';
const QUOTE = 34;
const BACKSLASH = 92;
const COMMA = 44;
const OPEN = new Set([91, 123]); // [ {
const CLOSE = new Set([93, 125]); // ] }

/**
 * Reads the first `count` entries of a list reply from its text, piece by piece: push() gives them,
 * once, when their text is complete, and null before and after. A list of fewer entries gives none
 * (its whole reply is short), and so does text that is not a list reply or does not parse.
 * @param {number} count
 */
export function leadingEntries(count) {
  let text = "";
  let at = HEAD.length; // the next character to look at
  let depth = 0; // inside an entry: how many of its brackets are open
  let inString = false;
  let escaped = false;
  let found = 0; // entries whose end has been seen
  let settled = false;

  /** @param {number} end @returns {unknown[] | null} */
  const settle = (end) => {
    settled = true;
    const head = text;
    text = "";
    if (end < 0) return null;
    try {
      return JSON.parse(`[${head.slice(HEAD.length, end)}]`);
    } catch {
      return null;
    }
  };

  return {
    /** @param {string} piece the next piece of the reply's text */
    push(piece) {
      if (settled) return null;
      text += piece;
      if (text.length < HEAD.length) return HEAD.startsWith(text) ? null : settle(-1);
      if (!text.startsWith(HEAD)) return settle(-1);
      for (; at < text.length; at++) {
        const c = text.charCodeAt(at);
        if (inString) {
          if (escaped) escaped = false;
          else if (c === BACKSLASH) escaped = true;
          else if (c === QUOTE) inString = false;
        } else if (c === QUOTE) inString = true;
        else if (OPEN.has(c)) depth++;
        else if (CLOSE.has(c)) {
          if (depth === 0) return settle(-1); // the list ended first
          depth--;
        } else if (c === COMMA && depth === 0 && ++found === count) return settle(at);
      }
      return null;
    },
  };
}
