// The collection commands at a large collection's size: 20,000 entries and 50 decks over the generated
// catalogue of 110,000 Magic printings, a wishlist of 2,000. Each command runs through its body on the
// shared connection; the CSV import of 20,000 rows stands beside its floor, the same rows inserted by
// one prepared statement in one transaction. The listing is split into its query, its JSON tree and its
// text, and timed once more over the loopback face of `tallowmere --serve` on the same folder, beside a
// small command's round trip. Then the writes of many entries at once over a collector's price history
// (90 daily snapshots of every owned printing), beside the same rows written with the portfolio's sums
// kept entry by entry and the floor without the portfolio's triggers. Prints figures only.
//   collection [runs] [--keep]     (--keep: the database stays, its path is printed)
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "base/json.hpp"
#include "base/text.hpp"
#include "collection/commands/collection.hpp"
#include "collection/commands/wishlist.hpp"
#include "db/collection_batch.hpp"
#include "support/generated_catalog.hpp"
#include "support/serve_client.hpp"

namespace fs = std::filesystem;
using namespace tcg::bench;

namespace {

constexpr int kEntries = 20000;
constexpr int kDecks = 50;
constexpr int kWishes = 2000;

std::string printing_id(std::mt19937& rng) { return "p" + std::to_string(rng() % kMagicPrintings); }

void fill_collection(tcg::db::Connection& conn) {
  const char* conditions[] = {"NM", "NM", "NM", "LP", "MP", "HP", "DMG"};
  std::mt19937 rng(7);
  auto tx = must(tcg::db::Transaction::begin(conn));
  auto entry = must(conn.prepare(
      "INSERT INTO collection_items (scryfall_id, quantity, condition, foil, language, purchase_price, location, "
      "added_at, for_trade) VALUES (?1, ?2, ?3, ?4, 'en', ?5, ?6, '2025-01-01T00:00:00+00:00', ?7)"));
  for (int i = 0; i < kEntries; ++i) {
    std::optional<double> paid;
    if (rng() % 2) paid = (rng() % 5000) / 100.0;
    std::optional<std::string> location;
    if (rng() % 3 == 0) location = "Binder " + std::to_string(rng() % 12);
    must(entry.execute(printing_id(rng), static_cast<int64_t>(1 + rng() % 4), std::string(conditions[rng() % 7]),
                       rng() % 5 == 0, paid, location, rng() % 10 == 0));
  }
  auto deck = must(conn.prepare(
      "INSERT INTO decks (name, format, game, created_at, updated_at) VALUES (?1, 'commander', 'mtg', 'x', 'x')"));
  auto card =
      must(conn.prepare("INSERT INTO deck_cards (deck_id, scryfall_id, category, quantity) VALUES (?1, ?2, ?3, ?4)"));
  const char* categories[] = {"mainboard", "mainboard", "mainboard", "sideboard", "commander", "maybeboard"};
  for (int d = 0; d < kDecks; ++d) {
    must(deck.execute("Deck " + std::to_string(d)));
    int64_t id = conn.last_insert_rowid();
    for (int c = 0; c < 80; ++c)
      must(card.execute(id, printing_id(rng), std::string(categories[rng() % 6]), static_cast<int64_t>(1 + rng() % 4)));
  }
  auto wish =
      must(conn.prepare("INSERT INTO wishlist_items (scryfall_id, quantity, foil, priority, added_at, target_price) "
                        "VALUES (?1, ?2, ?3, ?4, 'x', ?5)"));
  for (int w = 0; w < kWishes; ++w) {
    std::optional<double> target;
    if (rng() % 2) target = (rng() % 3000) / 100.0;
    must(wish.execute(printing_id(rng), static_cast<int64_t>(1 + rng() % 3), rng() % 4 == 0,
                      static_cast<int64_t>(rng() % 5), target));
  }
  must(tx.commit());
}

void print_row(const char* label, const Stats& s, const std::string& note = "") {
  std::printf("%-40s %10.2f %10.2f  %s\n", label, s.median, s.p95, note.c_str());
}

constexpr int kSnapshots = 90;

// 90 daily snapshots of every printing the collection holds, as each day's catalogue import writes them.
void add_daily_history(tcg::AppState& state) {
  auto db = must(state.db.lock());
  const auto start = Clock::now();
  auto tx = must(tcg::db::Transaction::begin(*db));
  add_daily_prices(*db, kSnapshots, "WHERE scryfall_id IN (SELECT scryfall_id FROM collection_items)");
  must(tx.commit());
  std::printf("price history: %lld rows of %d snapshots of the owned printings, written in %.0f ms\n",
              static_cast<long long>(must(tcg::db::query_int(*db, "SELECT COUNT(*) FROM price_history"))), kSnapshots,
              std::chrono::duration<double, std::milli>(Clock::now() - start).count());
}

// The median and the spread of at least five timings of `body`, which takes the lock itself. Each run
// commits as the commands do, and `undo` (untimed, in a batch) puts the collection back. With `floor`
// the run is instead the body inside a transaction whose portfolio triggers on the entries are dropped
// first, rolled back afterwards: it pays no commit.
struct Spread {
  double median, low, high;
};
Spread time_runs_spread(tcg::AppState& state, int runs, const std::function<void()>& body,
                        const std::function<void(tcg::db::Connection&)>& undo, bool floor = false) {
  std::vector<double> ms;
  for (int i = 0; i < std::max(runs, 5); ++i) {
    std::optional<tcg::db::Transaction> outer;
    if (floor) {
      auto db = must(state.db.lock());
      outer.emplace(must(tcg::db::Transaction::begin(*db)));
      std::vector<std::string> names;
      auto st =
          must(db->prepare("SELECT name FROM sqlite_master WHERE type = 'trigger' AND tbl_name = 'collection_items' "
                           "AND name LIKE 'trg_portfolio%'"));
      while (must(st.step())) names.push_back(st.get_text(0));
      for (const auto& name : names) must(db->exec("DROP TRIGGER " + name));
    }
    const auto start = Clock::now();
    body();
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    auto db = must(state.db.lock());
    if (outer) {
      outer.reset();
      continue;
    }
    auto batch = must(tcg::db::CollectionBatch::begin(*db));
    undo(*db);
    must(batch.commit());
  }
  std::sort(ms.begin(), ms.end());
  return {ms[ms.size() / 2], ms.front(), ms.back()};
}

void print_spread(const char* label, const Spread& s) {
  std::printf("%-52s %10.1f   %8.1f - %.1f\n", label, s.median, s.low, s.high);
}

// Writes of many entries: the CSV import of 2,000 and 20,000 rows and the edits of a 2,000-entry
// selection, each beside the same rows written by one statement (its sums kept per entry, then in a
// batch) and without the portfolio's triggers.
void time_bulk_writes(tcg::AppState& state, const std::string& csv, const std::vector<tcg::CollectionItem>& items,
                      int runs) {
  add_daily_history(state);
  std::printf("\n%-52s %10s   %s\n", "writes of many entries", "median ms", "min - max");
  const int64_t last_id = must(tcg::db::query_int(*must(state.db.lock()), "SELECT MAX(id) FROM collection_items"));
  auto remove_added = [last_id](tcg::db::Connection& conn) {
    must(conn.exec("DELETE FROM collection_items WHERE id > " + std::to_string(last_id)));
  };
  auto insert_rows = [&](tcg::db::Connection& conn, size_t n) {
    auto insert = must(conn.prepare(
        "INSERT INTO collection_items (scryfall_id, quantity, condition, foil, language, purchase_price, notes, "
        "location, added_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)"));
    for (size_t i = 0; i < n; ++i) {
      const auto& item = items[i];
      must(insert.execute(item.card.scryfall_id, item.quantity, item.condition, item.foil, item.language,
                          item.purchase_price, item.notes, item.location, std::string("2025-01-01T00:00:00+00:00")));
    }
  };
  for (size_t n : {size_t{2000}, size_t{20000}}) {
    n = std::min(n, items.size());
    std::string part = csv.substr(0, csv.find('\n') + 1);
    for (size_t start = part.size(), rows = 0; rows < n && start < csv.size(); ++rows) {
      const size_t end = csv.find('\n', start);
      part += csv.substr(start, end - start + 1);
      start = end + 1;
    }
    const std::string label = std::to_string(n) + " rows";
    const Spread import = time_runs_spread(
        state, runs, [&] { (void)must(tcg::import_collection_csv_text(state, part)); }, remove_added);
    print_spread(("import_collection_csv_text, " + label).c_str(), import);
    auto in_transaction = [&] {
      auto db = must(state.db.lock());
      auto tx = must(tcg::db::Transaction::begin(*db));
      insert_rows(*db, n);
      must(tx.commit());
    };
    auto in_batch = [&] {
      auto db = must(state.db.lock());
      auto batch = must(tcg::db::CollectionBatch::begin(*db));
      insert_rows(*db, n);
      must(batch.commit());
    };
    const Spread per_entry = time_runs_spread(state, runs, in_transaction, remove_added);
    const Spread batched = time_runs_spread(state, runs, in_batch, remove_added);
    const Spread floor = time_runs_spread(
        state, runs, [&] { insert_rows(*must(state.db.lock()), n); }, {}, true);
    print_spread("  one statement, sums kept per entry", per_entry);
    print_spread("  one statement in a batch", batched);
    print_spread("  floor: one statement, no portfolio triggers", floor);
    std::printf("%-52s %10.2f   (per entry / floor %.2f)\n", "  import / floor", import.median / floor.median,
                per_entry.median / floor.median);
  }
  // A selection of 2,000 entries edited (quantities raised, condition set) and removed.
  std::vector<int64_t> ids;
  for (size_t i = 0; i < items.size() && ids.size() < 2000; i += 10) ids.push_back(items[i].id);
  tcg::BulkCollectionEdit edit;
  edit.ids = ids;
  edit.condition = "LP";
  edit.quantity_delta = 1;
  // One statement per id, in a transaction of its own (the floor's runs are inside theirs).
  auto per_id = [&](const char* sql) {
    return [&state, &ids, sql] {
      auto db = must(state.db.lock());
      std::optional<tcg::db::Transaction> tx;
      if (!db->in_transaction()) tx.emplace(must(tcg::db::Transaction::begin(*db)));
      auto st = must(db->prepare(sql));
      for (int64_t id : ids) must(st.execute(id));
      if (tx) must(tx->commit());
    };
  };
  auto update_rows = per_id("UPDATE collection_items SET condition = 'LP', quantity = quantity + 1 WHERE id = ?1");
  auto delete_rows = per_id("DELETE FROM collection_items WHERE id = ?1");
  // The selection as it was, put back after each run.
  {
    auto db = must(state.db.lock());
    std::string list;
    for (int64_t id : ids) list += (list.empty() ? "" : ",") + std::to_string(id);
    must(db->exec("CREATE TEMP TABLE selection AS SELECT * FROM collection_items WHERE id IN (" + list + ")"));
  }
  auto put_back = [](tcg::db::Connection& conn) {
    must(
        conn.exec("DELETE FROM collection_items WHERE id IN (SELECT id FROM temp.selection); "
                  "INSERT INTO collection_items SELECT * FROM temp.selection"));
  };
  struct Edit {
    const char* label;
    std::function<void()> command, rows;
  };
  const Edit edits[] = {
      {"bulk_update_collection, 2,000 entries", [&] { (void)must(tcg::bulk_update_collection(state, edit)); },
       update_rows},
      {"bulk_remove_collection, 2,000 entries", [&] { (void)must(tcg::bulk_remove_collection(state, ids)); },
       delete_rows},
  };
  for (const Edit& e : edits) {
    print_spread(e.label, time_runs_spread(state, runs, e.command, put_back));
    print_spread("  one statement per entry, sums kept per entry", time_runs_spread(state, runs, e.rows, put_back));
    print_spread("  floor: the same, no portfolio triggers", time_runs_spread(state, runs, e.rows, {}, true));
  }
}

}  // namespace

