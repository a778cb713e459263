// @ts-check
// The per-copy views of a deck (the playtest table, the proxy sheet) make one object per copy. The core
// keeps every entry within MAX_ENTRY_COPIES; the views also take at most MAX_TABLE_COPIES copies in all,
// so a deck stored before that bound, or one of thousands of entries, cannot exhaust the page.

export const MAX_ENTRY_COPIES = 999;
export const MAX_TABLE_COPIES = 2500;

/**
 * The copies one entry stands for in a per-copy view: its quantity as a whole number within
 * 0..MAX_ENTRY_COPIES (anything that is not a number counts as none).
 * @param {unknown} quantity
 */
export function entryCopies(quantity) {
  const n = Math.trunc(Number(quantity));
  if (!Number.isFinite(n) || n <= 0) return 0;
  return Math.min(n, MAX_ENTRY_COPIES);
}
