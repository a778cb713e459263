// Card search and scan matching on a catalogue of realistic size: 30,000 Magic cards in 110,000
// printings plus the other three games. Each query runs through the search command's body; beside it
// stands a plain full-table LIKE scan over the same printings as the yardstick. Prints figures only.
//   search [runs] [--keep]
// With --keep the catalogue database stays in the temporary folder (its path is printed) for a look
// at the query plans with the sqlite3 shell.
#include <filesystem>
#include <functional>
#include <string>

#include <unistd.h>

#include "catalog/commands/cards.hpp"
#include "catalog/scan_match.hpp"
#include "db/connection.hpp"
#include "support/generated_catalog.hpp"

namespace fs = std::filesystem;
using namespace tcg::bench;

int main(int argc, char** argv) {
  int runs = 15;
  bool keep = false;
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "--keep") keep = true;
    else runs = std::max(1, std::atoi(argv[i]));
  }
  fs::path dir = fs::temp_directory_path() / ("tallowmere-bench-search-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  tcg::AppState state;
  state.data_dir = dir;
  {
    auto conn = must(tcg::db::init_database(state.db_path()));
    auto start = Clock::now();
    fill_generated_catalog(conn);
    std::printf("catalogue: %s written in %.1f s\n", kGeneratedCatalogText,
                std::chrono::duration<double>(Clock::now() - start).count());
    auto lock = state.db.lock();
    **lock = std::move(conn);
  }

  // The yardstick: every Magic printing joined to its card, one LIKE over the rules text, no index.
  Stats scan = time_runs(runs, [&] {
    auto db = state.db.lock();
    auto st = must((*db)->prepare("SELECT COUNT(*) FROM card_printings p JOIN cards c ON c.oracle_id = p.oracle_id "
                                  "WHERE p.game = 'mtg' AND c.oracle_text LIKE '%no such words%'"));
    (void)st.step();
  });
  std::printf("full-table LIKE scan: median %.2f ms, p95 %.2f ms\n\n", scan.median, scan.p95);
  std::printf("%-34s %10s %10s %8s %9s\n", "query", "median ms", "p95 ms", "total", "x scan");

  struct Query {
    const char* label;
    tcg::CardSearchQuery q;
  };
  auto text = [](const char* t) {
    tcg::CardSearchQuery q;
    q.text = t;
    return q;
  };
  std::vector<Query> queries = {
      {"name words: lightning bolt", text("lightning bolt")},
      {"colours: c:wu", text("c:wu")},
      {"type: t:creature", text("t:creature")},
      {"mana value: cmc>=3 cmc<=5", text("cmc>=3 cmc<=5")},
      {"rules text: o:flying", text("o:flying")},
      {"format and rarity: f:standard r>=rare", text("f:standard r>=rare")},
  };
  tcg::CardSearchQuery by_price;
  by_price.sort = "price";
  queries.push_back({"price sort, first page", by_price});
  tcg::CardSearchQuery deep;
  deep.offset = 20000;
  queries.push_back({"name sort, page at offset 20000", deep});
  tcg::CardSearchQuery printings;
  printings.text = "dragon";
  printings.set_code = "";
  queries.push_back({"printings: dragon with set_code", printings});

  for (const auto& query : queries) {
    int64_t total = 0;
    Stats s = time_runs(runs, [&] {
      auto page = must(tcg::search_cards(state, query.q));
      total = page.total;
    });
    std::printf("%-34s %10.2f %10.2f %8lld %9.2f\n", query.label, s.median, s.p95, static_cast<long long>(total),
                s.median / scan.median);
  }

  struct Detail {
    const char* label;
    std::function<void()> run;
  };
  const Detail details[] = {
      {"get_card", [&] { (void)must(tcg::get_card(state, "p500")); }},
      {"get_printings", [&] { (void)must(tcg::get_printings(state, "o500")); }},
      {"find_by_set_number", [&] { (void)must(tcg::find_by_set_number(state, "s10", "12")); }},
      {"random_card", [&] { (void)must(tcg::random_card(state)); }},
  };
  std::printf("\n%-34s %10s %10s %8s %9s\n", "card detail", "median ms", "p95 ms", "", "x scan");
  for (const auto& d : details) {
    Stats s = time_runs(runs, d.run);
    std::printf("%-34s %10.2f %10.2f %8s %9.2f\n", d.label, s.median, s.p95, "", s.median / scan.median);
  }

  const char* lines[] = {"Llghtning Bo1t", "SERRA ANGEL 12", "rnind sculptor"};
  std::printf("\n%-34s %10s %10s %8s %9s\n", "scan matching", "median ms", "p95 ms", "found", "x scan");
  for (const char* line : lines) {
    size_t found = 0;
    Stats s = time_runs(runs, [&] {
      auto db = state.db.lock();
      found = must(tcg::match_scanned_name(**db, line, 8)).size();
    });
    std::printf("%-34s %10.2f %10.2f %8zu %9.2f\n", line, s.median, s.p95, found, s.median / scan.median);
  }
  {
    auto db = state.db.lock();
    (**db).close();
  }
  if (keep) {
    std::printf("\ndatabase kept: %s\n", state.db_path().c_str());
    return 0;
  }
  std::error_code ec;
  fs::remove_all(dir, ec);
  return 0;
}
