// Outside shop addresses opened in the user's browser. The host names are
// settings of the interface build.
export const TCGPLAYER_HOST = "https://www.tcgplayer.com";
export const CARDMARKET_HOST = "https://www.cardmarket.com";

const LINE = { mtg: "magic", pokemon: "pokemon", yugioh: "yugioh", lorcana: "lorcana" };
const GAME = { mtg: "Magic", pokemon: "Pokemon", yugioh: "YuGiOh", lorcana: "Lorcana" };

export function tcgplayerSearchUrl(game, name) {
  const line = LINE[game || "mtg"] ?? "all";
  return `${TCGPLAYER_HOST}/search/${line}/product?q=${encodeURIComponent(name)}`;
}

export function cardmarketSearchUrl(game, name) {
  const g = GAME[game || "mtg"] ?? "Magic";
  return `${CARDMARKET_HOST}/en/${g}/Products/Search?searchString=${encodeURIComponent(name)}`;
}

export function tcgplayerMassEntryUrl(game, entries) {
  const totals = new Map();
  for (const e of entries ?? []) {
    const name = e?.card?.name;
    if (!name) continue;
    totals.set(name, (totals.get(name) ?? 0) + (e.quantity ?? 0));
  }
  const list = [...totals].map(([name, q]) => `${q} ${name}`).join("||");
  const g = GAME[game || "mtg"] ?? "Magic";
  return `${TCGPLAYER_HOST}/massentry?productline=${encodeURIComponent(g)}&c=${encodeURIComponent(list)}`;
}
