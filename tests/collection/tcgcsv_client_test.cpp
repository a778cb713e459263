// The tcgcsv documents, the price pick and the matching keys, on tables and on the published samples.
#include "import/sources/tcgcsv_client.hpp"

#include <gtest/gtest.h>

#include "support/catalog_fixture.hpp"
#include "support/fixture_server.hpp"

namespace tcg {
namespace {

// Checks how tcgcsv data becomes look-ups: card numbers and set names turn into comparison keys,
// the group, product and price documents turn into lists and maps, and the client fetches such
// documents over HTTP. The pure functions run on case tables, the document readers on inline JSON
// and on fixture files loaded through sample, and the fetching tests on a loopback server that
// each of them creates. A sample path runs from category to group, as in 3/635/prices.json. No
// state passes from one test to another.
Json sample(const std::string& path) {
  return Json::parse(test::read_file(test::fixtures_dir() / "tcgcsv/tcgplayer" / path));
}

TEST(TcgcsvKeys, PlainNumberKeys) {
  struct Case {
    const char* number;
    const char* key;
  };
  // The key is the part before the slash, trimmed, lower-cased and stripped of punctuation, and
  // only then of leading zeros: "001/165" gives "1", but "TG05/TG30" keeps its zero because
  // letters come first. "000" must leave one "0" instead of nothing, and "-/-" has no usable
  // character, so its key is empty. The last steps also hold beyond ASCII: a no-break space is
  // trimmed and É becomes é.
  const Case cases[] = {
      {"001/165", "1"},       {"TG05/TG30", "tg05"},    {"  045a  ", "45a"}, {"000", "0"},
      {"SWSH001", "swsh001"}, {"A-12", "a12"},          {"-/-", ""},         {"", ""},
      {"0/5", "0"},           {"\u00a012\u2003", "12"}, {"ÉX-7", "éx7"},     {"1 / 2", "1"},
      {"01/64", "1"},         {"247/191", "247"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(plain_number_key(c.number), c.key) << c.number;
    // Pokémon numbers take the plain rule unchanged, so both functions must agree on the whole
    // table.
    EXPECT_EQ(tcgcsv_number_key("pokemon", c.number), c.key) << c.number;
  }
}

TEST(TcgcsvKeys, YugiohSetKeys) {
  struct Case {
    const char* game;
    const char* number;
    const char* key;
  };
  // For yugioh the dash stays as a separator, and the letters between it and the digits are
  // dropped: "LOB-EN001" becomes "lob", "-" and "1", so differing language letters meet on one
  // key. Zeros inside the prefix survive, as in "ra01-0". Without digits the dash still ends the
  // key ("abc-"), and without a dash the plain form remains ("xyz"). The last two rows show that
  // the same number keeps its letters and zeros under another game.
  const Case cases[] = {
      {"yugioh", "LOB-EN001", "lob-1"},     {"yugioh", "SDY-006", "sdy-6"},
      {"yugioh", "LOB-E001", "lob-1"},      {"yugioh", "RA01-EN000", "ra01-0"},
      {"yugioh", "ABC-EN", "abc-"},         {"yugioh", "XYZ", "xyz"},
      {"yugioh", "lob-en001", "lob-1"},     {"yugioh", " LOB-EN001 /x", "lob-1"},
      {"yugioh", "L.O.B-EN-001", "lob-1"},  {"yugioh", "007", "7"},
      {"lorcana", "LOB-EN001", "loben001"}, {"mtg", "LOB-EN001", "loben001"},
  };
  for (const Case& c : cases) EXPECT_EQ(tcgcsv_number_key(c.game, c.number), c.key) << c.game << " " << c.number;
}

TEST(TcgcsvKeys, SetNameTokensAndSimilarity) {
  // The leading set code, the ampersand and the word "set" carry no weight in a comparison, so a
  // name made only of "Set" has no tokens at all.
  EXPECT_EQ(set_name_tokens("SV01: Scarlet & Violet Base Set"), (std::set<std::string>{"scarlet", "violet", "base"}));
  EXPECT_EQ(set_name_tokens("Base Set"), (std::set<std::string>{"base"}));
  EXPECT_EQ(set_name_tokens("SWSH12: Silver Tempest: Trainer Gallery"),
            (std::set<std::string>{"silver", "tempest", "trainer", "gallery"}));
  EXPECT_EQ(set_name_tokens("Pokémon GO"), (std::set<std::string>{"pokémon", "go"}));
  EXPECT_TRUE(set_name_tokens("Set").empty());
  EXPECT_TRUE(set_name_tokens("").empty());

  struct Case {
    const char* a;
    const char* b;
    double similarity;
  };
  // Similarity is the shared tokens divided by the distinct tokens of both names. "Base Set" gives
  // {base} and the Scarlet & Violet name gives three tokens, one of them shared, hence 1/3; the
  // two Legend names share 4 of 6. Two names without tokens score 0, not 1, so "Set" does not even
  // match itself.
  const Case cases[] = {
      {"Base Set", "SV01: Scarlet & Violet Base Set", 1.0 / 3},
      {"Set", "Set", 0},
      {"Set", "Base Set", 0},
      {"Jungle", "Jungle", 1},
      {"Surging Sparks", "SV08: Surging Sparks", 1},
      {"Legend of Blue Eyes White Dragon", "Legend of Blue Eyes", 4.0 / 6},
      {"Jungle", "Fossil", 0},
      {"", "Jungle", 0},
  };
  for (const Case& c : cases) {
    // Both argument orders are checked because the measure must be symmetric.
    EXPECT_DOUBLE_EQ(set_name_similarity(c.a, c.b), c.similarity) << c.a << " / " << c.b;
    EXPECT_DOUBLE_EQ(set_name_similarity(c.b, c.a), c.similarity) << c.b << " / " << c.a;
  }
}

TEST(TcgcsvPrices, SubTypeRanks) {
  struct Case {
    const char* name;
    int rank;
  };
  // A lower rank is preferred. "unlimited" is tested before "1st edition", so a name holding both
  // ranks 3, while "Limited" does not contain "unlimited" and falls to 4 with the other unknown
  // names. Case is ignored but spaces are not: "Normal " is no longer an exact match and also gets
  // 4.
  const Case cases[] = {
      {"Normal", 0},
      {"NORMAL", 0},
      {"Holofoil", 1},
      {"REVERSE HOLOFOIL", 2},
      {"Unlimited", 3},
      {"Unlimited Holofoil", 3},
      {"1st Edition", 5},
      {"1st Edition Holofoil", 5},
      {"1st Edition Unlimited", 3},
      {"Limited", 4},
      {"", 4},
      {"Normal ", 4},
  };
  for (const Case& c : cases) EXPECT_EQ(subtype_rank(c.name), c.rank) << c.name;
}

TEST(TcgcsvPrices, OnePricePerProduct) {
  using Rows = std::vector<TcgcsvPriceRow>;
  const std::nullopt_t none = std::nullopt;
  struct Case {
    const char* what;
    Rows rows;
    std::optional<double> price;
  };
  // Each row holds the market price, the sub type and the mid price. Positive market prices are
  // compared first across all rows of a product, and mid prices count only when there are none. So
  // a Normal row with just a mid of 9.0 loses to a 1st Edition row with a market price of 3.0,
  // although its rank is better. Zero counts as no price, and on equal rank the earlier row wins.
  const Case cases[] = {
      {"normal before holofoil", {{2.00, "Holofoil", none}, {0.50, "Normal", none}}, 0.50},
      {"unlimited before 1st edition", {{5.00, "1st Edition", none}, {2.00, "Unlimited", none}}, 2.00},
      {"any other before 1st edition", {{4.00, "Limited", none}, {5.00, "1st Edition", none}}, 4.00},
      {"ranked after lower-casing", {{3.00, "Limited", none}, {1.00, "REVERSE HOLOFOIL", none}}, 1.00},
      {"mid price when no market price", {{0.0, "Normal", 1.25}, {none, "Holofoil", 2.0}}, 1.25},
      {"a market price beats a better-ranked mid", {{none, "Normal", 9.0}, {3.0, "1st Edition", none}}, 3.0},
      {"nothing positive", {{0.0, "Normal", none}}, none},
      {"negative prices never count", {{-1.0, "Normal", -2.0}}, none},
      {"the first of equal rank", {{1.5, "Normal", none}, {2.5, "Normal", none}}, 1.5},
      {"the only holofoil row", {{7.0, "Holofoil", none}}, 7.0},
  };
  std::unordered_map<uint32_t, Rows> products;
  // The case index serves as the product id, so a single call prices the whole table and also
  // shows that products do not mix.
  for (uint32_t i = 0; i < std::size(cases); ++i) products[i] = cases[i].rows;
  const ProductPriceMap prices = pick_product_prices(products);
  for (uint32_t i = 0; i < std::size(cases); ++i) {
    auto it = prices.find(i);
    // A product without a usable price must be absent from the map, not present with zero; absence
    // is read as nullopt to compare it with the case.
    EXPECT_EQ(it == prices.end() ? std::nullopt : std::optional<double>(it->second), cases[i].price) << cases[i].what;
  }
}

TEST(TcgcsvDocuments, IdsOutsideTheUnsigned32BitRangeAreSkipped) {
  struct Case {
    const char* json;
    std::optional<uint32_t> id;
  };
  // The largest accepted id is 4294967295, the top of the unsigned 32-bit range. "3.0" is refused
  // although its value is whole, because JSON parses it as a floating-point number, and a quoted
  // number is a string, not an id.
  const Case cases[] = {
      {"0", 0u},
      {"4294967295", 4294967295u},
      {"4294967296", std::nullopt},
      {"4294967297", std::nullopt},
      {"-5", std::nullopt},
      {"3.5", std::nullopt},
      {"3.0", std::nullopt},
      {"\"7\"", std::nullopt},
      {"null", std::nullopt},
      {"18446744073709551615", std::nullopt},
  };
  for (const Case& c : cases) {
    const Json v = Json::parse(c.json);
    EXPECT_EQ(read_tcgcsv_id(DocView(v)), c.id) << c.json;
  }
  // 4294967297 would truncate onto product 1: it is skipped, so product 1 keeps key "1".
  const Json products = Json::parse(R"({"results": [
    {"productId": 4294967297, "extendedData": [{"name": "Number", "value": "1"}]},
    {"productId": 1, "extendedData": [{"name": "Number", "value": "1"}]}]})");
  EXPECT_EQ(read_product_numbers(products, "pokemon"), (ProductNumberMap{{"1", 1}}));
  // If the oversized id wrapped onto product 1, its Normal row would outrank the Holofoil one and
  // the price would be 99.0 instead of 2.0.
  const Json prices = Json::parse(R"({"results": [
    {"productId": 4294967297, "marketPrice": 99.0, "subTypeName": "Normal"},
    {"productId": 1, "marketPrice": 2.0, "subTypeName": "Holofoil"}]})");
  EXPECT_EQ(read_product_prices(prices), (ProductPriceMap{{1, 2.0}}));
}

