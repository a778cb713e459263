/*
 * Offers deck comparison, buildability and the two optimizers as commands. Each handler holds the
 * connection's lock for its single decks:: call and returns that call's result unchanged.
 */
#include "decks/commands/decks.hpp"
#include "decks/deck_analysis.hpp"
#include "decks/deck_optimize.hpp"

namespace tcg {

namespace {

Result<DeckComparison> compare_decks(AppState& state, int64_t a_id, int64_t b_id) {
  TCG_ASSIGN(auto db, state.db.lock());
  // Both decks are read under one lock, so no other command that takes it can change one of them
  // between the two reads.
  return decks::compare_decks(*db, a_id, b_id);
}

Result<BuildabilityReport> deck_buildability(AppState& state, int64_t deck_id) {
  TCG_ASSIGN(auto db, state.db.lock());
  return decks::deck_buildability(*db, deck_id);
}

Result<PrintingSwapResult> optimize_deck_printings(AppState& state, int64_t deck_id, std::string criterion,
                                                   std::optional<bool> limit_to_collection,
                                                   std::optional<bool> require_priced) {
  TCG_ASSIGN(auto db, state.db.lock());
  // An omitted flag counts as false: a call with only a deck and a criterion passes false for
  // both.
  return decks::optimize_deck_printings(*db, deck_id, criterion, limit_to_collection.value_or(false),
                                        require_priced.value_or(false));
}

Result<BasicLandPlan> optimize_deck_basics(AppState& state, int64_t deck_id) {
  TCG_ASSIGN(auto db, state.db.lock());
  return decks::optimize_deck_basics(*db, deck_id);
}

}  // namespace

void register_deck_tool_commands(CommandTable& t) {
  // Both ids have the same type, so their order alone decides which deck is side a and which is
  // side b of the result.
  t.sync("compare_decks", &compare_decks, arg<int64_t>("aId"), arg<int64_t>("bId")).stores_nothing();
  t.sync("deck_buildability", &deck_buildability, arg<int64_t>("deckId")).stores_nothing();
  t.sync("optimize_deck_printings", &optimize_deck_printings, arg<int64_t>("deckId"), arg<std::string>("criterion"),
         arg<std::optional<bool>>("limitToCollection"), arg<std::optional<bool>>("requirePriced"));
  t.sync("optimize_deck_basics", &optimize_deck_basics, arg<int64_t>("deckId"));
}

}  // namespace tcg
