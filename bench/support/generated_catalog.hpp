#pragma once
// What the bench programs share: a generated catalogue of realistic size (30,000 Magic cards in 110,000
// printings, and the other three games), the fail-fast unwrapping of results and the run timer.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <functional>
#include <string>

#include "core/state.hpp"
#include "db/sqlite.hpp"

namespace tcg::bench {

using Clock = std::chrono::steady_clock;

inline void must(const Status& s) {
  if (!s.ok()) {
    std::fprintf(stderr, "%s\n", s.error().display().c_str());
    std::exit(1);
  }
}
template <class T>
T must(Result<T> r) {
  if (!r.ok()) {
    std::fprintf(stderr, "%s\n", r.error().display().c_str());
    std::exit(1);
  }
  return std::move(r).value();
}

struct GeneratedCatalog {
  int cards = 0, printings = 0, magic_cards = 0;
};
// Fills a migrated database: mtg 30,000 cards in 110,000 printings ("p0".."p109999", cards "o0"...),
// pokemon, yugioh and lorcana with their prefixes, four in five printings priced; default printings and
// fallback prices rebuilt. `size` scales every game's cards and printings. Deterministic.
GeneratedCatalog fill_generated_catalog(db::Connection& conn, double size = 1.0);
inline constexpr int kMagicPrintings = 110000;
inline constexpr const char* kGeneratedCatalogText = "58,500 cards, 151,800 printings (110,000 Magic)";

// `days` daily price snapshots of the priced printings (of those `where` picks from prices, e.g.
// "WHERE scryfall_id IN (...)"), as each day's catalogue import writes them: the last day, at
// 2026-12-16T06:00:00Z, holds today's prices, the days before them moved by up to 20% either way.
void add_daily_prices(db::Connection& conn, int days, const std::string& where = "");

// The command line of a bench program: [--size F] [runs] [--keep]. Runs are at least `min_runs`.
struct BenchOptions {
  int runs = 15;
  double size = 1.0;  // scales the generated catalogue
  bool keep = false;  // leave the database in its temporary folder and print its path
};
BenchOptions bench_options(int argc, char** argv, int min_runs = 1);

// Gives `state` a new temporary data folder named for `program` holding a migrated database with the
// generated catalogue at `size`, then whatever `fill` writes; prints what was written and how long it took.
GeneratedCatalog open_bench_state(AppState& state, const std::string& program, double size = 1.0,
                                  const std::string& what = "", const std::function<void(db::Connection&)>& fill = {});
// Closes the database and removes the folder, or with `keep` prints where the database stays.
void close_bench_state(AppState& state, bool keep);

struct Stats {
  double median, p95;
};
// The median and p95 of timings in milliseconds (at least one).
inline Stats stats_of(std::vector<double> ms) {
  std::sort(ms.begin(), ms.end());
  // The nearest rank: of 40 runs the 38th, below the two slowest.
  return {ms[ms.size() / 2], ms[(ms.size() * 95 + 99) / 100 - 1]};
}
template <class F>
Stats time_runs(int runs, F&& f) {
  std::vector<double> ms;
  for (int i = 0; i < runs; ++i) {
    auto start = Clock::now();
    f();
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  return stats_of(std::move(ms));
}
}  // namespace tcg::bench
