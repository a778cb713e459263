/*
 * Runs the Scryfall bulk import against a local fixture server and checks the database, the
 * progress events and the downloaded file it leaves. A test first sets the replies for the index
 * and the bulk file, then calls sync, which looks up the dataset in the index, downloads its file
 * and imports it. Each test has its own catalogue, so a later sync within one test builds on the
 * rows of the earlier ones. The expected counts belong to the sample file and change with it.
 */
#include <gtest/gtest.h>

#include "import/sources/scryfall.hpp"
#include "support/catalog_fixture.hpp"

namespace tcg {
namespace {

using test::FixtureReply;

const std::filesystem::path kSample = test::fixtures_dir() / "scryfall/bulk/default_cards_sample.json";

struct ScryfallSync : ::testing::Test {
  test::CatalogFixture f;
  std::string sample = test::read_file(kSample);

  // The size is passed as JSON text: "999" becomes a number, and an empty string leaves the field
  // out. The oracle_cards entry stands first, so a lookup that took the first entry instead of the
  // matching type would ask for the wrong file.
  void serve_index(const std::string& uri, const std::string& size = "") {
    Json entry = {{"object", "bulk_data"}, {"type", "default_cards"}, {"download_uri", uri}};
    if (!size.empty()) entry["size"] = Json::parse(size);
    Json other = {{"type", "oracle_cards"}, {"download_uri", f.server.url("/file/oracle.json")}};
    f.server.serve("/bulk-data", FixtureReply::json(Json{{"data", {other, entry}}}.dump()));
  }
  void serve_file(FixtureReply reply) { f.server.serve("/file/default.json", std::move(reply)); }
  Result<ImportSummary> sync(std::optional<std::string> dataset = std::nullopt) {
    return run_scryfall_import_job(f.app.state(), f.app.handle(), std::move(dataset), f.endpoints(), f.clock());
  }
  std::filesystem::path bulk_file() const { return f.app.data_dir() / "bulk" / "scryfall_bulk.json"; }
};

TEST_F(ScryfallSync, ImportsTheSampleWithItsRowsAndProgress) {
  ASSERT_FALSE(sample.empty());
  // 999 differs from the real length of the sample, so each download event shows which of the two
  // totals it used.
  serve_index(f.server.url("/file/default.json"), "999");
  serve_file(FixtureReply::json(sample));
  auto summary = sync();
  ASSERT_TRUE(summary.ok()) << summary.error().display();
  // 55 objects, one Japanese: 54 printings of 45 cards, 53 of them with a price.
  EXPECT_EQ(*summary, (ImportSummary{54, 54, 54, 53}));

  const std::string size = std::to_string(sample.size());
  auto events = f.progress();
  // Seven is the smallest possible number: the index event, the download start, one download step
  // and the four events compared below. The check also keeps the fixed indexes in range.
  ASSERT_GE(events.size(), 7u);
  EXPECT_EQ(events[0], "index 0/0 Resolving Scryfall bulk dataset…");
  EXPECT_EQ(events[1], "download 0/999 Downloading card data…");
  size_t i = 2;
  uint64_t last = 0;
  for (; i < events.size() && events[i].rfind("download ", 0) == 0; ++i) {
    // the announced length wins over the index size
    EXPECT_NE(events[i].find("/" + size + " "), std::string::npos) << events[i];
    // substr(9) drops "download " and stoull stops at the slash, so "download 4096/" followed by
    // the total gives 4096.
    last = std::stoull(events[i].substr(9));
  }
  EXPECT_EQ(last, sample.size());
  std::vector<std::string> rest(events.begin() + static_cast<long>(i), events.end());
  EXPECT_EQ(rest,
            (std::vector<std::string>{"import 0/0 Importing cards into local database…", "import 54/0 Importing cards…",
                                      "fallback 0/1 Updating price estimates…", "done 54/54 Sync complete."}));

  EXPECT_EQ(f.count("SELECT COUNT(*) FROM cards WHERE game = 'mtg'"), 45);
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM card_printings"), 54);
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM card_printings WHERE lang <> 'en'"), 0);
  // The one printing without a price still has a row in prices but adds none to price_history,
  // hence 54 here and 53 below.
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM prices"), 54);
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM price_history WHERE source = 'scryfall'"), 53);
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM default_printing"), 45);
  EXPECT_GT(f.count("SELECT COUNT(*) FROM oracle_price_fallback"), 0);
  EXPECT_EQ(f.count("SELECT COUNT(DISTINCT updated_at) FROM card_printings"), 1);
  EXPECT_EQ(f.text("SELECT updated_at FROM cards LIMIT 1"), test::kFixedNowText);
  EXPECT_EQ(f.text("SELECT value FROM app_settings WHERE key = 'last_sync_at'"), test::kFixedNowText);
  EXPECT_FALSE(std::filesystem::exists(bulk_file()));
  // A double-faced card takes its mana cost from the first face; one without oracle_id gets "card:".
  EXPECT_EQ(f.text("SELECT c.mana_cost FROM cards c JOIN card_printings p ON p.oracle_id = c.oracle_id "
                   "WHERE p.scryfall_id = '11bf83bb-c95b-4b4f-9a56-ce7a1816307a'"),
            "{U}");
  EXPECT_EQ(f.text("SELECT oracle_id FROM card_printings WHERE scryfall_id = '9052f5c7-ee3b-457d-97ca-ac6b4518997c'"),
            "card:9052f5c7-ee3b-457d-97ca-ac6b4518997c");
  // Compact JSON texts: no white space, keys in byte order.
  auto legalities = f.text("SELECT legalities FROM cards WHERE legalities IS NOT NULL LIMIT 1").value_or("");
  EXPECT_EQ(legalities.find(' '), std::string::npos);
  EXPECT_EQ(Json::parse(legalities).dump(), legalities);
}

TEST_F(ScryfallSync, FailuresRollBackKeepTheCatalogueAndReportAnErrorEvent) {
  serve_index(f.server.url("/file/default.json"));
  serve_file(FixtureReply::json(sample));
  ASSERT_TRUE(sync().ok());
  // The clock is fixed, so a failed sync that wrote the time would store the same text again. The
  // marker makes such a write visible.
  f.exec("UPDATE app_settings SET value = 'before' WHERE key = 'last_sync_at'");
  f.progress();

  // The first line of the sample is "[" and each card object is one line.
  const std::string cut_inside = sample.substr(0, sample.find('\n', sample.find('\n') + 1) + 200);
  std::string broken = sample;
  // The six replaced characters are the first "name" key with its quotes. The reply itself arrives
  // whole, so the error must come from parsing, not from the transfer.
  broken.replace(broken.find("\"name\""), 6, "\"name\" oops");
  FixtureReply cut = FixtureReply::json(sample);
  cut.cut_after = sample.size() / 2;

  struct Case {
    std::string name;
    FixtureReply file;
    std::string uri;
    std::string error_prefix;
    bool file_kept;
  };
  // The file stays on disk when the failure comes after part of the body has arrived, and is
  // absent when the status or the address is refused. The order matters: the last case follows
  // three that leave a file behind, so its false also requires the run to remove that leftover.
  const Case cases[] = {
      {"HTTP 500", FixtureReply::json("oops", 500), "", "network error: HTTP status 500", false},
      {"body cut short", cut, "", "io error: ", true},
      {"malformed object", FixtureReply::json(broken), "", "serialization error: ", true},
      {"file ends inside an object", FixtureReply::json(cut_inside), "",
       "serialization error: the bulk file ends inside a card object", true},
      {"download address of another scheme", FixtureReply::json(sample), "file:///etc/passwd",
       "network error: unsupported address", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    serve_index(c.uri.empty() ? f.server.url("/file/default.json") : c.uri);
    serve_file(c.file);
    auto result = sync();
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().display().rfind(c.error_prefix, 0), 0u) << result.error().display();
    auto events = f.progress();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back(), "error 0/0 " + result.error().display());
    EXPECT_EQ(f.count("SELECT COUNT(*) FROM card_printings"), 54);
    // History grows with every successful sync, so any rows kept from the failed run would raise
    // this above 53.
    EXPECT_EQ(f.count("SELECT COUNT(*) FROM price_history"), 53);
    EXPECT_EQ(f.text("SELECT value FROM app_settings WHERE key = 'last_sync_at'"), "before");
    EXPECT_EQ(std::filesystem::exists(bulk_file()), c.file_kept);
  }
}

TEST_F(ScryfallSync, UnknownDatasetAndIndexShapes) {
  serve_index(f.server.url("/file/default.json"));
  auto missing = sync("nope");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().display(), "not found: bulk dataset 'nope'");
  EXPECT_EQ(f.progress(), (std::vector<std::string>{"index 0/0 Resolving Scryfall bulk dataset…",
                                                    "error 0/0 not found: bulk dataset 'nope'"}));

