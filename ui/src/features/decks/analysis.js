// The deck statistics and analysis the interface works out from a loaded deck:
// the mana-base model and its advisories, the colour curve, the format
// legality grid, the quantity breakdown, the curated combo check, the cut
// advice and the salt total.
import { counted, parseJsonList, plural } from "../../lib/format.js";
import { groupEntries, isCommanderFormat, isIllegalVerdict, legalityVerdict, quantityOf } from "./deckView.js";

const COLORS = [
  ["W", "White", "plains", "{w}"],
  ["U", "Blue", "island", "{u}"],
  ["B", "Black", "swamp", "{b}"],
  ["R", "Red", "mountain", "{r}"],
  ["G", "Green", "forest", "{g}"],
];
const COMMANDER_KEYS = ["commander", "brawl", "paupercommander", "oathbreaker"];

const isMain = (e) => e.category === "mainboard" || e.category === "commander";
const lower = (v) => String(v ?? "").toLowerCase();
export const isLand = (card) => /\bland\b/i.test(String(card?.type_line ?? ""));

// Pips (from the core's symbol counts) against the colour sources of the main deck.
export function manaBase(entries, stats) {
  const main = entries.filter(isMain);
  const lands = quantityOf(main.filter((e) => isLand(e.card)));
  const sources = { W: 0, U: 0, B: 0, R: 0, G: 0 };
  for (const e of main) {
    const text = lower(e.card?.oracle_text);
    const type = lower(e.card?.type_line);
    const q = Number(e.quantity) || 0;
    const any = text.includes("any color") || text.includes("mana of any");
    for (const [letter, , basic, symbol] of COLORS) {
      if (any || type.includes(basic) || (text.includes("add") && text.includes(symbol))) sources[letter] += q;
    }
  }
  const dist = stats?.color_distribution ?? {};
  const pips = Object.fromEntries(COLORS.map(([l]) => [l, Number(dist[l.toLowerCase()]) || 0]));
  const totalPips = Object.values(pips).reduce((a, b) => a + b, 0);
  const totalSources = Object.values(sources).reduce((a, b) => a + b, 0);
  const rows = COLORS.filter(([l]) => pips[l] > 0 || sources[l] > 0).map(([letter, name]) => {
    const pipShare = totalPips ? pips[letter] / totalPips : 0;
    const sourceShare = totalSources ? sources[letter] / totalSources : 0;
    return { letter, name, pips: pips[letter], sources: sources[letter], ok: pips[letter] === 0 || sourceShare >= 0.8 * pipShare };
  });
  return { lands, rows, totalPips, totalSources };
}

export function manaAdvisories(base, stats) {
  const commander = COMMANDER_KEYS.includes(stats?.legality?.format);
  const expected = commander ? 100 : 60;
  if ((stats?.mainboard_cards ?? 0) < 0.7 * expected) return [];
  const out = [];
  for (const row of base.rows) {
    if (row.ok || row.pips === 0) continue;
    const share = Math.round((row.pips / base.totalPips) * base.totalSources);
    const more = Math.max(1, share - row.sources);
    out.push(
      `${row.name} is under-sourced — ${counted(row.pips, "pip")} but only ${counted(row.sources, "source")}. Around ${more} more would match its share of the deck.`,
    );
  }
  const [low, high] = commander ? [33, 42] : [20, 28];
  const where = commander ? "Commander" : "a 60-card deck";
  if (base.lands < low) out.push(`${counted(base.lands, "land")} is low for ${where} — most run ${low}–${high}.`);
  else if (base.lands > high) out.push(`${counted(base.lands, "land")} is high for ${where} — most run ${low}–${high}.`);
  return out;
}

// Per colour (and C) eight buckets of non-land main-deck spells by rounded mana value.
export function colorCurve(entries) {
  const curve = Object.fromEntries(["W", "U", "B", "R", "G", "C"].map((c) => [c, Array(8).fill(0)]));
  for (const e of entries.filter(isMain)) {
    if (isLand(e.card)) continue;
    const bucket = Math.min(7, Math.max(0, Math.round(Number(e.card?.cmc) || 0)));
    const colors = parseJsonList(e.card?.colors).filter((c) => curve[c]);
    for (const c of colors.length ? colors : ["C"]) curve[c][bucket] += Number(e.quantity) || 0;
  }
  return curve;
}

export const CONSTRUCTED_FORMATS = [
  ["standard", "Standard"], ["pioneer", "Pioneer"], ["modern", "Modern"], ["legacy", "Legacy"], ["vintage", "Vintage"],
  ["pauper", "Pauper"], ["commander", "Commander"], ["brawl", "Brawl"], ["oathbreaker", "Oathbreaker"], ["premodern", "Premodern"],
];

