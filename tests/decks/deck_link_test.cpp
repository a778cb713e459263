/*
 * Follows a pasted deck link to an importable text list: the link is parsed into a site and an id,
 * the site's JSON document is fetched, and the document is turned into a name, a format and a list
 * split into sections. The tests for parsing, status texts, layout and conversion call their
 * functions directly on values held in memory. The DeckSiteFetch tests run the whole path against
 * a local server, so a route has to be served before the link that requests it is fetched. The
 * last test enters through the app's command instead. Errors are compared as displayed, prefix
 * included.
 */
#include <gtest/gtest.h>

#include "decks/deck_link.hpp"
#include "support/fixture_server.hpp"
#include "support/test_app.hpp"

namespace tcg {
namespace {

using namespace std::chrono_literals;

// Both sites share one server and are told apart by a path prefix, while the link hosts stay the
// real ones, so a test can paste an ordinary moxfield.com link and have the request land on the
// given base. The 2000ms is the time limit that the stalled reply in FailuresAreWordedPerSite has
// to outlast.
DeckSites sites_at(const std::string& base) {
  return {base + "/moxfield", base + "/archidekt", "moxfield.com", "archidekt.com", 2000ms};
}

TEST(DeckLink, RecognisesTheSitesLinks) {
  const DeckSites sites = sites_at("http://127.0.0.1:1");
  struct Case {
    std::string link;
    std::optional<DeckSite> site;
    std::string id;
  };
  const Case cases[] = {
      {"https://www.MoxField.COM/decks/AbC-12_x?utm=1#top", DeckSite::Moxfield, "AbC-12_x"},
      {"  \n https://moxfield.com/decks/AbC-12_x \t\n", DeckSite::Moxfield, "AbC-12_x"},
      {"moxfield.com/decks/xyz", DeckSite::Moxfield, "xyz"},
      {"http://archidekt.com/decks/123456/my-dragons", DeckSite::Archidekt, "123456"},
      {"HTTPS://WWW.ARCHIDEKT.COM/DECKS/42", DeckSite::Archidekt, "42"},
      {"https://archidekt.com/decks/abc", std::nullopt, ""},
      {"https://moxfield.com/decks/", std::nullopt, ""},
      {"https://moxfield.com/decks/?id=1", std::nullopt, ""},
      {"https://moxfield.com/deck/abc", std::nullopt, ""},
      {"https://example.com/decks/123", std::nullopt, ""},
      {"", std::nullopt, ""},
  };
  for (const auto& c : cases) {
    auto link = parse_deck_link(c.link, sites);
    // This has to be an ASSERT: with only one side filled, the lines below would dereference an
    // empty optional.
    ASSERT_EQ(link.has_value(), c.site.has_value()) << c.link;
    // Both sides are empty here, so the link was rightly refused and there is nothing more to
    // compare.
    if (!link) continue;
    EXPECT_EQ(link->site, *c.site) << c.link;
    EXPECT_EQ(link->id, c.id) << c.link;
  }
  // The marker may stand anywhere in the text and matches in either case. What follows keeps its
  // case and its slashes and loses only the outer whitespace, so this helper does not cut an id at
  // "/".
  EXPECT_EQ(text_after_marker("  x.Moxfield.com/decks/Ab/c ", "moxfield.com/decks/"), "Ab/c");
  EXPECT_EQ(text_after_marker("nothing", "moxfield.com/decks/"), std::nullopt);
}

TEST(DeckLink, StatusTexts) {
  // 401 and 403 share one text, and 404 and 429 have their own. The 5xx codes are worded as
  // trouble at the site, with the number. Other codes, such as 410 and 302, get the general text,
  // so 410 is not treated like 404.
  const std::pair<long, std::string> cases[] = {
      {401, "That Moxfield deck is private. Set it to public or unlisted, then try again."},
      {403, "That Moxfield deck is private. Set it to public or unlisted, then try again."},
      {404, "That Moxfield deck doesn't exist — check the link, or it may have been deleted."},
      {429, "Moxfield is rate-limiting requests. Wait a moment and try again."},
      {500, "Moxfield is having trouble right now (error 500). Try again shortly."},
      {503, "Moxfield is having trouble right now (error 503). Try again shortly."},
      {410, "Couldn't fetch that Moxfield deck (error 410)."},
      {302, "Couldn't fetch that Moxfield deck (error 302)."},
  };
  for (const auto& [status, text] : cases)
    EXPECT_EQ(deck_site_status_error("Moxfield", status).display(), "invalid input: " + text) << status;
}

// A section without cards adds neither a heading nor an empty line. The separator goes in only
// when the list already has text, which is why the skipped Companion leaves a single empty line
// between Commander and Deck.
TEST(DeckLink, ListLayoutKeepsSectionsApartByOneEmptyLine) {
  std::string list;
  append_deck_section(list, "Commander", {"1 Krenko, Mob Boss"});
  append_deck_section(list, "Companion", {});
  append_deck_section(list, "Deck", {"4 Lightning Bolt", "2 Shock"});
  EXPECT_EQ(list, "Commander\n1 Krenko, Mob Boss\n\nDeck\n4 Lightning Bolt\n2 Shock\n");
}

// One document and the result expected from a successful conversion; `what` labels the case in a
// failure message.
struct ConversionCase {
  const char* what;
  const char* doc;
  std::string name;
  std::string format;
  std::string list;
};

TEST(DeckLink, MoxfieldDocuments) {
  // Cards come out in key order, so "a" (Lightning Bolt) precedes "b" (Shock) although the
  // document has them the other way round. A quantity must be a positive whole number that fits in
  // 64 signed bits: 2.0, 0, a missing one and 9223372036854775808, one past the maximum, drop the
  // card. Each line break character in a name becomes one space, so "Evil\n\nSideboard" gives
  // "Evil  Sideboard"; otherwise a name could open a section of its own.
  const ConversionCase cases[] = {
      {"only a main deck, keys sorted, bad entries skipped",
       R"({"name":"","format":"Modern","boards":{"mainboard":{"cards":{
          "b":{"quantity":2,"card":{"name":"Shock"}},
          "a":{"quantity":4,"card":{"name":"Lightning Bolt"}},
          "c":{"quantity":2.0,"card":{"name":"Decimal"}},
          "d":{"quantity":0,"card":{"name":"Zero"}},
          "e":{"quantity":1,"card":{"name":""}},
          "f":{"quantity":9223372036854775808,"card":{"name":"Huge"}},
          "g":{"card":{"name":"No quantity"}}}}}})",
       "Imported deck", "modern", "Deck\n4 Lightning Bolt\n2 Shock\n"},
      {"formats map; unknown ones are casual", R"({"name":"X","format":"duelCommander","boards":{"sideboard":
          {"cards":{"a":{"quantity":1,"card":{"name":"Opt"}}}}}})",
       "X", "commander", "Sideboard\n1 Opt\n"},
      {"a name cannot break out of its line",
       "{\"name\":\"N\",\"format\":\"vintage\",\"boards\":{\"mainboard\":{\"cards\":{\"a\":{\"quantity\":1,"
       "\"card\":{\"name\":\"Evil\\n\\nSideboard\\r\\n1 Black Lotus\\u2028x\\u0085y\"}}}}}}",
       "N", "vintage", "Deck\n1 Evil  Sideboard  1 Black Lotus x y\n"},
      {"no format",
       R"({"name":"N","format":42,"boards":{"maybeboard":{"cards":{"a":{"quantity":1,"card":{"name":"Opt"}}}}}})", "N",
       "casual", "Maybeboard\n1 Opt\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto r = moxfield_deck_list(Json::parse(c.doc));
    ASSERT_TRUE(r.ok()) << r.error().display();
    EXPECT_EQ(r->name, c.name);
    EXPECT_EQ(r->format, c.format);
    EXPECT_EQ(r->list, c.list);
  }
  // Wrong shapes end in the same error as an empty deck: `boards` as an array, an array at the
  // root, and a card without a name each yield no list line, and no line means failure.
  for (const char* empty : {R"({"name":"P","boards":{"mainboard":{"cards":{}}}})", R"({"boards":[]})", "[]",
                            R"({"boards":{"mainboard":{"cards":{"a":{"quantity":1,"card":{}}}}}})"}) {
    auto r = moxfield_deck_list(Json::parse(empty));
    ASSERT_FALSE(r.ok()) << empty;
    EXPECT_EQ(r.error().display(), "invalid input: That Moxfield deck appears to be empty or private.");
  }
}

