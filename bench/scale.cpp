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
// (build/bench-data/scale-N; 365 snapshots are about 44 million rows and 8 GB, built in minutes), and
// both are served at once: every command is called on one and on the other in turn (who goes first
// alternating), so a stall of the shared machine falls on both sides of a pair, and each command's p95
// on both is printed with its growth from 90 snapshots to N (the ratio of the p95s and the median of the
// pairs' ratios); then the database's size per 90 snapshots and a day's snapshot write on each.
//   scale [runs] [--rebuild] [--days N] [page ...]   (pages named: only theirs, and no slow-beside-fast
//                                                    run; the page "writes" names the bulk writes)
#include <sqlite3.h>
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
  auto deck = must(
      conn.prepare("INSERT INTO decks (name, format, game, created_at, updated_at) VALUES (?1, ?2, 'mtg', ?3, ?3)"));
  auto card =
      must(conn.prepare("INSERT INTO deck_cards (deck_id, scryfall_id, category, quantity) VALUES (?1, ?2, ?3, ?4)"));
  // Deck 1: a Commander deck of 100 cards, one commander and 99 singles.
  must(deck.execute(std::string("Commander deck"), std::string("commander"), std::string("2025-03-01T00:00:00Z")));
  int64_t id = conn.last_insert_rowid();
  for (int c = 0; c < 100; ++c)
    must(card.execute(id, "p" + std::to_string(c * 1009 % kMagicPrintings), std::string(c ? "mainboard" : "commander"),
                      int64_t{1}));
  for (int d = 1; d < kDecks; ++d) {
    must(deck.execute("Deck " + std::to_string(d), std::string("modern"),
                      "2025-02-" + std::to_string(10 + d % 18) + "T00:00:00Z"));
    id = conn.last_insert_rowid();
    for (int c = 0; c < 22; ++c)
      must(card.execute(id, printing_id(rng), std::string(c < 17 ? "mainboard" : "sideboard"),
                        static_cast<int64_t>(1 + rng() % 4)));
  }
  auto wish =
      must(conn.prepare("INSERT INTO wishlist_items (scryfall_id, quantity, foil, priority, added_at, target_price) "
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
    auto st =
        must(conn.prepare("SELECT name, sql FROM sqlite_master WHERE type = 'index' AND tbl_name = 'price_history' "
                          "AND sql IS NOT NULL"));
    while (must(st.step())) indexes.emplace_back(st.get_text(0), st.get_text(1));
  }
  for (const auto& index : indexes) must(conn.exec("DROP INDEX " + index.first));
  add_daily_prices(conn, days);
  for (const auto& index : indexes) must(conn.exec(index.second));
  // The sets of Magic, as its catalogue import writes them.
  must(conn.exec(
      "INSERT INTO sets (code, name, set_type, released_at, card_count, game) SELECT set_code, MIN(set_name), "
      "'expansion', MIN(released_at), COUNT(*), 'mtg' FROM card_printings WHERE game = 'mtg' GROUP BY set_code"));
  must(conn.exec("INSERT INTO app_settings (key, value) VALUES ('last_sync_at', '2026-12-16T06:00:00Z')"));
  must(tx.commit());
}

