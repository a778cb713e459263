// The collection commands at a large collection's size: 20,000 entries and 50 decks over the generated
// catalogue of 110,000 Magic printings, a wishlist of 2,000. Each command runs through its body on the
// shared connection; the CSV import of 20,000 rows stands beside its floor, the same rows inserted by
// one prepared statement in one transaction. The listing is split into its query, its JSON tree and its
// text, and timed once more over the loopback face of `tallowmere --serve` on the same folder, beside a
// small command's round trip. Prints figures only.
//   collection [runs] [--keep]     (--keep: the database stays, its path is printed)
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "base/json.hpp"
#include "collection/commands/collection.hpp"
#include "collection/commands/wishlist.hpp"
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
  auto card = must(conn.prepare("INSERT INTO deck_cards (deck_id, scryfall_id, category, quantity) VALUES (?1, ?2, ?3, ?4)"));
  const char* categories[] = {"mainboard", "mainboard", "mainboard", "sideboard", "commander", "maybeboard"};
  for (int d = 0; d < kDecks; ++d) {
    must(deck.execute("Deck " + std::to_string(d)));
    int64_t id = conn.last_insert_rowid();
    for (int c = 0; c < 80; ++c)
      must(card.execute(id, printing_id(rng), std::string(categories[rng() % 6]), static_cast<int64_t>(1 + rng() % 4)));
  }
  auto wish = must(conn.prepare(
      "INSERT INTO wishlist_items (scryfall_id, quantity, foil, priority, added_at, target_price) "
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
  // The listing's reply is written straight into its text; beside it, the same reply built the other
  // way (records, a JSON tree, its text), whose bytes it matches.
  size_t listed = 0;
  Stats all = time_runs(runs, [&] { listed = must(tcg::list_collection(state, {})).text.size(); });
  print_row("list_collection, no filter (its text)", all, std::to_string(listed / 1024) + " KiB");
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
  Stats dumped = time_runs(runs, [&] {
    reply_bytes = listing.dump(-1, ' ', false, tcg::Json::error_handler_t::replace).size();
  });
  print_row("  yardstick: the tree as text", dumped, std::to_string(reply_bytes / 1024) + " KiB");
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
  // folder, beside a small command's round trip on the same connection.
  {
    ServedProgram program = start_served(default_program(), dir, 120);
    const int fd = connect_loopback(program.port);
    const std::string listing_request = invoke_request(program, R"({"cmd":"list_collection","args":{"filter":null}})");
    const std::string small_request = invoke_request(program, R"({"cmd":"get_active_game","args":{}})");
    size_t served_bytes = 0;
    Stats served = time_runs(runs, [&] { served_bytes = round_trip(fd, listing_request).size(); });
    Stats small = time_runs(runs, [&] { (void)round_trip(fd, small_request); });
    std::printf("\n");
    print_row("list_collection over the loopback face", served, std::to_string(served_bytes / 1024) + " KiB");
    print_row("  yardstick: get_active_game round trip", small);
    close(fd);
    stop_served(program);
  }

  close_bench_state(state, options.keep);
  return 0;
}
