// @ts-check
// Reading the name from a still photo of one card: three strips, best first.
import { bandIn, guideRect, nameBand } from "./geometry.js";

export const PHOTO_GOOD_ENOUGH = 70;

/**
 * The strips a photo of W × H is read in, in order: the game's band of the
 * whole picture, the same with a 3% margin, the band of the guide.
 */
export function photoStrips(W, H, game) {
  const band = nameBand(game);
  const whole = { x: 0, y: 0, w: W, h: H };
  return [bandIn(whole, band), bandIn(whole, band, 0.03), bandIn(guideRect(W, H), band)];
}

/**
 * The best reading of the strips: a reading counts with at least 3
 * characters and a confidence above the best so far; the search stops once
 * the best reaches 70.
 * @param {(rect: import("./geometry.js").Rect) => Promise<{ text: string, confidence: number }>} read
 */
export async function readPhoto(read, W, H, game) {
  let best = { text: "", confidence: 0 };
  let found = false;
  for (const rect of photoStrips(W, H, game)) {
    const r = await read(rect);
    if (r.text.length >= 3 && (!found || r.confidence > best.confidence)) {
      best = r;
      found = true;
    }
    if (found && best.confidence >= PHOTO_GOOD_ENOUGH) break;
  }
  return best;
}
