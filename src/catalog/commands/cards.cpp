/*
 * Answers the catalogue commands by locking the shared connection in the application state,
 * handing it to a reader defined elsewhere and returning that reader's result. The lock guard is a
 * local, so it is held until the command returns and covers the whole read. Rulings are the
 * exception and receive the lockable connection itself. Search and scan matching are registered
 * through wrappers that check the text before the lock is requested and pass the result through
 * the query limits; calling the plain functions directly skips both.
 */
#include "catalog/commands/cards.hpp"

#include <algorithm>

#include "core/games.hpp"
#include "catalog/pricing.hpp"
#include "catalog/query_limits.hpp"
#include "catalog/scan_match.hpp"
#include "core/config.hpp"

namespace tcg {

namespace {

constexpr int64_t kDefaultScanResults = 8;
constexpr int64_t kMaxScanResults = 25;

}  // namespace

void to_json(Json& j, const CardSearchPage& page) { write_record(j, "cards", page.cards, "total", page.total); }

void to_json(Json& j, const RelatedCard& r) {
  write_record(j, "name", r.name, "component", r.component, "type_line", r.type_line, "scryfall_id", r.scryfall_id,
               "image_small", r.image_small);
}

Result<CardSearchPage> search_cards(AppState& state, CardSearchQuery q) {
  TCG_ASSIGN(auto db, state.db.lock());
  return search_catalog(*db, q);
}

Result<Card> get_card(AppState& state, std::string scryfall_id) {
  TCG_ASSIGN(auto db, state.db.lock());
  return read_card(*db, scryfall_id);
}

Result<std::vector<Card>> get_printings(AppState& state, std::string oracle_id) {
  TCG_ASSIGN(auto db, state.db.lock());
  return read_printings(*db, oracle_id);
}

// No match is a success holding JSON null, not an error, so callers must test for null. Only a
// failure to get the connection comes back as an error from here.
Result<Json> find_by_set_number(AppState& state, std::string set_code, std::string number) {
  TCG_ASSIGN(auto db, state.db.lock());
  std::optional<Card> card = find_printing_by_set_number_or_none(*db, set_code, number);
  if (!card) return Json(nullptr);
  Json j;
  to_json(j, *card);
  return j;
}

Result<std::vector<CardSet>> list_sets(AppState& state) {
  TCG_ASSIGN(auto db, state.db.lock());
  return read_sets(*db);
}

Result<std::vector<std::string>> list_rarities(AppState& state) {
  TCG_ASSIGN(auto db, state.db.lock());
  return read_rarities(*db);
}

Result<Card> random_card(AppState& state) {
  TCG_ASSIGN(auto db, state.db.lock());
  return draw_random_card(*db);
}

Result<std::vector<RelatedCard>> related_cards(AppState& state, std::string oracle_id) {
  TCG_ASSIGN(auto db, state.db.lock());
  return read_related_cards_or_empty(*db, oracle_id);
}

// Passes `state.db` unlocked, unlike its neighbours: a guard taken here would stay held through
// any request to the rulings service and block every other command that needs the connection.
Result<std::vector<Ruling>> card_rulings(AppState& state, std::string scryfall_id) {
  return cached_card_rulings(state.db, scryfall_id, config::kScryfallApi, kRulingsTimeout, state.clock);
}

Result<std::vector<Card>> scan_match(AppState& state, std::string text, std::optional<int64_t> limit) {
  // An absent limit gives 8; a given one is forced into 1 to 25, so 0 and -5 become 1 and 100
  // becomes 25. Clamping has to precede the cast to `size_t` below, where a negative number would
  // turn into a huge count.
  int64_t n = limit ? std::clamp<int64_t>(*limit, 1, kMaxScanResults) : kDefaultScanResults;
  TCG_ASSIGN(auto db, state.db.lock());
  return match_scanned_name(*db, text, static_cast<size_t>(n));
}

namespace {
// The query commands as the interface calls them: see catalog/query_limits.
Result<CardSearchPage> search_cards_within_limits(AppState& state, CardSearchQuery q) {
  // A query without text is checked as an empty one. The check reads `q.text`, so it must stay
  // ahead of the move in the next statement.
  TCG_TRY(check_query_text(q.text.value_or(""), "search text"));
  return within_query_limits(search_cards(state, std::move(q)));
}
Result<std::vector<Card>> scan_match_within_limits(AppState& state, std::string text, std::optional<int64_t> limit) {
  TCG_TRY(check_query_text(text, "scanned text"));
  return within_query_limits(scan_match(state, std::move(text), limit));
}
}  // namespace

// Each `arg` gives the name under which the caller sends a value, listed in the order of the
// function's parameters after `state`; reordering two of the same type, as in find_by_set_number,
// would still compile and swap them.
void register_cards_commands(CommandTable& table) {
  table.sync("search_cards", &search_cards_within_limits, arg<CardSearchQuery>("query")).stores_nothing();
  table.sync("get_card", &get_card, arg<std::string>("scryfallId")).stores_nothing();
  table.sync("get_printings", &get_printings, arg<std::string>("oracleId")).stores_nothing();
  table.sync("find_by_set_number", &find_by_set_number, arg<std::string>("setCode"), arg<std::string>("number"))
      .stores_nothing();
  table.read_lane("list_sets", &list_sets);
  table.read_lane("list_rarities", &list_rarities);
  table.sync("random_card", &random_card).stores_nothing();
  table.sync("related_cards", &related_cards, arg<std::string>("oracleId")).stores_nothing();
  // On the pool: its request to the service must not hold up the commands behind it.
  table.async("card_rulings", &card_rulings, arg<std::string>("scryfallId"));
  table.sync("scan_match", &scan_match_within_limits, arg<std::string>("text"), arg<std::optional<int64_t>>("limit"))
      .stores_nothing();
}

}  // namespace tcg
