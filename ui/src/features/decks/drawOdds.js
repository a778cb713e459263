// Draw probabilities: the chance of at least k copies among n cards seen
// from a deck of N holding K, through binomial coefficients taken from the
// logarithm of the gamma function so large decks stay exact enough.

const LANCZOS = [
  0.99999999999980993, 676.5203681218851, -1259.1392167224028, 771.32342877765313, -176.61502916214059,
  12.507343278686905, -0.13857109526572012, 9.9843695780195716e-6, 1.5056327351493116e-7,
];

// ln Γ(x), Lanczos approximation with g = 7, reflection below 0.5.
export function logGamma(x) {
  if (x < 0.5) return Math.log(Math.PI / Math.abs(Math.sin(Math.PI * x))) - logGamma(1 - x);
  const z = x - 1;
  let a = LANCZOS[0];
  const t = z + 7.5;
  for (let i = 1; i < 9; i++) a += LANCZOS[i] / (z + i);
  return 0.5 * Math.log(2 * Math.PI) + (z + 0.5) * Math.log(t) - t + Math.log(a);
}

function logChoose(n, k) {
  if (k < 0 || k > n) return -Infinity;
  return logGamma(n + 1) - logGamma(k + 1) - logGamma(n - k + 1);
}

export function atLeast(k, n, N, K) {
  if (N <= 0 || n <= 0 || K <= 0) return 0;
  const copies = Math.min(K, N);
  const seen = Math.min(n, N);
  const total = logChoose(N, seen);
  let p = 0;
  for (let x = Math.max(0, k); x <= Math.min(copies, seen); x++) {
    const term = logChoose(copies, x) + logChoose(N - copies, seen - x) - total;
    if (Number.isFinite(term)) p += Math.exp(term);
  }
  return Math.min(1, Math.max(0, p));
}

// A field's whole number of at least 1; anything else is 1.
export function wholeAtLeastOne(text) {
  const n = Number(text);
  return Number.isInteger(n) && n >= 1 ? n : 1;
}
