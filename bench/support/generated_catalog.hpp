#pragma once
// What the bench programs share: a generated catalogue of realistic size (30,000 Magic cards in 110,000
// printings, and the other three games), the fail-fast unwrapping of results and the run timer.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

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

// Fills a migrated database: mtg 30,000 cards in 110,000 printings ("p0".."p109999", cards "o0"...),
// pokemon, yugioh and lorcana with their prefixes, four in five printings priced; default printings and
// fallback prices rebuilt. Deterministic.
void fill_generated_catalog(db::Connection& conn);
inline constexpr int kMagicPrintings = 110000;
inline constexpr const char* kGeneratedCatalogText = "58,500 cards, 151,800 printings (110,000 Magic)";

struct Stats {
  double median, p95;
};
template <class F>
Stats time_runs(int runs, F&& f) {
  std::vector<double> ms;
  for (int i = 0; i < runs; ++i) {
    auto start = Clock::now();
    f();
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  std::sort(ms.begin(), ms.end());
  return {ms[ms.size() / 2], ms[std::min(ms.size() - 1, static_cast<size_t>(ms.size() * 0.95))]};
}
}  // namespace tcg::bench
