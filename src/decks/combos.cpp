/*
 * Finds the combos a deck holds or nearly holds by putting the deck to an outside service. The
 * deck's rows become two card lists, the lists become a JSON POST body, and the reply becomes a
 * report whose combos are checked against the deck's own names. lookup_deck_combos runs the two
 * halves in order, and only the first of them uses the database.
 */
#include "decks/combos.hpp"

#include <chrono>

#include "base/http.hpp"
#include "base/text.hpp"
#include "core/user_agents.hpp"

namespace tcg {
namespace {

// For each element of the array `key`, the `name` text of its object `inner`; other elements are skipped.
std::vector<std::string> inner_names(DocView combo, const char* key, const char* inner) {
  std::vector<std::string> out;
  for (const DocView element : combo[key].elements()) {
    if (auto name = element.at({inner, "name"}).string()) out.push_back(std::move(*name));
  }
  return out;
}

std::vector<Combo> parse_list(DocView list, const DeckNameSet& names) {
  std::vector<Combo> out;
  out.reserve(list.size());
  for (const DocView combo : list.elements()) out.push_back(parse_combo(*combo.json(), names));
  return out;
}

Json request_cards(const std::vector<ComboCard>& cards) {
  Json out = Json::array();
  for (const ComboCard& c : cards) {
    // A quantity below 1 is sent as 1, which also keeps the unsigned cast from turning a negative
    // count into a huge one: -2 goes out as 1, 4 as 4.
    out.push_back({{"card", c.name}, {"quantity", static_cast<uint64_t>(std::max<int64_t>(c.quantity, 1))}});
  }
  return out;
}

}  // namespace

void to_json(Json& j, const Combo& c) {
  // The keys written here are the report's own: the service's manaNeeded leaves as mana_needed,
  // and missing is worked out in parse_combo.
  write_record(j, "id", c.id, "cards", c.cards, "produces", c.produces, "description", c.description, "mana_needed",
               c.mana_needed, "missing", c.missing);
}

void to_json(Json& j, const ComboReport& r) { write_record(j, "included", r.included, "almost", r.almost); }

Result<std::optional<ComboDeck>> read_combo_deck(db::Connection& conn, int64_t deck_id) {
  TCG_ASSIGN(auto* game_st, conn.cached("SELECT game FROM decks WHERE id = ?1"));
  game_st->bind(1, deck_id);
  TCG_ASSIGN(bool found, game_st->step());
  if (!found) return AppError::database(db::no_rows_text());
  TCG_ASSIGN(std::string game, game_st->read_text(0));
  // The game is held in its own string by now. The reset ends the cached statement's read, which
  // would otherwise stay open on its row while the next query runs.
  game_st->reset();
  if (game != "mtg") return std::optional<ComboDeck>();

  // Printings of one name within a category are added up, so 2 copies of one printing and 1 of
  // another are sent as a single entry of 3. A name in both categories gives two entries.
  TCG_ASSIGN(auto* st, conn.cached(R"sql(
SELECT dc.category, p.name, SUM(dc.quantity)
FROM deck_cards dc JOIN card_printings p ON p.scryfall_id = dc.scryfall_id
WHERE dc.deck_id = ?1 AND dc.category IN ('commander', 'mainboard')
GROUP BY dc.category, p.name
)sql"));
  st->bind(1, deck_id);
  ComboDeck deck;
  TCG_TRY(db::each_row(*st, [&](const db::Statement& row) -> Status {
    // The WHERE clause lets through two categories only, so whatever is not 'commander' below is
    // mainboard.
    TCG_ASSIGN(std::string category, row.read_text(0));
    ComboCard card;
    TCG_ASSIGN(card.name, row.read_text(1));
    TCG_ASSIGN(card.quantity, row.read_int(2));
    (category == "commander" ? deck.commanders : deck.main).push_back(std::move(card));
    return ok();
  }));
  return std::optional<ComboDeck>(std::move(deck));
}

Result<ComboReport> find_combos(const ComboDeck& deck, std::string_view api_base) {
  if (deck.commanders.empty() && deck.main.empty()) return ComboReport{};

  http::Request request;
  request.url = std::string(api_base) + "/find-my-combos";
  request.method = "POST";
  request.user_agent = std::string(user_agent::kCatalog);
  request.headers = {{"Content-Type", "application/json"}};
  request.body = json_text(Json{{"commanders", request_cards(deck.commanders)}, {"main", request_cards(deck.main)}});
  request.total_timeout = std::chrono::seconds(kComboTimeoutSeconds);
  request.read_timeout = std::chrono::seconds(kComboTimeoutSeconds);
  TCG_ASSIGN(http::Response response, http::fetch(request));

  // Only 400 to 599 is refused by status; any other reply goes on to the JSON parser and stands or
  // falls by its body.
  if (response.status >= 400 && response.status <= 599) {
    return AppError::invalid_input("Commander Spellbook request failed: " +
                                   http::http_status_text(response, request.url));
  }
  auto reply = parse_json(response.body);
  if (!reply.ok()) {
    return AppError::invalid_input("unexpected Commander Spellbook response: " + reply.error().detail());
  }

  // A combo may use the commander itself, so both lists feed the set; with the mainboard alone,
  // such a card would be reported as missing.
  DeckNameSet names;
  for (const auto* list : {&deck.commanders, &deck.main}) {
    for (const ComboCard& c : *list) names.insert(lower_text(c.name));
  }
  return parse_combo_results(*reply, names);
}

Result<ComboReport> lookup_deck_combos(Guarded<db::Connection>& db, int64_t deck_id, std::string_view api_base) {
  std::optional<ComboDeck> deck;
  {
    TCG_ASSIGN(auto conn, db.lock());
    TCG_ASSIGN(deck, read_combo_deck(*conn, deck_id));
  }
  if (!deck) return ComboReport{};
  return find_combos(*deck, api_base);
}

ComboReport parse_combo_results(const Json& reply, const DeckNameSet& names) {
  ComboReport report;
  const DocView results = DocView(reply)["results"];
  report.included = parse_list(results["included"], names);
  report.almost = parse_list(results["almostIncluded"], names);
  // The size test matters because resize also grows: without it a list of 3 would be filled up to
  // 40 with blank combos.
  if (report.almost.size() > kMaxAlmostCombos) report.almost.resize(kMaxAlmostCombos);
  return report;
}

Combo parse_combo(const Json& combo, const DeckNameSet& names) {
  const DocView doc(combo);
  Combo c;
  c.id = doc["id"].string().value_or("");
  c.cards = inner_names(doc, "uses", "card");
  c.produces = inner_names(doc, "produces", "feature");
  c.description = doc["description"].string().value_or("");
  c.mana_needed = doc["manaNeeded"].string().value_or("");
  // Names are compared in lower case, but the entry keeps the service's spelling: with "sol ring"
  // in the set, "Sol Ring" is not missing.
  for (const std::string& card : c.cards) {
    if (!names.count(lower_text(card))) c.missing.push_back(card);
  }
  return c;
}

}  // namespace tcg
