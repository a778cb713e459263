// @ts-check
// Where the scanner looks: the name band of each game inside a card, the guide
// the user is asked to hold a card in, and a band inside any rectangle.

/** @typedef {{ x: number, y: number, w: number, h: number }} Rect */
/** @typedef {{ x: number, y: number, w: number, h: number, mode: "line" | "block" }} Band */

/** @type {Band} */
const DEFAULT_BAND = { x: 0.05, y: 0.05, w: 0.76, h: 0.055, mode: "line" };
/** @type {Record<string, Band>} */
const BANDS = {
  pokemon: { x: 0.06, y: 0.045, w: 0.7, h: 0.11, mode: "line" },
  lorcana: { x: 0.05, y: 0.54, w: 0.9, h: 0.2, mode: "block" },
};

/** The name band of a game (compared in lower case); Magic's for any other. */
export function nameBand(game) {
  return BANDS[String(game ?? "").toLowerCase()] ?? DEFAULT_BAND;
}

/** The guide: 82% of the picture's height tall, 5:7, centred. */
export function guideRect(width, height) {
  const h = height * 0.82;
  const w = (h * 5) / 7;
  return { x: (width - w) / 2, y: (height - h) / 2, w, h };
}

/**
 * The band's rectangle inside `rect`, widened by the margin `p` (a fraction of
 * the rectangle) on every side and kept inside it.
 * @param {Rect} rect
 * @param {{ x: number, y: number, w: number, h: number }} band
 * @param {number} [p]
 * @returns {Rect}
 */
export function bandIn(rect, band, p = 0) {
  const left = rect.x + Math.max(0, band.x - p) * rect.w;
  const top = rect.y + Math.max(0, band.y - p) * rect.h;
  return {
    x: left,
    y: top,
    w: Math.min(rect.x + rect.w - left, (band.w + 2 * p) * rect.w),
    h: Math.min(rect.y + rect.h - top, (band.h + 2 * p) * rect.h),
  };
}

/** "{w}×{h}" of a rectangle, in whole pixels. */
export const sizeText = (r) => `${Math.round(r.w)}×${Math.round(r.h)}`;
