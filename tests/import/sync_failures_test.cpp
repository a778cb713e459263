// A catalogue sync that fails part-way leaves the catalogue, its prices and the last sync time as they were,
// with the error as the command's reply and no error event: the same table of failures for every source
// whose catalogue is one download.
#include <gtest/gtest.h>

#include <functional>

#include "support/catalog_fixture.hpp"

namespace tcg {
namespace {

using test::FixtureReply;

struct Source {
  std::string game;
  std::string path;
  std::function<std::string()> sample;
  std::string service;   // how the error texts name it
  std::string download;  // and its download
  int64_t printings;     // what the sample holds
  int64_t price_rows;
  FixtureReply wrong_shape;
  std::string wrong_shape_error;
};

const Source kSources[] = {
    {"lorcana", test::kLorcastBulkPath,
     [] { return test::read_file(test::fixtures_dir() / "lorcast/bulk_cards.json"); }, "Lorcast",
     "Lorcast bulk download", 65, 64, FixtureReply::json("{\"results\": []}"),
     "invalid input: unexpected Lorcast response: "},
    {"yugioh", test::kYgoprodeckCardsPath,
     [] {
       return Json{{"data", test::ygoprodeck_sync_sample_cards()}}.dump();
     },
     "YGOPRODeck", "YGOPRODeck download", 14, 8,
     FixtureReply::file(test::fixtures_dir() / "ygoprodeck/cardinfo_error_invalid_type.json"),
     "invalid input: YGOPRODeck response had no card data"},
};

void PrintTo(const Source& s, std::ostream* os) { *os << s.game; }

struct SyncFailures : ::testing::TestWithParam<Source> {};

TEST_P(SyncFailures, LeaveTheCatalogueAsItWas) {
  const Source& s = GetParam();
  test::CatalogFixture f;
  const std::string sample = s.sample();
  f.server.serve(s.path, FixtureReply::json(sample));
  ASSERT_TRUE(f.sync(s.game).ok());
  const std::string last_sync = "last_sync_at_" + s.game;
  f.exec("UPDATE app_settings SET value = 'before' WHERE key = '" + last_sync + "'");
  f.progress();

  FixtureReply cut = FixtureReply::json(sample);
  cut.cut_after = sample.size() / 2;
  struct Case {
    std::string name;
    FixtureReply reply;
    std::string error;
  };
  const Case cases[] = {
      {"HTTP 500", FixtureReply::json("{}", 500),
       "invalid input: " + s.download + " failed: HTTP status 500 for url (" + f.server.url(s.path) + ")"},
      {"body cut short", cut, "network error: "},
      {"malformed JSON", FixtureReply::json(sample.substr(0, sample.size() / 2)),
       "invalid input: unexpected " + s.service + " response: "},
      {"the wrong shape", s.wrong_shape, s.wrong_shape_error},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    f.server.serve(s.path, c.reply);
    auto result = f.sync(s.game);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().display().rfind(c.error, 0), 0u) << result.error().display();
    for (const auto& line : f.progress()) EXPECT_NE(line.rfind("error", 0), 0u) << line;
    EXPECT_EQ(f.count("SELECT COUNT(*) FROM card_printings WHERE game = '" + s.game + "'"), s.printings);
    EXPECT_EQ(f.count("SELECT COUNT(*) FROM price_history"), s.price_rows);
    EXPECT_EQ(f.text("SELECT value FROM app_settings WHERE key = '" + last_sync + "'"), "before");
  }
}

INSTANTIATE_TEST_SUITE_P(Sources, SyncFailures, ::testing::ValuesIn(kSources),
                         [](const auto& info) { return info.param.game; });

}  // namespace
}  // namespace tcg
