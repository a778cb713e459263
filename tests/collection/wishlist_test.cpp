// The wishlist through its commands: defaults, price alerts and the alert count, the summary, the
// list import, the move into the collection and the haves matching.
#include <gtest/gtest.h>

#include "collection/collection_test_support.hpp"

namespace tcg {
namespace {

using test::CollectionApp;

// Finds one wish by id in the list_wishlist answer. A missing id gives a null Json, which the
// tests use to show that a row is gone.
Json wish(CollectionApp& app, int64_t id) { return app.listed("list_wishlist", id); }

// Higher priority comes first, then the card's name. Jace has 2, charm, helix and opt share 0, and
// bolt has -3. Charm is added last but still leads its group, so the order of adding plays no
// part.
TEST(Wishlist, AddStoresDefaultsAndListsByPriorityThenName) {
  CollectionApp app;
  // Quantities below 1 are raised to 1 (this 0 and the -5 below), while a negative priority is
  // stored as given.
  int64_t opt = app.add_wish("opt-xln", {{"quantity", 0}});
  int64_t bolt = app.add_wish("bolt-m10", {{"quantity", -5}, {"priority", -3}, {"notes", "cheap one"}});
  int64_t jace = app.add_wish("jace-wwk", {{"quantity", 4}, {"foil", true}, {"priority", 2}});
  int64_t helix = app.add_wish("helix-rav", {{"notes", nullptr}});
  // Belongs to another game than the active one, so it must not appear in the list below.
  app.add_wish("pokemon:base1-58");
  // The array form of the record.
  int64_t charm = app.ok("add_wishlist_item", {{"item", {"charm-rtr", 2, false, 0, nullptr}}}).get<int64_t>();

  Json list = app.ok("list_wishlist");
  std::vector<int64_t> ids;
  for (const auto& w : list) ids.push_back(w["id"].get<int64_t>());
  EXPECT_EQ(ids, (std::vector<int64_t>{jace, charm, helix, opt, bolt}));
  Json o = wish(app, opt);
  EXPECT_EQ(o["quantity"], 1);
  EXPECT_EQ(o["foil"], false);
  EXPECT_EQ(o["priority"], 0);
  EXPECT_TRUE(o["notes"].is_null());
  EXPECT_TRUE(o["target_price"].is_null());
  EXPECT_EQ(o["alert"], false);
  EXPECT_EQ(o["card"]["name"], "Opt");
  std::vector<std::string> keys;
  for (auto it = o.begin(); it != o.end(); ++it) keys.push_back(it.key());
  // This order is not alphabetical, so the check also fails if the keys come out sorted instead of
  // in the order they were written.
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "quantity", "foil", "priority", "notes", "target_price", "alert",
                                            "added_at", "card"}));
  Json b = wish(app, bolt);
  EXPECT_EQ(b["quantity"], 1);
  EXPECT_EQ(b["priority"], -3);
  EXPECT_EQ(b["notes"], "cheap one");
  EXPECT_EQ(wish(app, jace)["quantity"], 4);

  EXPECT_EQ(app.fails("add_wishlist_item", {{"item", {{"quantity", 1}}}}),
            "invalid args `item` for command `add_wishlist_item`: missing field `scryfall_id`");
  // A fractional quantity is refused, not rounded.
  EXPECT_EQ(app.fails("add_wishlist_item", {{"item", {{"scryfall_id", "opt-xln"}, {"quantity", 1.5}}}}),
            "invalid args `item` for command `add_wishlist_item`: invalid type: floating point `1.5`, expected i64");
  // The five-element array above is accepted, but one with only two elements is refused as a
  // whole.
  EXPECT_EQ(
      app.fails("add_wishlist_item", {{"item", {"opt-xln", 1}}}),
      "invalid args `item` for command `add_wishlist_item`: invalid type: sequence, expected struct NewWishlistItem");
  // An unknown card is only caught by the foreign key when the row is inserted, so the error is a
  // database error and not one about the arguments.
  EXPECT_EQ(app.fails("add_wishlist_item", {{"item", {{"scryfall_id", "nope"}}}}),
            "database error: FOREIGN KEY constraint failed");

  app.ok("remove_wishlist_item", {{"id", opt}});
  // Removing an id that does not exist succeeds as well.
  app.ok("remove_wishlist_item", {{"id", 999}});
  EXPECT_TRUE(wish(app, opt).is_null());
}

