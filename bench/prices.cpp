// The TCGplayer price refresh against a loopback tcgcsv service of realistic size, and the price and
// analytics commands at a large collection's size. Prints figures only.
//
// Refresh: 300 Pokémon groups of about 250 products each, every request answered after a few
// milliseconds, over the generated catalogue, whose Pokémon sets 0 to 299 each match one group. Beside
// the refresh run two probes on connections of their own: one tries to take the write lock without
// waiting, over and over, and records the longest stretch it could not (the longest time anyone held
// the lock); the other makes a small write every 20 ms and records its worst latency.
//
// Analytics: top_movers, portfolio_value_history, collection_insights, set_completion and
// dashboard_summary over 20,000 collection entries and 30 price snapshots.
//   prices [runs] [--keep]
#include <atomic>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <httplib.h>
#include <unistd.h>

#include "app/commands/dashboard.hpp"
#include "collection/commands/analytics.hpp"
#include "collection/commands/prices.hpp"
#include "import/sources/tcgcsv_prices.hpp"
#include "db/connection.hpp"
#include "db/derived_tables.hpp"
#include "support/generated_catalog.hpp"

namespace fs = std::filesystem;
using namespace tcg::bench;

namespace {

constexpr int kGroups = 300;
// A lower bound rather than a cap: make_documents pads shorter sets up to it, while a set with
// more numbers than this lists them all.
constexpr int kProductsPerGroup = 250;
constexpr auto kLatency = std::chrono::milliseconds(3);
constexpr int kEntries = 20000;
constexpr int kSnapshots = 30;
constexpr int kPricedPerSnapshot = 40000;

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Events are dropped, and spawned work runs on the caller's thread, so it has finished by the time
// spawn returns.
class NullHandle : public tcg::AppHandle {
 public:
  void emit(std::string_view, const tcg::Json&) override {}
  void spawn(std::function<void()> work) override { work(); }
};

// The tcgcsv documents of category 3: group k is "SET k: Set k" and lists the numbers of the local
// "Set k" first, then numbers no local set has, up to kProductsPerGroup products.
struct TcgcsvDocs {
  std::string groups;
  // Index g in both lists belongs to group id 5000 + g; the request handler subtracts the 5000
  // again.
  std::vector<std::string> products, prices;
};

// Reads the local collector numbers per set, then serializes the documents up front, so that
// answering a request costs only the fixed latency and a copy of a ready string.
TcgcsvDocs make_documents(tcg::db::Connection& conn) {
  std::vector<std::set<std::string>> numbers(kGroups);
  auto st = must(conn.prepare("SELECT set_name, collector_number FROM card_printings WHERE game = 'pokemon'"));
  for (;;) {
    if (!must(st.step())) break;
    // Skips the four characters of "Set ", so "Set 12" gives 12. A Pokémon set name without a
    // number at that place would make stoi throw.
    const int set = std::stoi(st.get_text(0).substr(4));
    if (set < kGroups) numbers[set].insert(st.get_text(1));
  }
  TcgcsvDocs docs;
  tcg::Json groups = tcg::Json::array();
  std::mt19937 rng(5);
  // Raised before each use, so ids start at 1000001, and it is not reset between groups, which
  // keeps product ids unique across the whole catalogue.
  uint32_t product = 1000000;
  for (int g = 0; g < kGroups; ++g) {
    groups.push_back({{"groupId", 5000 + g}, {"name", "SET" + std::to_string(g) + ": Set " + std::to_string(g)}});
    tcg::Json products = tcg::Json::array();
    tcg::Json prices = tcg::Json::array();
    std::vector<std::string> listed(numbers[g].begin(), numbers[g].end());
    // A set with 180 local numbers gets 70 extras, X<g>-0 to X<g>-69; a set with 250 or more gets
    // none.
    for (int extra = 0; static_cast<int>(listed.size()) < kProductsPerGroup; ++extra) {
      listed.push_back("X" + std::to_string(g) + "-" + std::to_string(extra));
    }
    for (const std::string& number : listed) {
      ++product;
      products.push_back({{"productId", product},
                          {"name", "Card " + number},
                          {"extendedData", tcg::Json::array({{{"name", "Rarity"}, {"value", "Common"}},
                                                             {{"name", "Number"}, {"value", number + "/250"}}})}});
      // Ranges from 0.05 to 50.04, so no price is zero. The generator's fixed seed gives the same
      // prices on every run over the same catalogue.
      const double market = (rng() % 5000) / 100.0 + 0.05;
      prices.push_back(
          {{"productId", product}, {"marketPrice", market}, {"midPrice", market}, {"subTypeName", "Normal"}});
      // About one product in three has a second row under the same productId, at three times the
      // market price and without a midPrice.
      if (rng() % 3 == 0) {
        prices.push_back({{"productId", product}, {"marketPrice", market * 3}, {"subTypeName", "Holofoil"}});
      }
    }
    docs.products.push_back(tcg::Json{{"results", products}}.dump());
    docs.prices.push_back(tcg::Json{{"results", prices}}.dump());
  }
  docs.groups = tcg::Json{{"results", groups}}.dump();
  return docs;
}

// Watches the write lock from a connection of its own until stopped.
struct LockProbe {
  std::atomic<bool> stop{false};
  // A plain double written by the probe's thread, so read it only after finish() has joined that
  // thread.
  double longest_hold_ms = 0;
  std::thread thread;

