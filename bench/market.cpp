// The marketplace over the generated catalogue of ~150,000 printings: the demo seeding, which draws 12
// random printings priced above $1 from every game, beside the scan of the candidates it must read; the
// storefront with 5,000 active listings beside a plain count of the listings; checkout of a 50-line cart
// beside its floor, the same order lines inserted by one prepared statement in one transaction. Each
// command runs through its body on the shared connection. Prints figures only.
//   market [runs] [--size F] [--keep]     (--keep: the database stays, its path is printed)
#include <string>
#include <vector>

#include "market/commands/marketplace.hpp"
#include "support/generated_catalog.hpp"

using namespace tcg::bench;

namespace {

constexpr int kListings = 5000;
constexpr int kCartLines = 50;

void fill_listings(tcg::db::Connection& conn) {
  auto tx = must(tcg::db::Transaction::begin(conn));
  auto listing = must(conn.prepare(
      "INSERT INTO marketplace_listings (scryfall_id, condition, foil, language, price, quantity, status, created_at) "
      "VALUES (?1, 'NM', 0, 'en', ?2, 3, 'active', ?3)"));
  for (int i = 0; i < kListings; ++i) {
    char at[40];
    std::snprintf(at, sizeof at, "2025-01-%02dT%02d:%02d:00+00:00", 1 + i % 28, i / 60 % 24, i % 60);
    must(listing.execute("p" + std::to_string(i * 19 % kMagicPrintings), 0.25 + (i % 400) / 10.0, std::string(at)));
  }
  must(tx.commit());
}

void print_row(const char* label, const Stats& s, const std::string& note = "") {
  std::printf("%-44s %10.2f %10.2f  %s\n", label, s.median, s.p95, note.c_str());
}

int64_t scalar(tcg::AppState& state, const std::string& sql) {
  auto db = must(state.db.lock());
  return must(tcg::db::query_int(*db, sql));
}

void exec(tcg::AppState& state, const std::string& sql) {
  auto db = must(state.db.lock());
  must(db->exec(sql));
}

}  // namespace

int main(int argc, char** argv) {
  const BenchOptions options = bench_options(argc, argv, 5);
  const int runs = options.runs;
  tcg::AppState state;
  open_bench_state(state, "market", options.size, "; " + std::to_string(kListings) + " active listings", fill_listings);
  std::printf("\n%-44s %10s %10s\n", "command", "median ms", "p95 ms");

  // Each figure is timed before its note is written (the note reads what the runs counted).
  int64_t seeded = 0;
  Stats seeding = time_runs(runs, [&] { seeded = must(tcg::seed_demo_marketplace(state)); });
  print_row("seed_demo_marketplace", seeding, std::to_string(seeded) + " listings");
  int64_t candidates = 0;
  Stats scan =
      time_runs(runs, [&] { candidates = scalar(state, "SELECT COUNT(*) FROM effective_prices WHERE usd > 1"); });
  print_row("  yardstick: one scan of the candidates", scan, std::to_string(candidates) + " printings priced above $1");
  Stats sorted = time_runs(runs, [&] {
    (void)scalar(
        state,
        "SELECT COUNT(*) FROM (SELECT scryfall_id FROM effective_prices WHERE usd > 1 ORDER BY RANDOM() LIMIT 12)");
  });
  print_row("  the candidates in random order, first 12", sorted, "(what a sorting seeding would read)");

  size_t shown = 0;
  Stats front = time_runs(runs, [&] { shown = must(tcg::storefront_listings(state)).size(); });
  print_row("storefront_listings", front, std::to_string(shown) + " listings");
  size_t reply = 0;
  Stats encoded = time_runs(runs, [&] { reply = tcg::Json(must(tcg::storefront_listings(state))).dump().size(); });
  print_row("  with its reply as JSON text", encoded, std::to_string(reply / 1024) + " KiB");
  print_row("  yardstick: count the listings",
            time_runs(runs, [&] { (void)scalar(state, "SELECT COUNT(*) FROM marketplace_listings"); }));
  Stats all = time_runs(runs, [&] { shown = must(tcg::list_listings(state)).size(); });
  print_row("list_listings", all, std::to_string(shown) + " listings");

  // Checkout: 50 lines of 2 copies each (the listings hold 3); every run refills the stock and the cart.
  const auto fill_cart = [&] {
    exec(state,
         "UPDATE marketplace_listings SET quantity = 3, status = 'active' WHERE id <= " + std::to_string(kCartLines));
    for (int64_t id = 1; id <= kCartLines; ++id) must(tcg::add_to_cart(state, id, 2));
  };
  std::vector<double> checkout_ms, add_ms;
  double total = 0;
  for (int i = 0; i < runs; ++i) {
    auto start = Clock::now();
    fill_cart();
    auto filled = Clock::now();
    total = must(tcg::checkout(state)).total;
    add_ms.push_back(std::chrono::duration<double, std::milli>(filled - start).count());
    checkout_ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - filled).count());
  }
  char total_text[32];
  std::snprintf(total_text, sizeof total_text, "total $%.2f", total);
  print_row("checkout, 50 lines", stats_of(checkout_ms), total_text);
  print_row("  50 × add_to_cart (its set-up)", stats_of(add_ms));
  Stats floor = time_runs(runs, [&] {
    auto db = must(state.db.lock());
    auto tx = must(tcg::db::Transaction::begin(*db));
    auto line =
        must(db->prepare("INSERT INTO order_items (order_id, listing_id, scryfall_id, quantity, unit_price) VALUES (1, "
                         "?1, 'p1', 2, 1.5)"));
    for (int64_t id = 1; id <= kCartLines; ++id) must(line.execute(id));
    must(tx.commit());
  });
  print_row("  floor: 50 order lines, one transaction", floor);
  std::printf("%-44s %10.2f\n", "  checkout / floor", stats_of(checkout_ms).median / floor.median);

  close_bench_state(state, options.keep);
  return 0;
}