TEST(TcgcsvDocuments, GroupsSkipMalformedElements) {
  const Json doc = Json::parse(R"({"results": [
    {"groupId": 10, "name": "Jungle"}, {"groupId": -5, "name": "Negative"}, {"groupId": 3.5, "name": "Fraction"},
    {"groupId": 11, "name": 7}, {"groupId": 12}, "not an object", {"groupId": 13, "name": ""}]})");
  // An empty name is still a string, so group 13 stays, while a missing or numeric name drops the
  // group. One bad element does not stop the reading of those after it.
  EXPECT_EQ(read_tcgcsv_groups(doc), (std::vector<TcgcsvGroup>{{10, "Jungle"}, {13, ""}}));
  // A wrong overall shape is no error to the three readers: each returns an empty result.
  for (const char* shape : {R"({"results": {"groupId": 1, "name": "x"}})", R"({"totalItems": 1})", "[]", "null"}) {
    EXPECT_TRUE(read_tcgcsv_groups(Json::parse(shape)).empty()) << shape;
    EXPECT_TRUE(read_product_numbers(Json::parse(shape), "mtg").empty()) << shape;
    EXPECT_TRUE(read_product_prices(Json::parse(shape)).empty()) << shape;
  }
  const auto groups = read_tcgcsv_groups(sample("3/groups.json"));
  // ASSERT ends the test here on a wrong count, since front and back need a non-empty vector.
  ASSERT_EQ(groups.size(), 10u);
  EXPECT_EQ(groups.front(), (TcgcsvGroup{24325, "SV: Black Bolt"}));
  EXPECT_EQ(groups.back(), (TcgcsvGroup{635, "Jungle"}));
}

