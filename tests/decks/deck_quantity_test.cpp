// One bound on a deck entry's copies at every way a deck card row is written, and sums over decks and
// collections that are refused rather than wrapped past 64 bits.
#include <gtest/gtest.h>

#include "base/base64.hpp"
#include "core/deck_limits.hpp"
#include "decks/deck_app.hpp"
#include "decks/deck_link.hpp"

namespace tcg {
namespace {

// The edit commands refuse with this text plus the number. The import errors also put the card's
// name in the middle, so the import cases spell out their texts in full.
const std::string kRefusal = "invalid input: a deck entry holds at most 999 copies, not ";

// Builds a deck code: a fixed prefix, then the JSON document in base64. Json::array keeps the list
// of one card an array, since plain braces around a single object may be read as the object
// itself.
std::string code_with(int64_t quantity) {
  const Json doc = {{"name", "Rats"},
                    {"format", "casual"},
                    {"cards", Json::array({{{"n", "Opt"}, {"q", quantity}, {"c", "mainboard"}}})}};
  return "TMDECK1:" + base64_encode(doc.dump());
}

// The list a deck site's document becomes, as the page then imports it.
std::string linked_list(int64_t quantity) {
  const Json doc = {
      {"name", "Rats"},
      {"format", "casual"},
      {"boards", {{"mainboard", {{"cards", {{"a", {{"quantity", quantity}, {"card", {{"name", "Opt"}}}}}}}}}}}};
  auto list = moxfield_deck_list(doc);
  // An EXPECT, because ASSERT cannot be used in a function that returns a value; on failure the
  // empty string is returned instead of reading a missing list. The converter does not apply the
  // bound itself: 5000 copies pass through here and are refused only by the import.
  EXPECT_TRUE(list.ok()) << list.error().display();
  return list.ok() ? list->list : std::string();
}

TEST(DeckQuantityCap, EveryImportRefusesAnEntryPastTheBoundAndStoresNothing) {
  struct Case {
    const char* what;
    std::string command;
    Json args;
    std::string error;  // empty: accepted
  };
  const auto text = [](const std::string& list) {
    return Json{{"name", "Rats"}, {"format", "casual"}, {"text", list}};
  };
  // The text, code and link routes must all stop at the same bound, 999 accepted and anything
  // above refused. In "4 Shock\n1000 Opt" the first line is valid, so the case also shows that a
  // later bad line keeps the earlier one from being stored. 9223372036854775807 is the largest
  // signed 64-bit value, so it can still be read as a number and named in the error.
  const Case cases[] = {
      {"text at the bound", "import_deck", text("999 Opt"), ""},
      {"text past it", "import_deck", text("4 Shock\n1000 Opt"),
       "invalid input: Opt: a deck entry holds at most 999 copies, not 1000"},
      {"text at 64 bits", "import_deck", text("9223372036854775807x Opt"),
       "invalid input: Opt: a deck entry holds at most 999 copies, not 9223372036854775807"},
      {"code at the bound", "import_deck_code", {{"code", code_with(999)}}, ""},
      {"code past it",
       "import_deck_code",
       {{"code", code_with(2147483647)}},
       "invalid input: Opt: a deck entry holds at most 999 copies, not 2147483647"},
      {"link at the bound", "import_deck", text(linked_list(999)), ""},
      {"link past it", "import_deck", text(linked_list(5000)),
       "invalid input: Opt: a deck entry holds at most 999 copies, not 5000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A new app for each case, so the row counts below see only what this command stored.
    test::DeckApp app;
    if (c.error.empty()) {
      const Json r = app.ok(c.command, c.args);
      EXPECT_EQ(app.rows(r["deck_id"]), std::vector<std::string>{"mainboard opt-xln 999"});
    } else {
      EXPECT_EQ(app.fails(c.command, c.args), c.error);
      // Neither count can be negative, so a sum of 0 means both tables are empty: a refused import
      // leaves no deck without cards behind.
      EXPECT_EQ(app.count("SELECT COUNT(*) FROM decks") + app.count("SELECT COUNT(*) FROM deck_cards"), 0);
    }
  }
}

TEST(DeckQuantityCap, EveryEditRefusesAnEntryPastTheBoundAndChangesNothing) {
  struct Case {
    const char* what;
    std::string command;
    Json args;                      // "D" in a deckId / deck_id place is the deck
    std::string error;              // empty: accepted
    std::vector<std::string> rows;  // the deck's rows afterwards
  };
  // Each row is within the bound, but any two of them merged make 600 + 600 = 1200, which the move
  // and printing switch cases rely on.
  const std::vector<std::string> before = {"mainboard bolt-lea 600", "mainboard bolt-m10 600",
                                           "sideboard bolt-m10 600"};
  const auto entry = [](const char* printing, int64_t quantity) {
    return Json{
        {"entry", {{"deck_id", "D"}, {"scryfall_id", printing}, {"category", "mainboard"}, {"quantity", quantity}}}};
  };
  const auto inc = [](int64_t delta) {
    return Json{{"deckId", "D"}, {"scryfallId", "bolt-m10"}, {"category", "mainboard"}, {"delta", delta}};
  };
  // An increment is judged by its result: 600 + 399 = 999 is accepted and 600 + 400 = 1000
  // refused. With INT64_MAX the sum has no 64-bit value, so the error says "more" instead of a
  // number. INT64_MIN takes the row below zero, which removes it and is no error. Setting replaces
  // the old count, so its error names the given quantity. In the replace case the first card is
  // fine and the second is not, and the old rows must all survive.
  const Case cases[] = {
      {"set at the bound",
       "set_deck_card",
       entry("opt-xln", 999),
       "",
       {"mainboard bolt-lea 600", "mainboard bolt-m10 600", "mainboard opt-xln 999", "sideboard bolt-m10 600"}},
      {"set past it", "set_deck_card", entry("opt-xln", 1000), kRefusal + "1000", before},
      {"set over a row", "set_deck_card", entry("bolt-m10", INT64_MAX), kRefusal + "9223372036854775807", before},
      {"add up to the bound",
       "increment_deck_card",
       inc(399),
       "",
       {"mainboard bolt-lea 600", "mainboard bolt-m10 999", "sideboard bolt-m10 600"}},
      {"add past it", "increment_deck_card", inc(400), kRefusal + "1000", before},
      {"add past 64 bits", "increment_deck_card", inc(INT64_MAX), kRefusal + "more", before},
      {"take past 64 bits",
       "increment_deck_card",
       inc(INT64_MIN),
       "",
       {"mainboard bolt-lea 600", "sideboard bolt-m10 600"}},
      {"move merging past it",
       "move_deck_card",
       {{"deckId", "D"}, {"scryfallId", "bolt-m10"}, {"fromCategory", "sideboard"}, {"toCategory", "mainboard"}},
       kRefusal + "1200",
       before},
      {"printing switch merging past it",
       "set_deck_card_printing",
       {{"deckId", "D"}, {"category", "mainboard"}, {"fromScryfallId", "bolt-lea"}, {"toScryfallId", "bolt-m10"}},
       kRefusal + "1200",
       before},
      {"replace past it",
       "replace_deck_cards",
       {{"deckId", "D"},
        {"cards",
         {{{"scryfall_id", "opt-xln"}, {"category", "mainboard"}, {"quantity", 1}},
          {{"scryfall_id", "opt-xln"}, {"category", "sideboard"}, {"quantity", 1000}}}}},
       kRefusal + "1000",
       before},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test::DeckApp app;
    const int64_t d = app.new_deck();
    app.set(d, "bolt-lea", "mainboard", 600);
    app.set(d, "bolt-m10", "mainboard", 600);
    app.set(d, "bolt-m10", "sideboard", 600);
    Json args = c.args;
    // The table is built before any deck exists, so the real id is filled in here. The check
    // matters because operator[] on a JSON object would add the missing key to the arguments.
    if (args.contains("deckId")) args["deckId"] = d;
    if (args.contains("entry")) args["entry"]["deck_id"] = d;
    if (c.error.empty()) {
      app.ok(c.command, args);
    } else {
      EXPECT_EQ(app.fails(c.command, args), c.error);
    }
    // Compared after success and refusal alike, so a command that reports an error but has already
    // changed a row fails here.
    EXPECT_EQ(app.rows(d), c.rows);
  }
}

// Rows stored before the bound (or a collection count edited to anything) make sums past 64 bits: the
// reports refuse them instead of answering a wrapped number.
TEST(DeckQuantityCap, SumsPast64BitsAreRefusedNotWrapped) {
  test::DeckApp app;
  const int64_t d = app.new_deck();
  const std::string id = std::to_string(d);
  // Written with SQL because the commands refuse such quantities. Each row fits in 64 bits on its
  // own, and only their sum does not.
  app.exec("INSERT INTO deck_cards (deck_id, scryfall_id, category, quantity) VALUES (" + id +
           ", 'opt-xln', 'mainboard', 9223372036854775807), (" + id +
           ", 'vial-dst', 'mainboard', 9223372036854775807)");
  EXPECT_EQ(app.fails("deck_buildability", {{"deckId", d}}),
            "invalid input: the deck's or the collection's quantities are too large to count");

  test::DeckApp other;
  const int64_t e = other.new_deck();
  other.set(e, "opt-xln", "mainboard", 5);
  // Here the difference is what overflows: 5 wanted minus -9223372036854775807 owned is 5 past the
  // 64-bit maximum, although each number fits by itself.
  other.exec(
      "INSERT INTO collection_items (scryfall_id, quantity, added_at) VALUES ('opt-xln', -9223372036854775807, 'x')");
  const std::string uncountable = "invalid input: the deck's or the collection's quantities are too large to count";
  EXPECT_EQ(other.fails("deck_buildability", {{"deckId", e}}), uncountable);
  // The report over all decks has to refuse as well, not just the one for a single deck.
  EXPECT_EQ(other.fails("missing_cards"), uncountable);
  // With a sensible count in the same row the report works again: 5 wanted, 2 owned, 5 - 2 = 3
  // missing.
  other.exec("UPDATE collection_items SET quantity = 2");
  const Json report = other.ok("deck_buildability", {{"deckId", e}});
  EXPECT_EQ(report["total_cards"], 5);
  EXPECT_EQ(report["owned_cards"], 2);
  EXPECT_EQ(report["missing"][0]["missing"], 3);
}

}  // namespace
}  // namespace tcg