// An alert is on when the price of the wanted finish is at or below the target. A foil wish
// without a foil price is compared by the normal price.
TEST(Wishlist, AlertsCompareTheWantedFinishsPriceWithTheTarget) {
  CollectionApp app;
  struct Case {
    const char* printing;
    bool foil;
    Json target;
    bool alert;
  };
  const Case cases[] = {
      {"bolt-m10", false, 2.5, true},                                            // equal to the price
      {"bolt-m10", true, 9.99, false},                                           // foil price 10
      {"bolt-m10", true, 10.0, true},       {"serra-lea", true, 150.0, true},    // no foil price: the normal price
      {"opt-xln", false, 0.05, false},      {"thopter-atq", false, 5.0, false},  // no price at all
      {"thopter-atq", false, 2e9, false},  // ... not even under a huge target, but it is counted
      {"helix-rav", false, nullptr, false},
  };
  std::vector<int64_t> ids;
  for (const auto& c : cases) {
    // Foil bolt is added twice. Each add must make its own row, because ids[i] is later checked
    // against cases[i].
    int64_t id = app.add_wish(c.printing, {{"foil", c.foil}});
    ids.push_back(id);
    app.ok("set_wishlist_target", {{"id", id}, {"target", c.target}});
  }
  for (size_t i = 0; i < ids.size(); ++i) {
    Json w = wish(app, ids[i]);
    EXPECT_EQ(w["alert"], cases[i].alert) << i;
    EXPECT_EQ(w["target_price"], cases[i].target) << i;
  }
  // The count and the alert flag treat a missing price differently: thopter never shows an alert,
  // and it is counted under the target 2e9 but not under 5.0.
  EXPECT_EQ(app.ok("wishlist_alert_count"), 4);  // the three alerts and the unpriced entry under 2e9

  // Clearing a target clears its alert; an unknown id changes nothing.
  app.ok("set_wishlist_target", {{"id", ids[0]}});
  // Leaving the target out of the call clears it, so the entry that was on at 2.5 goes off.
  EXPECT_EQ(wish(app, ids[0])["alert"], false);
  EXPECT_TRUE(app.ok("set_wishlist_target", {{"id", 999}, {"target", 1}}).is_null());
  // One less than the 4 above, from the cleared target alone; the call for id 999 added nothing.
  EXPECT_EQ(app.ok("wishlist_alert_count"), 3);
  EXPECT_EQ(app.fails("set_wishlist_target", {{"id", ids[0]}, {"target", "1"}}),
            "invalid args `target` for command `set_wishlist_target`: invalid type: string \"1\", expected f64");

  // The count covers the active game only, so the three Magic entries drop out.
  app.set_game("pokemon");
  EXPECT_EQ(app.ok("wishlist_alert_count"), 0);
}

TEST(Wishlist, SummaryCountsPrintingsAndPricesTheWantedFinish) {
  CollectionApp app;
  // With no wishes the sums are zeros, not null.
  EXPECT_EQ(app.ok("wishlist_summary"), (Json{{"unique_cards", 0}, {"total_cards", 0}, {"estimated_cost_usd", 0.0}}));
  app.add_wish("bolt-m10", {{"quantity", 2}});                  // 2 x 2.5
  app.add_wish("bolt-m10", {{"quantity", 1}, {"foil", true}});  // 10
  app.add_wish("serra-lea", {{"foil", true}});                  // no foil price: 150
  app.add_wish("thopter-atq", {{"quantity", 3}});               // unpriced: 0
  app.add_wish("pokemon:base1-4");
  Json s = app.ok("wishlist_summary");
  // The two bolt rows are one printing, so bolt, serra and thopter make 3. The copies are 2 + 1 +
  // 1 + 3 = 7 and the cost is 5 + 10 + 150 + 0 = 165. The Pokémon wish is left out of all three.
  EXPECT_EQ(s["unique_cards"], 3);
  EXPECT_EQ(s["total_cards"], 7);
  EXPECT_DOUBLE_EQ(s["estimated_cost_usd"].get<double>(), 165.0);
  app.set_currency("eur");  // 2 x 2 + 8 + 120
  EXPECT_DOUBLE_EQ(app.ok("wishlist_summary")["estimated_cost_usd"].get<double>(), 132.0);
}

TEST(Wishlist, ImportAddsARowPerResolvedEntry) {
  CollectionApp app;
  app.add_wish("opt-xln");
  // The heading is skipped without being reported, names match in any case, and a name that is not
  // found is listed once for each line it stands on.
  Json got = app.ok("import_wishlist", {{"text", "Sideboard\n2 Opt\n4x counterspell\nNope\n-1 Opt\nNope\n"}});
  EXPECT_EQ(got, (Json{{"imported", 3}, {"unmatched", {"Nope", "Nope"}}}));
  // The import does not merge: the row from add_wish stays beside the two new ones.
  EXPECT_EQ(app.count("SELECT COUNT(*) FROM wishlist_items WHERE scryfall_id = 'opt-xln'"), 3);
  // In order: the row added first, "2 Opt", "4x counterspell", and "-1 Opt" raised to 1.
  EXPECT_EQ(app.count("SELECT SUM(quantity) FROM wishlist_items"), 1 + 2 + 4 + 1);
  EXPECT_EQ(app.count("SELECT COUNT(*) FROM wishlist_items WHERE foil != 0 OR priority != 0 OR notes IS NOT NULL"), 0);
  // A text with only comments, headings and blank lines is an error. A card line that matches
  // nothing, as in the next call, is a success with 0 imported.
  EXPECT_EQ(app.fails("import_wishlist", {{"text", "// comment\nDeck\n\n"}}),
            "invalid input: no cards found in the list");
  EXPECT_EQ(app.ok("import_wishlist", {{"text", "Nope"}}), (Json{{"imported", 0}, {"unmatched", {"Nope"}}}));

  // The table holds 4 rows by now, so the first Opt goes in as the fifth and the second one fails.
  // The import is not undone as a whole.
  app.fail_inserts_after("wishlist_items", 5);
  EXPECT_EQ(app.fails("import_wishlist", {{"text", "Opt\nOpt\nOpt\n"}}), "database error: database or disk is full");
  EXPECT_EQ(app.count("SELECT COUNT(*) FROM wishlist_items"), 5);  // the first one stayed
}

