// @ts-check
// Texts and small rules of the deck tuning dialogs.
import { counted, money } from "../../../lib/format.js";

// The combo site's address; a setting of the interface build.
export const COMMANDER_SPELLBOOK_SITE = "https://commanderspellbook.com";

export const SUGGESTIONS_PER_ROLE = 16;

const ROLE_LABELS = {
  ramp: "Ramp & Mana",
  removal: "Removal & Interaction",
  "card draw": "Card Draw",
  lands: "Lands",
  other: "Popular Picks",
};

/** @param {string} role */
export const roleLabel = (role) => ROLE_LABELS[/** @type {keyof typeof ROLE_LABELS} */ (role)] ?? role;

/**
 * The combo's page on the combo site. The id comes from an outside service, so
 * it is encoded as one path segment.
 * @param {string} id
 */
export const comboPageUrl = (id) => `${COMMANDER_SPELLBOOK_SITE}/combo/${encodeURIComponent(id)}/`;

export const CRITERIA = [
  { value: "cheapest", label: "Cheapest", priced: true },
  { value: "most_expensive", label: "Most expensive", priced: true },
  { value: "oldest", label: "Oldest", priced: false },
  { value: "newest", label: "Newest", priced: false },
];

/** @param {string} criterion */
export const isPriceCriterion = (criterion) => CRITERIA.some((c) => c.value === criterion && c.priced);

/**
 * @param {string} criterion
 * @param {boolean} limitToCollection
 * @param {boolean} skipUnpriced
 */
export function printingExplanation(criterion, limitToCollection, skipUnpriced) {
  const label = (CRITERIA.find((c) => c.value === criterion)?.label ?? criterion).toLowerCase();
  let text = `Every card is swapped to the ${label} available printing of the same card`;
  if (limitToCollection) text += " that you already own";
  if (isPriceCriterion(criterion)) {
    text += skipUnpriced ? ", ignoring printings with no price or $0 (usually data gaps)" : ", allowing $0 / unpriced printings";
  }
  return `${text}. Card choices and quantities don't change — only which printing is used.`;
}

/** @param {{ swapped: number, value_before: number, value_after: number }} result */
export function printingSwapText(result) {
  if (result.swapped === 0) return "Already optimal — nothing to swap.";
  const change = result.value_after - result.value_before;
  const sign = change > 0 ? "+" : change < 0 ? "−" : "";
  return `Swapped ${counted(result.swapped, "printing")} · ${money(result.value_before)} → ${money(result.value_after)} (${sign}${money(Math.abs(change))})`;
}

/** @param {{ changed: boolean, total: number, counts: [string, number][] }} plan */
export function basicsPlanText(plan) {
  if (!plan.changed) return "Nothing to rebalance — add basic lands and some colored cards first.";
  return `Rebalanced ${counted(plan.total, "basic")} → ${plan.counts.map(([name, n]) => `${n} ${name}`).join(", ")}`;
}

/** @param {number} owned */
export const ownedBadge = (owned) => (owned > 1 ? `✓ Owned ×${owned}` : "✓ Owned");
