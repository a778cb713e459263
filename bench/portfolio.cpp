// The writes of many collection entries beside the portfolio's per-snapshot
// sums: over the generated catalogue, a collection of 20,000 entries and 90
// daily price snapshots of every owned printing, 2,000 and 20,000 new entries
// inserted in one transaction with the row triggers keeping the sums, the same
// inside the bulk writer (triggers off, the new entries' pairs added in one
// statement), the CSV import of the same rows, and the floor: the same inserts
// with the portfolio triggers dropped. Each run is rolled back, so every run
// starts from the same database. Prints figures only.
//   portfolio [runs] [--keep]
#include <random>
#include <set>
#include <string>
#include <vector>

#include "collection/collection_import.hpp"
#include "db/derived_tables.hpp"
#include "support/generated_catalog.hpp"

using namespace tcg::bench;

namespace {

constexpr int kEntries = 20000;
constexpr int kSnapshots = 90;
const char *kConditions[] = {"NM", "NM", "NM", "LP", "MP", "HP", "DMG"};

struct Entry {
  std::string id;
  int64_t quantity;
  std::string condition;
  bool foil;
};

std::vector<Entry> entries(int n, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<Entry> out;
  for (int i = 0; i < n; ++i)
    out.push_back({"p" + std::to_string(rng() % kMagicPrintings),
                   static_cast<int64_t>(1 + rng() % 4), kConditions[rng() % 7],
                   rng() % 5 == 0});
  return out;
}

void insert(tcg::db::Connection &conn, const std::vector<Entry> &rows) {
  auto st = must(
      conn.prepare("INSERT INTO collection_items (scryfall_id, quantity, "
                   "condition, foil, added_at) "
                   "VALUES (?1, ?2, ?3, ?4, '2025-01-01T00:00:00+00:00')"));
  for (const Entry &e : rows)
    must(st.execute(e.id, e.quantity, e.condition, e.foil));
}

// The history first (no entries yet, so its triggers find nothing), then the
// collection as a bulk write.
void fill(tcg::db::Connection &conn) {
  const std::vector<Entry> owned = entries(kEntries, 7);
  std::set<std::string> priced;
  for (const Entry &e : owned)
    priced.insert(e.id);
  for (const Entry &e : entries(kEntries, 8))
    priced.insert(e.id); // the printings the runs add
  auto tx = must(tcg::db::Transaction::begin(conn));
  auto history = must(conn.prepare("INSERT INTO price_history (scryfall_id, "
                                   "usd, usd_foil, eur, tix, captured_at) "
                                   "VALUES (?1, ?2, ?3, ?4, ?5, ?6)"));
  for (int s = 0; s < kSnapshots; ++s) {
    char when[40];
    std::snprintf(when, sizeof when, "2025-%02d-%02dT06:00:00Z", 1 + s / 28,
                  1 + s % 28);
    int p = 0;
    for (const std::string &id : priced) {
      const double usd = ((++p * 7919 + s * 104729) % 10000) / 100.0;
      must(history.execute(id, usd, usd * 2, usd * 0.9, usd / 10,
                           std::string(when)));
    }
  }
  must(tx.commit());
  auto bulk = must(tcg::db::PortfolioBulkInsert::begin(conn, owned.size()));
  insert(conn, owned);
  must(bulk.commit());
}

// `write` inside a transaction that is rolled back afterwards.
template <class F>
Stats rolled_back(tcg::db::Connection &conn, int runs, F &&write) {
  return time_runs(runs, [&] {
    must(conn.exec("BEGIN IMMEDIATE"));
    write();
    must(conn.exec("ROLLBACK"));
  });
}

} // namespace

int main(int argc, char **argv) {
  const BenchOptions options = bench_options(argc, argv);
  const int runs = std::max(1, options.runs / 5);
  tcg::AppState state;
  open_bench_state(state, "portfolio", options.size,
                   "; collection: " + std::to_string(kEntries) + " entries, " +
                       std::to_string(kSnapshots) +
                       " daily snapshots of every owned printing",
                   fill);
  {
    auto db = must(state.db.lock());
    tcg::db::Connection &conn = *db;
    std::printf("price history rows: %lld, portfolio sums: %lld; %d runs each, "
                "rolled back\n\n",
                static_cast<long long>(must(tcg::db::query_int(
                    conn, "SELECT COUNT(*) FROM price_history"))),
                static_cast<long long>(must(tcg::db::query_int(
                    conn, "SELECT COUNT(*) FROM portfolio_snapshots"))),
                runs);
    std::printf("%-52s %10s %10s\n", "write", "median ms", "p95 ms");
    for (int n : {2000, 20000}) {
      const std::vector<Entry> rows = entries(n, 8);
      tcg::CsvCollection csv;
      for (const Entry &e : rows) {
        tcg::CsvCollectionRow row;
        row.scryfall_id = e.id;
        row.quantity = e.quantity;
        row.condition = e.condition;
        row.foil = e.foil;
        csv.rows.push_back(row);
      }
      auto line = [&](const std::string &what, const Stats &s) {
        std::printf("%-52s %10.1f %10.1f\n",
                    (std::to_string(n) + " entries: " + what).c_str(), s.median,
                    s.p95);
      };
      line("row triggers keep the sums",
           rolled_back(conn, runs, [&] { insert(conn, rows); }));
      line("bulk writer (triggers off, the new pairs added once)",
           rolled_back(conn, runs, [&] {
             auto bulk =
                 must(tcg::db::PortfolioBulkInsert::begin(conn, rows.size()));
             insert(conn, rows);
             must(bulk.commit());
           }));
      line("import_csv_rows (matches by id, bulk writer)",
           rolled_back(conn, runs, [&] {
             (void)must(tcg::import_csv_rows(conn, csv, "x"));
           }));
      line("floor: the portfolio triggers dropped",
           rolled_back(conn, runs, [&] {
             for (const char *when : {"ins", "del", "upd"})
               must(conn.exec(
                   std::string("DROP TRIGGER trg_portfolio_collection_items_") +
                   when));
             insert(conn, rows);
           }));
    }
  }
  close_bench_state(state, options.keep);
  return 0;
}
