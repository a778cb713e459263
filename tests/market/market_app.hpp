#pragma once
// A started program holding the test catalogue, with short helpers for the marketplace commands.
#include <gtest/gtest.h>

#include <string>

#include "db/sqlite.hpp"
#include "support/catalog_fixture.hpp"
#include "support/test_app.hpp"

namespace tcg::test {

class MarketApp : public TestApp {
 public:
  MarketApp() { add_catalog(state()); }

  // A draft of the user's; published when `active`.
  int64_t listing(const std::string& printing, double price, int64_t quantity = 1, bool active = true) {
    const int64_t id =
        ok("create_listing", Json{{"listing", {{"scryfall_id", printing}, {"price", price}, {"quantity", quantity}}}})
            .get<int64_t>();
    if (active) ok("publish_listing", Json{{"id", id}, {"active", true}});
    return id;
  }
  // The listing's stock gone to 0 beside the commands, as a sale elsewhere leaves it.
  void sell_out(int64_t listing) {
    exec("UPDATE marketplace_listings SET quantity = 0 WHERE id = " + std::to_string(listing));
  }
  void add(int64_t listing, int64_t quantity) {
    ok("add_to_cart", Json{{"listingId", listing}, {"quantity", quantity}});
  }
  Json cart() { return ok("get_cart"); }

  // Everything checkout may change, as one comparable text.
  std::string market_state() {
    return *text(
        "SELECT COALESCE((SELECT group_concat(id || ':' || quantity || ':' || status, ',') FROM marketplace_listings), "
        "'-') || ' | ' ||"
        " COALESCE((SELECT group_concat(id || ':' || listing_id || ':' || quantity, ',') FROM cart_items), '-') || ' | "
        "' ||"
        " (SELECT COUNT(*) FROM orders) || ' ' || (SELECT COUNT(*) FROM order_items) || ' ' ||"
        " (SELECT COUNT(*) FROM transactions)");
  }
};

inline std::vector<std::string> keys_of(const Json& object) {
  std::vector<std::string> keys;
  for (auto& [k, _] : object.items()) keys.push_back(k);
  return keys;
}

}  // namespace tcg::test
