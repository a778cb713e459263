// The catalogue import jobs as one: the table of sources, what every job does after a failed import,
// and a job that ends abnormally.
#include <gtest/gtest.h>

#include <stdexcept>

#include "core/games.hpp"
#include "support/catalog_fixture.hpp"

namespace tcg {
namespace {

using test::FixtureReply;

TEST(CatalogSources, OneForEveryGameOfTheGameTableInItsOrder) {
  std::vector<std::string> games, sources;
  for (const GameInfo& g : game_table())
    if (g.syncable) games.emplace_back(g.id);
  for (const CatalogSource& s : catalog_sources()) sources.emplace_back(s.game);
  EXPECT_EQ(sources, games);
}

// Whatever a failed import committed is searchable: every job rebuilds the default printings and the
// fallback prices after the failure too.
TEST(CatalogImportJobs, AFailedImportStillRebuildsTheDerivedTablesOfEveryGame) {
  test::CatalogFixture f;
  test::serve_catalog_samples(f.server, {});
  for (const CatalogSource& s : catalog_sources()) ASSERT_TRUE(f.sync(std::string(s.game)).ok()) << s.game;
  const int64_t fallback = f.count("SELECT COUNT(*) FROM oracle_price_fallback");
  ASSERT_GT(fallback, 0);

  std::string broken = test::read_file(test::fixtures_dir() / "scryfall/bulk/default_cards_sample.json");
  broken.replace(broken.find("\"name\""), 6, "\"name\" oops");
  struct Case {
    std::string game;
    std::string path;
    FixtureReply reply;
  };
  const Case cases[] = {
      {"mtg", test::kScryfallSamplePath, FixtureReply::json(broken)},
      {"yugioh", test::kYgoprodeckCardsPath, FixtureReply::json("", 500)},
      {"lorcana", test::kLorcastBulkPath, FixtureReply::json("[{", 200)},
      {"pokemon", std::string(test::kPokemonDataPath) + "/cards/en/sv8.json", FixtureReply::json("", 503)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.game);
    f.exec("DELETE FROM default_printing; DELETE FROM oracle_price_fallback;");
    f.server.serve(c.path, c.reply);
    ASSERT_FALSE(f.sync(c.game).ok());
    EXPECT_EQ(f.count("SELECT COUNT(*) FROM default_printing"), f.count("SELECT COUNT(*) FROM cards"));
    EXPECT_EQ(f.count("SELECT COUNT(*) FROM oracle_price_fallback"), fallback);
  }
}

// A job that ends abnormally fails its command with "sync task failed: …"; the Magic job, which reports
// its errors as an "error" event, reports none for it.
TEST(CatalogImportJobs, AnAbnormalEndFailsTheCommandWithoutAnErrorEvent) {
  test::CatalogFixture f;
  test::serve_catalog_samples(f.server, {});
  const Clock broken_clock = []() -> TimePoint { throw std::runtime_error("the clock stopped"); };
  for (const char* game : {"mtg", "lorcana"}) {
    SCOPED_TRACE(game);
    auto result = run_catalog_import_job(f.app.state(), f.app.handle(), game, f.endpoints(), broken_clock);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().display(), "sync task failed: the clock stopped");
    for (const std::string& line : f.progress()) EXPECT_NE(line.rfind("error", 0), 0u) << line;
  }
  // An ordinary error is reported by the Magic job as its last event.
  f.server.serve(test::kScryfallBulkIndexPath, FixtureReply::json("{}"));
  auto shape = run_catalog_import_job(f.app.state(), f.app.handle(), "mtg", f.endpoints(), f.clock());
  ASSERT_FALSE(shape.ok());
  EXPECT_EQ(f.progress().back(), "error 0/0 unexpected bulk-data index shape");
}

}  // namespace
}  // namespace tcg
