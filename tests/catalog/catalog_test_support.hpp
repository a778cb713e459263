#pragma once
// Shared by the catalogue tests: a started program holding the test catalogue, and short readers of
// card replies.
#include <string>
#include <vector>

#include "core/games.hpp"
#include "support/catalog_fixture.hpp"
#include "support/test_app.hpp"

namespace tcg::test {

class CatalogApp : public TestApp {
 public:
  CatalogApp() { add_catalog(state()); }

  void set_game(const std::string& game) {
    auto db = state().db.lock();
    ASSERT_TRUE(db.ok());
    ASSERT_TRUE(store_active_game(**db, game).ok());
  }
  void set_currency(const std::string& code) {
    exec("INSERT OR REPLACE INTO app_settings (key, value) VALUES ('currency', '" + code + "')");
  }
  void exec(const std::string& sql) {
    auto db = state().db.lock();
    ASSERT_TRUE(db.ok());
    auto s = (*db)->exec(sql);
    ASSERT_TRUE(s.ok()) << s.error().display();
  }
};

// The "name" of each card of a JSON list, in list order.
inline std::vector<std::string> names_of(const Json& cards) {
  std::vector<std::string> out;
  for (const auto& c : cards) out.push_back(c.at("name").get<std::string>());
  return out;
}

}  // namespace tcg::test