// Sections are written in a fixed order whatever the card order: Lurrus is last in the document
// but lands in the second section. Commander wins over a Sideboard category listed before it.
// Category names match in either case but must be exact, so "commanders" falls back to Deck, as
// does a category value that is not a list. The outer card name is used only when `oracleCard` is
// absent; an empty name inside it drops the card.
TEST(DeckLink, ArchidektDocuments) {
  // The format is an integer code: 3 gives commander and 22 premodern, while 7, 23, a missing code
  // and the decimal 3.0 all give casual.
  const ConversionCase cases[] = {
      {"categories place cards; quantities must be whole and positive",
       R"({"name":"Dragons","deckFormat":3,"cards":[
          {"quantity":1,"categories":["Sideboard","Commander"],"card":{"oracleCard":{"name":"Miirym"}}},
          {"quantity":1,"categories":["commanders"],"card":{"oracleCard":{"name":"Plural"}}},
          {"quantity":3,"categories":[7,"Maybeboard"],"card":{"name":"Fallback name"}},
          {"quantity":2.0,"card":{"oracleCard":{"name":"Decimal"}}},
          {"quantity":-1,"card":{"oracleCard":{"name":"Negative"}}},
          {"quantity":1,"card":{"oracleCard":{"name":""},"name":"Not used"}},
          {"quantity":1},
          {"quantity":1,"categories":"Companion","card":{"oracleCard":{"name":"Not a list"}}},
          {"quantity":1,"categories":["COMPANION"],"card":{"oracleCard":{"name":"Lurrus"}}}]})",
       "Dragons", "commander",
       "Commander\n1 Miirym\n\nCompanion\n1 Lurrus\n\nDeck\n1 Plural\n1 Not a list\n\nMaybeboard\n3 Fallback name\n"},
      {"format 7 is casual", R"({"name":"A","deckFormat":7,"cards":[{"quantity":1,"card":{"name":"Opt"}}]})", "A",
       "casual", "Deck\n1 Opt\n"},
      {"format 3.0 is casual", R"({"name":"A","deckFormat":3.0,"cards":[{"quantity":1,"card":{"name":"Opt"}}]})", "A",
       "casual", "Deck\n1 Opt\n"},
      {"format 23 is casual", R"({"name":"A","deckFormat":23,"cards":[{"quantity":1,"card":{"name":"Opt"}}]})", "A",
       "casual", "Deck\n1 Opt\n"},
      {"format 22", R"({"name":"A","deckFormat":22,"cards":[{"quantity":1,"card":{"name":"Opt"}}]})", "A", "premodern",
       "Deck\n1 Opt\n"},
      {"a name cannot break out of its line",
       "{\"name\":\"A\",\"cards\":[{\"quantity\":1,\"card\":{\"name\":\"Evil\\r\\nCommander\\n1 Black Lotus\"}}]}", "A",
       "casual", "Deck\n1 Evil  Commander 1 Black Lotus\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto r = archidekt_deck_list(Json::parse(c.doc));
    ASSERT_TRUE(r.ok()) << r.error().display();
    EXPECT_EQ(r->name, c.name);
    EXPECT_EQ(r->format, c.format);
    EXPECT_EQ(r->list, c.list);
  }
  auto empty = archidekt_deck_list(Json::parse(R"({"name":"A","cards":[{"quantity":1,"card":{}}]})"));
  ASSERT_FALSE(empty.ok());
  EXPECT_EQ(empty.error().display(), "invalid input: That Archidekt deck appears to be empty or private.");
}

