// Query texts longer than any real query are refused at once, and whatever a user types, the answer is
// results or this program's own refusal, never SQLite's internal texts.
#include <gtest/gtest.h>

#include <string>

#include "catalog/catalog_test_support.hpp"

namespace tcg {
namespace {

std::string repeat(const std::string& s, size_t times) {
  std::string out;
  for (size_t i = 0; i < times; ++i) out += s;
  return out;
}

// The limit is inclusive: 4096 bytes are answered and 4097 are refused, for the search and the
// scan alike, each with its own wording.
TEST(QueryLimits, TextsPastTheLimitAreRefused) {
  test::CatalogApp app;
  struct Case {
    const char* command;
    std::string text;
    std::string refusal;  // empty: answered
  };
  const std::string search_refusal = "invalid input: the search text is too long (at most 4096 bytes)";
  const std::string scan_refusal = "invalid input: the scanned text is too long (at most 4096 bytes)";
  // "é" takes two bytes in UTF-8, so 2049 of them make 4098 bytes and are refused, although they
  // are far fewer than 4096 characters.
  const Case cases[] = {
      {"search_cards", std::string(4096, 'b'), ""},
      {"search_cards", std::string(4097, 'b'), search_refusal},
      {"search_cards", std::string(1 << 20, 'b'), search_refusal},
      {"search_cards", repeat("é", 2049), search_refusal},  // bytes count, not characters
      {"scan_match", std::string(4096, 'b'), ""},
      {"scan_match", std::string(4097, 'b'), scan_refusal},
      {"scan_match", repeat("lightning bolt ", 35000), scan_refusal},
  };
  for (const auto& c : cases) {
    // The search takes its text inside a query object, the scan directly among its arguments.
    Json args = std::string(c.command) == "search_cards" ? Json{{"query", {{"text", c.text}}}} : Json{{"text", c.text}};
    auto r = app.call(c.command, args);
    SCOPED_TRACE(std::string(c.command) + " of " + std::to_string(c.text.size()) + " bytes");
    if (c.refusal.empty()) {
      EXPECT_TRUE(r.ok) << r.value.dump().substr(0, 300);
    } else {
      EXPECT_FALSE(r.ok);
      EXPECT_EQ(r.value, c.refusal);
    }
  }
}

TEST(QueryLimits, HostileQueriesGetResultsOrAClearRefusal) {
  test::CatalogApp app;
  // Each repeated text comes to 4095 or 4096 bytes, for example 585 times 7 is 4095, so it passes
  // the length check and reaches the query handling behind it. The last query has a short text but
  // 20000 colours, a size that the text limit does not cover.
  const Json queries[] = {
      {{"text", repeat("a ", 2048)}},
      {{"text", repeat("o:a or ", 585)}},
      {{"text", repeat("-t:x ", 819)}},
      {{"text", repeat("(", 2046) + "bolt" + repeat(")", 2046)}},
      {{"text", repeat("%_*", 1365)}},
      {{"text", repeat("\"", 4096)}},
      {{"text", "bolt"}, {"colors", Json(std::vector<std::string>(20000, "R"))}},
  };
  for (const auto& q : queries) {
    auto r = app.call("search_cards", {{"query", q}});
    const std::string shown = r.value.dump().substr(0, 200);
    SCOPED_TRACE(q.dump().substr(0, 60));
    // Either outcome is accepted, but a refusal has to be a plain string that begins with the
    // program's own prefix; rfind from position 0 matches at the start alone.
    if (!r.ok) {
      ASSERT_TRUE(r.value.is_string()) << shown;
      EXPECT_EQ(r.value.get<std::string>().rfind("invalid input: ", 0), 0u) << shown;
    }
    // These are pieces of SQLite's messages for its own limits. They are looked for in successful
    // answers too, within the first 200 bytes of the reply.
    for (const char* internal : {"LIKE or GLOB", "Expression tree", "SQL variables", "parser stack"})
      EXPECT_EQ(shown.find(internal), std::string::npos) << shown;
  }
  // The program still searches.
  EXPECT_EQ(test::names_of(app.ok("search_cards", {{"query", {{"text", "lightning bolt"}}}})["cards"]),
            std::vector<std::string>{"Lightning Bolt"});
}

}  // namespace
}  // namespace tcg
