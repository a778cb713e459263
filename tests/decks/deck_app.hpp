#pragma once
// A started program holding the deck tests' catalogue, with short helpers for the deck commands.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/games.hpp"
#include "support/catalog_fixture.hpp"
#include "support/test_app.hpp"

namespace tcg::test {

class DeckApp : public TestApp {
 public:
  DeckApp() {
    auto db = state().db.lock();
    EXPECT_TRUE(db.ok());
    if (db.ok()) add_deck_catalog(**db);
  }

  int64_t new_deck(const std::string& name = "Deck", const std::string& format = "casual") {
    return ok("create_deck", Json{{"deck", {{"name", name}, {"format", format}}}})["id"].get<int64_t>();
  }
  void set(int64_t deck, const std::string& printing, const std::string& category, int64_t quantity) {
    ok("set_deck_card",
       Json{{"entry", {{"deck_id", deck}, {"scryfall_id", printing}, {"category", category}, {"quantity", quantity}}}});
  }
  // "category printing quantity" of every row of the deck, sorted.
  std::vector<std::string> rows(int64_t deck) {
    std::vector<std::string> out;
    auto db = state().db.lock();
    auto st = (*db)->prepare("SELECT category, scryfall_id, quantity FROM deck_cards WHERE deck_id = ?1");
    st->bind(1, deck);
    while (st->step().value())
      out.push_back(st->get_text(0) + " " + st->get_text(1) + " " + std::to_string(st->get_int(2)));
    std::sort(out.begin(), out.end());
    return out;
  }
  void set_game(const std::string& game) {
    auto db = state().db.lock();
    ASSERT_TRUE(store_active_game(**db, game).ok());
  }
  void set_currency(const std::string& code) {
    exec("INSERT OR REPLACE INTO app_settings (key, value) VALUES ('currency', '" + code + "')");
  }
  Json deck(int64_t id) { return ok("get_deck", Json{{"deckId", id}}); }
  // By value, so a range-for over it owns what it walks.
  Json entries(int64_t id) { return deck(id)["entries"]; }
};

inline std::vector<std::string> strings(const Json& list) {
  std::vector<std::string> out;
  for (const auto& v : list) out.push_back(v.get<std::string>());
  return out;
}

}  // namespace tcg::test
