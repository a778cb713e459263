// Undo and redo of the deck editor's card edits. A snapshot holds every row
// with its custom category and tags, so going back restores the labels too:
// the rows are replaced first, then their labels set again.

export const UNDO_LIMIT = 50;

export function snapshotOf(entries) {
  return entries.map((e) => ({
    scryfall_id: e.card.scryfall_id,
    category: e.category,
    quantity: e.quantity,
    custom_category: e.custom_category ?? null,
    tags: [...(e.tags ?? [])],
  }));
}

// The stack with `snapshot` on top, keeping the newest `limit`.
export const pushSnapshot = (stack, snapshot, limit = UNDO_LIMIT) => [...stack, snapshot].slice(-limit);

// Puts the deck back to `snapshot` through the given wrappers.
export async function restoreSnapshot(deckId, snapshot, { replaceDeckCards, setDeckCardCategory, setDeckCardTags }) {
  await replaceDeckCards(
    deckId,
    snapshot.map(({ scryfall_id, category, quantity }) => ({ scryfall_id, category, quantity })),
  );
  for (const row of snapshot) {
    if (row.quantity <= 0) continue;
    if (row.custom_category) await setDeckCardCategory(deckId, row.scryfall_id, row.category, row.custom_category);
    if (row.tags.length > 0) await setDeckCardTags(deckId, row.scryfall_id, row.category, row.tags);
  }
}
