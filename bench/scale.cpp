// Every command each page sends when it is shown, timed over the loopback face (`tallowmere --serve`)
// the way the page waits for it, on a collector's data: the generated catalogue (110,000 Magic
// printings and the other games), 20,000 collection entries, 50 decks (one a 100-card Commander deck),
// a wishlist of 500 and 90 daily price snapshots of every priced printing as the catalogue import writes
// them (about 11 million rows). The data folder is built once and kept under the build folder
// (build/bench-data/scale); later runs reuse it. Yardstick: one full scan of card_printings in this
// process. Then a slow command and a fast one at once: how long the fast one waits. Last, what the
// database's triggers cost the bulk writes at this size: a day's price snapshot of every priced printing
// and 20,000 new collection entries, each written in a transaction that is rolled back (the data stay as
// built), beside the same rows written into a table of the same columns without indexes or triggers.
//
// With --days N (N other than 90), the same collector with N daily snapshots is built once beside it
// (build/bench-data/scale-N; 365 snapshots are about 55 million rows and several GB, built in minutes),
// and every command is timed on both, side by side, with the growth of its p95 from 90 snapshots to N;
// then the database's size per 90 snapshots and a day's snapshot write on each.
//   scale [runs] [--rebuild] [--days N] [page ...]   (pages named: only theirs, and no slow-beside-fast
//                                                    run; the page "writes" names the bulk writes)
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "db/connection.hpp"
#include "support/generated_catalog.hpp"
#include "support/serve_client.hpp"

namespace fs = std::filesystem;
using namespace tcg::bench;

