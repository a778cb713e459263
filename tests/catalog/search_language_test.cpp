#include <gtest/gtest.h>

#include <algorithm>

#include "catalog/catalog_test_support.hpp"
#include "catalog/search.hpp"

namespace tcg {
namespace {

using test::names_of;

struct FragmentCase {
  std::string query;
  std::vector<std::string> fragments;
  std::vector<SearchParam> params;
};

TEST(SearchLanguage, CompilesTermsToFragmentsAndBoundValues) {
  const FragmentCase cases[] = {
      {"", {}, {}},
      {" \t\n", {}, {}},
      {"bolt shock", {"fold(p.name) LIKE ?", "fold(p.name) LIKE ?"}, {std::string("%bolt%"), std::string("%shock%")}},
      {"\"Lightning Bolt\"", {"fold(p.name) LIKE ?"}, {std::string("%lightning bolt%")}},
      {"o:\"any target\"", {"c.oracle_text LIKE ?"}, {std::string("%any target%")}},
      {"-t:land", {"NOT (c.type_line LIKE ?)"}, {std::string("%land%")}},
      {"-x", {"fold(p.name) LIKE ?"}, {std::string("%-x%")}},
      {"--x", {"NOT (fold(p.name) LIKE ?)"}, {std::string("%-x%")}},
      {"!Opt", {"fold(p.name) = ?"}, {std::string("opt")}},
      {"-!Opt", {"NOT (fold(p.name) = ?)"}, {std::string("opt")}},
      {"!", {}, {}},
      {">3", {"fold(p.name) LIKE ?"}, {std::string("%>3%")}},
      {":x", {"fold(p.name) LIKE ?"}, {std::string("%:x%")}},
      {"cmc>=3", {"c.cmc >= ?"}, {3.0}},
      {"CMC:3", {"c.cmc = ?"}, {3.0}},
      {"mv<=1.5", {"c.cmc <= ?"}, {1.5}},
      {"cmc=x", {"fold(p.name) LIKE ?"}, {std::string("%x%")}},
      {"cmc==3", {"fold(p.name) LIKE ?"}, {std::string("%=3%")}},
      {"pow>2", {"(c.power GLOB '[0-9]*' AND CAST(c.power AS REAL) > ?)"}, {2.0}},
      {"loy:3", {"(c.loyalty GLOB '[0-9]*' AND CAST(c.loyalty AS REAL) = ?)"}, {3.0}},
      {"s:ABC", {"p.set_code = ? COLLATE NOCASE"}, {std::string("abc")}},
      {"c:wu", {"(c.colors LIKE ? AND c.colors LIKE ?)"}, {std::string("%\"W\"%"), std::string("%\"U\"%")}},
      {"c:wuw", {"(c.colors LIKE ? AND c.colors LIKE ?)"}, {std::string("%\"W\"%"), std::string("%\"U\"%")}},
      {"c=w",
       {"(c.colors LIKE ? AND c.colors NOT LIKE ? AND c.colors NOT LIKE ? AND c.colors NOT LIKE ? AND c.colors NOT LIKE ?)"},
       {std::string("%\"W\"%"), std::string("%\"U\"%"), std::string("%\"B\"%"), std::string("%\"R\"%"), std::string("%\"G\"%")}},
      {"id<=gw", {"(c.color_identity NOT LIKE ? AND c.color_identity NOT LIKE ? AND c.color_identity NOT LIKE ?)"},
       {std::string("%\"U\"%"), std::string("%\"B\"%"), std::string("%\"R\"%")}},
      {"c:red", {"(c.colors LIKE ?)"}, {std::string("%\"R\"%")}},
      {"c:M", {"c.colors LIKE ?"}, {std::string("%\",\"%")}},
      {"c:colorless", {"(c.colors = '[]' OR c.colors IS NULL)"}, {}},
      {"c:Purple", {"c.colors LIKE ?"}, {std::string("%\"purple\"%")}},
      {"c<=wubrg", {"fold(p.name) LIKE ?"}, {std::string("%wubrg%")}},
      {"f:Standard", {"c.legalities LIKE ?"}, {std::string("%\"standard\":\"legal\"%")}},
      {"format:standard!", {"c.legalities LIKE ?"}, {std::string("%\"standard\":\"legal\"%")}},
      {"banned:legacy", {"c.legalities LIKE ?"}, {std::string("%\"legacy\":\"banned\"%")}},
      {"f:???", {"fold(p.name) LIKE ?"}, {std::string("%???%")}},
      {"r:m", {"p.rarity = ?"}, {std::string("mythic")}},
      {"r>=rare",
       {"(CASE p.rarity WHEN 'common' THEN 1 WHEN 'uncommon' THEN 2 WHEN 'rare' THEN 3 WHEN 'mythic' THEN 4 ELSE 0 END) >= ?"},
       {int64_t{3}}},
      {"r>foo", {"fold(p.name) LIKE ?"}, {std::string("%foo%")}},
      {"foo:bar", {"fold(p.name) LIKE ?"}, {std::string("%bar%")}},
      {"foo:", {"fold(p.name) LIKE ?"}, {std::string("%%")}},
      {"\"a:b c\"", {"fold(p.name) LIKE ?"}, {std::string("%b c\"%")}},
      {"n:100%", {"fold(p.name) LIKE ?"}, {std::string("%100%%")}},
  };
  for (const auto& c : cases) {
    SearchClauses got = build_search_clauses(c.query);
    EXPECT_EQ(got.fragments, c.fragments) << c.query;
    EXPECT_EQ(got.params, c.params) << c.query;
  }
}

TEST(SearchLanguage, SmallHelpers) {
  EXPECT_EQ(unquote_term("  \"a b\" "), "a b");
  EXPECT_EQ(unquote_term("\"\""), "");
  EXPECT_EQ(unquote_term("\""), "\"");
  EXPECT_EQ(keep_ascii_alphanumeric("Pau-per 2!é"), "Pauper2");
  EXPECT_EQ(parse_search_float("-1.5e2"), -150.0);
  EXPECT_TRUE(parse_search_float("Infinity").has_value());
  EXPECT_FALSE(parse_search_float("1x").has_value());
  EXPECT_FALSE(parse_search_float(".").has_value());
  EXPECT_FALSE(parse_search_float("").has_value());
}

struct NameCase {
  std::string query;
  std::vector<std::string> names;
};

// Queries run against the test catalogue through the search command; names in name order.
TEST(SearchLanguage, QueriesFindTheExpectedCards) {
  test::CatalogApp app;
  const NameCase cases[] = {
      {"n:\"'); DROP TABLE cards; --\" s:x'--", {}},  // values are bound, never SQL text
      {"bolt", {"Lightning Bolt"}},
      {"LIGHTNING", {"Chain Lightning", "Lightning Bolt", "Lightning Helix"}},
      {"lightning bolt", {"Lightning Bolt"}},
      {"lightning\xC2\xA0" "bolt", {"Lightning Bolt"}},
      {"\"bolt lightning\"", {}},
      {"Lightning -bolt", {"Chain Lightning", "Lightning Helix"}},
      {"aether", {"Æther Vial"}},
      {"ÆTHER", {"Æther Vial"}},
      {"!opt", {"Opt"}},
      {"!\"lightning bolt\"", {"Lightning Bolt"}},
      {"t:instant -!opt", {"Atarka's Command", "Azorius Charm", "Counterspell", "Lightning Bolt", "Lightning Helix"}},
      {"-t:creature c:r", {"Atarka's Command", "Chain Lightning", "Lightning Bolt", "Lightning Helix"}},
      {"c:wu", {"Azorius Charm", "Niv-Mizzet Reborn"}},
      {"c=wu", {"Azorius Charm"}},
      {"c<=wu",
       {"Azorius Charm", "Counterspell", "Delver of Secrets // Insectile Aberration", "Jace, the Mind Sculptor", "Opt",
        "Serra Angel", "Sol Ring", "Æther Vial"}},
      {"c:red", {"Atarka's Command", "Chain Lightning", "Goblin", "Krenko, Mob Boss", "Lightning Bolt", "Lightning Helix",
                 "Niv-Mizzet Reborn"}},
      {"c:m", {"Atarka's Command", "Azorius Charm", "Lightning Helix", "Niv-Mizzet Reborn"}},
      {"c:colorless", {"Ornithopter", "Sol Ring", "Æther Vial"}},
      {"c<=wubrg", {}},
      {"id:gw", {"Niv-Mizzet Reborn"}},
      {"cmc>=5", {"Niv-Mizzet Reborn", "Serra Angel"}},
      {"cmc:0", {"Goblin"}},
      {"cmc=bolt", {"Lightning Bolt"}},
      {"pow>2", {"Krenko, Mob Boss", "Niv-Mizzet Reborn", "Serra Angel"}},
      {"tou=1", {"Delver of Secrets // Insectile Aberration", "Goblin", "Llanowar Elves", "Tarmogoyf"}},
      {"loy:3", {"Jace, the Mind Sculptor"}},
      {"f:standard", {"Llanowar Elves", "Opt"}},
      {"format:Standard!", {"Llanowar Elves", "Opt"}},
      {"banned:legacy", {"Sol Ring"}},
      {"restricted:vintage", {"Sol Ring"}},
      {"f:???", {}},
      {"r:m", {"Jace, the Mind Sculptor", "Niv-Mizzet Reborn"}},
      {"r>=rare", {"Atarka's Command", "Jace, the Mind Sculptor", "Krenko, Mob Boss", "Niv-Mizzet Reborn", "Tarmogoyf"}},
      {"r:uncommon", {"Azorius Charm", "Counterspell", "Lightning Bolt", "Lightning Helix", "Serra Angel", "Sol Ring",
                      "Æther Vial"}},
      {"s:dom", {"Llanowar Elves", "Serra Angel"}},
      {"s:lea", {}},  // without a set code the search sees default printings only
      {"o:\"any target\"", {"Chain Lightning", "Lightning Bolt", "Lightning Helix"}},
      {"kw:flying", {"Niv-Mizzet Reborn", "Ornithopter", "Serra Angel"}},
      {"foo:bolt", {"Lightning Bolt"}},
      {"n:l_ghtning", {"Chain Lightning", "Lightning Bolt", "Lightning Helix"}},
      {"-m", {"Niv-Mizzet Reborn"}},
      {"--mizzet c:m", {"Atarka's Command", "Azorius Charm", "Lightning Helix"}},
      {"\"lightning:bolt\"", {}},
      {"pikachu", {}},  // another game's card
      {"foo:", test::catalog_mtg_names()},
      {"   ", test::catalog_mtg_names()},
  };
  for (const auto& c : cases) {
    Json page = app.ok("search_cards", {{"query", {{"text", c.query}, {"limit", 200}}}});
    std::vector<std::string> got = names_of(page["cards"]);
    EXPECT_EQ(got, c.names) << c.query;
    EXPECT_EQ(page["total"].get<int64_t>(), static_cast<int64_t>(c.names.size())) << c.query;
  }
}

}  // namespace
}  // namespace tcg
