// Bulk edits of selections: what each changes, what it counts (duplicates, unknown ids, empty lists)
// and that a failure mid-selection changes nothing.
#include <gtest/gtest.h>

#include "collection/collection_test_support.hpp"

namespace tcg {
namespace {

using test::CollectionApp;

// Reads the entry back through list_collection, so the assertions check what the app lists and not
// just the count an edit replied. An id that is no longer listed gives null, which the move test
// relies on.
Json entry(CollectionApp& app, int64_t id) { return app.listed("list_collection", id); }

TEST(BulkEdits, UpdateChangesTheGivenColumnsOfEveryEntry) {
  CollectionApp app;
  int64_t a = app.add("bolt-m10", 2, {{"location", "Box"}, {"foil", true}});
  int64_t b = app.add("opt-xln", 9, {{"condition", "LP"}});
  int64_t other = app.add("helix-rav", 3);

  // The delta is added to each entry's own quantity: 2 + 2 = 4 and 9 + 2 = 11. The reply is the
  // number of entries changed, not the number of cards.
  EXPECT_EQ(app.ok("bulk_update_collection", {{"edit", {{"ids", {a, b}}, {"quantity_delta", 2}}}}), 2);
  EXPECT_EQ(entry(app, a)["quantity"], 4);
  EXPECT_EQ(entry(app, b)["quantity"], 11);

  // The two entries reach 1 by different ways: 4 - 10 = -6 is raised to 1, while 11 - 10 is
  // exactly 1.
  EXPECT_EQ(app.ok("bulk_update_collection", {{"edit", {{"ids", {a, b}}, {"quantity_delta", -10}}}}), 2);
  EXPECT_EQ(entry(app, a)["quantity"], 1);  // never below 1
  EXPECT_EQ(entry(app, b)["quantity"], 1);

  // False and the empty string are real values here, not signs of a missing field: they must
  // overwrite the first entry's foil flag and its "Box" location. A null delta is accepted
  // alongside them.
  EXPECT_EQ(app.ok("bulk_update_collection", {{"edit",
                                               {{"ids", {a, b, 999, a}},
                                                {"condition", "Mint"},
                                                {"foil", false},
                                                {"language", "de"},
                                                {"location", ""},
                                                {"quantity_delta", nullptr}}}}),
            3);  // the repeated id counts twice, the unknown one not at all
  // The entries began with different conditions and locations, so equal values now show that both
  // were overwritten.
  for (int64_t id : {a, b}) {
    Json e = entry(app, id);
    EXPECT_EQ(e["condition"], "Mint");  // stored as given
    EXPECT_EQ(e["foil"], false);
    EXPECT_EQ(e["language"], "de");
    EXPECT_EQ(e["location"], "");
  }
  // Nothing given still counts the existing entries and changes no value.
  EXPECT_EQ(app.ok("bulk_update_collection", {{"edit", {{"ids", {a, 999}}}}}), 1);
  EXPECT_EQ(entry(app, a)["condition"], "Mint");
  Json untouched = entry(app, other);
  // This id was in none of the selections, so a change here would mean an update reached beyond
  // its ids.
  EXPECT_EQ(untouched["quantity"], 3);
  EXPECT_EQ(untouched["condition"], "NM");
}

TEST(BulkEdits, RemoveTradeAndMoveCountWhatTheyChanged) {
  CollectionApp app;
  // The fields are set to distinctive values so that the wish made from this entry can be
  // recognised, and so that what carries over can be told from what does not.
  int64_t five =
      app.add("bolt-m10", 3,
              {{"foil", true}, {"notes", "spare"}, {"condition", "HP"}, {"purchase_price", 2.0}, {"location", "Box"}});
  int64_t six = app.add("opt-xln");
  int64_t seven = app.add("helix-rav");
  // A wish for the same card exists beforehand, otherwise merging and adding would look the same
  // after the move.
  app.add_wish("bolt-m10");

  // Marking counts once per listed id that exists, so one entry named twice gives 2. Moving and
  // removing, below, count an entry once however often it is named.
  EXPECT_EQ(app.ok("set_collection_trade", {{"ids", {six, six}}, {"on", true}}), 2);
  EXPECT_EQ(app.ok("set_collection_trade", {{"ids", {six}}, {"on", true}}), 1);  // already marked still counts
  EXPECT_EQ(entry(app, six)["for_trade"], true);
  EXPECT_EQ(app.ok("set_collection_trade", {{"ids", {six, 999}}, {"on", false}}), 1);
  EXPECT_EQ(entry(app, six)["for_trade"], false);

  // The entry can leave the collection only once, so the repeat adds nothing: 1 + 0 + 0 = 1.
  EXPECT_EQ(app.ok("bulk_move_to_wishlist", {{"ids", {five, five, 999}}}), 1);
  EXPECT_TRUE(entry(app, five).is_null());
  Json wishes = app.ok("list_wishlist");
  ASSERT_EQ(wishes.size(), 2u);  // not merged with the existing wish
  // The foil flag picks out the moved wish, so the test does not depend on the list's order. The
  // size assertion above must come first, as both indexes need to exist.
  Json moved = wishes[0]["foil"] == true ? wishes[0] : wishes[1];
  EXPECT_EQ(moved["quantity"], 3);
  EXPECT_EQ(moved["notes"], "spare");
  EXPECT_EQ(moved["priority"], 0);
  // The purchase price of 2.0 does not turn into a target price.
  EXPECT_TRUE(moved["target_price"].is_null());

  EXPECT_EQ(app.ok("bulk_remove_collection", {{"ids", {seven, seven, 999}}}), 1);
  // Of the three entries one was moved and one removed, which leaves the one used for the trade
  // flag.
  EXPECT_EQ(app.ok("list_collection").size(), 1u);
}

TEST(BulkEdits, AFailureInTheSelectionChangesNothing) {
  CollectionApp app;
  int64_t a = app.add("bolt-m10", 2);
  int64_t b = app.add("opt-xln", 2);
  // RAISE(ABORT) undoes only the statement that failed, so a change already made to the first
  // entry would survive unless the whole selection is rolled back. The trigger is temporary and
  // exists only on the connection that created it, so it has to be made on the one the commands
  // use.
  app.exec("CREATE TEMP TRIGGER refuse_opt BEFORE UPDATE ON main.collection_items WHEN OLD.id = " + std::to_string(b) +
           " BEGIN SELECT RAISE(ABORT, 'refused'); END");
  // This one stops both removing and moving, since a move also deletes the collection row.
  app.exec("CREATE TEMP TRIGGER refuse_delete BEFORE DELETE ON main.collection_items WHEN OLD.id = " +
           std::to_string(b) + " BEGIN SELECT RAISE(ABORT, 'refused'); END");
  EXPECT_EQ(app.fails("bulk_update_collection", {{"edit", {{"ids", {a, b}}, {"quantity_delta", 1}}}}),
            "database error: refused");
  EXPECT_EQ(app.fails("set_collection_trade", {{"ids", {a, b}}, {"on", true}}), "database error: refused");
  EXPECT_EQ(app.fails("bulk_remove_collection", {{"ids", {a, b}}}), "database error: refused");
  EXPECT_EQ(app.fails("bulk_move_to_wishlist", {{"ids", {a, b}}}), "database error: refused");
  // The first entry precedes the refused one in each selection, so it would show a partial edit: a
  // quantity of 3 or a set trade flag.
  Json e = entry(app, a);
  EXPECT_EQ(e["quantity"], 2);
  EXPECT_EQ(e["for_trade"], false);
  EXPECT_EQ(app.count("SELECT COUNT(*) FROM collection_items"), 2);
  // The failed move must leave no wish behind either, so both tables are covered by the rollback.
  EXPECT_EQ(app.count("SELECT COUNT(*) FROM wishlist_items"), 0);
}

TEST(BulkEdits, EmptySelectionsAndMalformedArguments) {
  CollectionApp app;
  // Each row holds a command, its arguments and the exact error text. A bad element refuses the
  // whole list even when a valid id comes before it.
  const test::Refusal refused[] = {
      {"bulk_update_collection",
       {{"edit", {{"condition", "NM"}}}},
       "invalid args `edit` for command `bulk_update_collection`: missing field `ids`"},
      {"bulk_update_collection",
       {{"edit", {{"ids", {1, 2.5}}}}},
       "invalid args `edit` for command `bulk_update_collection`: invalid type: floating point `2.5`, expected i64"},
      {"bulk_update_collection",
       {{"edit", Json::array({Json::array({1})})}},
       "invalid args `edit` for command `bulk_update_collection`: invalid type: sequence, expected struct "
       "BulkCollectionEdit"},
      {"bulk_remove_collection",
       {{"ids", {1, nullptr}}},
       "invalid args `ids` for command `bulk_remove_collection`: invalid type: null, expected i64"},
      {"set_collection_trade",
       {{"ids", {1}}, {"on", 1}},
       "invalid args `on` for command `set_collection_trade`: invalid type: integer `1`, expected a boolean"},
      {"bulk_move_to_wishlist",
       {{"ids", "1"}},
       "invalid args `ids` for command `bulk_move_to_wishlist`: invalid type: string \"1\", expected a sequence"},
  };
  app.refuses(refused);

  // Empty selections reply 0 without the database, even with its lock poisoned.
  app.poison_lock();
  EXPECT_EQ(app.ok("bulk_update_collection", {{"edit", {{"ids", Json::array()}, {"foil", true}}}}), 0);
  EXPECT_EQ(app.ok("bulk_remove_collection", {{"ids", Json::array()}}), 0);
  EXPECT_EQ(app.ok("bulk_move_to_wishlist", {{"ids", Json::array()}}), 0);
  EXPECT_EQ(app.ok("set_collection_trade", {{"ids", Json::array()}, {"on", true}}), 0);
  // A selection with an id does need the lock. This shows that the poisoning took effect and that
  // the zeros above came from an early return.
  EXPECT_EQ(app.fails("bulk_remove_collection", {{"ids", {1}}}), "state is locked or unavailable");
}

}  // namespace
}  // namespace tcg
