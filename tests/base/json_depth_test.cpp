/*
 * Checks that both JSON parsers accept 512 levels of nesting, refuse 513 with a set error text,
 * and do not count brackets inside strings.
 */
#include <gtest/gtest.h>

#include "base/json.hpp"

namespace tcg {
namespace {

// nested(2) gives [[1]]; the inner value adds no level of its own.
std::string nested(int depth, const std::string& inner = "1") {
  return std::string(depth, '[') + inner + std::string(depth, ']');
}

TEST(JsonReader, RefusesNestingPastItsLimitBeforeBuildingAValue) {
  struct Case {
    std::string text;
    bool ok;
  };
  const Case cases[] = {
      {nested(512), true},
      {nested(513), false},
      {nested(100000), false},
      {"{\"a\":" + nested(600) + "}", false},
      // Brackets inside strings are text, escaped quotes included.
      {"[\"" + std::string(2000, '[') + "\\\"" + std::string(2000, '{') + "\"]", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 40));
    for (auto parse : {&parse_json, &parse_json_strict}) {
      auto v = parse(c.text);
      EXPECT_EQ(v.ok(), c.ok);
      if (!v.ok()) {
        // A prefix test: rfind at position 0 matches only at the start, so the text after it may
        // vary.
        EXPECT_EQ(v.error().display().rfind("serialization error: nesting deeper than 512 levels", 0), 0u)
            << v.error().display();
      }
    }
  }
}

}  // namespace
}  // namespace tcg