  // The thread captures this, so the probe must stay where it was built, and finish() must run
  // before it is destroyed: destroying a std::thread that is still joinable ends the program.
  explicit LockProbe(const fs::path& db) {
    thread = std::thread([this, db] {
      auto conn = must(tcg::db::open_connection(db));
      // With a time-out, BEGIN IMMEDIATE would wait inside SQLite and the loop would not see when
      // the lock became busy.
      must(conn.exec("PRAGMA busy_timeout = 0"));
      std::optional<Clock::time_point> held_since;
      while (!stop) {
        // Success means nobody else holds the write lock, and the COMMIT gives it back at once. A
        // failure starts the clock only if it is not already running, so a row of failures counts
        // as one stretch, measured to the next success to within about the 200 microsecond pause.
        if (conn.exec("BEGIN IMMEDIATE").ok()) {
          must(conn.exec("COMMIT"));
          if (held_since) longest_hold_ms = std::max(longest_hold_ms, ms_since(*held_since));
          held_since.reset();
        } else if (!held_since) {
          held_since = Clock::now();
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
    });
  }
  void finish() {
    stop = true;
    thread.join();
  }
};

// A small write every 20 ms, as the interface makes them, with the normal busy time-out.
struct WriteProbe {
  std::atomic<bool> stop{false};
  double worst_ms = 0;
  int writes = 0;
  std::thread thread;

  explicit WriteProbe(const fs::path& db) {
    thread = std::thread([this, db] {
      auto conn = must(tcg::db::open_connection(db));
      auto st =
          must(conn.prepare("INSERT INTO app_settings (key, value) VALUES ('bench_probe', ?1) "
                            "ON CONFLICT(key) DO UPDATE SET value = excluded.value"));
      while (!stop) {
        const auto start = Clock::now();
        // Runs outside an explicit transaction, so each execute commits by itself and its time
        // includes any wait for the lock. The upsert keeps rewriting one row, so the table does
        // not grow.
        must(st.execute(std::to_string(writes)));
        worst_ms = std::max(worst_ms, ms_since(start));
        ++writes;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
    });
  }
  void finish() {
    stop = true;
    thread.join();
  }
};

void fill_collection_and_history(tcg::db::Connection& conn) {
  std::mt19937 rng(11);
  const char* conditions[] = {"NM", "NM", "NM", "LP", "MP", "HP", "DMG"};
  auto tx = must(tcg::db::Transaction::begin(conn));
  auto entry =
      must(conn.prepare("INSERT INTO collection_items (scryfall_id, quantity, condition, foil, added_at) "
                        "VALUES (?1, ?2, ?3, ?4, '2025-01-01T00:00:00+00:00')"));
  // Entries may repeat a printing, and the set keeps each once, so there are at most kEntries
  // owned printings and room is left below kPricedPerSnapshot.
  std::set<int> owned;
  for (int i = 0; i < kEntries; ++i) {
    const int p = static_cast<int>(rng() % kMagicPrintings);
    owned.insert(p);
    must(entry.execute("p" + std::to_string(p), static_cast<int64_t>(1 + rng() % 4), std::string(conditions[rng() % 7]),
                       rng() % 5 == 0));
  }
  // Each snapshot prices the owned printings and others up to kPricedPerSnapshot.
  std::vector<int> priced(owned.begin(), owned.end());
  // Fills up with even-numbered printings that are not owned, so the snapshots also hold prices
  // the collection has no use for.
  for (int p = 0; static_cast<int>(priced.size()) < kPricedPerSnapshot; p += 2) {
    if (!owned.count(p)) priced.push_back(p);
  }
  auto history =
      must(conn.prepare("INSERT INTO price_history (scryfall_id, usd, usd_foil, eur, tix, captured_at) "
                        "VALUES (?1, ?2, ?3, ?4, ?5, ?6)"));
  for (int s = 0; s < kSnapshots; ++s) {
    char when[40];
    // Months of 28 days keep the dates valid: snapshot 27 falls on 2025-01-28 and snapshot 28 on
    // 2025-02-01.
    std::snprintf(when, sizeof when, "2025-%02d-%02dT06:00:00+00:00", 1 + s / 28, 1 + s % 28);
    for (int p : priced) {
      // A repeatable price from 0.00 to 99.99 that jumps between snapshots: printing 1 costs 79.19
      // in snapshot 0 and 26.48 in snapshot 1. The sum is computed in int, which holds for p up to
      // about 270,000.
      const double usd = ((p * 7919 + s * 104729) % 10000) / 100.0;
      must(history.execute("p" + std::to_string(p), usd, usd * 2, usd * 0.9, usd / 10, std::string(when)));
    }
  }
  for (int d = 0; d < 12; ++d) {
    auto deck =
        must(conn.prepare("INSERT INTO decks (name, format, game, created_at, updated_at) "
                          "VALUES (?1, 'modern', 'mtg', 'x', ?2)"));
    must(deck.execute("Deck " + std::to_string(d), "2025-01-" + std::to_string(10 + d)));
  }
  must(tx.commit());
}

}  // namespace

int main(int argc, char** argv) {
  // Applies to the analytics commands only; the refresh is measured in two rounds whatever is
  // passed.
  int runs = 20;
  bool keep = false;
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "--keep") keep = true;
    else runs = std::max(1, std::atoi(argv[i]));
  }
  char dir_template[] = "/tmp/tallowmere-bench-prices-XXXXXX";
  const fs::path dir = mkdtemp(dir_template);
  tcg::AppState state;
  state.data_dir = dir;
  {
    // Built and filled on a local connection, then moved into the state under its lock. The
    // database must be a file, because the probes open it by path on connections of their own.
    auto conn = must(tcg::db::init_database(state.db_path()));
    std::printf("catalogue: %s\n", kGeneratedCatalogText);
    fill_generated_catalog(conn);
    auto db = must(state.db.lock());
    *db = std::move(conn);
  }