TEST(TcgcsvDocuments, ProductNumbers) {
  const Json doc = Json::parse(R"({"results": [
    {"productId": 1, "extendedData": [{"name": "Rarity", "value": "Rare"}, {"name": "Number", "value": "001/100"}]},
    {"productId": 2, "extendedData": [{"name": "Number", "value": "1"}]},
    {"productId": 3, "extendedData": [{"name": "Number", "value": 4}, {"name": "Number", "value": "4"}]},
    {"productId": 4, "extendedData": []},
    {"productId": 5},
    {"productId": 6, "extendedData": [{"name": "number", "value": "6"}]},
    {"productId": 7, "extendedData": [{"name": "Number", "value": "--"}]},
    {"productId": -8, "extendedData": [{"name": "Number", "value": "8"}]},
    {"productId": 9, "extendedData": [{"name": "Number", "value": "LOB-EN009"}]}]})");
  // Products 1 and 2 both reduce to "1", and the first keeps it. Product 3 is left out because its
  // first "Number" element is not a string; the valid one after it is not tried. Element names
  // match by exact case, which drops product 6, and "--" reduces to an empty key, which is never
  // stored.
  EXPECT_EQ(read_product_numbers(doc, "pokemon"), (ProductNumberMap{{"1", 1}, {"loben009", 9}}));
  // Under yugioh the dash survives, so "--" yields the non-empty key "-" and product 7 is kept.
  EXPECT_EQ(read_product_numbers(doc, "yugioh"), (ProductNumberMap{{"1", 1}, {"-", 7}, {"lob-9", 9}}));

  // Jungle: 64 cards; its 6 sealed products carry no number. Best of Promos repeats numbers, and the first
  // product in the document keeps the key.
  EXPECT_EQ(read_product_numbers(sample("3/635/products.json"), "pokemon").size(), 64u);
  const ProductNumberMap promos = read_product_numbers(sample("3/1455/products.json"), "pokemon");
  EXPECT_EQ(promos.size(), 9u);
  EXPECT_EQ(promos.at("6"), 84616u);  // "Dark Ivysaur - 6", not "… [Winner]" (107876)
  const Json jungle = sample("3/635/products.json");
  int card_products = 0;
  // The 64 products counted here equal the 64 keys above, so no two Jungle cards share a number.
  for (const Json& product : jungle["results"]) card_products += is_card_product(product);
  EXPECT_EQ(card_products, 64);
}

