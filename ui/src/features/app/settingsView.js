// @ts-check
// What the Settings page shows for its answers: backup sizes, price coverage
// bars, the price-source choices and the notice that clears itself.

export const PRICE_SOURCES = [
  { value: "usd", label: "TCGplayer (USD $)" },
  { value: "eur", label: "Cardmarket (EUR €)" },
  { value: "tix", label: "MTGO (Tix)" },
];

export const PRICED_GAMES = ["mtg", "lorcana", "pokemon", "yugioh"];

const COVERAGE_NAMES = { mtg: "Magic", lorcana: "Lorcana", pokemon: "Pokémon", yugioh: "Yu-Gi-Oh!" };
export const coverageName = (game) => COVERAGE_NAMES[game] ?? game;

/** "Backup exported (…)." size: GB with one decimal from 1024 MB on, else whole MB. */
export function backupSizeText(bytes) {
  const mb = (Number(bytes) || 0) / 1048576;
  return mb >= 1024 ? `${(mb / 1024).toFixed(1)} GB` : `${Math.round(mb)} MB`;
}

/**
 * The bars of one coverage record: the solid (own price) and faded
 * (estimated) widths in percent, the priced share text and the rest.
 * @param {{ printings: number, priced: number, recoverable_by_fallback: number }} r
 */
export function coverageBars(r) {
  const printings = Number(r.printings) || 0;
  const priced = Number(r.priced) || 0;
  const estimated = Number(r.recoverable_by_fallback) || 0;
  const p = printings ? (100 * priced) / printings : 0;
  const q = printings ? (100 * (priced + estimated)) / printings : 0;
  return { solid: p, faded: q - p, share: `${q.toFixed(1)}% priced`, unpriced: printings - priced - estimated };
}

export const PRICES_TOOLTIP = (game, label) =>
  game === "mtg"
    ? "Fill missing Magic prices from TCGplayer market data. Existing Scryfall prices are left untouched."
    : `Fetch ${label} prices from tcgcsv (TCGplayer market data)`;

/**
 * A notice that shows the newest message for `ms` and then clears itself:
 * each message keeps its own timer, so an older message's timer never cuts a
 * newer one short.
 * @param {(message: string | null) => void} show
 * @param {number} ms
 */
export function selfClearingNotice(show, ms, timers = { set: (fn, after) => setTimeout(fn, after), clear: (t) => clearTimeout(t) }) {
  let current = 0;
  const pending = new Set();
  return {
    post(message) {
      const id = ++current;
      show(message);
      const timer = timers.set(() => {
        pending.delete(timer);
        if (id === current) show(null);
      }, ms);
      pending.add(timer);
    },
    dispose() {
      for (const t of pending) timers.clear(t);
      pending.clear();
    },
  };
}