  // ---- the refresh ----
  TcgcsvDocs docs = [&] {
    auto db = must(state.db.lock());
    return make_documents(*db);
  }();
  httplib::Server server;
  std::atomic<int> requests{0};
  // For "5012/products", match 2 is the group id and match 3 the kind; for "groups" only match 1
  // is filled, hence that case is handled first.
  server.Get(R"(/tcgplayer/3/(groups|(\d+)/(products|prices)))",
             [&](const httplib::Request& req, httplib::Response& res) {
               ++requests;
               std::this_thread::sleep_for(kLatency);
               if (req.matches[1] == "groups") {
                 res.set_content(docs.groups, "application/json");
                 return;
               }
               const int g = std::stoi(req.matches[2]) - 5000;
               const auto& list = req.matches[3] == "products" ? docs.products : docs.prices;
               // Checked before list[g] is read, so an id outside 5000 to 5299 gets a 404.
               if (g < 0 || g >= kGroups) {
                 res.status = 404;
                 return;
               }
               res.set_content(list[g], "application/json");
             });
  // The system picks a free port, known before listening starts, so base can be built from it.
  // Listening blocks until stop(), so it needs a thread of its own.
  const int port = server.bind_to_any_port("127.0.0.1");
  std::thread serving([&] { server.listen_after_bind(); });
  while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  const std::string base = "http://127.0.0.1:" + std::to_string(port) + "/tcgplayer";

