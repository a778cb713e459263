// Cloud sync through the local PostgREST stand-in (tests/cloud/server.mjs): push and pull of a 20,000-entry
// collection with 50 decks of 60 cards, beside the floor of the same rows sent by a plain HTTP client with one
// prepared upsert per 500-row batch; then an incremental sync of 10 changed rows. Prints wall time, requests
// and the process's peak memory.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <filesystem>

#include "base/http.hpp"
#include "cloud/pull.hpp"
#include "cloud/push.hpp"
#include "db/connection.hpp"
#include "support/cloud_server.hpp"
#include "support/generated_catalog.hpp"

using namespace tcg;
using tcg::bench::must;
namespace fs = std::filesystem;

namespace {

// Uses the steady clock, so a change of the system time during a phase cannot distort a figure.
double seconds_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}
// Linux gives ru_maxrss in KiB, hence the division by 1024. It is the high-water mark of the whole
// process, so it never falls between phases and cannot be charged to one of them.
long peak_mib() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss / 1024;
}
// Counts what the server has logged since the last clear_requests(), so each phase must clear the
// log before it starts or it also counts the requests of the phase before.
size_t requests(const char* method) {
  size_t n = 0;
  for (const auto& r : test::CloudServer::get().requests())
    if (r["method"] == method) ++n;
  return n;
}
db::Connection device(const fs::path& folder) {
  fs::create_directories(folder);
  return must(db::init_database(folder / "tallowmere.db"));
}

// The 400 printings the rows point at; every device has the same catalogue.
void add_printings(db::Connection& conn) {
  // One transaction around the 400 pairs of inserts, so they share a single commit.
  must(conn.exec("BEGIN"));
  for (int i = 0; i < 400; ++i) {
    const std::string id = "p" + std::to_string(i);
    // The card goes in before the printing that names its oracle_id: for i = 7 that is card o-p7,
    // then printing p7.
    must(conn.exec("INSERT INTO cards (oracle_id, name) VALUES ('o-" + id + "', 'Card " + id +
                   "');"
                   "INSERT INTO card_printings (scryfall_id, oracle_id, name) VALUES ('" +
                   id + "', 'o-" + id + "', 'Card " + id + "')"));
  }
  must(conn.exec("COMMIT"));
}

// Expects a fresh database: the deck rows below count on deck ids starting at 1. The inserts name
// neither uid nor updated_at, which floor_push selects later; both are left to the schema.
void fill(db::Connection& conn) {
  add_printings(conn);
  must(conn.exec("BEGIN"));
  // The recursion yields i from 0 to 19999, and the values repeat in cycles. Row i = 401 gets
  // printing p1, quantity 2, foil 1 and price 0.25.
  must(conn.exec(
      "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 19999) "
      "INSERT INTO collection_items (scryfall_id, quantity, condition, foil, language, purchase_price, added_at) "
      "SELECT 'p' || (i % 400), 1 + i % 4, 'NM', i % 2, 'en', 0.25 * (i % 40), '2024-01-01' FROM n"));
  must(
      conn.exec("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 49) "
                "INSERT INTO decks (name, format, game, created_at, updated_at) SELECT 'Deck ' || i, 'modern', 'mtg', "
                "'c', 'u' FROM n"));
  // Integer division gives each deck 60 consecutive rows: i = 0 to 59 go to deck 1, i = 2999 to
  // deck 50 with p199. Sixty consecutive values modulo 400 never repeat, so a deck holds no
  // printing twice.
  must(
      conn.exec("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 2999) "
                "INSERT INTO deck_cards (deck_id, scryfall_id, category, quantity) SELECT 1 + i / 60, 'p' || (i % "
                "400), 'mainboard', 1 FROM n"));
  must(conn.exec("COMMIT"));
}