// The data folder of the collector with `days` snapshots, built when missing (or with --rebuild).
fs::path collector_folder(bool rebuild, int days) {
  const fs::path build = fs::canonical("/proc/self/exe").parent_path().parent_path();
  const fs::path dir =
      build / "bench-data" / (days == kSnapshots ? std::string("scale") : "scale-" + std::to_string(days));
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
      {"shell",
       {{"get_setting", R"({"key":"dark_mode"})"},
        {"get_setting", R"({"key":"currency"})"},
        {"get_active_game", "{}"},
        {"db_status", "{}"},
        {"auto_sync_due", "{}"},
        {"list_supported_games", "{}"}}},
      {"dashboard", {{"dashboard_summary", "{}"}, {"portfolio_value_history", "{}"}, {"wishlist_alert_count", "{}"}}},
      {"cards",
       {{"list_sets", "{}"},
        {"list_rarities", "{}"},
        {"search_cards", R"({"query":{"sort":"name","limit":60,"offset":0}})"}}},
      {"collection",
       {{"list_collection", R"({"filter":null})"},
        {"collection_summary", "{}"},
        {"missing_cards", "{}"},
        {"collection_pnl", "{}"},
        {"list_decks", "{}"}}},
      {"collection panels",
       {{"collection_insights", "{}"}, {"set_completion", "{}"}, {"trade_binder", "{}"}, {"list_sealed_items", "{}"}}},
      {"prices", {{"portfolio_value_history", "{}"}, {"top_movers", R"({"limit":10})"}}},
      {"wishlist", {{"list_wishlist", "{}"}, {"wishlist_summary", "{}"}}},
      {"decks", {{"list_decks", "{}"}}},
      {"deck editor",
       {{"get_deck", R"({"deckId":1})"},
        {"owned_oracle_quantities", "{}"},
        {"list_deck_categories", R"({"deckId":1})"},
        {"list_deck_tags", R"({"deckId":1})"}}},
      {"settings",
       {{"get_all_settings", "{}"}, {"get_paths", "{}"}, {"list_supported_games", "{}"}, {"price_coverage", "{}"}}},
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

// A day's snapshot of every priced printing written into the history, on the connection a catalogue
// import writes it with, timed once in a transaction that is rolled back afterwards. With `triggers`
// off, the history's triggers are left out (what its table and indexes cost alone); with `after_one`,
// the day after another day's snapshot written first in the same transaction: the bench builds the
// history's indexes in one sort, so their pages are full and the first day's rows split a page each,
// where the second day's find the room the first day's splits left, as in a history grown day by day.
// The bytes this process has read and written through system calls so far (Linux's /proc/self/io).
std::pair<double, double> io_mib() {
  std::ifstream in("/proc/self/io");
  std::string key;
  double value = 0, read = 0, written = 0;
  while (in >> key >> value) {
    if (key == "rchar:") read = value / (1024.0 * 1024.0);
    if (key == "wchar:") written = value / (1024.0 * 1024.0);
  }
  return {read, written};
}

struct Write {
  double ms = 0;
  double read_mib = 0, written_mib = 0;  // through system calls: the pages read in, the log written
};

Write snapshot_write(tcg::db::Connection& conn, const std::string& table, bool triggers = true,
                     bool after_one = false) {
  std::string sql =
      "INSERT INTO {T} (scryfall_id, usd, usd_foil, eur, tix, captured_at, source) "
      "SELECT scryfall_id, usd, usd_foil, eur, tix, '2026-12-17T06:00:00Z', 'scryfall' FROM prices";
  sql.replace(sql.find("{T}"), 3, table);
  const auto enable = [&](int on) { sqlite3_db_config(conn.raw(), SQLITE_DBCONFIG_ENABLE_TRIGGER, on, nullptr); };
  if (!triggers) enable(0);
  auto tx = must(tcg::db::Transaction::begin(conn));
  if (table != "price_history")
    must(conn.exec("CREATE TEMP TABLE plain_history AS SELECT * FROM price_history WHERE 0"));
  if (after_one) {
    must(conn.exec(sql));
    sql.replace(sql.find("2026-12-17"), 10, "2026-12-18");
  }
  const auto [read_before, written_before] = io_mib();
  const auto start = Clock::now();
  must(conn.exec(sql));
  Write out{ms_since(start)};
  const auto [read_after, written_after] = io_mib();
  out.read_mib = read_after - read_before;
  out.written_mib = written_after - written_before;
  enable(1);
  return out;
}

// A day's snapshot write on the collector of `db_path`: as the import writes it (the first day on the
// bench's indexes, and the day after it), without the history's triggers, and the floor (the rows into
// a plain table), interleaved run by run.
struct Writes {
  Stats ms{};
  double read_mib = 0, written_mib = 0;  // of the last run
};
struct SnapshotWrites {
  Writes full, second, untriggered, floor;
};
SnapshotWrites snapshot_writes(const fs::path& db_path) {
  auto conn = must(tcg::db::open_import_connection(db_path));
  std::vector<double> ms[4];
  SnapshotWrites out;
  Writes* kinds[4] = {&out.full, &out.second, &out.untriggered, &out.floor};
  for (int i = 0; i < 3; ++i) {
    const Write runs[4] = {snapshot_write(conn, "price_history"), snapshot_write(conn, "price_history", true, true),
                           snapshot_write(conn, "price_history", false), snapshot_write(conn, "temp.plain_history")};
    for (int k = 0; k < 4; ++k) {
      ms[k].push_back(runs[k].ms);
      kinds[k]->read_mib = runs[k].read_mib;
      kinds[k]->written_mib = runs[k].written_mib;
    }
  }
  for (int k = 0; k < 4; ++k) kinds[k]->ms = stats_of(ms[k]);
  return out;
}

// The bulk writes at the collector's size beside their floor: the same rows into a plain table.
void time_bulk_writes(const fs::path& db_path) {
  auto conn = must(tcg::db::open_connection(db_path));
  std::printf("\nbulk writes (each rolled back)            median ms   floor ms   ratio\n");
  const long long rows = static_cast<long long>(must(tcg::db::query_int(conn, "SELECT COUNT(*) FROM prices")));
  const SnapshotWrites day = snapshot_writes(db_path);
  const auto day_line = [&](const char* what, const Writes& w) {
    std::printf("  %-38s %10.1f %10.1f %7.1f   (read %.0f MiB, wrote %.0f MiB)\n", what, w.ms.median,
                day.floor.ms.median, w.ms.median / day.floor.ms.median, w.read_mib, w.written_mib);
  };
  day_line(("a day's snapshot, " + std::to_string(rows) + " rows").c_str(), day.full);
  day_line("  the day after it", day.second);
  day_line("  without the history's triggers", day.untriggered);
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

// One command's timings on two data folders, called in turn.
struct Paired {
  std::string page;
  std::string name;
  Stats a{}, b{};
  double pair_ratio = 0;  // the median of the pairs' b / a
};

// The yardstick on both folders (full scans in this process, one on each in turn), then every command
// of the pages named (all when none) over the loopback faces of two programs, one serving each folder:
// each call on one is paired with the same call on the other, the side that goes first alternating.
std::vector<Paired> time_pages_paired(const fs::path& a_dir, const fs::path& b_dir, int runs,
                                      const std::vector<std::string>& only, double& scan_a, double& scan_b) {
  ServedProgram a = start_served(default_program(), a_dir, 600);
  ServedProgram b = start_served(default_program(), b_dir, 600);
  {
    auto ca = must(tcg::db::open_connection(a_dir / "tallowmere.db"));
    auto cb = must(tcg::db::open_connection(b_dir / "tallowmere.db"));
    const auto scan = [](tcg::db::Connection& conn) {
      const auto start = Clock::now();
      (void)must(tcg::db::query_int(conn, "SELECT COUNT(*) FROM card_printings WHERE set_name LIKE '%zz%'"));
      return ms_since(start);
    };
    std::vector<double> sa, sb;
    for (int i = 0; i < std::max(runs, 5); ++i) {
      if (i % 2) sb.push_back(scan(cb));
      sa.push_back(scan(ca));
      if (i % 2 == 0) sb.push_back(scan(cb));
    }
    scan_a = stats_of(sa).median;
    scan_b = stats_of(sb).median;
  }
  const int fa = connect_loopback(a.port), fb = connect_loopback(b.port);
  std::vector<Paired> out;
  for (const Page& page : pages()) {
    if (!only.empty() && std::find(only.begin(), only.end(), page.page) == only.end()) continue;
    for (const Call& c : page.calls) {
      const std::string ra = invoke_request(a, body_of(c)), rb = invoke_request(b, body_of(c));
      round_trip(fa, ra);  // the first call of each, not timed
      round_trip(fb, rb);
      const auto timed = [](int fd, const std::string& request) {
        const auto start = Clock::now();
        round_trip(fd, request);
        return ms_since(start);
      };
      std::vector<double> ta, tb, ratios;
      for (int i = 0; i < runs; ++i) {
        if (i % 2) tb.push_back(timed(fb, rb));
        ta.push_back(timed(fa, ra));
        if (i % 2 == 0) tb.push_back(timed(fb, rb));
        ratios.push_back(tb.back() / ta.back());
      }
      out.push_back({page.page, c.name, stats_of(ta), stats_of(tb), stats_of(ratios).median});
    }
  }
  close(fa);
  close(fb);
  stop_served(a);
  stop_served(b);
  return out;
}

// The pages' commands on the collector with 90 snapshots and with `days`, side by side.
void compare_days(bool rebuild, int days, int runs, const std::vector<std::string>& only) {
  const fs::path short_dir = collector_folder(rebuild, kSnapshots);
  const fs::path long_dir = collector_folder(rebuild, days);
  std::printf("%s; %d entries, %d decks, %d wishes; %d and %d daily snapshots\n", kGeneratedCatalogText, kEntries,
              kDecks, kWishes, kSnapshots, days);
  for (const fs::path& dir : {short_dir, long_dir}) {
    auto conn = must(tcg::db::open_connection(dir / "tallowmere.db"));
    std::printf("%s: price history rows: %lld\n", dir.filename().c_str(),
                static_cast<long long>(
                    must(tcg::db::query_int(conn, "SELECT row_count FROM row_counts WHERE name = 'price_history'"))));
  }
  double scan_short = 0, scan_long = 0;
  const std::vector<Paired> timed = time_pages_paired(short_dir, long_dir, runs, only, scan_short, scan_long);
  std::printf(
      "\ncommand (page)                   p95 ms at %3d   p95 ms at %3d   growth of p95   pairs' median   x the scan "
      "at %d   at %d\n",
      kSnapshots, days, kSnapshots, days);
  std::string page;
  std::vector<std::string> grown, over, over_long;
  for (const Paired& t : timed) {
    if (t.page != page) std::printf("%s\n", (page = t.page).c_str());
    const double growth = t.b.p95 / t.a.p95;
    std::printf("  %-30s %12.1f   %12.1f   %13.2f   %13.2f   %8.2f   %6.2f\n", t.name.c_str(), t.a.p95, t.b.p95, growth,
                t.pair_ratio, t.a.p95 / scan_short, t.b.p95 / scan_long);
    // Below a millisecond the figures are the loopback's and the machine's, not the command's.
    if (t.b.p95 >= 1 && std::min(growth, t.pair_ratio) > 1.2) grown.push_back(t.name + " (" + t.page + ")");
    if (t.a.p95 > 2 * scan_short) over.push_back(t.name + " (" + t.page + ")");
    if (t.b.p95 > 2 * scan_long) over_long.push_back(t.name + " (" + t.page + ")");
  }
  std::printf("(yardstick, the median full scan of card_printings: %.1f ms at %d, %.1f ms at %d)\n", scan_short,
              kSnapshots, scan_long, days);
  std::printf("grown by more than 1.2x (both figures, p95 of 1 ms or more): %s\n", grown.empty() ? "none" : "");
  for (const auto& name : grown) std::printf("  %s\n", name.c_str());
  std::printf("over 2x the scan at %d snapshots: %s\n", kSnapshots, over.empty() ? "none" : "");
  for (const auto& name : over) std::printf("  %s\n", name.c_str());
  std::printf("over 2x the scan at %d snapshots: %s\n", days, over_long.empty() ? "none" : "");
  for (const auto& name : over_long) std::printf("  %s\n", name.c_str());
  if (!only.empty() && std::find(only.begin(), only.end(), "writes") == only.end()) return;
  const double short_mib = file_mib(short_dir), long_mib = file_mib(long_dir);
  std::printf(
      "\ndatabase file: %.0f MiB at %d snapshots, %.0f MiB at %d: %.0f MiB per 90 snapshots over the "
      "catalogue (%.0f MiB at 90 in all)\n",
      short_mib, kSnapshots, long_mib, days, (long_mib - short_mib) / (days - kSnapshots) * 90, short_mib);
  const SnapshotWrites at_short = snapshot_writes(short_dir / "tallowmere.db");
  const SnapshotWrites at_long = snapshot_writes(long_dir / "tallowmere.db");
  std::printf(
      "a day's snapshot write (rolled back), median ms     at %3d     at %3d   growth   read, written MiB at %d, "
      "at %d\n",
      kSnapshots, days, kSnapshots, days);
  const auto line = [](const char* what, const Writes& x, const Writes& y) {
    std::printf("  %-47s %8.1f   %8.1f   %6.2f   %5.0f, %5.0f   %5.0f, %5.0f\n", what, x.ms.median, y.ms.median,
                y.ms.median / x.ms.median, x.read_mib, x.written_mib, y.read_mib, y.written_mib);
  };
  line("as the catalogue import writes it", at_short.full, at_long.full);
  line("the day after it", at_short.second, at_long.second);
  line("without the history's triggers", at_short.untriggered, at_long.untriggered);
  line("floor: the rows into a plain table", at_short.floor, at_long.floor);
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
  if (only.empty() || std::find(only.begin(), only.end(), "writes") != only.end())
    time_bulk_writes(dir / "tallowmere.db");
  return 0;
}