// Per constructed format: legal, or the sorted names holding it back.
export function formatGrid(entries) {
  const main = entries.filter((e) => isMain(e) && e.quantity > 0);
  return CONSTRUCTED_FORMATS.map(([key, label]) => {
    const failing = [...new Set(main.filter((e) => isIllegalVerdict(legalityVerdict(e.card, key))).map((e) => e.card.name))].sort();
    return { key, label, legal: main.length > 0 && failing.length === 0, failing };
  });
}

// Counts per group of the editor's grouping, largest first, empty groups dropped.
export function breakdown(entries, mode, mainOnly) {
  const rows = groupEntries(mainOnly ? entries.filter(isMain) : entries, mode, "mv")
    .map((g) => ({ label: g.label, count: quantityOf(g.entries) }))
    .filter((r) => r.count > 0)
    .sort((a, b) => b.count - a.count);
  const total = rows.reduce((n, r) => n + r.count, 0);
  return { rows: rows.map((r) => ({ ...r, pct: total ? Math.round((r.count / total) * 100) : 0 })), total };
}

export const COMBOS = [
  [["Thassa's Oracle", "Demonic Consultation"], "Exile your library, then win with Thassa's Oracle."],
  [["Thassa's Oracle", "Tainted Pact"], "Exile your library, then win with Thassa's Oracle."],
  [["Laboratory Maniac", "Demonic Consultation"], "Empty your library and win on your next draw."],
  [["Jace, Wielder of Mysteries", "Demonic Consultation"], "Empty your library and win."],
  [["Kiki-Jiki, Mirror Breaker", "Zealous Conscripts"], "Infinite hasty tokens."],
  [["Kiki-Jiki, Mirror Breaker", "Restoration Angel"], "Infinite hasty tokens."],
  [["Kiki-Jiki, Mirror Breaker", "Combat Celebrant"], "Infinite combat steps."],
  [["Splinter Twin", "Deceiver Exarch"], "Infinite hasty tokens."],
  [["Splinter Twin", "Pestermite"], "Infinite hasty tokens."],
  [["Isochron Scepter", "Dramatic Reversal"], "Infinite mana with nonland mana rocks."],
  [["Mikaeus, the Unhallowed", "Triskelion"], "Infinite damage."],
  [["Walking Ballista", "Heliod, Sun-Crowned"], "Infinite damage."],
  [["Devoted Druid", "Vizier of Remedies"], "Infinite green mana."],
  [["Grand Architect", "Pili-Pala"], "Infinite mana."],
  [["Deadeye Navigator", "Peregrine Drake"], "Infinite mana."],
  [["Deadeye Navigator", "Palinchron"], "Infinite mana."],
  [["Exquisite Blood", "Sanguine Bond"], "Infinite life drain — opponents lose."],
  [["Exquisite Blood", "Vito, Thorn of the Dusk Rose"], "Infinite life drain."],
  [["Nim Deathmantle", "Ashnod's Altar"], "Infinite mana + recursion with a token maker."],
  [["Worldgorger Dragon", "Animate Dead"], "Infinite mana, ETBs and untaps."],
  [["Godo, Bandit Warlord", "Helm of the Host"], "Infinite combat steps."],
  [["Karmic Guide", "Reveillark"], "Reanimation loop (needs a sac outlet)."],
  [["Dualcaster Mage", "Twinflame"], "Infinite hasty copies."],
  [["Dualcaster Mage", "Ghostly Flicker"], "Infinite flicker / mana."],
  [["Food Chain", "Eternal Scourge"], "Infinite creature-casting mana."],
  [["Food Chain", "Squee, the Immortal"], "Infinite creature-casting mana."],
  [["Underworld Breach", "Brain Freeze", "Lion's Eye Diamond"], "Storm mill / win loop."],
  [["Painter's Servant", "Grindstone"], "Mill an opponent's entire library."],
  [["Basalt Monolith", "Rings of Brighthearth"], "Infinite colorless mana."],
  [["Sword of the Meek", "Thopter Foundry"], "Infinite Thopters and life (with mana)."],
];

export function detectedCombos(entries) {
  const names = new Set(entries.filter(isMain).map((e) => lower(e.card?.name)));
  return COMBOS.filter(([pieces]) => pieces.every((p) => names.has(lower(p)))).map(([pieces, result]) => ({ pieces, result }));
}