namespace {

constexpr int kEntries = 20000;
constexpr int kDecks = 50;
constexpr int kWishes = 500;
constexpr int kSnapshots = 90;  // the collector's history unless --days asks for another
constexpr double kBudgetMs = 100;

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

std::string printing_id(std::mt19937& rng) { return "p" + std::to_string(rng() % kMagicPrintings); }

void fill_collector(tcg::db::Connection& conn, int days) {
  const char* conditions[] = {"NM", "NM", "NM", "LP", "MP", "HP", "DMG"};
  std::mt19937 rng(19);
  auto tx = must(tcg::db::Transaction::begin(conn));
  auto entry = must(conn.prepare(
      "INSERT INTO collection_items (scryfall_id, quantity, condition, foil, language, purchase_price, location, "
      "added_at, for_trade) VALUES (?1, ?2, ?3, ?4, 'en', ?5, ?6, ?7, ?8)"));
  for (int i = 0; i < kEntries; ++i) {
    std::optional<double> paid;
    if (rng() % 2) paid = (rng() % 5000) / 100.0;
    std::optional<std::string> location;
    if (rng() % 3 == 0) location = "Binder " + std::to_string(rng() % 12);
    char added[40];
    std::snprintf(added, sizeof added, "2025-%02d-%02dT12:00:00Z", 1 + i % 12, 1 + i % 28);
    must(entry.execute(printing_id(rng), static_cast<int64_t>(1 + rng() % 4), std::string(conditions[rng() % 7]),
                       rng() % 5 == 0, paid, location, std::string(added), rng() % 10 == 0));
  }
  auto deck = must(conn.prepare(
      "INSERT INTO decks (name, format, game, created_at, updated_at) VALUES (?1, ?2, 'mtg', ?3, ?3)"));
  auto card = must(conn.prepare("INSERT INTO deck_cards (deck_id, scryfall_id, category, quantity) VALUES (?1, ?2, ?3, ?4)"));
  // Deck 1: a Commander deck of 100 cards, one commander and 99 singles.
  must(deck.execute(std::string("Commander deck"), std::string("commander"), std::string("2025-03-01T00:00:00Z")));
  int64_t id = conn.last_insert_rowid();
  for (int c = 0; c < 100; ++c)
    must(card.execute(id, "p" + std::to_string(c * 1009 % kMagicPrintings), std::string(c ? "mainboard" : "commander"),
                      int64_t{1}));
  for (int d = 1; d < kDecks; ++d) {
    must(deck.execute("Deck " + std::to_string(d), std::string("modern"), "2025-02-" + std::to_string(10 + d % 18) + "T00:00:00Z"));
    id = conn.last_insert_rowid();
    for (int c = 0; c < 22; ++c)
      must(card.execute(id, printing_id(rng), std::string(c < 17 ? "mainboard" : "sideboard"),
                        static_cast<int64_t>(1 + rng() % 4)));
  }
  auto wish = must(conn.prepare(
      "INSERT INTO wishlist_items (scryfall_id, quantity, foil, priority, added_at, target_price) "
      "VALUES (?1, ?2, ?3, ?4, '2025-04-01T00:00:00Z', ?5)"));
  for (int w = 0; w < kWishes; ++w) {
    std::optional<double> target;
    if (rng() % 2) target = (rng() % 3000) / 100.0;
    must(wish.execute(printing_id(rng), static_cast<int64_t>(1 + rng() % 3), rng() % 4 == 0,
                      static_cast<int64_t>(rng() % 5), target));
  }
  // One row per priced printing per day, as each day's catalogue import writes them; the last day holds
  // today's prices. The history's indexes are filled after the rows, as one sort each.
  std::vector<std::pair<std::string, std::string>> indexes;  // name, SQL
  {
    auto st = must(conn.prepare("SELECT name, sql FROM sqlite_master WHERE type = 'index' AND tbl_name = 'price_history' "
                                "AND sql IS NOT NULL"));
    while (must(st.step())) indexes.emplace_back(st.get_text(0), st.get_text(1));
  }
  for (const auto& index : indexes) must(conn.exec("DROP INDEX " + index.first));
  add_daily_prices(conn, days);
  for (const auto& index : indexes) must(conn.exec(index.second));
  // The sets of Magic, as its catalogue import writes them.
  must(conn.exec("INSERT INTO sets (code, name, set_type, released_at, card_count, game) SELECT set_code, MIN(set_name), "
                 "'expansion', MIN(released_at), COUNT(*), 'mtg' FROM card_printings WHERE game = 'mtg' GROUP BY set_code"));
  must(conn.exec("INSERT INTO app_settings (key, value) VALUES ('last_sync_at', '2026-12-16T06:00:00Z')"));
  must(tx.commit());
}

// The data folder of the collector with `days` snapshots, built when missing (or with --rebuild).
fs::path collector_folder(bool rebuild, int days) {
  const fs::path build = fs::canonical("/proc/self/exe").parent_path().parent_path();
  const fs::path dir = build / "bench-data" / (days == kSnapshots ? std::string("scale") : "scale-" + std::to_string(days));
  const fs::path done = dir / "complete";
  if (!rebuild && fs::exists(done)) {
    std::printf("collector data: %s (kept from an earlier run; --rebuild builds it anew)\n", dir.c_str());
    return dir;
  }
  fs::remove_all(dir);
  fs::create_directories(dir);
  const auto start = Clock::now();
  {
    auto conn = must(tcg::db::init_database(dir / "tallowmere.db"));
    fill_generated_catalog(conn);
    fill_collector(conn, days);
    must(conn.exec("PRAGMA wal_checkpoint(TRUNCATE)"));
  }
  std::ofstream(done) << "built\n";
  std::printf("collector data (%d snapshots) built in %.0f s: %s\n", days, ms_since(start) / 1000, dir.c_str());
  return dir;
}

struct Call {
  const char* name;
  const char* args;
};
struct Page {
  const char* page;
  std::vector<Call> calls;
};

// What each page sends when it is shown (the shell's own start-up calls under "shell").
const std::vector<Page>& pages() {
  static const std::vector<Page> list = {
      {"shell", {{"get_setting", R"({"key":"dark_mode"})"}, {"get_setting", R"({"key":"currency"})"},
                 {"get_active_game", "{}"}, {"db_status", "{}"}, {"auto_sync_due", "{}"}, {"list_supported_games", "{}"}}},
      {"dashboard", {{"dashboard_summary", "{}"}, {"portfolio_value_history", "{}"}, {"wishlist_alert_count", "{}"}}},
      {"cards", {{"list_sets", "{}"}, {"list_rarities", "{}"}, {"search_cards", R"({"query":{"sort":"name","limit":60,"offset":0}})"}}},
      {"collection", {{"list_collection", R"({"filter":null})"}, {"collection_summary", "{}"}, {"missing_cards", "{}"},
                      {"collection_pnl", "{}"}, {"list_decks", "{}"}}},
      {"collection panels", {{"collection_insights", "{}"}, {"set_completion", "{}"}, {"trade_binder", "{}"},
                             {"list_sealed_items", "{}"}}},
      {"prices", {{"portfolio_value_history", "{}"}, {"top_movers", R"({"limit":10})"}}},
      {"wishlist", {{"list_wishlist", "{}"}, {"wishlist_summary", "{}"}}},
      {"decks", {{"list_decks", "{}"}}},
      {"deck editor", {{"get_deck", R"({"deckId":1})"}, {"owned_oracle_quantities", "{}"},
                       {"list_deck_categories", R"({"deckId":1})"}, {"list_deck_tags", R"({"deckId":1})"}}},
      {"settings", {{"get_all_settings", "{}"}, {"get_paths", "{}"}, {"list_supported_games", "{}"}, {"price_coverage", "{}"}}},
  };
  return list;
}

std::string body_of(const Call& c) { return std::string(R"({"cmd":")") + c.name + R"(","args":)" + c.args + "}"; }

// Times `write` (3 runs) inside a transaction that is rolled back afterwards, so every run starts from
// the data as built.
Stats rolled_back_writes(tcg::db::Connection& conn, const std::function<void()>& write) {
  std::vector<double> ms;
  for (int i = 0; i < 3; ++i) {
    auto tx = must(tcg::db::Transaction::begin(conn));
    const auto start = Clock::now();
    write();
    ms.push_back(ms_since(start));
  }
  return stats_of(ms);
}

// A day's snapshot of every priced printing written into the history (rolled back).
Stats snapshot_write(tcg::db::Connection& conn, const std::string& table) {
  std::string sql =
      "INSERT INTO {T} (scryfall_id, usd, usd_foil, eur, tix, captured_at, source) "
      "SELECT scryfall_id, usd, usd_foil, eur, tix, '2026-12-17T06:00:00Z', 'scryfall' FROM prices";
  sql.replace(sql.find("{T}"), 3, table);
  return rolled_back_writes(conn, [&] {
    if (table != "price_history") must(conn.exec("CREATE TEMP TABLE plain_history AS SELECT * FROM price_history WHERE 0"));
    must(conn.exec(sql));
  });
}

// The bulk writes at the collector's size beside their floor: the same rows into a plain table.
void time_bulk_writes(const fs::path& db_path) {
  auto conn = must(tcg::db::open_connection(db_path));
  std::printf("\nbulk writes (each rolled back)            median ms   floor ms   ratio\n");
  const long long rows = static_cast<long long>(must(tcg::db::query_int(conn, "SELECT COUNT(*) FROM prices")));
  const Stats history = snapshot_write(conn, "price_history");
  const Stats history_floor = snapshot_write(conn, "temp.plain_history");
  std::printf("  a day's snapshot, %lld rows          %10.1f %10.1f %7.1f\n", rows, history.median, history_floor.median,
              history.median / history_floor.median);
  const char* entry =
      "INSERT INTO {T} (scryfall_id, quantity, condition, foil, language, added_at) "
      "VALUES (?1, ?2, 'NM', ?3, 'en', '2026-12-16T12:00:00Z')";
  auto with_table = [](std::string sql, const std::string& table) { return sql.replace(sql.find("{T}"), 3, table); };
  auto insert_entries = [&](const std::string& table) {
    std::mt19937 rng(22);
    auto st = must(conn.prepare(with_table(entry, table)));
    for (int i = 0; i < kEntries; ++i)
      must(st.execute(printing_id(rng), static_cast<int64_t>(1 + rng() % 4), rng() % 5 == 0));
  };
  const Stats entries = rolled_back_writes(conn, [&] { insert_entries("collection_items"); });
  const Stats entries_floor = rolled_back_writes(conn, [&] {
    must(conn.exec("CREATE TEMP TABLE plain_items AS SELECT * FROM collection_items WHERE 0"));
    insert_entries("temp.plain_items");
  });
  std::printf("  %d collection entries             %10.1f %10.1f %7.1f\n", kEntries, entries.median,
              entries_floor.median, entries.median / entries_floor.median);
  std::printf("  (the floors include making their empty table)\n");
}

// One command's timings on one data folder.
struct Timed {
  std::string page;
  std::string name;
  Stats stats{};
  double first = 0;
  size_t bytes = 0;
};

// The yardstick in this process, then every command of the pages named (all when none) over the
// loopback face of a program serving `dir`; each printed as it is measured when `print` is set.
std::vector<Timed> time_pages(const fs::path& dir, int runs, const std::vector<std::string>& only, bool print,
                              double& scan_ms) {
  ServedProgram program = start_served(default_program(), dir, 600);
  {
    auto conn = must(tcg::db::open_connection(dir / "tallowmere.db"));
    std::printf("%s: price history rows: %lld\n", dir.filename().c_str(),
                static_cast<long long>(must(tcg::db::query_int(conn, "SELECT COUNT(*) FROM price_history"))));
    const Stats scan = time_runs(std::max(runs, 5), [&] {
      (void)must(tcg::db::query_int(conn, "SELECT COUNT(*) FROM card_printings WHERE set_name LIKE '%zz%'"));
    });
    scan_ms = scan.median;
    std::printf("yardstick: one full scan of card_printings in process: median %.1f ms\n\n", scan.median);
  }
  const int fd = connect_loopback(program.port);
  std::vector<Timed> out;
  for (const Page& page : pages()) {
    if (!only.empty() && std::find(only.begin(), only.end(), page.page) == only.end()) continue;
    if (print) std::printf("%s\n", page.page);
    for (const Call& c : page.calls) {
      const std::string request = invoke_request(program, body_of(c));
      Timed t{page.page, c.name};
      const auto first = Clock::now();
      t.bytes = round_trip(fd, request).size();
      t.first = ms_since(first);
      t.stats = time_runs(runs, [&] { round_trip(fd, request); });
      if (print)
        std::printf("  %-26s median %8.1f ms   p95 %8.1f ms   first %8.1f ms   %9zu bytes   %5.2fx the scan\n", c.name,
                    t.stats.median, t.stats.p95, t.first, t.bytes, t.stats.p95 / scan_ms);
      out.push_back(std::move(t));
    }
  }
  close(fd);
  stop_served(program);
  return out;
}

double file_mib(const fs::path& dir) {
  double bytes = 0;
  for (const char* name : {"tallowmere.db", "tallowmere.db-wal"})
    if (fs::exists(dir / name)) bytes += static_cast<double>(fs::file_size(dir / name));
  return bytes / (1024.0 * 1024.0);
}

// The pages' commands on the collector with 90 snapshots and with `days`, side by side.
void compare_days(bool rebuild, int days, int runs, const std::vector<std::string>& only) {
  const fs::path short_dir = collector_folder(rebuild, kSnapshots);
  const fs::path long_dir = collector_folder(rebuild, days);
  std::printf("%s; %d entries, %d decks, %d wishes; %d and %d daily snapshots\n", kGeneratedCatalogText, kEntries,
              kDecks, kWishes, kSnapshots, days);
  // Alternating folders, twice each, each command's best p95 of the two: one pass's stall on the
  // shared machine does not pass for growth.
  double scan_short = 0, scan_long = 0, scan = 0;
  std::vector<Timed> at_short = time_pages(short_dir, runs, only, false, scan_short);
  std::vector<Timed> at_long = time_pages(long_dir, runs, only, false, scan_long);
  const auto best = [&](std::vector<Timed>& into, const fs::path& dir, double& yard) {
    std::vector<Timed> again = time_pages(dir, runs, only, false, scan);
    yard = std::min(yard, scan);
    for (size_t i = 0; i < into.size(); ++i)
      if (again[i].stats.p95 < into[i].stats.p95) into[i] = again[i];
  };
  best(at_short, short_dir, scan_short);
  best(at_long, long_dir, scan_long);
  const double yard = std::min(scan_short, scan_long);
  std::printf("\ncommand (page)                            p95 ms at %3d   p95 ms at %3d   growth   x the scan at %d\n",
              kSnapshots, days, days);
  std::string page;
  for (size_t i = 0; i < at_short.size(); ++i) {
    const Timed& a = at_short[i];
    const Timed& b = at_long[i];
    if (a.page != page) std::printf("%s\n", (page = a.page).c_str());
    std::printf("  %-38s %12.1f   %12.1f   %6.2f   %8.2f\n", a.name.c_str(), a.stats.p95, b.stats.p95,
                b.stats.p95 / a.stats.p95, b.stats.p95 / yard);
  }
  std::printf("(yardstick, the better full scan of card_printings of the runs: %.1f ms at %d, %.1f ms at %d)\n",
              scan_short, kSnapshots, scan_long, days);
  if (!only.empty() && std::find(only.begin(), only.end(), "writes") == only.end()) return;
  const double short_mib = file_mib(short_dir), long_mib = file_mib(long_dir);
  std::printf("\ndatabase file: %.0f MiB at %d snapshots, %.0f MiB at %d: %.0f MiB per 90 snapshots over the "
              "catalogue (%.0f MiB at 90 in all)\n",
              short_mib, kSnapshots, long_mib, days, (long_mib - short_mib) / (days - kSnapshots) * 90, short_mib);
  auto short_conn = must(tcg::db::open_connection(short_dir / "tallowmere.db"));
  auto long_conn = must(tcg::db::open_connection(long_dir / "tallowmere.db"));
  const Stats floor = snapshot_write(short_conn, "temp.plain_history");
  const Stats write_short = snapshot_write(short_conn, "price_history");
  const Stats write_long = snapshot_write(long_conn, "price_history");
  std::printf("a day's snapshot write (rolled back): median %.1f ms at %d snapshots, %.1f ms at %d (%.2fx); "
              "floor, the rows into a plain table: %.1f ms\n",
              write_short.median, kSnapshots, write_long.median, days, write_long.median / write_short.median, floor.median);
}

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);  // each figure as it is measured
  int runs = 15;
  int days = kSnapshots;
  bool rebuild = false;
  std::vector<std::string> only;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--rebuild") rebuild = true;
    else if (a == "--days" && i + 1 < argc) days = std::max(kSnapshots + 1, std::atoi(argv[++i]));
    else if (!a.empty() && std::isdigit(static_cast<unsigned char>(a[0]))) runs = std::max(3, std::atoi(argv[i]));
    else only.push_back(a);
  }
  if (days != kSnapshots) {
    compare_days(rebuild, days, runs, only);
    return 0;
  }
  const fs::path dir = collector_folder(rebuild, kSnapshots);
  std::printf("%s; %d entries, %d decks, %d wishes, %d daily snapshots\n", kGeneratedCatalogText, kEntries, kDecks,
              kWishes, kSnapshots);

  double scan_ms = 0;
  const std::vector<Timed> timed = time_pages(dir, runs, only, true, scan_ms);
  std::vector<std::string> over;
  for (const Timed& t : timed)
    if (t.stats.p95 > kBudgetMs) over.push_back(t.name + " (" + t.page + ")");
  std::printf("\nover %.0f ms p95: %s\n", kBudgetMs, over.empty() ? "none" : "");
  for (const auto& name : over) std::printf("  %s\n", name.c_str());

  // One slow read beside a fast one: how long the fast call waits while the slow one runs.
  if (only.empty()) {
    ServedProgram program = start_served(default_program(), dir, 600);
    const int fd = connect_loopback(program.port);
    const Call slow{"list_collection", R"({"filter":null})"};
    const Call fast{"get_active_game", "{}"};
    const int slow_fd = connect_loopback(program.port);
    const std::string slow_request = invoke_request(program, body_of(slow));
    const std::string fast_request = invoke_request(program, body_of(fast));
    double slow_ms = 0;
    std::vector<double> waits;
    for (int i = 0; i < 5; ++i) {
      std::thread slow_call([&] {
        const auto start = Clock::now();
        round_trip(slow_fd, slow_request);
        slow_ms = std::max(slow_ms, ms_since(start));
      });
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      const auto start = Clock::now();
      round_trip(fd, fast_request);
      waits.push_back(ms_since(start));
      slow_call.join();
    }
    std::sort(waits.begin(), waits.end());
    std::printf("\n%s sent 5 ms after %s (slowest %.1f ms): waits median %.1f ms, worst %.1f ms\n", fast.name,
                slow.name, slow_ms, waits[waits.size() / 2], waits.back());
    close(slow_fd);
    close(fd);
    stop_served(program);
  }
  if (only.empty() || std::find(only.begin(), only.end(), "writes") != only.end()) time_bulk_writes(dir / "tallowmere.db");
  return 0;
}