// GoogleTest builds a new object of this class for each test, so routes served in one test are
// gone in the next.
class DeckSiteFetch : public ::testing::Test {
 protected:
  // Must stay declared before `sites`, whose initializer asks the server for its address; members
  // are initialized in declaration order.
  test::FixtureServer server;
  DeckSites sites = sites_at(server.base_url());

  Result<ImportedDeckList> fetch(const std::string& link) { return fetch_deck_list_from_url(sites, link); }
  static test::FixtureReply sample(const std::string& file) {
    return test::FixtureReply::file(test::fixtures_dir() / file);
  }
};

TEST_F(DeckSiteFetch, PublishedSamplesBecomeLists) {
  // The route is the prefix from sites_at followed by the site's API path, with the id in the case
  // the link had.
  server.serve("/moxfield/v3/decks/all/AbC-12_x", sample("moxfield/v3_deck_all_fixture_laihoj.json"));
  auto mox = fetch("https://www.MOXFIELD.com/decks/AbC-12_x?x=1");
  ASSERT_TRUE(mox.ok()) << mox.error().display();
  EXPECT_EQ(mox->name, "Fixture Blue Farm");
  EXPECT_EQ(mox->format, "commander");
  EXPECT_EQ(mox->list,
            "Commander\n1 Kraum, Ludevic's Opus\n1 Tymna the Weaver\n\n"
            "Deck\n1 Underworld Breach\n1 Birgi, God of Storytelling // Harnfel, Horn of Bounty\n1 Command Tower\n"
            "1 Thassa's Oracle\n\n"
            "Maybeboard\n1 Peer into the Abyss\n1 Island\n");
  // The link's own "?x=1" must not reach the site, so the recorded query is empty.
  EXPECT_EQ(server.last_header("/moxfield/v3/decks/all/AbC-12_x", "User-Agent"), "TallowmereTCG/0.6 (+local)");
  EXPECT_EQ(server.last_query("/moxfield/v3/decks/all/AbC-12_x"), "");

  // This path ends in a slash after the id, and the deck title at the end of the link is not part
  // of it.
  server.serve("/archidekt/api/decks/3531305/", sample("archidekt/deck_trimmed_guitaristtuck.json"));
  auto archi = fetch("https://archidekt.com/decks/3531305/the_fighting_dragons");
  ASSERT_TRUE(archi.ok()) << archi.error().display();
  EXPECT_EQ(archi->name, "The Fighting Dragons");
  EXPECT_EQ(archi->format, "commander");
  EXPECT_EQ(
      archi->list,
      "Commander\n1 Miirym, Sentinel Wyrm\n\nDeck\n1 Sword Coast Serpent // Capsizing Wave\n1 Acolyte of Bahamut\n");

  // An older document shape without boards has no cards for this reader.
  server.serve("/moxfield/v3/decks/all/old", sample("moxfield/v2_decks_real_truncated_spoved.json"));
  auto old = fetch("moxfield.com/decks/old");
  ASSERT_FALSE(old.ok());
  EXPECT_EQ(old.error().display(), "invalid input: That Moxfield deck appears to be empty or private.");
}

