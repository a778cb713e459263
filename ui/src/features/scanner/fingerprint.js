// @ts-check
// Picture fingerprints: the 256-bit difference hash of a card picture and the
// match of one fingerprint against an index of known cards.

export const HASH_BITS = 256;
export const MAX_DISTANCE = 88;
export const MIN_MARGIN = 14;

const grey = (d, i) => 0.3 * d[i] + 0.59 * d[i + 1] + 0.11 * d[i + 2];

/**
 * The difference hash of a 17 × 16 RGBA picture: bit (r, c) is 1 when the
 * grey of column c is below that of column c + 1, row by row.
 * @param {ArrayLike<number> | null} rgba 17 × 16 × 4 values, or null without a drawing context
 */
export function differenceHash(rgba) {
  const bits = new Uint8Array(HASH_BITS);
  if (!rgba) return bits;
  for (let r = 0; r < 16; r++) {
    for (let c = 0; c < 16; c++) {
      const i = (r * 17 + c) * 4;
      bits[r * 16 + c] = grey(rgba, i) < grey(rgba, i + 4) ? 1 : 0;
    }
  }
  return bits;
}

export function hammingDistance(a, b) {
  let n = 0;
  for (let i = 0; i < HASH_BITS; i++) if (a[i] !== b[i]) n++;
  return n;
}

/**
 * @typedef {{ scryfall_id: string, name: string }} CardLike
 * @typedef {{ card: CardLike, hash: ArrayLike<number> }} IndexEntry
 * @typedef {{ card: CardLike, distance: number, margin: number, rejected: "distance" | "margin" | null }} FingerprintMatch
 */

/**
 * The nearest card of the index: rejected for "distance" beyond 88 bits, else
 * for "margin" when another card is less than 14 bits further. With one card
 * in the index the margin is 14.
 * @param {ArrayLike<number>} hash
 * @param {IndexEntry[]} index
 * @returns {FingerprintMatch | null}
 */
export function matchFingerprint(hash, index) {
  if (!index?.length) return null;
  let best = null;
  let bestDistance = Infinity;
  const perCard = new Map();
  for (const entry of index) {
    const d = hammingDistance(hash, entry.hash);
    if (d < bestDistance) {
      bestDistance = d;
      best = entry;
    }
    const id = entry.card.scryfall_id;
    if (!perCard.has(id) || perCard.get(id) > d) perCard.set(id, d);
  }
  let margin = MIN_MARGIN;
  if (perCard.size > 1) {
    let other = Infinity;
    for (const [id, d] of perCard) if (id !== best.card.scryfall_id && d < other) other = d;
    margin = other - bestDistance;
  }
  const rejected = bestDistance > MAX_DISTANCE ? "distance" : margin < MIN_MARGIN ? "margin" : null;
  return { card: best.card, distance: bestDistance, margin, rejected };
}
