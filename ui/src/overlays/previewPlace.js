// @ts-check
// Where the large hover preview goes: beside the pointer, right of it when
// the window has room, else left of it, else against the window's right edge;
// never over a region the page keeps clear (a card detail's own picture).
// Null when every place would cover one.

/** @typedef {{ left: number, top: number, right: number, bottom: number }} Box */

const MARGIN = 12;
const GAP = 24;

/** @param {Box} a @param {Box} b */
const overlaps = (a, b) => a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;

/**
 * @param {{ x: number, y: number }} pointer
 * @param {{ width: number, height: number }} size   the preview's
 * @param {{ width: number, height: number }} view   the window's
 * @param {Box[]} [avoid]
 * @returns {{ left: number, top: number } | null}
 */
export function previewPlace(pointer, size, view, avoid = []) {
  const top = Math.min(Math.max(pointer.y - size.height / 2, MARGIN), view.height - size.height - MARGIN);
  const right = pointer.x + GAP;
  const left = pointer.x - GAP - size.width;
  const edge = view.width - size.width - MARGIN;
  const fits = (x) => x >= MARGIN && x + size.width + MARGIN <= view.width;
  const places = [right, left, edge].filter(fits);
  // A window too narrow for any: the old rule, right of the pointer unless that runs off.
  if (places.length === 0) places.push(right + size.width + MARGIN > view.width ? left : right);
  for (const x of places) {
    const box = { left: x, top, right: x + size.width, bottom: top + size.height };
    if (!avoid.some((a) => overlaps(box, a))) return { left: x, top };
  }
  return null;
}