TEST_F(DeckSiteFetch, FailuresAreWordedPerSite) {
  server.serve("/archidekt/api/decks/1/", test::FixtureReply::json("{}", 404));
  server.serve("/archidekt/api/decks/2/", test::FixtureReply::json("<html>", 200));
  // The reply stalls for 4000ms against a limit of 2000ms, so the client gives up first. Raising
  // the limit in sites_at past the stall would make this case fail.
  server.serve("/moxfield/v3/decks/all/slow", [] {
    test::FixtureReply r = test::FixtureReply::json(R"({"name":"late"})");
    r.stall = 4000ms;
    return r;
  }());
  // The body is 202 bytes, cut after 10. Leading spaces are valid JSON, so the full body would
  // parse and the error has to come from the broken transfer.
  server.serve("/moxfield/v3/decks/all/cut", [] {
    test::FixtureReply r = test::FixtureReply::json(std::string(200, ' ') + "{}");
    r.cut_after = 10;
    return r;
  }());
  const std::pair<std::string, std::string> cases[] = {
      {"https://archidekt.com/decks/1",
       "invalid input: That Archidekt deck doesn't exist — check the link, or it may have been deleted."},
      {"https://example.org/decks/1",
       "invalid input: That link isn't a supported deck URL (Archidekt and Moxfield are supported)."},
      {"https://moxfield.com/decks/slow", "invalid input: Moxfield took too long to respond. Try again."},
  };
  for (const auto& [link, text] : cases) {
    auto r = fetch(link);
    ASSERT_FALSE(r.ok()) << link;
    EXPECT_EQ(r.error().display(), text) << link;
  }
  auto not_json = fetch("https://archidekt.com/decks/2");
  ASSERT_FALSE(not_json.ok());
  // rfind with position 0 tests for a prefix. The rest of the message depends on the underlying
  // error, so its wording is left open.
  EXPECT_EQ(not_json.error().display().rfind("invalid input: unexpected Archidekt response: ", 0), 0u)
      << not_json.error().display();
  auto cut = fetch("https://moxfield.com/decks/cut");
  ASSERT_FALSE(cut.ok());
  EXPECT_EQ(cut.error().display().rfind("invalid input: Couldn't fetch that Moxfield deck: ", 0), 0u)
      << cut.error().display();

  // The fixture's server is running and would answer, so a refused connection needs another
  // address. This relies on nothing listening on port 9 of the machine running the tests.
  DeckSites closed = sites_at("http://127.0.0.1:9");
  auto refused = fetch_deck_list_from_url(closed, "moxfield.com/decks/abc");
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().display(), "invalid input: Couldn't reach Moxfield. Check your internet connection.");
}

TEST(DeckLinkCommand, RunsAsAJobThatNeedsNoDatabase) {
  test::TestApp app;
  EXPECT_EQ(app.fails("fetch_deck_from_url", Json{{"url", "https://example.org/x"}}),
            "invalid input: That link isn't a supported deck URL (Archidekt and Moxfield are supported).");
  // A missing key is reported as an argument error, with its own prefix, rather than as an
  // unsupported link. Json::object() passes an empty object, where a default Json would be null.
  EXPECT_EQ(
      app.fails("fetch_deck_from_url", Json::object()),
      "invalid args `url` for command `fetch_deck_from_url`: command fetch_deck_from_url missing required key url");
}

}  // namespace
}  // namespace tcg
