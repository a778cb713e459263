#pragma once
// Small tcgcsv documents the refresh tests write themselves (the published samples are Pokémon only),
// and a started program with a loopback tcgcsv service.
#include <cstdint>
#include <future>
#include <string>
#include <vector>

#include "base/json.hpp"
#include "support/catalog_fixture.hpp"

namespace tcg::test {

inline Json tcgcsv_results(Json items) {
  return Json{{"totalItems", items.size()}, {"success", true}, {"results", items}};
}

inline Json tcgcsv_group(uint64_t id, const std::string& name) { return Json{{"groupId", id}, {"name", name}}; }

// A card product: its "Number" after another element, as TCGplayer lists them.
inline Json card_product(uint64_t id, const std::string& number) {
  return Json{{"productId", id},
              {"name", "Card " + number},
              {"extendedData", Json::array({Json{{"name", "Rarity"}, {"value", "Rare"}},
                                            Json{{"name", "Number"}, {"value", number}}})}};
}

inline Json sealed_product(uint64_t id, const std::string& name) {
  return Json{{"productId", id},
              {"name", name},
              {"extendedData", Json::array({Json{{"name", "Description"}, {"value", "Box"}}})}};
}

inline Json price_row(uint64_t id, double market, const std::string& sub_type = "Normal") {
  return Json{{"productId", id}, {"marketPrice", market}, {"midPrice", nullptr}, {"subTypeName", sub_type}};
}

// A program and a loopback tcgcsv service whose base address is url("/tcgplayer").
struct TcgcsvFixture : CatalogFixture {
  std::string base() const { return server.url("/tcgplayer"); }
  // Serves one document at "/tcgplayer{path}".
  void serve(const std::string& path, const Json& doc, int status = 200) {
    server.serve("/tcgplayer" + path, FixtureReply::json(doc.dump(), status));
  }
  void fail(const std::string& path, int status) {
    server.serve("/tcgplayer" + path, FixtureReply::json("{}", status));
  }
  int requests(const std::string& path) const { return server.requests("/tcgplayer" + path); }
  // Runs `refresh` on a thread of its own while the reply at "/tcgplayer{held}" waits, and writes on the
  // interface's connection meanwhile with no busy time-out: the write must not wait for the refresh.
  // The refresh's result.
  template <class Refresh>
  auto refresh_while_the_interface_writes(const std::string& held, Refresh refresh) {
    server.hold("/tcgplayer" + held);
    auto running = std::async(std::launch::async, refresh);
    server.wait_for_requests("/tcgplayer" + held, 1);
    {
      auto db = app.state().db.lock();
      EXPECT_TRUE(db.ok());
      EXPECT_TRUE((*db)->exec("PRAGMA busy_timeout = 0").ok());
      const Status write = (*db)->exec("INSERT INTO app_settings (key, value) VALUES ('tm_probe', 'written')");
      EXPECT_TRUE(write.ok()) << write.error().display();
      EXPECT_TRUE((*db)->exec("PRAGMA busy_timeout = 5000").ok());
    }
    server.release("/tcgplayer" + held);
    auto result = running.get();
    EXPECT_EQ(text("SELECT value FROM app_settings WHERE key = 'tm_probe'"), "written");
    return result;
  }
  std::vector<std::string> add_set(const std::string& game, const std::string& code, const std::string& name,
                                   const std::vector<std::string>& numbers) {
    auto db = app.state().db.lock();
    return add_test_set(**db, game, code, name, numbers);
  }
};

}  // namespace tcg::test