TEST(TcgcsvDocuments, PricesOfTheSamples) {
  // For a product missing from the map, at throws and fails the test; products expected to have no
  // price are therefore checked with count.
  const ProductPriceMap jungle = read_product_prices(sample("3/635/prices.json"));
  EXPECT_DOUBLE_EQ(jungle.at(45120), 25.92);     // Unlimited Holofoil before 1st Edition Holofoil
  EXPECT_DOUBLE_EQ(jungle.at(107598), 27999.5);  // no market price: the mid price
  EXPECT_EQ(jungle.count(107599), 0u);           // no price rows at all
  const ProductPriceMap sparks = read_product_prices(sample("3/23651/prices.json"));
  EXPECT_DOUBLE_EQ(sparks.at(589861), 0.05);  // Normal before the Reverse Holofoil listed first
  EXPECT_DOUBLE_EQ(sparks.at(589857), 5.05);  // the only row, a Holofoil
  EXPECT_DOUBLE_EQ(sparks.at(616164), 0.05);  // a null market price: the mid price
  EXPECT_EQ(sparks.count(628641), 0u);        // no price rows
}

TEST(TcgcsvClient, AddressesUserAgentAndErrors) {
  test::FixtureServer server;
  const std::string base = server.url("/tcgplayer");
  EXPECT_EQ(tcgcsv_groups_url(base, 71), base + "/71/groups");
  EXPECT_EQ(tcgcsv_products_url(base, 3, 635), base + "/3/635/products");
  EXPECT_EQ(tcgcsv_prices_url(base, 2, 4294967295u), base + "/2/4294967295/prices");

  server.serve("/tcgplayer/3/groups", test::FixtureReply::json(R"({"results": []})"));
  auto ok = tcgcsv_get_json(base + "/3/groups");
  ASSERT_TRUE(ok.ok()) << ok.error().display();
  EXPECT_EQ(*ok, Json::parse(R"({"results": []})"));
  EXPECT_EQ(server.last_header("/tcgplayer/3/groups", "User-Agent"), "TallowmereTCG/0.5 (+local)");

  server.serve("/tcgplayer/3/1/products", test::FixtureReply::json("not found", 404));
  server.serve("/tcgplayer/3/2/products", test::FixtureReply::json("", 503));
  // This reply has a good status but a body cut off in mid-array, so the request succeeds and the
  // parse fails, with a message of its own.
  server.serve("/tcgplayer/3/3/products", test::FixtureReply::json("{\"results\": ["));
  const std::string missing = base + "/3/1/products";
  EXPECT_EQ(tcgcsv_get_json(missing).error().display(),
            "invalid input: tcgcsv request failed: HTTP status 404 for url (" + missing + ")");
  // Finding the text at position 0 is a prefix test, which leaves the rest of the message open.
  EXPECT_EQ(tcgcsv_get_json(base + "/3/2/products")
                .error()
                .display()
                .rfind("invalid input: tcgcsv request failed: HTTP status 503", 0),
            0u);
  auto bad = tcgcsv_get_json(base + "/3/3/products");
  EXPECT_EQ(bad.error().display().rfind("invalid input: unexpected tcgcsv response: ", 0), 0u) << bad.error().display();
  // Nothing is expected to listen on loopback port 1, so the connection itself fails. That must be
  // reported as a Network error, unlike the HTTP status and parse failures above, which are
  // invalid input.
  auto refused = tcgcsv_get_json("http://127.0.0.1:1/tcgplayer/3/groups");
  EXPECT_EQ(refused.error().kind(), AppError::Kind::Network);
}

