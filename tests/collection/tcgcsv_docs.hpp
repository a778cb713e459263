#pragma once
// Small tcgcsv documents the refresh tests write themselves (the published samples are Pokémon only),
// and a started program with a loopback tcgcsv service.
#include <cstdint>
#include <string>
#include <vector>

#include "base/json.hpp"
#include "support/catalog_fixture.hpp"

namespace tcg::test {

inline Json tcgcsv_results(Json items) { return Json{{"totalItems", items.size()}, {"success", true}, {"results", items}}; }

inline Json tcgcsv_group(uint64_t id, const std::string& name) { return Json{{"groupId", id}, {"name", name}}; }

// A card product: its "Number" after another element, as TCGplayer lists them.
inline Json card_product(uint64_t id, const std::string& number) {
  return Json{{"productId", id},
              {"name", "Card " + number},
              {"extendedData", Json::array({Json{{"name", "Rarity"}, {"value", "Rare"}},
                                            Json{{"name", "Number"}, {"value", number}}})}};
}

inline Json sealed_product(uint64_t id, const std::string& name) {
  return Json{{"productId", id}, {"name", name}, {"extendedData", Json::array({Json{{"name", "Description"}, {"value", "Box"}}})}};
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
  void fail(const std::string& path, int status) { server.serve("/tcgplayer" + path, FixtureReply::json("{}", status)); }
  int requests(const std::string& path) const { return server.requests("/tcgplayer" + path); }
  std::vector<std::string> add_set(const std::string& game, const std::string& code, const std::string& name,
                                   const std::vector<std::string>& numbers) {
    auto db = app.state().db.lock();
    return add_test_set(**db, game, code, name, numbers);
  }
};

}  // namespace tcg::test