int main(int argc, char** argv) {
  const BenchOptions options = bench_options(argc, argv);
  const int runs = options.runs;
  tcg::AppState state;
  open_bench_state(state, "collection", options.size,
                   "; collection: " + std::to_string(kEntries) + " entries, " + std::to_string(kDecks) +
                       " decks of 80 rows, " + std::to_string(kWishes) + " wishes",
                   fill_collection);
  const fs::path dir = state.data_dir;
  std::printf("\n");

  std::printf("%-40s %10s %10s\n", "command", "median ms", "p95 ms");
  // The listing's reply is written straight into its text and kept until a write changes what it
  // shows; beside it, the same reply built the other way (records, a JSON tree, its text), whose bytes
  // it matches. "Written" runs follow a write of one entry (untimed), as after an edit on the page.
  size_t listed = 0;
  Stats written = time_runs(runs, [&] {
    must(must(state.db.lock())->exec("UPDATE collection_items SET quantity = quantity WHERE id = 1"));
    listed = must(tcg::list_collection(state, {})).text.size();
  });
  print_row("list_collection, no filter, after a write", written, std::to_string(listed / 1024) + " KiB");
  Stats all = time_runs(runs, [&] { listed = must(tcg::list_collection(state, {})).text.size(); });
  print_row("list_collection, no filter, kept", all, "the text copied from the kept one");
  size_t filtered = 0;
  Stats some = time_runs(runs, [&] { filtered = must(tcg::list_collection(state, "dragon")).text.size(); });
  print_row("list_collection, filter \"dragon\"", some, std::to_string(filtered / 1024) + " KiB");
  std::vector<tcg::CollectionItem> items;
  Stats records = time_runs(runs, [&] {
    auto db = must(state.db.lock());
    items = must(tcg::list_collection_items(*db, std::nullopt));
  });
  print_row("  yardstick: the same query into records", records, std::to_string(items.size()) + " entries");
  Stats tree = time_runs(runs, [&] { (void)tcg::Json(items); });
  print_row("  yardstick: the records as a JSON tree", tree);
  const tcg::Json listing(items);
  size_t reply_bytes = 0;
  Stats dumped =
      time_runs(runs, [&] { reply_bytes = listing.dump(-1, ' ', false, tcg::Json::error_handler_t::replace).size(); });
  print_row("  yardstick: the tree as text", dumped, std::to_string(reply_bytes / 1024) + " KiB");
  // The listing's text in ASCII, as the transports send it, beside a plain copy of the same bytes.
  const std::string listing_text = must(tcg::list_collection(state, {})).text;
  size_t ascii_bytes = 0;
  Stats ascii = time_runs(runs, [&] {
    std::string out;
    out.reserve(listing_text.size() + listing_text.size() / 16);
    tcg::append_ascii_json(out, listing_text);
    ascii_bytes = out.size();
  });
  print_row("the listing's text in ASCII", ascii, std::to_string(ascii_bytes / 1024) + " KiB");
  Stats copied = time_runs(runs, [&] {
    std::string out;
    out.reserve(listing_text.size() + listing_text.size() / 16);
    out.append(listing_text);
    ascii_bytes = out.size();
  });
  print_row("  yardstick: a copy of the text", copied);
  print_row("collection_summary", time_runs(runs, [&] { (void)must(tcg::collection_summary(state)); }));
  print_row("collection_pnl", time_runs(runs, [&] { (void)must(tcg::collection_pnl(state)); }));
  size_t missing = 0;
  Stats needs = time_runs(runs, [&] { missing = must(tcg::missing_cards(state)).size(); });
  print_row("missing_cards", needs, std::to_string(missing) + " cards");
  print_row("wishlist_summary", time_runs(runs, [&] { (void)must(tcg::wishlist_summary(state)); }));
  print_row("list_wishlist", time_runs(runs, [&] { (void)must(tcg::list_wishlist(state)); }));

  // The CSV file of the whole collection, as the export writes it: rows matched by name, set and number.
  const fs::path csv_path = dir / "collection.csv";
  Stats exported = time_runs(runs, [&] { must(tcg::export_collection_csv(state, csv_path)); });
  print_row("export_collection_csv", exported, std::to_string(fs::file_size(csv_path) / 1024) + " KiB");
  const std::string csv = must(tcg::read_csv_file(csv_path));
  auto remove_imported = [&] {
    auto db = state.db.lock();
    must((*db)->exec("DELETE FROM collection_items WHERE id > " + std::to_string(kEntries)));
  };
  const int import_runs = std::max(3, runs / 3);
  uint64_t imported = 0;
  Stats import = time_runs(import_runs, [&] {
    imported = must(tcg::import_collection_csv_text(state, csv)).imported;
    remove_imported();
  });
  // The floor: the same rows, their printings already known, inserted by one prepared statement.
  std::vector<std::pair<std::string, tcg::CollectionItem>> rows;
  for (auto& item : items) rows.emplace_back(item.card.scryfall_id, item);
  Stats floor = time_runs(import_runs, [&] {
    {
      auto db = state.db.lock();
      auto tx = must(tcg::db::Transaction::begin(**db));
      auto insert = must((*db)->prepare(
          "INSERT INTO collection_items (scryfall_id, quantity, condition, foil, language, purchase_price, notes, "
          "location, added_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)"));
      for (const auto& [id, item] : rows)
        must(insert.execute(id, item.quantity, item.condition, item.foil, item.language, item.purchase_price,
                            item.notes, item.location, std::string("2025-01-01T00:00:00+00:00")));
      must(tx.commit());
    }
    remove_imported();
  });
  print_row("import_collection_csv_text, 20,000 rows", import,
            std::to_string(imported) + " stored (includes the delete after each run)");
  print_row("  floor: one statement, one transaction", floor);
  std::printf("%-40s %10.2f\n", "  import / floor", import.median / floor.median);

  // The listing as the page receives it: one call over the loopback face of the program serving this
  // folder, beside a small command's round trip on the same connection; the first call of a program
  // just started (what a page shown before it has the program write and keep), after a write of one
  // entry from this process (another connection to the file) and kept. Then the page's load, its four
  // commands sent at once on connections of their own as the page sends them, until the last answer:
  // the core's side of the page's steps (the page's own, its 200 ms wait, reading the reply and its
  // first screen, are timed in the browser by the interface's collector test).
  {
    ServedProgram program = start_served(default_program(), dir, 120);
    const int fd = connect_loopback(program.port);
    const std::string listing_request = invoke_request(program, R"({"cmd":"list_collection","args":{"filter":null}})");
    const std::string small_request = invoke_request(program, R"({"cmd":"get_active_game","args":{}})");
    const auto first_start = Clock::now();
    (void)round_trip(fd, listing_request);
    const double first_ms = std::chrono::duration<double, std::milli>(Clock::now() - first_start).count();
    auto write_one = [&] {
      must(must(state.db.lock())->exec("UPDATE collection_items SET quantity = quantity WHERE id = 1"));
    };
    size_t served_bytes = 0;
    std::vector<double> after_write;
    for (int i = 0; i < runs; ++i) {
      write_one();
      const auto start = Clock::now();
      served_bytes = round_trip(fd, listing_request).size();
      after_write.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    Stats served = time_runs(runs, [&] { served_bytes = round_trip(fd, listing_request).size(); });
    Stats small = time_runs(runs, [&] { (void)round_trip(fd, small_request); });
    std::printf("\nthe page's steps, the core's side\n");
    std::printf("%-40s %10.2f %10s  %s\n", "list_collection, first call after start", first_ms, "",
                "(one run; the window and --serve ask for it once the first page is shown)");
    print_row("list_collection over the loopback face, after a write", stats_of(after_write),
              std::to_string(served_bytes / 1024) + " KiB");
    print_row("list_collection over the loopback face, kept", served);
    print_row("  yardstick: get_active_game round trip", small);
    const char* page_calls[] = {R"({"cmd":"list_collection","args":{"filter":null}})",
                                R"({"cmd":"collection_summary","args":{}})", R"({"cmd":"missing_cards","args":{}})",
                                R"({"cmd":"collection_pnl","args":{}})"};
    int fds[4];
    std::string requests[4];
    for (int c = 0; c < 4; ++c) {
      fds[c] = connect_loopback(program.port);
      requests[c] = invoke_request(program, page_calls[c]);
    }
    auto page_load = [&] {
      std::vector<std::thread> calls;
      for (int c = 0; c < 4; ++c) calls.emplace_back([&, c] { (void)round_trip(fds[c], requests[c]); });
      for (auto& t : calls) t.join();
    };
    std::vector<double> load_after_write;
    for (int i = 0; i < runs; ++i) {
      write_one();
      const auto start = Clock::now();
      page_load();
      load_after_write.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    print_row("the page's four loads at once, after a write", stats_of(load_after_write),
              "list_collection, collection_summary, missing_cards, collection_pnl");
    print_row("the page's four loads at once, kept listing", time_runs(runs, page_load),
              "(the page adds its 200 ms wait, the parse and the first screen)");
    for (int c = 0; c < 4; ++c) close(fds[c]);
    close(fd);
    stop_served(program);
  }

  time_bulk_writes(state, csv, items, std::max(5, runs / 3));
  close_bench_state(state, options.keep);
  return 0;
}