export function cutAdvice(entries, stats, format) {
  const commander = isCommanderFormat(format);
  const main = entries.filter((e) => e.category === "mainboard");
  const spells = main.filter((e) => !isLand(e.card));
  const messages = [];
  const cards = stats?.mainboard_cards ?? 0;
  const lands = stats?.land_count ?? 0;
  const target = commander ? 37 : Math.round(cards * 0.4);
  if (cards > 0 && lands < target - 3)
    messages.push(`Only ${counted(lands, "land")} — most ${commander ? "Commander" : "60-card"} decks want around ${target}.`);
  const heavy = quantityOf(spells.filter((e) => (Number(e.card?.cmc) || 0) >= 5));
  if (heavy > (commander ? 15 : 8)) messages.push(`${counted(heavy, "card")} ${plural(heavy, "costs", "cost")} 5+ mana — the curve is top-heavy; consider trimming a few.`);
  const average = stats?.average_mana_value ?? 0;
  if (average >= (commander ? 3.6 : 3) && spells.length > 0)
    messages.push(`Average mana value is ${average} — high; cheaper cards would speed the deck up.`);
  const identity = new Set(stats?.color_identity ?? []);
  const off = main.filter((e) => parseJsonList(e.card?.color_identity).some((c) => !identity.has(c))).length;
  if (off > 0) messages.push(`${off} card(s) fall outside the deck's color identity.`);
  if (messages.length === 0) messages.push("No structural red flags — curve, lands and colors look reasonable.");
  const candidates = [...spells]
    .sort((a, b) => (Number(b.card?.cmc) || 0) - (Number(a.card?.cmc) || 0) || String(a.card?.name).localeCompare(String(b.card?.name)))
    .slice(0, 8);
  return { messages, candidates };
}

const SALT = {
  "stasis": 3.06, "winter orb": 2.96, "vivi ornitier": 2.81, "tergrid, god of fright": 2.8, "rhystic study": 2.73,
  "the tabernacle at pendrell vale": 2.68, "armageddon": 2.67, "static orb": 2.62, "vorinclex, voice of hunger": 2.61,
  "thassa's oracle": 2.59, "grand arbiter augustin iv": 2.58, "smothering tithe": 2.58, "jin-gitaxias, core augur": 2.57,
  "the one ring": 2.55, "humility": 2.51, "drannith magistrate": 2.46, "expropriate": 2.45, "sunder": 2.44,
  "obliterate": 2.42, "devastation": 2.41, "ravages of war": 2.39, "cyclonic rift": 2.36, "jokulhaups": 2.36,
  "apocalypse": 2.34, "opposition agent": 2.32, "urza, lord high artificer": 2.31, "fierce guardianship": 2.3,
  "hokori, dust drinker": 2.27, "back to basics": 2.23, "nether void": 2.23, "jin-gitaxias, progress tyrant": 2.22,
  "braids, cabal minion": 2.21, "worldfire": 2.2, "toxrill, the corrosive": 2.19, "aura shards": 2.18,
  "gaea's cradle": 2.17, "kinnan, bonder prodigy": 2.15, "yuriko, the tiger's shadow": 2.15, "teferi's protection": 2.13,
  "blood moon": 2.13, "farewell": 2.13, "rising waters": 2.11, "decree of annihilation": 2.1, "winter moon": 2.08,
  "smokestack": 2.08, "orcish bowmasters": 2.07, "tectonic break": 2.05, "edgar markov": 2.05, "sen triplets": 2.04,
  "warp world": 2.04, "sheoldred, the apocalypse": 2.03, "emrakul, the promised end": 2.03, "scrambleverse": 2.02,
  "thieves' auction": 2.02, "force of will": 2.01, "narset, parter of veils": 2.01, "glacial chasm": 1.99,
  "ruination": 1.99, "mindslaver": 1.98, "epicenter": 1.97, "the ur-dragon": 1.97, "notion thief": 1.96,
  "void winnower": 1.96, "jodah, the unifier": 1.94, "storm, force of nature": 1.91, "wake of destruction": 1.91,
  "force of negation": 1.91, "deadpool, trading card": 1.9, "mana drain": 1.89, "blightsteel colossus": 1.88,
  "dictate of erebos": 1.88, "boil": 1.87, "winota, joiner of forces": 1.85, "mana breach": 1.84, "global ruin": 1.84,
  "catastrophe": 1.83, "emrakul, the world anew": 1.83, "acid rain": 1.83, "time stretch": 1.83, "grave pact": 1.82,
  "impending disaster": 1.82, "ulamog, the defiler": 1.82, "demonic consultation": 1.82, "underworld breach": 1.81,
  "consecrated sphinx": 1.8, "divine intervention": 1.79, "thoughts of ruin": 1.79, "miirym, sentinel wyrm": 1.78,
  "vorinclex, monstrous raider": 1.78, "ad nauseam": 1.78, "seedborn muse": 1.77, "cataclysm": 1.76,
  "elesh norn, mother of machines": 1.76, "boiling seas": 1.76, "magus of the moon": 1.75, "elesh norn, grand cenobite": 1.74,
  "sway of the stars": 1.74, "hullbreaker horror": 1.74, "necropotence": 1.73, "atraxa, praetors' voice": 1.72,
};

export function saltScore(name) {
  const n = lower(name);
  if (SALT[n] !== undefined) return SALT[n];
  const front = n.split(" // ")[0];
  return SALT[front] ?? 0;
}

export const saltTotal = (entries) =>
  entries.filter(isMain).reduce((sum, e) => sum + saltScore(e.card?.name) * (Number(e.quantity) || 0), 0);