TEST(Wishlist, MoveToCollectionTakesQuantityAndFinish) {
  CollectionApp app;
  // Of these fields only quantity and finish reach the collection. The notes are lost, and
  // condition and language get their defaults.
  int64_t id = app.add_wish("jace-wwk", {{"quantity", 3}, {"foil", true}, {"notes", "dropped"}});
  app.ok("set_wishlist_target", {{"id", id}, {"target", 50}});
  int64_t entry = app.ok("move_wishlist_to_collection", {{"id", id}}).get<int64_t>();
  EXPECT_TRUE(wish(app, id).is_null());
  Json items = app.ok("list_collection");
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0]["id"], entry);
  EXPECT_EQ(items[0]["quantity"], 3);
  EXPECT_EQ(items[0]["foil"], true);
  EXPECT_EQ(items[0]["condition"], "NM");
  EXPECT_EQ(items[0]["language"], "en");
  EXPECT_TRUE(items[0]["notes"].is_null());
  EXPECT_EQ(items[0]["for_trade"], false);
  // The wish is gone after the first move, so a second one finds nothing to move.
  EXPECT_EQ(app.fails("move_wishlist_to_collection", {{"id", id}}), "not found: wishlist item " + std::to_string(id));

  // A failing delete is reported; the collection entry made before it stays.
  int64_t opt = app.add_wish("opt-xln");
  // The trigger lets the insert into the collection pass and stops only the delete. A TEMP trigger
  // fires just on the connection that created it, so this relies on the commands using the same
  // one.
  app.exec(
      "CREATE TEMP TRIGGER keep_wishes BEFORE DELETE ON main.wishlist_items BEGIN SELECT RAISE(ABORT, 'refused'); END");
  EXPECT_EQ(app.fails("move_wishlist_to_collection", {{"id", opt}}), "database error: refused");
  // Jace and opt: the refused second move of jace added no entry, while opt is now in both lists.
  EXPECT_EQ(app.ok("list_collection").size(), 2u);
  EXPECT_FALSE(wish(app, opt).is_null());
}

// A match reports the wish's own quantity, not the one in the pasted text: "4 LIGHTNING BOLT"
// gives one row with 2 and one with 1. Opt is not wished for, so it gives none.
TEST(Wishlist, HavesMatchNamesOfEveryGameInAnyCase) {
  CollectionApp app;
  app.add_wish("bolt-m10", {{"quantity", 2}});
  app.add_wish("bolt-lea");
  app.add_wish("counter-mh2");
  app.add_wish("pokemon:base1-58", {{"quantity", 3}});
  app.set_currency("eur");  // always dollars
  Json got = app.ok("match_wishlist_haves", {{"listText", "4 LIGHTNING BOLT\n1 pikachu\n1 Opt\n"}});
  // Sorted by text so that the check does not depend on the order of the matches; the expected
  // rows below are written in that sorted order.
  std::sort(got.begin(), got.end(), [](const Json& a, const Json& b) { return a.dump() < b.dump(); });
  Json want = Json::array({{{"name", "Lightning Bolt"}, {"quantity", 1}, {"price", 400.0}},
                           {{"name", "Lightning Bolt"}, {"quantity", 2}, {"price", 2.5}},
                           {{"name", "Pikachu"}, {"quantity", 3}, {"price", 2.0}}});
  EXPECT_EQ(got, want);
  // A wish without a price still matches, with a null price.
  EXPECT_EQ(app.ok("match_wishlist_haves", {{"listText", "1 Counterspell"}}),
            Json::array({{{"name", "Counterspell"}, {"quantity", 1}, {"price", nullptr}}}));
  // Unlike import_wishlist, a list without cards is no error here.
  EXPECT_EQ(app.ok("match_wishlist_haves", {{"listText", "// nothing\n"}}), Json::array());
}

}  // namespace
}  // namespace tcg
