#pragma once
// Shared by the collection tests: the catalogue program with short ways to add entries and read
// counts back.
#include <gtest/gtest.h>

#include <string>

#include "catalog/catalog_test_support.hpp"

namespace tcg::test {

class CollectionApp : public CatalogApp {
 public:
  // Adds one entry through the command and returns its id; `extra` holds further item members.
  int64_t add(const std::string& scryfall_id, int64_t quantity = 1, Json extra = Json::object()) {
    extra["scryfall_id"] = scryfall_id;
    extra["quantity"] = quantity;
    return ok("add_collection_item", {{"item", extra}}).get<int64_t>();
  }
  int64_t add_wish(const std::string& scryfall_id, Json extra = Json::object()) {
    extra["scryfall_id"] = scryfall_id;
    return ok("add_wishlist_item", {{"item", extra}}).get<int64_t>();
  }
  // The entry with this id in the reply of a listing command, or null.
  Json listed(const std::string& command, int64_t id) {
    for (const auto& entry : ok(command))
      if (entry["id"] == id) return entry;
    return nullptr;
  }
  int64_t count(const std::string& sql) {
    auto db = state().db.lock();
    EXPECT_TRUE(db.ok());
    auto v = db::query_int(**db, sql);
    EXPECT_TRUE(v.ok()) << sql << ": " << (v.ok() ? "" : v.error().display());
    return v.ok() ? *v : -1;
  }
  // Makes every insert into `table` fail once it holds `rows` rows, the way a full disk would.
  void fail_inserts_after(const std::string& table, int rows) {
    exec("CREATE TEMP TRIGGER fail_inserts BEFORE INSERT ON main." + table + " WHEN (SELECT COUNT(*) FROM main." +
         table + ") >= " + std::to_string(rows) + " BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END");
  }
  void poison_lock() {
    auto db = state().db.lock();
    ASSERT_TRUE(db.ok());
    db->poison();
  }
};

}  // namespace tcg::test
