// The catalogue syncs end to end: the fixture program run as a user runs it (`invoke NAME JSON`),
// through its command table, against the published samples served at the addresses it was built with.
#include <gtest/gtest.h>

#include <string_view>

#include "import/progress.hpp"
#include "support/catalog_fixture.hpp"
#include "support/fixture_program.hpp"

namespace tcg {
namespace {

using test::FixtureProgram;
using test::FixtureReply;
using test::Invocation;
using test::ProgramServices;
using test::progress_line;

// Front part of the full addresses quoted in the expected error texts. The server paths are
// appended to it, as in kOrigin + magic_file.
const std::string kOrigin = test::fixture_origin();

// One run of a sync command: what to invoke, the exact output it must give, and what the program's
// other commands must report once the data is stored.
struct SyncCase {
  std::string command;
  std::string args;
  std::string game;
  std::string summary;              // the exact reply
  std::vector<std::string> events;  // the exact stderr lines, Magic's per-chunk download events aside
  // Rows, not writes, so it can be lower than the summary's cards_upserted: Magic reports 54
  // upserts for 45 rows, Lorcana 65 for 62.
  int64_t cards;                    // card rows of the game afterwards
  // Equals prices_recorded in the summary, because each case starts with a new program: 53, 7, 64
  // or 0.
  int64_t price_points;             // price_history rows afterwards
  std::string search;               // a search text that finds the card below
  std::string scryfall_id;          // its default printing
  std::string name;
  std::string set_code;
};

// Read from disk so that the expected download total follows the sample file. file_size throws if
// the file is missing.
uint64_t magic_sample_size() {
  return std::filesystem::file_size(test::fixtures_dir() / "scryfall/bulk/default_cards_sample.json");
}

// The order matters beyond the comparison, since the failure test picks the first two lines by
// index. The download line with 0 bytes belongs here because without_download_chunks takes out
// only events with a positive count. For Magic the price fallback comes before "done".
std::vector<std::string> magic_events() {
  return {progress_line("index", 0, 0, "Resolving Scryfall bulk dataset…"),
          progress_line("download", 0, magic_sample_size(), "Downloading card data…"),
          progress_line("import", 0, 0, "Importing cards into local database…"),
          progress_line("import", 54, 0, "Importing cards…"),
          progress_line("fallback", 0, 1, "Updating price estimates…"),
          progress_line("done", 54, 54, "Sync complete.")};
}

// The events of an importer that fetches its whole catalogue in one answer of `items` cards.
std::vector<std::string> one_download_events(std::string_view index, std::string_view import, uint64_t items,
                                             std::string_view done) {
  // The import text is sent three times: before the size is known (0/0), at the start (0/8 for 8
  // items) and at the end (8/8). Here "done" comes before the fallback line, the reverse of
  // Magic's order.
  return {progress_line("index", 0, 0, index),       progress_line("import", 0, 0, import),
          progress_line("import", 0, items, import), progress_line("import", items, items, import),
          progress_line("done", items, items, done), progress_line("fallback", 0, 1, "Updating price estimates…")};
}

// Separates the per-chunk "download" events of a Magic sync from the others and checks them: bytes
// so far against the file's length, never going back, ending at the whole file.
std::vector<std::string> without_download_chunks(const std::vector<std::string>& lines) {
  // Works on raw stderr lines, keeps the remaining ones in their order, and fails the running test
  // itself when a chunk is wrong. Use it on Magic output only, as it demands at least one chunk.
  const uint64_t size = magic_sample_size();
  std::vector<std::string> rest;
  uint64_t last = 0;
  int chunks = 0;
  for (const auto& line : lines) {
    auto event = parse_json(line);
    // A line that is not a JSON object with an object payload, such as a plain error text, falls
    // through to the kept lines. The object check has to come before the payload lookup.
    if (event.ok() && event->is_object() && (*event)["payload"].is_object()) {
      const Json& p = (*event)["payload"];
      // The opening download event has processed 0 and is left in place, because magic_events()
      // expects it.
      if (p.value("phase", "") == "download" && p.value("processed", uint64_t{0}) > 0) {
        // The line is rebuilt from its own byte count, so everything but that number is compared
        // exactly.
        EXPECT_EQ(line, progress_line("download", p["processed"].get<uint64_t>(), size, "Downloading card data…"));
        // Equal counts are accepted; only a step backwards fails.
        EXPECT_GE(p["processed"].get<uint64_t>(), last) << line;
        last = p["processed"].get<uint64_t>();
        ++chunks;
        continue;
      }
    }
    rest.push_back(line);
  }
  // Together these two checks reject a download that reports nothing and one whose last report
  // falls short of the file's length.
  EXPECT_GT(chunks, 0);
  EXPECT_EQ(last, size);
  return rest;
}

// The services are shared by the cases, but each case runs a program of its own, which is why the
// second Magic case expects the same 45 cards and 53 price rows as the first. After the sync,
// separate invocations read the data back, so the checks also cover what was stored between runs.
TEST(InvokeSync, EveryGameImportsItsSampleThroughTheProgramAndTheOtherCommandsSeeIt) {
  ProgramServices services;
  // Shared by sync_scryfall and sync_game with "mtg", which must give the same reply and the same
  // events. One of the 54 printings records no price.
  const std::string magic_summary =
      R"({"cards_upserted":54,"printings_upserted":54,"sets_upserted":54,"prices_recorded":53})";
  // The Pokémon import lines carry a running card count and a total of 0, and sets 2, 4 and 5 of 8
  // report nothing. Its summary has 0 prices, so price_points is 0 as well.
  const SyncCase cases[] = {
      {"sync_scryfall", R"({"dataset": null})", "mtg", magic_summary, magic_events(), 45, 53, "Delver",
       "11bf83bb-c95b-4b4f-9a56-ce7a1816307a", "Delver of Secrets // Insectile Aberration", "isd"},
      {"sync_game", R"({"game": "mtg"})", "mtg", magic_summary, magic_events(), 45, 53, "Delver",
       "11bf83bb-c95b-4b4f-9a56-ce7a1816307a", "Delver of Secrets // Insectile Aberration", "isd"},
      {"sync_game", R"({"game": "yugioh"})", "yugioh",
       R"({"cards_upserted":8,"printings_upserted":13,"sets_upserted":12,"prices_recorded":7})",
       one_download_events("Contacting YGOPRODeck…", "Importing Yu-Gi-Oh! cards…", 8, "Yu-Gi-Oh! sync complete"), 8, 7,
       "Overlord", "99458769-STON-EN017-ultra-rare", "Reign-Beaux, Overlord of Dark World", "STON"},
      {"sync_game", R"({"game": "lorcana"})", "lorcana",
       R"({"cards_upserted":65,"printings_upserted":65,"sets_upserted":65,"prices_recorded":64})",
       one_download_events("Contacting Lorcast…", "Importing Lorcana cards…", 65, "Lorcana sync complete"), 62, 64,
       "Lookout", "crd_7b8a887fbfda4b869f7529f31da115f6", "Owl - Pirate Lookout", "6"},
      {"sync_game",
       R"({"game": "pokemon"})",
       "pokemon",
       R"({"cards_upserted":220,"printings_upserted":220,"sets_upserted":220,"prices_recorded":0})",
       {progress_line("index", 0, 0, "Fetching Pokémon set list…"),
        progress_line("import", 102, 0, "Importing Pokémon cards… (set 1/8)"),
        progress_line("import", 142, 0, "Importing Pokémon cards… (set 3/8)"),
        progress_line("import", 172, 0, "Importing Pokémon cards… (set 6/8)"),
        progress_line("import", 188, 0, "Importing Pokémon cards… (set 7/8)"),
        progress_line("import", 220, 0, "Importing Pokémon cards… (set 8/8)"),
        progress_line("done", 220, 220, "Pokémon sync complete"),
        progress_line("fallback", 0, 1, "Updating price estimates…")},
       220,
       0,
       "Alakazam",
       "base1-1",
       "Alakazam",
       "base1"},
  };
  for (const SyncCase& c : cases) {
    SCOPED_TRACE(c.command + " " + c.args);
    FixtureProgram program;
    Invocation sync = program.invoke(c.command, c.args);
    // A failed sync ends the whole test here, since the checks below need its data; the captured
    // stderr is printed to show why.
    ASSERT_EQ(sync.exit_code, 0) << testing::PrintToString(sync.err);
    EXPECT_EQ(sync.out, c.summary);
    // Only Magic's output goes through the chunk filter; for another game the filter would fail
    // for lack of chunks.
    EXPECT_EQ(c.game == "mtg" ? without_download_chunks(sync.err) : sync.err, c.events);

    // db_status and search_cards are called without a game, so the active one has to be set before
    // them. The command itself answers with JSON null.
    EXPECT_EQ(program.reply("set_active_game", R"({"game": ")" + c.game + R"("})"), Json(nullptr));
    Json status = program.reply("db_status");
    EXPECT_EQ(status["card_count"], c.cards);
    EXPECT_EQ(status["price_points"], c.price_points);
    EXPECT_EQ(status["needs_setup"], false);
    EXPECT_EQ(status["game"], c.game);
    EXPECT_EQ(status["staging"], true);
    EXPECT_EQ(status["data_dir"], program.data_dir().string());
    ASSERT_TRUE(status["last_sync_at"].is_string()) << status.dump();
    const std::string last = status["last_sync_at"].get<std::string>();
    EXPECT_TRUE(parse_rfc3339(last).has_value()) << last;
    // Beyond being a valid time, the text must spell UTC as the six characters "+00:00", not as
    // "Z".
    EXPECT_EQ(last.substr(last.size() - 6), "+00:00");

    // One row per card of the game, the found card among them, and its detail.
    Json all = program.reply("search_cards", R"({"query": {"limit": 1}})");
    // The limit of 1 shortens the returned list only; total still counts the matching cards.
    EXPECT_EQ(all["total"], c.cards);
    Json found = program.reply("search_cards", Json{{"query", {{"text", c.search}}}}.dump());
    ASSERT_TRUE(found["cards"].is_array()) << found.dump();
    // The search may return several cards in any order, so one row that has both the id and the
    // name is enough.
    bool seen = false;
    for (const Json& card : found["cards"])
      seen = seen || (card["scryfall_id"] == c.scryfall_id && card["name"] == c.name);
    EXPECT_TRUE(seen) << found.dump();
    // The argument is spelled scryfallId, while the replies spell the same field scryfall_id.
    Json card = program.reply("get_card", Json{{"scryfallId", c.scryfall_id}}.dump());
    EXPECT_EQ(card["name"], c.name);
    EXPECT_EQ(card["set_code"], c.set_code);
    EXPECT_EQ(card["game"], c.game);
  }
}

// Each case expects exit code 1, an empty stdout and exact stderr lines. Where the failure is
// reported differs: Magic sends an error event and then repeats the text as a plain line, while
// the Yu-Gi-Oh! and unknown-game cases print only the plain line.
TEST(InvokeSync, FailuresExitOneWithTheErrorOnStderrAndImportNothing) {
  ProgramServices services;
  const std::string magic_index = services.at.scryfall + test::kScryfallBulkIndexPath;
  const std::string magic_file = services.at.scryfall + test::kScryfallSamplePath;
  const std::string ygo_cards = services.at.ygoprodeck + test::kYgoprodeckCardsPath;
  struct Case {
    std::string name;
    std::string path;  // answered with HTTP 500 from here on ("" for none)
    std::string command;
    std::string args;
    std::vector<std::string> err;  // the exact stderr lines
  };
  // Holds the full address, origin plus path, of the request that failed.
  const std::string download_error = "network error: HTTP status 500 for " + kOrigin + magic_file;
  const std::string shape_error = "unexpected bulk-data index shape";
  // The order of the Magic cases matters because the 500 replies stay on the shared server. The
  // bulk file is broken first; breaking the index afterwards still works, as the index is read
  // before the file. The other way round, the file case would already stop at the index.
  const Case cases[] = {
      {"Scryfall bulk file 500",
       magic_file,
       "sync_game",
       R"({"game": "mtg"})",
       {magic_events()[0], magic_events()[1], progress_line("error", 0, 0, download_error), download_error}},
      // The index is read whatever its status: an error body has no dataset list.
      {"Scryfall bulk index 500",
       magic_index,
       "sync_scryfall",
       "{}",
       {magic_events()[0], progress_line("error", 0, 0, shape_error), shape_error}},
      {"YGOPRODeck 500: no error event",
       ygo_cards,
       "sync_game",
       R"({"game": "yugioh"})",
       {progress_line("index", 0, 0, "Contacting YGOPRODeck…"),
        "invalid input: YGOPRODeck download failed: HTTP status 500 for url (" + kOrigin + ygo_cards + ")"}},
      {"game id compared exactly",
       "",
       "sync_game",
       R"({"game": "Pokemon"})",
       {"invalid input: unknown game 'Pokemon'"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FixtureProgram program;
    // Has to be in place before the program runs. The unknown game has no path to break: it is
    // refused before a first progress line.
    if (!c.path.empty()) services.server.serve(c.path, FixtureReply::json(R"({"error":"boom"})", 500));
    Invocation run = program.invoke(c.command, c.args);
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(program.reply("price_coverage"), Json::array());  // no printing of any game
  }
}

}  // namespace
}  // namespace tcg
