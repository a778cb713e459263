// @ts-check
// Draw probabilities: the chance of seeing at least k copies of a target
// among the first n cards of a shuffled deck of N holding K copies.

// Lanczos approximation, g = 7, nine coefficients.
const G = 7;
const COEFFICIENTS = [
  0.99999999999980993, 676.5203681218851, -1259.1392167224028, 771.32342877765313, -176.61502916214059,
  12.507343278686905, -0.13857109526572012, 9.9843695780195716e-6, 1.5056327351493116e-7,
];

/**
 * The natural logarithm of the gamma function (of its absolute value below 0.5).
 * @param {number} z
 * @returns {number}
 */
export function logGamma(z) {
  if (z < 0.5) return Math.log(Math.PI / Math.abs(Math.sin(Math.PI * z))) - logGamma(1 - z);
  const x = z - 1;
  let sum = COEFFICIENTS[0];
  for (let i = 1; i < G + 2; i++) sum += COEFFICIENTS[i] / (x + i);
  const t = x + G + 0.5;
  return 0.5 * Math.log(2 * Math.PI) + (x + 0.5) * Math.log(t) - t + Math.log(sum);
}

/**
 * The logarithm of the binomial coefficient C(n, k); -Infinity for impossible counts.
 * @param {number} n
 * @param {number} k
 */
function logChoose(n, k) {
  if (k < 0 || k > n || n < 0) return -Infinity;
  return logGamma(n + 1) - logGamma(k + 1) - logGamma(n - k + 1);
}

/**
 * P(at least `atLeast` of the `copies` targets among `seen` cards of a `deckSize`-card deck), 0..1.
 * @param {number} atLeast
 * @param {number} seen
 * @param {number} deckSize
 * @param {number} copies
 */
export function drawChance(atLeast, seen, deckSize, copies) {
  if (deckSize <= 0 || seen <= 0 || copies <= 0) return 0;
  const K = Math.min(copies, deckSize);
  const n = Math.min(seen, deckSize);
  const all = logChoose(deckSize, n);
  let p = 0;
  for (let x = Math.max(0, atLeast); x <= Math.min(K, n); x++) {
    p += Math.exp(logChoose(K, x) + logChoose(deckSize - K, n - x) - all);
  }
  return Math.max(0, Math.min(1, p));
}

/**
 * A number field's value: a whole number of at least 1; anything else is 1.
 * @param {unknown} text
 */
export function wholeAtLeastOne(text) {
  const value = Number(text);
  return Number.isInteger(value) && value >= 1 ? value : 1;
}
