// The deck editor's own calls besides the card edits of useDeckEditor (which
// keep the undo history): organising (custom category, tags), renaming,
// copying and deleting the deck, and adding a card to the collection. Each
// failure is an error toast; each resolves to whether it was done.
import { useCommand } from "../../../bridge/useCommand.js";
import { collectCard } from "../../collection/commands.js";
import { deleteDeck, duplicateDeck, setDeckCardCategory, setDeckCardTags, updateDeck } from "../commands.js";

export function useDeckCommands(deckId, reload) {
  const category = useCommand(setDeckCardCategory);
  const tagging = useCommand(setDeckCardTags);
  const copy = useCommand(duplicateDeck);
  const erase = useCommand(deleteDeck);
  const collect = useCommand(collectCard);
  const update = useCommand(updateDeck);

  // Organising edits (category, tags, format) take no undo snapshot; the editor reloads after one.
  const organised = async (outcome) => {
    if (!outcome.ok) return false;
    await reload();
    return true;
  };
  return {
    setCategory: async (entry, name) =>
      organised(await category.run(deckId, entry.card.scryfall_id, entry.category, name)),
    setTags: async (entry, tags) => organised(await tagging.run(deckId, entry.card.scryfall_id, entry.category, tags)),
    setFormat: async (format) => organised(await update.run(deckId, null, format, null)),
    /** The copy's id, or null. */
    duplicate: async () => {
      const outcome = await copy.run(deckId);
      return outcome.ok ? outcome.value.id : null;
    },
    remove: async () => (await erase.run(deckId)).ok,
    collect: async (scryfallId) => (await collect.run(scryfallId, 1)).ok,
  };
}

// Renames a deck; false when the name was refused (error toast).
export function useRenameDeck() {
  const rename = useCommand(updateDeck);
  return { run: async (deck, name) => (await rename.run(deck.id, name, null, null)).ok, busy: rename.loading };
}
