/*
 * Checks the query language at two levels. The first two tests call the compiler and its small
 * helpers directly, without a database: build_search_clauses turns a query text into SQL fragments
 * and a list of parameters, and the test looks at both. The last test sends whole queries through
 * the search_cards command and compares the names found in the test catalogue. A new kind of term
 * belongs in both tables, since the first shows that its value is bound and the last shows what it
 * matches.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

#include "catalog/catalog_test_support.hpp"
#include "catalog/search.hpp"

namespace tcg {
namespace {

using test::names_of;

// The rule the compiler keeps: the SQL text is the language's own, every user value is a bound
// parameter. Each term carries a marker (letters that no fragment of ours holds, among quotes, brackets
// and comment dashes); it must reach the parameters and never the SQL text, in any form.
TEST(SearchLanguage, UserValuesAreBoundParametersNeverSqlText) {
  const std::string marker = "QzXw'\");--";
  // Only the marker's letters are looked for, in lower case, because a term may fold or strip its
  // value before binding it. A format keeps just letters and digits, so the marker's quotes and
  // dashes need not survive.
  const std::string letters = "qzxw";
  // 7.25 has an exact binary form, so the parsed parameter can be compared with == further down.
  const std::string number = "7.25";
  const std::vector<std::string> text_terms = {
      "{}",
      "\"{} and more\"",
      "!{}",
      "-!{}",
      "-{}",
      "--{}",
      "n:{}",
      "name:{}",
      "o:{}",
      "t:\"{}\"",
      "-t:{}",
      "kw:{}",
      "s:{}",
      "e:{}",
      "c:{}",
      "id<={}",
      "f:{}",
      "banned:{}",
      "restricted:{}",
      "r:{}",
      "r>={}",
      "cmc>={}",
      "pow>{}",
      "foo:{}",
      ">{}",
      ":{}",
      "n:{}%_",
  };
  // These fields compare numbers, so a numeric value must arrive as a double parameter and its
  // digits must not show up in the SQL text.
  const std::vector<std::string> number_terms = {"cmc>={}", "mv:{}", "pow>{}", "tou<{}", "loy={}"};
  struct Case {
    std::string query;
    bool numeric;
  };
  std::vector<Case> cases;
  // Replaces the first {} of a term, working on its own copy. A term without {} makes replace
  // throw, because find then returns npos.
  auto fill = [](std::string term, const std::string& value) { return term.replace(term.find("{}"), 2, value); };
  for (const auto& t : text_terms) cases.push_back({fill(t, marker), false});
  for (const auto& t : number_terms) cases.push_back({fill(t, number), true});
  // The last two cases mix several terms in one query, so the parameters of different fragments
  // are counted together.
  cases.push_back({"n:\"'); DROP TABLE cards; --\" s:x'-- " + marker, false});
  cases.push_back({"bolt c:wu -t:land cmc>=3 " + fill("o:{}", marker), false});

  // The cast to unsigned char is needed because tolower is undefined for negative char values,
  // which bytes outside ASCII can be.
  auto lowered = [](std::string s) {
    for (char& ch : s) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return s;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    SearchClauses got = build_search_clauses(c.query);
    // Without this check a query that compiled to nothing would pass the loop over the fragments
    // without testing anything.
    ASSERT_FALSE(got.fragments.empty());
    size_t placeholders = 0;
    for (const std::string& fragment : got.fragments) {
      const std::string sql = lowered(fragment);
      EXPECT_EQ(sql.find(letters), std::string::npos) << fragment;
      EXPECT_EQ(sql.find("drop table"), std::string::npos) << fragment;
      EXPECT_EQ(sql.find(number), std::string::npos) << fragment;
      EXPECT_EQ(sql.find("--"), std::string::npos) << fragment;
      // Counts question marks over all fragments, so a fragment must use one placeholder per value
      // and may not hold a question mark of its own, not even inside a literal.
      placeholders += static_cast<size_t>(std::count(fragment.begin(), fragment.end(), '?'));
    }
    EXPECT_EQ(placeholders, got.params.size());  // every value has its place, every place its value
    // Guards against a term that keeps the SQL clean merely by dropping its value: at least one
    // parameter has to carry the marker or the number.
    bool carried = false;
    for (const SearchParam& p : got.params) {
      if (const auto* text = std::get_if<std::string>(&p)) carried |= lowered(*text).find(letters) != std::string::npos;
      if (const auto* real = std::get_if<double>(&p)) carried |= *real == 7.25;
    }
    EXPECT_TRUE(carried) << "the value reached no parameter";
  }
}

// Edge cases of the helpers. unquote_term trims and then removes one pair of quotes, so a lone
// quote stays as it is. keep_ascii_alphanumeric keeps the case and drops the accented letter
// whole. parse_search_float must use up the entire text, so 1x fails though it starts with a
// digit, while exponents and Infinity are accepted: -1.5e2 gives -150.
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

// One query and every card it must find. The names are compared in order, so they have to be
// listed in the search's name order.
struct NameCase {
  std::string query;
  std::vector<std::string> names;
};

// Queries run against the test catalogue through the search command; names in name order.
TEST(SearchLanguage, QueriesFindTheExpectedCards) {
  test::CatalogApp app;
  // Some rows rest on fine points. A dash before a single letter does not negate: -m is looked up
  // as text and found inside Niv-Mizzet. In --mizzet the first dash negates the text -mizzet, so
  // c:m loses only Niv-Mizzet Reborn. An unknown field or a value that is no number falls back to
  // a name search, as in foo:bolt and cmc=bolt. The literal with the no-break space is split in
  // two because the b of bolt would otherwise be read as part of the hex escape.
  const NameCase cases[] = {
      {"n:\"'); DROP TABLE cards; --\" s:x'--", {}},  // values are bound, never SQL text
      {"bolt", {"Lightning Bolt"}},
      {"LIGHTNING", {"Chain Lightning", "Lightning Bolt", "Lightning Helix"}},
      {"lightning bolt", {"Lightning Bolt"}},
      {"lightning\xC2\xA0"
       "bolt",
       {"Lightning Bolt"}},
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
      {"c:red",
       {"Atarka's Command", "Chain Lightning", "Goblin", "Krenko, Mob Boss", "Lightning Bolt", "Lightning Helix",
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
      {"r>=rare",
       {"Atarka's Command", "Jace, the Mind Sculptor", "Krenko, Mob Boss", "Niv-Mizzet Reborn", "Tarmogoyf"}},
      {"r:uncommon",
       {"Azorius Charm", "Counterspell", "Lightning Bolt", "Lightning Helix", "Serra Angel", "Sol Ring", "Æther Vial"}},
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
    // The limit is well above the catalogue's size, so no page cuts a result short and the total
    // must equal the number of names.
    Json page = app.ok("search_cards", {{"query", {{"text", c.query}, {"limit", 200}}}});
    std::vector<std::string> got = names_of(page["cards"]);
    EXPECT_EQ(got, c.names) << c.query;
    EXPECT_EQ(page["total"].get<int64_t>(), static_cast<int64_t>(c.names.size())) << c.query;
  }
}

}  // namespace
}  // namespace tcg
