#include <gtest/gtest.h>

#include <simdjson.h>

#include "base/json.hpp"
#include "import/stored_json.hpp"
#include "support/catalog_fixture.hpp"

namespace tcg {
namespace {

TEST(StoredJson, CompactWithKeysInByteOrderAtEveryLevel) {
  struct Case {
    std::string json;
    std::string stored;
  };
  const Case cases[] = {
      {R"({"b": 1, "a": {"d": [{"z": 1, "y": 2}], "c": null}})", R"({"a":{"c":null,"d":[{"y":2,"z":1}]},"b":1})"},
      {R"([3, 1, {"b": [], "a": {}}])", R"([3,1,{"a":{},"b":[]}])"},
      {R"({"a": 1, "B": 2, "é": 3, "_": 4, "aa": 5})", R"({"B":2,"_":4,"a":1,"aa":5,"é":3})"},
      {R"([1.0, 1e20, -0.5, 18446744073709551615, -3, 0, true, false])",
       R"([1.0,1e+20,-0.5,18446744073709551615,-3,0,true,false])"},
      {R"(["a\"b\\c\n\t\u0001/é\u2014"])", "[\"a\\\"b\\\\c\\n\\t\\u0001/é\u2014\"]"},
  };
  simdjson::dom::parser parser;
  for (const Case& c : cases) {
    EXPECT_EQ(stored_json_text(parse_json(c.json).value()), c.stored) << c.json;
    // The Magic bulk file is read with simdjson: the same text from its tree.
    simdjson::dom::element root;
    ASSERT_EQ(parser.parse(c.json).get(root), simdjson::SUCCESS) << c.json;
    std::string from_dom;
    append_stored_json(root, from_dom);
    EXPECT_EQ(from_dom, c.stored) << c.json;
  }
}

// Every JSON text the four importers store is the stored form of itself: compact, with the keys of every
// object, nested ones included, in ascending byte order.
TEST(StoredJson, EveryImporterStoresItsTextsSorted) {
  test::CatalogFixture f;
  test::serve_catalog_samples(f.server, {});
  for (const char* game : {"mtg", "yugioh", "lorcana", "pokemon"}) {
    auto summary = f.sync(game);
    ASSERT_TRUE(summary.ok()) << game << ": " << summary.error().display();
  }
  struct Column {
    const char* table;
    const char* column;
  };
  const Column columns[] = {
      {"cards", "colors"},    {"cards", "color_identity"}, {"cards", "keywords"},          {"cards", "legalities"},
      {"cards", "all_parts"}, {"cards", "attributes"},     {"card_printings", "finishes"},
  };
  auto db = f.app.state().db.lock();
  ASSERT_TRUE(db.ok());
  int64_t nested_objects = 0;
  for (const Column& c : columns) {
    auto st = (*db)->prepare(std::string("SELECT game, ") + c.column + " FROM " + c.table + " WHERE " + c.column +
                             " IS NOT NULL");
    ASSERT_TRUE(st.ok()) << st.error().display();
    int64_t rows = 0;
    while (st->step().value()) {
      ++rows;
      const std::string text = st->get_text(1);
      auto parsed = parse_json(text);
      ASSERT_TRUE(parsed.ok()) << c.table << "." << c.column << ": " << text;
      EXPECT_EQ(stored_json_text(*parsed), text) << st->get_text(0) << " " << c.table << "." << c.column;
      nested_objects += text.find("[{") != std::string::npos || text.find(":{") != std::string::npos;
    }
    EXPECT_GT(rows, 0) << c.table << "." << c.column;
  }
  EXPECT_GT(nested_objects, 0);  // the samples have objects inside objects and arrays
  // The keys the importers name themselves are sorted too, not only those copied from the documents.
  auto attributes = db::query_opt_text(**db, "SELECT attributes FROM cards WHERE game = 'yugioh' LIMIT 1");
  ASSERT_TRUE(attributes.ok() && attributes->has_value());
  EXPECT_EQ(attributes->value().rfind(R"({"archetype":)", 0), 0u) << **attributes;
  EXPECT_LT((*attributes)->find(R"("attribute":)"), (*attributes)->find(R"("banlist_info":)"));
}

}  // namespace
}  // namespace tcg
