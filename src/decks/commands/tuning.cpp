#include "decks/commands/tuning.hpp"

#include "core/config.hpp"
#include "decks/combos.hpp"
#include "decks/suggestions.hpp"

namespace tcg {
namespace {

Result<ComboReport> find_deck_combos(AppState& state, int64_t deck_id) {
  return lookup_deck_combos(state.db, deck_id, config::kCommanderSpellbookApi);
}

Result<DeckSuggestions> deck_suggestions(AppState& state, int64_t deck_id, std::optional<uint32_t> limit) {
  TCG_ASSIGN(auto db, state.db.lock());
  return suggest_cards(*db, deck_id, limit.value_or(kDefaultSuggestionsPerRole));
}

}  // namespace

void register_tuning_commands(CommandTable& t) {
  // Asynchronous so that the outside request occupies a worker, not the thread of every other command.
  t.async("find_deck_combos", &find_deck_combos, arg<int64_t>("deckId"));
  t.sync("deck_suggestions", &deck_suggestions, arg<int64_t>("deckId"), arg<std::optional<uint32_t>>("limit"));
}

}  // namespace tcg