  NullHandle app;
  // The second round refreshes a database that already holds the first round's prices, with the
  // request count reset and new probes.
  for (int round = 1; round <= 2; ++round) {
    requests = 0;
    LockProbe lock(state.db_path());
    WriteProbe writes(state.db_path());
    const auto start = Clock::now();
    auto summary = must(tcg::run_price_refresh_job(state, app, "pokemon", base, tcg::system_clock()));
    // Taken before the probes are joined, so their last sleeps do not count towards the refresh.
    const double wall = ms_since(start);
    lock.finish();
    writes.finish();
    std::printf(
        "refresh %d: %.0f ms, %d requests (%d groups, %d ms each), %llu of %llu printings priced in %llu sets\n", round,
        wall, requests.load(), kGroups, static_cast<int>(kLatency.count()),
        static_cast<unsigned long long>(summary.cards_priced), static_cast<unsigned long long>(summary.cards_total),
        static_cast<unsigned long long>(summary.sets_matched));
    std::printf("  longest write-lock hold %.1f ms; concurrent small write: worst %.1f ms over %d writes\n",
                lock.longest_hold_ms, writes.worst_ms, writes.writes);
  }
  {
    auto db = must(state.db.lock());
    const auto start = Clock::now();
    (void)must(tcg::db::rebuild_oracle_price_fallback(*db));
    std::printf("  (of which the price-estimate rebuild after the writes, alone: %.1f ms)\n", ms_since(start));
  }
  // Must come before the join, since the serving thread returns only once the server is stopped.
  server.stop();
  serving.join();

  // ---- the analytics ----
  {
    auto db = must(state.db.lock());
    std::printf("collection: %d entries, %d price snapshots of %d printings each\n", kEntries, kSnapshots,
                kPricedPerSnapshot);
    // Written after the refresh rounds, so their figures do not include these rows.
    fill_collection_and_history(*db);
    // Gathers statistics on the freshly filled tables, so SQLite plans the timed queries for their
    // real sizes.
    must(db->exec("ANALYZE"));
  }
  struct Command {
    const char* name;
    std::function<void()> run;
  };
  const Command commands[] = {
      {"top_movers", [&] { must(tcg::top_movers(state, std::nullopt)); }},
      {"portfolio_value_history", [&] { must(tcg::portfolio_value_history(state)); }},
      {"collection_insights", [&] { must(tcg::collection_insights(state, std::nullopt)); }},
      {"set_completion", [&] { must(tcg::set_completion(state)); }},
      {"dashboard_summary", [&] { must(tcg::dashboard_summary(state)); }},
  };
  for (const Command& c : commands) {
    Stats s = time_runs(runs, c.run);
    std::printf("  %-24s median %7.1f ms   p95 %7.1f ms\n", c.name, s.median, s.p95);
  }
  if (keep) {
    std::printf("database kept: %s\n", state.db_path().c_str());
    return 0;
  }
  // Closes the connection before its folder is removed; the error code keeps a failed removal from
  // throwing.
  must(state.db.lock())->close();
  std::error_code ec;
  fs::remove_all(dir, ec);
  return 0;
}
