/*
 * Checks the text form in which decks are shared: compact JSON in Base64 behind a prefix. Decoding
 * can fail at two stages, each with its own message: first the Base64 layer, then the JSON
 * document inside it. The tests build codes by hand as well as with the encoder, so that a broken
 * document can be wrapped in a sound outer layer.
 */
#include <gtest/gtest.h>

#include "base/base64.hpp"
#include "decks/deck_code.hpp"

namespace tcg {
namespace {

// Wraps any text without going through the encoder, which is how malformed JSON gets past the
// Base64 stage.
std::string code_of_json(std::string_view json) { return std::string(kDeckCodePrefix) + base64_encode(json); }

TEST(DeckCode, EncodesCompactJsonBehindThePrefix) {
  ShareDeck deck{"Burn ⚡", "modern", {{"Lightning Bolt", 4, "mainboard"}, {"Goblin", 1, "token"}}};
  const std::string code = encode_deck_code(deck);
  // Compared as whole text, so key order, missing spaces and unescaped UTF-8 are all part of the
  // format.
  EXPECT_EQ(
      code,
      code_of_json(
          R"({"name":"Burn ⚡","format":"modern","cards":[{"n":"Lightning Bolt","q":4,"c":"mainboard"},{"n":"Goblin","q":1,"c":"token"}]})"));
  auto back = decode_deck_code(code);
  ASSERT_TRUE(back.ok()) << back.error().display();
  EXPECT_EQ(back->name, "Burn ⚡");
  ASSERT_EQ(back->cards.size(), 2u);
  EXPECT_EQ(back->cards[1].c, "token");
}

TEST(DeckCode, AcceptsOnlyStrictPaddedBase64) {
  const std::string json = R"({"name":"A","format":"casual","cards":[]})";
  const std::string base = base64_encode(json);
  struct Case {
    std::string code;
    bool ok;
  };
  std::string padded;
  // Lengthens the name until the Base64 ends in '='. With "A" the JSON is 41 bytes, two more than
  // a multiple of three, so the first try already has one '='.
  for (std::string name = "A"; padded.empty() || padded.back() != '='; name += "A")
    padded = base64_encode(R"({"name":")" + name + R"(","format":"casual","cards":[]})");
  std::string unpadded = padded;
  while (unpadded.back() == '=') unpadded.pop_back();
  std::string url_safe = base64_encode(R"({"name":"~~~?","format":"casual","cards":[]})");
  // Without a '+' or '/' the swap below would change nothing and the code would still be valid.
  ASSERT_TRUE(url_safe.find_first_of("+/") != std::string::npos);
  for (char& c : url_safe) c = c == '+' ? '-' : c == '/' ? '_' : c;
  // Blanks around the code and a missing prefix are accepted. A line break inside, a lower-case
  // prefix, missing padding and the URL-safe alphabet are not.
  const Case cases[] = {
      {std::string(kDeckCodePrefix) + base, true},
      {"  \t" + std::string(kDeckCodePrefix) + base + "\n", true},
      {base, true},
      {std::string(kDeckCodePrefix) + base.substr(0, 10) + "\n" + base.substr(10), false},
      {"tmdeck1:" + base, false},
      {std::string(kDeckCodePrefix) + unpadded, false},
      {std::string(kDeckCodePrefix) + url_safe, false},
  };
  for (const auto& c : cases) {
    auto r = decode_deck_code(c.code);
    EXPECT_EQ(r.ok(), c.ok) << c.code;
    if (!c.ok && !r.ok()) {
      EXPECT_EQ(r.error().display(), "invalid input: not a valid Tallowmere deck code") << c.code;
    }
  }
}

TEST(DeckCode, RefusesAnyOtherDocumentAsCorrupt) {
  // Among these, 4.0 is refused though it is a whole number, 9223372036854775808 is one more than
  // a signed 64-bit integer holds, and a repeated key is an error instead of the last one winning.
  const char* corrupt[] = {
      "not json",
      R"({"name":"A","cards":[]})",
      R"({"name":"A","format":"casual","cards":[{"n":"Opt","q":4.0,"c":"mainboard"}]})",
      R"({"name":"A","format":"casual","cards":[{"n":"Opt","q":"4","c":"mainboard"}]})",
      R"({"name":"A","format":"casual","cards":[{"n":"Opt","q":9223372036854775808,"c":"mainboard"}]})",
      R"({"name":null,"format":"casual","cards":[]})",
      R"({"name":"A","name":"B","format":"casual","cards":[]})",
      R"({"name":"A","format":"casual","cards":[{"n":"Opt","q":1,"q":2,"c":"mainboard"}]})",
      R"({"name":"A","format":"casual","cards":["Opt"]})",
      R"({"name":"A","format":"casual","cards":[]} x)",
      "{\"name\":\"\xff\",\"format\":\"casual\",\"cards\":[]}",
  };
  for (const char* json : corrupt) {
    auto r = decode_deck_code(code_of_json(json));
    ASSERT_FALSE(r.ok()) << json;
    EXPECT_EQ(r.error().display(), "invalid input: deck code is corrupt") << json;
  }
  EXPECT_EQ(decode_deck_code("   ").error().display(), "invalid input: deck code is corrupt");  // empty Base64
  // Only the shape is checked: unknown keys, another key order, a negative quantity and a blank
  // name all pass, so a caller has to judge the values itself.
  auto extra = decode_deck_code(code_of_json(
      R"( {"cards":[{"c":"mainboard","set":"M10","q":-3,"n":"Opt"}],"format":"casual","name":"  ","x":1} )"));
  ASSERT_TRUE(extra.ok()) << extra.error().display();
  EXPECT_EQ(extra->cards[0].q, -3);
  EXPECT_EQ(extra->name, "  ");
}

}  // namespace
}  // namespace tcg