// The floor: the same rows, read with one statement and posted 500 at a time, nothing else.
double floor_push(db::Connection& conn, const cloud::CloudAccess& access) {
  auto t0 = std::chrono::steady_clock::now();
  auto st =
      must(conn.prepare("SELECT uid, updated_at, scryfall_id, quantity, condition, foil, language, purchase_price, "
                        "added_at FROM collection_items"));
  Json batch = Json::array();
  // Posts the rows gathered so far and empties the batch for the next ones. The on_conflict
  // columns with merge-duplicates make the insert an upsert, and return=minimal keeps the rows out
  // of the reply.
  auto send = [&] {
    http::Request r;
    r.url = access.base + "/rest/v1/sync_rows?on_conflict=user_id,table_name,uid";
    r.method = "POST";
    r.headers = {{"apikey", access.anon_key},
                 {"Authorization", "Bearer " + access.access_token},
                 {"Content-Type", "application/json"},
                 {"Prefer", "resolution=merge-duplicates,return=minimal"}};
    r.body = batch.dump();
    auto response = must(http::fetch(r));
    if (!response.success()) std::exit(1);
    batch = Json::array();
  };
  while (must(st.step())) {
    // The column numbers follow the SELECT above, not the order of the keys here, so a change to
    // that list must be carried over to these indexes.
    batch.push_back({{"user_id", access.user_id},
                     {"table_name", "collection_items"},
                     {"uid", st.get_text(0)},
                     {"updated_at", st.get_text(1)},
                     {"deleted_at", nullptr},
                     {"data",
                      {{"added_at", st.get_text(8)},
                       {"condition", st.get_text(4)},
                       {"foil", st.get_int(5)},
                       {"language", st.get_text(6)},
                       {"purchase_price", st.get_double(7)},
                       {"quantity", st.get_int(3)},
                       {"scryfall_id", st.get_text(2)}}}});
    // 20,000 rows fill exactly 40 batches, so the send after the loop has work only when the row
    // count is not a multiple of 500.
    if (batch.size() == 500) send();
  }
  if (!batch.empty()) send();
  return seconds_since(t0);
}

}  // namespace

int main() {
  auto& server = test::CloudServer::get();
  // The process id in the name keeps two runs at the same time out of each other's databases.
  const fs::path root = fs::temp_directory_path() / ("tallowmere-bench-cloud-" + std::to_string(::getpid()));
  {
    // The connections live in this inner block so that they are closed before remove_all deletes
    // their files.
    db::Connection a = device(root / "a"), b = device(root / "b"), f = device(root / "floor");
    fill(a);
    fill(f);
    // The pulling device gets only the catalogue; its entries and decks have to arrive through the
    // pull.
    add_printings(b);
    // Separate users keep the floor's rows apart from those that the second device pulls.
    const std::string user = server.new_user(), floor_user = server.new_user();
    const auto access = test::cloud_access(user), floor_access = test::cloud_access(floor_user);
    std::printf("cloud sync: 20,000 collection entries, 50 decks of 60 cards (23,050 rows)\n");

    server.clear_requests();
    auto t0 = std::chrono::steady_clock::now();
    auto pushed = must(cloud::push_changes(a, access));
    std::printf("  push           %7.2f s  %zu requests  %lld rows\n", seconds_since(t0), requests("POST"),
                static_cast<long long>(pushed.rows));
    server.clear_requests();
    // The floor sends only the collection entries, 20,000 of the 23,050 rows that the push above
    // has to cover.
    const double floor = floor_push(f, floor_access);
    std::printf("  floor (upsert) %7.2f s  %zu requests  20,000 rows, one prepared upsert per batch\n", floor,
                requests("POST"));

    server.clear_requests();
    t0 = std::chrono::steady_clock::now();
    auto pulled = must(cloud::pull_changes(b, access));
    std::printf("  pull           %7.2f s  %zu requests  %llu rows applied\n", seconds_since(t0), requests("GET"),
                static_cast<unsigned long long>(pulled.inserted));

    must(a.exec("UPDATE collection_items SET quantity = quantity + 1 WHERE id <= 10"));
    server.clear_requests();
    t0 = std::chrono::steady_clock::now();
    // The push comes first because the pull that follows fetches what it has just sent. The log is
    // not cleared between them, so the printed request count covers both.
    auto small_push = must(cloud::push_changes(a, access));
    const double push_time = seconds_since(t0);
    t0 = std::chrono::steady_clock::now();
    auto small_pull = must(cloud::pull_changes(b, access));
    std::printf("  incremental    push %.3f s (%lld rows), pull %.3f s (%llu updated), %zu requests\n", push_time,
                static_cast<long long>(small_push.rows), seconds_since(t0),
                static_cast<unsigned long long>(small_pull.updated), server.requests().size());
    std::printf("  peak memory    %ld MiB (whole process)\n", peak_mib());
  }
  fs::remove_all(root);
  return 0;
}
