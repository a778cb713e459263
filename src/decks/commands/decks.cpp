/*
 * Binds the everyday deck commands, from listing and creating to card edits, labels and copies, to
 * the functions in the decks namespace. A handler that uses the database takes the lock on the
 * shared connection, makes one call and returns its result, so the call's whole work falls under
 * one lock. The rules for decks stay in the called functions; the handlers add the lock, the
 * current time where it is asked for, and the argument types.
 */
#include "decks/commands/decks.hpp"

#include "base/clock.hpp"
#include "decks/deck_editing.hpp"
#include "decks/deck_labels.hpp"
#include "decks/deck_service.hpp"
#include "decks/power.hpp"

namespace tcg {

namespace {

// Needs neither the state nor the lock, because the names come from a call without arguments; the
// return type gives it the Result form the other handlers share.
Result<std::vector<std::string>> game_changer_names_command() { return game_changer_names(); }

Result<std::vector<Deck>> list_decks(AppState& state) {
  TCG_ASSIGN(auto db, state.db.lock());
  return decks::list_decks(*db);
}

Result<Deck> create_deck(AppState& state, NewDeck deck) {
  // A blank name is refused before the lock is taken.
  TCG_TRY(decks::check_new_deck(deck));
  TCG_ASSIGN(auto db, state.db.lock());
  return decks::create_deck(*db, deck, rfc3339_utc(state.clock()));
}

Status update_deck(AppState& state, int64_t deck_id, std::optional<std::string> name, std::optional<std::string> format,
                   std::optional<std::string> description) {
  TCG_ASSIGN(auto db, state.db.lock());
  // A field left out arrives as nullopt and is passed on that way, so the callee can tell "not
  // given" from an empty text.
  return decks::update_deck(*db, deck_id, name, format, description, rfc3339_utc(state.clock()));
}

Status delete_deck(AppState& state, int64_t deck_id) {
  TCG_ASSIGN(auto db, state.db.lock());
  return decks::delete_deck(*db, deck_id);
}

Result<DeckDetail> get_deck(AppState& state, int64_t deck_id) {
  TCG_ASSIGN(auto db, state.db.lock());
  return decks::deck_detail(*db, deck_id);
}

Status set_deck_card(AppState& state, UpdateDeckCard entry) {
  TCG_ASSIGN(auto db, state.db.lock());
  return decks::set_deck_card(*db, entry, rfc3339_utc(state.clock()));
}

Result<int64_t> increment_deck_card(AppState& state, int64_t deck_id, std::string printing, std::string category,
                                    int64_t delta) {
  TCG_ASSIGN(auto db, state.db.lock());
  // The lock spans the whole call, so two increments sent at the same moment run one after the
  // other and neither works from a count the other is still changing. delta is signed and is
  // passed on without a check here.
  return decks::increment_deck_card(*db, deck_id, printing, category, delta, rfc3339_utc(state.clock()));
}

// from and to are categories here, while in set_deck_card_printing they are printings. All of them
// are plain strings, so the compiler does not notice a mix-up.
Status move_deck_card(AppState& state, int64_t deck_id, std::string printing, std::string from, std::string to) {
  TCG_ASSIGN(auto db, state.db.lock());
  return decks::move_deck_card(*db, deck_id, printing, from, to, rfc3339_utc(state.clock()));
}

Status replace_deck_cards(AppState& state, int64_t deck_id, std::vector<DeckCardInput> cards) {
  TCG_ASSIGN(auto db, state.db.lock());
  // The whole card list goes down in one call under one lock, so no other command that takes the
  // lock sees the deck between the old list and the new one.
  return decks::replace_deck_cards(*db, deck_id, cards, rfc3339_utc(state.clock()));
}

Status set_deck_card_printing(AppState& state, int64_t deck_id, std::string category, std::string from,
                              std::string to) {
  TCG_ASSIGN(auto db, state.db.lock());
  return decks::set_deck_card_printing(*db, deck_id, category, from, to, rfc3339_utc(state.clock()));
}

Status set_deck_card_category(AppState& state, int64_t deck_id, std::string printing, std::string category,
                              std::optional<std::string> custom_category) {
  TCG_ASSIGN(auto db, state.db.lock());
  // No time is passed, unlike in move_deck_card; the same holds for set_deck_card_tags. An omitted
  // custom category reaches the callee as nullopt.
  return decks::set_deck_card_category(*db, deck_id, printing, category, custom_category);
}

Result<std::vector<std::string>> list_deck_categories(AppState& state, int64_t deck_id) {
  TCG_ASSIGN(auto db, state.db.lock());
  return decks::list_deck_categories(*db, deck_id);
}

Status set_deck_card_tags(AppState& state, int64_t deck_id, std::string printing, std::string category,
                          std::vector<std::string> tags) {
  TCG_ASSIGN(auto db, state.db.lock());
  return decks::set_deck_card_tags(*db, deck_id, printing, category, tags);
}

Result<std::vector<std::string>> list_deck_tags(AppState& state, int64_t deck_id) {
  TCG_ASSIGN(auto db, state.db.lock());
  return decks::list_deck_tags(*db, deck_id);
}

Result<Deck> duplicate_deck(AppState& state, int64_t deck_id) {
  TCG_ASSIGN(auto db, state.db.lock());
  return decks::duplicate_deck(*db, deck_id, rfc3339_utc(state.clock()));
}

}  // namespace

void register_deck_commands(CommandTable& t) {
  t.sync("game_changer_names", &game_changer_names_command).stores_nothing();
  // list_decks, get_deck, list_deck_categories and list_deck_tags are registered through
  // read_lane, the rest through sync. Their handlers have the same form as the others and take the
  // same lock.
  t.read_lane("list_decks", &list_decks);
  t.sync("create_deck", &create_deck, arg<NewDeck>("deck"));
  t.sync("update_deck", &update_deck, arg<int64_t>("deckId"), arg<std::optional<std::string>>("name"),
         arg<std::optional<std::string>>("format"), arg<std::optional<std::string>>("description"));
  t.sync("delete_deck", &delete_deck, arg<int64_t>("deckId"));
  t.read_lane("get_deck", &get_deck, arg<int64_t>("deckId"));
  t.sync("set_deck_card", &set_deck_card, arg<UpdateDeckCard>("entry"));
  // The callers' name scryfallId fills the parameter called printing. Names and parameters are
  // tied by position only, so a change in a handler's order must be repeated here.
  t.sync("increment_deck_card", &increment_deck_card, arg<int64_t>("deckId"), arg<std::string>("scryfallId"),
         arg<std::string>("category"), arg<int64_t>("delta"));
  t.sync("move_deck_card", &move_deck_card, arg<int64_t>("deckId"), arg<std::string>("scryfallId"),
         arg<std::string>("fromCategory"), arg<std::string>("toCategory"));
  t.sync("replace_deck_cards", &replace_deck_cards, arg<int64_t>("deckId"), arg<std::vector<DeckCardInput>>("cards"));
  // The category comes before the two printings, as in the handler; in set_deck_card_category the
  // printing comes first.
  t.sync("set_deck_card_printing", &set_deck_card_printing, arg<int64_t>("deckId"), arg<std::string>("category"),
         arg<std::string>("fromScryfallId"), arg<std::string>("toScryfallId"));
  t.sync("set_deck_card_category", &set_deck_card_category, arg<int64_t>("deckId"), arg<std::string>("scryfallId"),
         arg<std::string>("category"), arg<std::optional<std::string>>("customCategory"));
  t.read_lane("list_deck_categories", &list_deck_categories, arg<int64_t>("deckId"));
  t.sync("set_deck_card_tags", &set_deck_card_tags, arg<int64_t>("deckId"), arg<std::string>("scryfallId"),
         arg<std::string>("category"), arg<std::vector<std::string>>("tags"));
  t.read_lane("list_deck_tags", &list_deck_tags, arg<int64_t>("deckId"));
  t.sync("duplicate_deck", &duplicate_deck, arg<int64_t>("deckId"));
}

}  // namespace tcg
