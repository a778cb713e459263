/*
 * Checks the JSON helpers from four sides: the two parsers' depth limit and error texts, lenient
 * lookups through DocView, strict typed reads through read_json and read_member, and the two ways
 * of producing text. DocView answers a mismatch with an empty result, while the strict readers
 * answer it with an InvalidInput error whose wording is fixed here. The writer test feeds the same
 * values to a JsonWriter and to a Json tree and compares the final texts, so both sides must be
 * filled in the same order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "base/json.hpp"
#include "base/json_writer.hpp"

namespace tcg {
namespace {

// Wraps inner in depth pairs of brackets: nested(2) gives "[[1]]". The deepest level is opened by
// the bracket at column depth, which is what the expected columns below count on.
std::string nested(size_t depth, const std::string& inner = "1") {
  return std::string(depth, '[') + inner + std::string(depth, ']');
}

TEST(ParseJson, RefusesNestingBeyondTheLimitWithTheReadersError) {
  // The error is compared as a prefix, so a case may give just the start of the message.
  struct Case {
    std::string name;
    std::string text;
    std::string error;  // empty: parses
  };
  const std::string too_deep = "serialization error: nesting deeper than " + std::to_string(kMaxJsonDepth) + " levels";
  // The column names the first bracket past the limit. Plain nesting reaches it at kMaxJsonDepth +
  // 1. Behind {"x": the object is already level one, so the bracket numbered kMaxJsonDepth is one
  // too many, and the five characters in front put it at column kMaxJsonDepth + 5. Texts of 100000
  // levels report the same column as those one level over, so the fault is placed where the limit
  // is crossed, not at the end of the nesting.
  const Case cases[] = {
      {"at the limit", nested(kMaxJsonDepth), ""},
      {"one level more", nested(kMaxJsonDepth + 1),
       too_deep + " at line 1, column " + std::to_string(kMaxJsonDepth + 1)},
      {"far too deep", nested(100000), too_deep + " at line 1, column " + std::to_string(kMaxJsonDepth + 1)},
      {"objects count as well", R"({"x":)" + nested(kMaxJsonDepth) + "}",
       too_deep + " at line 1, column " + std::to_string(kMaxJsonDepth + 5)},
      {"far too deep, with a command after it", R"({"x":)" + nested(100000) + R"(,"cmd":"get_paths"})",
       too_deep + " at line 1, column " + std::to_string(kMaxJsonDepth + 5)},
      {"brackets inside strings do not count", "[\"" + std::string(100000, '[') + "\\\"{\"]", ""},
      {"escaped quotes inside strings do not end them",
       "[\"" + std::string(2000, '[') + "\\\"" + std::string(2000, '{') + "\"]", ""},
      {"the line of the fault", "[\n\n" + nested(kMaxJsonDepth), too_deep + " at line 3, column "},
      {"other faults as the reader describes them", "[1,",
       "serialization error: [json.exception.parse_error.101] parse error at line 1, column 4: syntax error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both parsers must agree on each case, on the wording of the error as well as on whether the
    // text parses.
    for (auto parse : {&parse_json, &parse_json_strict}) {
      auto parsed = parse(c.text);
      if (c.error.empty()) {
        EXPECT_TRUE(parsed.ok()) << parsed.error().display();
      } else {
        // An assertion that ends the test, because the next line reads the error, which exists
        // only if parsing failed.
        ASSERT_FALSE(parsed.ok());
        // rfind with position 0 can match only at the start, so a result of 0 means the message
        // begins with the expected text.
        EXPECT_EQ(parsed.error().display().rfind(c.error, 0), 0u) << parsed.error().display();
      }
    }
  }
}

TEST(DocView, MissingMembersAndOtherTypesReadAsAbsent) {
  // The value of u is 2^64 - 1, which fits uint64 but not int64. Together with the negative i it
  // shows both ways an integer can miss the range asked for.
  const Json doc = parse_json(R"({"s": "text", "i": -3, "u": 18446744073709551615, "f": 1.5, "b": true,
    "n": null, "a": ["x", 2, "y", {"k": "v"}], "o": {"inner": {"deep": "here"}}})")
                       .value();
  const DocView d(doc);
  EXPECT_EQ(d["s"].string(), "text");
  EXPECT_EQ(d["i"].string(), std::nullopt);
  EXPECT_EQ(d["missing"].string(), std::nullopt);
  // Looking up a key below a string is no error: the result is absent again, so chains of lookups
  // need no check at each step.
  EXPECT_EQ(d["s"]["below a string"].string(), std::nullopt);
  EXPECT_EQ(d["i"].int64(), -3);
  EXPECT_EQ(d["i"].uint64(), std::nullopt);
  EXPECT_EQ(d["u"].int64(), std::nullopt);
  EXPECT_EQ(d["u"].uint64(), 18446744073709551615ull);
  // A fraction is not cut down to an integer, whereas number() below accepts the integer -3 and
  // widens it to -3.0.
  EXPECT_EQ(d["f"].int64(), std::nullopt);
  EXPECT_EQ(d["f"].number(), 1.5);
  EXPECT_EQ(d["i"].number(), -3.0);
  EXPECT_EQ(d["s"].number(), std::nullopt);
  EXPECT_EQ(d["b"].boolean(), true);
  EXPECT_EQ(d["n"].boolean(), std::nullopt);
  // A member holding null exists but has no value of any asked type; exists() is what tells it
  // from a missing member.
  EXPECT_TRUE(d["n"].exists());
  EXPECT_FALSE(d["missing"].exists());
  EXPECT_EQ(d["f"].scalar_text(), "1.5");
  EXPECT_EQ(d["i"].scalar_text(), "-3");
  EXPECT_EQ(d["s"].scalar_text(), "text");
  // scalar_text covers strings and numbers; a boolean has no scalar text.
  EXPECT_EQ(d["b"].scalar_text(), std::nullopt);
  // strings() skips the elements that are not strings, here the 2 and the object, so its length
  // can be smaller than size(), which counts all four.
  EXPECT_EQ(d["a"].strings(), (std::vector<std::string>{"x", "y"}));
  EXPECT_EQ(d["a"].size(), 4u);
  EXPECT_EQ(d["a"].elements().size(), 4u);
  EXPECT_EQ(d["a"].elements()[3]["k"].string(), "v");
  EXPECT_TRUE(d["s"].elements().empty());
  EXPECT_TRUE(d["o"].strings().empty());
  EXPECT_EQ(d.at({"o", "inner", "deep"}).string(), "here");
  // The path breaks at "nothing", and the remaining step "deep" stays absent instead of failing.
  EXPECT_FALSE(d.at({"o", "nothing", "deep"}).exists());
  ASSERT_EQ(d["o"].members().size(), 1u);
  EXPECT_EQ(d["o"].members()[0].first, "inner");
  EXPECT_TRUE(d["a"].members().empty());
  EXPECT_EQ(d["o"]["inner"].copy_or_null(), (Json{{"deep", "here"}}));
  EXPECT_EQ(d["missing"].copy_or_null(), Json(nullptr));
  // A view made without a document behaves like an absent value.
  EXPECT_EQ(DocView()["x"].size(), 0u);
}

TEST(StrictReader, MismatchesFailWithOneWording) {
  struct Case {
    std::string json;
    std::string error;
  };
  // The wording separates a wrong type from a wrong range: 7.0 is refused as floating point
  // although it is whole, while 9223372036854775808, one above INT64_MAX, is an integer with an
  // invalid value.
  const Case cases[] = {
      {R"("7")", "invalid type: string \"7\", expected i64"},
      {"7.0", "invalid type: floating point `7.0`, expected i64"},
      {"9223372036854775808", "invalid value: integer `9223372036854775808`, expected i64"},
      {"null", "invalid type: null, expected i64"},
  };
  for (const Case& c : cases) {
    int64_t out = 0;
    Status read = read_json(parse_json(c.json).value(), out);
    ASSERT_FALSE(read.ok()) << c.json;
    EXPECT_EQ(read.error().kind(), AppError::Kind::InvalidInput);
    EXPECT_EQ(read.error().detail(), c.error);
  }
  std::optional<std::vector<std::string>> list;
  EXPECT_TRUE(read_json(parse_json(R"(["a", "b"])").value(), list).ok());
  EXPECT_EQ(list, (std::vector<std::string>{"a", "b"}));
  // One element of the wrong type fails the whole list, and the message describes that element
  // without its position.
  EXPECT_EQ(read_json(parse_json(R"(["a", 1])").value(), list).error().detail(),
            "invalid type: integer `1`, expected a string");
  std::string member;
  EXPECT_EQ(read_member(Json::object(), "key", member).error().detail(), "missing field `key`");
}

// A value's text: compact, UTF-8 kept, an invalid sequence replaced rather than thrown on.
TEST(JsonText, InvalidUtf8IsReplacedNotThrown) {
  // The bytes EF BF BD are U+FFFD, the Unicode replacement character, put in place of the invalid
  // byte; the text around it stays as it was.
  EXPECT_EQ(json_text(Json{{"path", "/home/a\xff.jpg"}}), "{\"path\":\"/home/a\xEF\xBF\xBD.jpg\"}");
  EXPECT_EQ(json_text(Json("plain ü")), "\"plain ü\"");
  // Json keeps members in insertion order, so b stays before a; the plain nlohmann::json below
  // sorts its keys and puts a first.
  EXPECT_EQ(json_text(Json{{"b", 1}, {"a", "\xc3"}}), "{\"b\":1,\"a\":\"\xEF\xBF\xBD\"}");
  EXPECT_EQ(json_text(nlohmann::json{{"b", 1}, {"a", "\xc3"}}, 2), "{\n  \"a\": \"\xEF\xBF\xBD\",\n  \"b\": 1\n}");
}

// The writer's text must be the tree's dump, byte for byte: the page and its tests read replies of both.
// It takes plain text eight bytes at a time and whole numbers by their digits, so every byte that
// needs an escape or a check comes at every place of a word and across words, and the numbers around
// the bounds of the whole-number form.
TEST(JsonWriter, WritesWhatTheTreeDumps) {
  std::vector<std::string> strings = {"",
                                      "plain",
                                      "say \"hi\"",
                                      "back\\slash/",
                                      "\x7f del",
                                      "Ærø 日本 🐉",
                                      "\xe2\x80\xa8 line sep",
                                      "a\xff",
                                      "\xc3",
                                      "\xed\xa0\x80 surrogate",
                                      "\xf4\x90\x80\x80 too high",
                                      "\xc0\xaf overlong",
                                      "ok \xe2\x82 cut"};
  for (int c = 0; c < 0x20; ++c) strings.push_back(std::string("x") + static_cast<char>(c) + "y");
  for (const std::string special :
       {"\"", "\\", "\n", "\x1f", "\x7f", " ", "\xc3\xa6", "\xe2\x80\x94", "\xff", "\xc3"}) {
    // Seven letters in front make the special the eighth byte, the last of the first word, and a
    // two-byte character then runs over into the second word.
    for (size_t before : {0, 1, 6, 7, 8, 9, 15, 16, 17})
      for (size_t after : {0, 1, 7, 8, 9})
        strings.push_back(std::string(before, 'a') + special + std::string(after, 'z'));
  }
  // Built by count, since a literal would end at the zero byte.
  strings.push_back(std::string(1, '\0') + std::string(9, 'a'));
  strings.push_back(R"({"standard":"legal","modern":"not_legal"})");
  std::vector<double> numbers = {0.0,
                                 -0.0,
                                 1.0,
                                 2.5,
                                 0.1 + 0.2,
                                 1e20,
                                 1e21,
                                 1e-7,
                                 -123456.789,
                                 5e-324,
                                 std::numeric_limits<double>::max(),
                                 std::nan(""),
                                 INFINITY,
                                 1e15 - 1,
                                 1e15 + 1,
                                 -(1e15 - 1),
                                 999999999999999.9,
                                 123456789012345.0,
                                 4503599627370495.5};
  // Stored as doubles, so the tree writes 1.0 and not 1; the writer has to keep that ending for
  // whole numbers.
  for (int i = -1000; i <= 2000; ++i) numbers.push_back(i);
  for (int i = 0; i < 2000; ++i) numbers.push_back(i / 100.0);
  for (double p = 1; p < 1e16; p *= 10) numbers.insert(numbers.end(), {p, p - 1, p + 1, -p});
  // Runs up to 2^53, from where on doubles can no longer hold each whole number.
  for (double p = 1; p < 1e16; p *= 2) numbers.insert(numbers.end(), {p, p - 1, -p + 1});
  const int64_t integers[] = {0, -1, 42, INT64_MIN, INT64_MAX};

  JsonWriter out;
  Json tree = Json::array();
  out.begin_array();
  for (const auto& s : strings) {
    out.string(s);
    tree.push_back(s);
  }
  for (double d : numbers) {
    out.number(d);
    tree.push_back(d);
  }
  // Integers go through their own call: 42 is written as 42, where the double would be 42.0.
  for (int64_t n : integers) {
    out.integer(n);
    tree.push_back(n);
  }
  out.begin_object();
  Json object = Json::object();
  out.key("k\n\"");
  out.boolean(true);
  object["k\n\""] = true;
  for (size_t i = 0; i < strings.size(); ++i) {  // each key once
    // The index keeps the keys distinct, as strings holds some texts twice ("\xc3" for one). The
    // tree would merge equal keys into one member.
    out.key(std::to_string(i) + strings[i]);
    out.null();
    object[std::to_string(i) + strings[i]] = nullptr;
  }
  out.key("empty");
  out.begin_array();
  out.end_array();
  object["empty"] = Json::array();
  out.key("nested");
  out.begin_object();
  out.key("n");
  out.null();
  out.end_object();
  object["nested"] = Json{{"n", nullptr}};
  out.end_object();
  // The tree's object is filled apart and appended once complete, at the point where the writer
  // has just closed its own.
  tree.push_back(object);
  out.begin_object();
  out.end_object();
  tree.push_back(Json::object());
  out.boolean(false);
  tree.push_back(false);
  out.end_array();
  // The replace handler is needed because dump throws on invalid UTF-8 by default, and several of
  // the strings are invalid on purpose.
  EXPECT_EQ(std::move(out).take().text, tree.dump(-1, ' ', false, Json::error_handler_t::replace));
}

}  // namespace
}  // namespace tcg