  f.server.serve("/bulk-data",
                 FixtureReply::file(test::fixtures_dir() / "scryfall/bulk-data/single_entry_by_type.json"));
  auto shape = sync();
  ASSERT_FALSE(shape.ok());
  EXPECT_EQ(shape.error().display(), "unexpected bulk-data index shape");

  f.server.serve("/bulk-data", FixtureReply::file(test::fixtures_dir() / "scryfall/bulk-data/index_2025-11-19.json"));
  // Called directly instead of through a sync: this index points at the public Scryfall host, and
  // a sync would go on to download from there.
  auto real = resolve_bulk_dataset(f.server.base_url(), "default_cards");
  ASSERT_TRUE(real.ok()) << real.error().display();
  EXPECT_EQ(real->download_uri.rfind("https://data.scryfall.io/default-cards/", 0), 0u);
  EXPECT_GT(real->size, 0u);
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM cards"), 0);
}

TEST_F(ScryfallSync, TwoSyncsAtOnceBothSucceedOneAfterTheOther) {
  serve_index(f.server.url("/file/default.json"));
  FixtureReply slow = FixtureReply::json(sample);
  slow.stall = std::chrono::milliseconds(300);
  // The pause after 1000 bytes holds a download open for 300 ms, which gives the other thread time
  // to start its sync meanwhile. Both use the same database and the same bulk file path, so
  // overlapping runs could damage each other's file.
  slow.stall_after = 1000;
  serve_file(slow);
  Result<ImportSummary> a = AppError::message("not run"), b = AppError::message("not run");
  std::thread first([&] { a = sync(); });
  std::thread second([&] { b = sync(); });
  first.join();
  second.join();
  ASSERT_TRUE(a.ok()) << a.error().display();
  ASSERT_TRUE(b.ok()) << b.error().display();
  EXPECT_EQ(*a, *b);
  // Twice 53 shows that both runs did a full import; had one been skipped or merged into the
  // other, only 53 rows would exist.
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM price_history"), 2 * 53);
  EXPECT_FALSE(std::filesystem::exists(bulk_file()));
}

}  // namespace
}  // namespace tcg