// A document over the cap is refused while it arrives, never held whole (the general cap of the
// catalogue is ten times larger); one under it is read.
TEST(TcgcsvClient, DocumentsAreCapped) {
  test::FixtureServer server;
  // The wrapper adds 17 bytes to a string that already fills the cap, and the whole is valid JSON,
  // so only its size can cause the refusal.
  std::string big = R"({"results": [")" + std::string(kMaxTcgcsvDocument, 'x') + R"("]})";
  server.serve("/tcgplayer/1/9/products", test::FixtureReply::json(std::move(big)));
  auto over = tcgcsv_get_json(server.url("/tcgplayer/1/9/products"));
  ASSERT_FALSE(over.ok());
  EXPECT_EQ(over.error().display(),
            "network error: response body exceeds " + std::to_string(kMaxTcgcsvDocument) + " bytes");
  server.serve("/tcgplayer/1/8/products", test::FixtureReply::json(R"({"results": ["x"]})"));
  EXPECT_TRUE(tcgcsv_get_json(server.url("/tcgplayer/1/8/products")).ok());
}

TEST(TcgcsvClient, Categories) {
  EXPECT_EQ(tcgcsv_category("mtg"), 1u);
  EXPECT_EQ(tcgcsv_category("yugioh"), 2u);
  EXPECT_EQ(tcgcsv_category("pokemon"), 3u);
  EXPECT_EQ(tcgcsv_category("lorcana"), 71u);
  // Game names match exactly, without folding case or trimming, and an unknown one gives an empty
  // optional.
  for (const char* other : {"MTG", "Pokemon", "", "digimon", "mtg "}) EXPECT_FALSE(tcgcsv_category(other)) << other;
}

}  // namespace
}  // namespace tcg
