// Card search and scan matching on a catalogue of realistic size: at size 1, 30,000 Magic cards in
// 110,000 printings plus the other three games (58,500 cards, 151,800 printings). Each query runs
// through the search command's body; beside it stands the yardstick, a plain LIKE scan over the rules
// text of the Magic cards (one game, no printings). Prints median and p95 of each query and both as a
// multiple of the yardstick's median. Prints figures only.
//   search [--size F] [runs] [--keep]
// F scales every game's cards and printings (2 doubles the catalogue); runs is at least 40, so the p95
// is never the slowest run. With --keep the catalogue database stays in the temporary folder (its path
// is printed) for a look at the query plans with the sqlite3 shell.
#include <functional>
#include <string>

#include "catalog/commands/cards.hpp"
#include "catalog/scan_match.hpp"
#include "support/generated_catalog.hpp"

using namespace tcg::bench;

int main(int argc, char** argv) {
  const BenchOptions options = bench_options(argc, argv, 40);
  const int runs = options.runs;
  tcg::AppState state;
  open_bench_state(state, "search", options.size);
  std::printf("%d runs each\n", runs);

  // The yardstick: one LIKE over the rules text of every Magic card, as plain as SQL gets.
  Stats scan = time_runs(runs, [&] {
    auto db = state.db.lock();
    auto st = must((*db)->prepare("SELECT COUNT(*) FROM cards WHERE game = 'mtg' AND oracle_text LIKE '%no such words%'"));
    (void)st.step();
  });
  std::printf("yardstick, LIKE scan over the Magic cards: median %.2f ms, p95 %.2f ms\n\n", scan.median, scan.p95);
  std::printf("%-38s %10s %10s %8s %9s %9s\n", "query", "median ms", "p95 ms", "total", "x scan", "p95 x");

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
  by_price.sort = "price_asc";
  queries.push_back({"price sort cheapest first, first page", by_price});
  queries.push_back({"exact name: !\"lightning bolt 7\"", text("!\"lightning bolt 7\"")});
  queries.push_back({"short word: of (no index)", text("of")});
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
    std::printf("%-38s %10.2f %10.2f %8lld %9.2f %9.2f\n", query.label, s.median, s.p95,
                static_cast<long long>(total), s.median / scan.median, s.p95 / scan.median);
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
  std::printf("\n%-38s %10s %10s %8s %9s\n", "card detail", "median ms", "p95 ms", "", "x scan");
  for (const auto& d : details) {
    Stats s = time_runs(runs, d.run);
    std::printf("%-38s %10.2f %10.2f %8s %9.2f\n", d.label, s.median, s.p95, "", s.median / scan.median);
  }

  const char* lines[] = {"Llghtning Bo1t", "SERRA ANGEL 12", "rnind sculptor"};
  std::printf("\n%-38s %10s %10s %8s %9s\n", "scan matching", "median ms", "p95 ms", "found", "x scan");
  for (const char* line : lines) {
    size_t found = 0;
    Stats s = time_runs(runs, [&] {
      auto db = state.db.lock();
      found = must(tcg::match_scanned_name(**db, line, 8)).size();
    });
    std::printf("%-38s %10.2f %10.2f %8zu %9.2f\n", line, s.median, s.p95, found, s.median / scan.median);
  }
  close_bench_state(state, options.keep);
  return 0;
}
