// The deck commands at realistic size: a 100-card Commander deck and a 60-card deck over the generated
// catalogue of 110,000 Magic printings, with a collection of 20,000 entries. Every command runs through
// the real command table, reply encoding included, as the interface calls it. Each card edit is timed
// alone and with the editor's reload that follows it (get_deck, owned_oracle_quantities,
// list_deck_categories, list_deck_tags), against the 16 ms of one frame. Prints figures only.
//   decks [--size F] [runs] [--keep]   (--keep: the database stays, its path is printed)
#include <algorithm>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/registry.hpp"
#include "base/json.hpp"
#include "db/connection.hpp"
#include "support/generated_catalog.hpp"

using namespace tcg::bench;

namespace {

constexpr int kEntries = 20000;
// A frame at 60 Hz lasts about 16.7 ms, so this limit is slightly strict.
constexpr double kFrameMs = 16.0;

// The Magic printings of the generated catalogue at the chosen size, "p0" up; counted before the
// collection is written.
int64_t magic_printings = kMagicPrintings;
// Takes the remainder by the current count, so the ids run from p0 to one below it. A draw made
// before fill_collection has set the count would use the default and could name a printing that a
// smaller catalogue lacks.
std::string printing_id(std::mt19937& rng) { return "p" + std::to_string(rng() % magic_printings); }

void fill_collection(tcg::db::Connection& conn) {
  // Ids with a colon are left out of the count. It has to be set before the first printing_id call
  // below, and it also fixes the range for the decks made later in main.
  magic_printings =
      must(tcg::db::query_int(conn, "SELECT COUNT(*) FROM card_printings WHERE scryfall_id NOT LIKE '%:%'"));
  // A fixed seed makes the same catalogue size give the same collection on each run, so figures
  // can be compared.
  std::mt19937 rng(7);
  auto tx = must(tcg::db::Transaction::begin(conn));
  auto entry =
      must(conn.prepare("INSERT INTO collection_items (scryfall_id, quantity, added_at) "
                        "VALUES (?1, ?2, '2025-01-01T00:00:00+00:00')"));
  // Draws may repeat, so the 20,000 entries cover fewer distinct printings; quantities run from 1
  // to 4.
  for (int i = 0; i < kEntries; ++i) must(entry.execute(printing_id(rng), static_cast<int64_t>(1 + rng() % 4)));
  must(tx.commit());
}

// Runs one command through the table and answers its reply; a failure ends the program.
class Commands {
 public:
  // Keeps only a pointer to the state, which must outlive this object.
  explicit Commands(tcg::AppState& state) : ctx_{&state, nullptr, nullptr} {}
  // The callback writes into locals by reference and they are read as soon as dispatch returns, so
  // this works only for commands that answer before dispatch comes back.
  tcg::Json call(const std::string& name, tcg::Json args = tcg::Json::object()) {
    bool ok = false;
    tcg::Json reply;
    const bool known = tcg::command_table().dispatch(ctx_, name, tcg::Payload{std::move(args), false},
                                                     [&](bool good, tcg::Json value) {
                                                       ok = good;
                                                       reply = std::move(value);
                                                     });
    // An unknown name never reaches the callback, so the message then shows the reply as null.
    if (!known || !ok) {
      std::fprintf(stderr, "%s failed: %s\n", name.c_str(), reply.dump().c_str());
      std::exit(1);
    }
    // The reply is turned into text on each call, which puts the cost of encoding inside every
    // timing made through this method.
    bytes_ = reply.dump().size();
    return reply;
  }
  // Holds the size of the latest reply only, so it must be read before another command is called.
  size_t last_reply_bytes() const { return bytes_; }

 private:
  tcg::Context ctx_;
  size_t bytes_ = 0;
};

// A deck of distinct printings: `rows` rows in the mainboard (one a commander when asked), and a
// sideboard of 15 for the 60-card deck.
int64_t make_deck(Commands& c, const std::string& name, const std::string& format, int rows, bool commander,
                  std::mt19937& rng, std::vector<std::string>& printings) {
  const int64_t id = c.call("create_deck", {{"deck", {{"name", name}, {"format", format}}}})["id"];
  tcg::Json cards = tcg::Json::array();
  std::set<std::string> used;
  // Draws again until the printing is new to this deck. The catalogue must hold more printings
  // than the deck has rows, or the loop would not end.
  auto fresh = [&] {
    std::string p;
    do p = printing_id(rng);
    while (!used.insert(p).second);
    return p;
  };
  // Only these rows are added to `printings`, in order. In a Commander deck index 0 is therefore
  // the commander and later indexes are mainboard cards, which main relies on when it picks cards
  // to edit.
  for (int i = 0; i < rows; ++i) {
    const std::string p = fresh();
    printings.push_back(p);
    const char* category = commander && i == 0 ? "commander" : "mainboard";
    // Single copies for Commander, four otherwise: 15 rows of 4 make the 60 cards.
    cards.push_back({{"scryfall_id", p}, {"category", category}, {"quantity", commander ? 1 : 4}});
  }
  // Five rows of 3 make the sideboard of 15.
  if (!commander)
    for (int i = 0; i < 5; ++i) cards.push_back({{"scryfall_id", fresh()}, {"category", "sideboard"}, {"quantity", 3}});
  c.call("replace_deck_cards", {{"deckId", id}, {"cards", cards}});
  return id;
}

void print_row(const std::string& label, const Stats& s, const std::string& note = "") {
  std::printf("%-52s %9.2f %9.2f  %s\n", label.c_str(), s.median, s.p95, note.c_str());
}

// A median of 4 ms reads as "25% of a 16 ms frame"; above 100% the edit takes longer than the
// frame.
std::string frame_note(const Stats& s) {
  char buf[96];
  std::snprintf(buf, sizeof buf, "%.0f%% of a 16 ms frame (p95 %.0f%%)", s.median / kFrameMs * 100,
                s.p95 / kFrameMs * 100);
  return buf;
}

}  // namespace

int main(int argc, char** argv) {
  const BenchOptions options = bench_options(argc, argv);
  const int runs = options.runs;
  tcg::AppState state;
  // Opens the state before any deck is made, since the decks draw from the catalogue it holds.
  open_bench_state(state, "decks", options.size, "; collection: " + std::to_string(kEntries) + " entries",
                   fill_collection);
  Commands c(state);
  std::mt19937 rng(11);
  std::vector<std::string> commander_printings, constructed_printings;
  const int64_t commander = make_deck(c, "Commander", "commander", 100, true, rng, commander_printings);
  const int64_t constructed = make_deck(c, "Constructed", "modern", 15, false, rng, constructed_printings);
  std::printf("decks: a 100-card Commander deck (100 rows) and a 60-card deck (15 rows of 4, 15 in the sideboard)\n\n");

  std::printf("%-52s %9s %9s\n", "command", "median ms", "p95 ms");
  for (auto [id, label] : {std::pair{commander, "100-card Commander deck"}, std::pair{constructed, "60-card deck"}}) {
    Stats s = time_runs(runs, [&] { c.call("get_deck", {{"deckId", id}}); });
    print_row(std::string("get_deck, ") + label, s, std::to_string(c.last_reply_bytes() / 1024) + " KiB reply");
  }
  // Repeats the four reads one after another, so its time is their sum. Afterwards the last reply
  // size is that of list_deck_tags.
  auto reload = [&](int64_t id) {
    c.call("get_deck", {{"deckId", id}});
    c.call("owned_oracle_quantities");
    c.call("list_deck_categories", {{"deckId", id}});
    c.call("list_deck_tags", {{"deckId", id}});
  };
  print_row("the editor's reload (4 commands), Commander deck", time_runs(runs, [&] { reload(commander); }));
  {
    Stats owned = time_runs(runs, [&] { c.call("owned_oracle_quantities"); });
    print_row("  of it: owned_oracle_quantities", owned, std::to_string(c.last_reply_bytes() / 1024) + " KiB reply");
  }
  print_row("  of it: list_deck_categories + list_deck_tags", time_runs(runs, [&] {
              c.call("list_deck_categories", {{"deckId", commander}});
              c.call("list_deck_tags", {{"deckId", commander}});
            }));

  // Each edit on the Commander deck, alone and with the reload that follows it in the editor.
  const std::string some = commander_printings[10];
  // A different card from `some`, so moving it or swapping its printing leaves the row used by the
  // other edits in place.
  const std::string other = commander_printings[11];
  // The last printing of the catalogue, p109999 when there are 110,000.
  const std::string spare = "p" + std::to_string(magic_printings - 1);
  // Taken before any edit and cut down to the three fields that replace_deck_cards is given, so it
  // can serve both as the undo edit's input and to restore the deck afterwards.
  const tcg::Json snapshot = [&] {
    tcg::Json cards = tcg::Json::array();
    const tcg::Json detail = c.call("get_deck", {{"deckId", commander}});
    for (const auto& e : detail["entries"])
      cards.push_back(
          {{"scryfall_id", e["card"]["scryfall_id"]}, {"category", e["category"]}, {"quantity", e["quantity"]}});
    return cards;
  }();
  // `run` receives the number of the call. Most edits use its parity to alternate between two
  // states, so that repeated calls keep changing the deck instead of writing the same values
  // again.
  struct Edit {
    const char* name;
    std::function<void(int)> run;
  };
  const Edit edits[] = {
      {"set_deck_card",
       [&](int i) {
         c.call(
             "set_deck_card",
             {{"entry",
               {{"deck_id", commander}, {"scryfall_id", some}, {"category", "mainboard"}, {"quantity", 1 + i % 2}}}});
       }},
      {"increment_deck_card",
       [&](int i) {
         // Even calls add one and odd calls take it away, so the quantity never drops below where
         // it started.
         c.call("increment_deck_card",
                {{"deckId", commander}, {"scryfallId", some}, {"category", "mainboard"}, {"delta", i % 2 ? -1 : 1}});
       }},
      {"move_deck_card",
       [&](int i) {
         // Call 0 moves the card to the sideboard and call 1 brings it back. Each call finds the
         // card where the one before left it.
         const char* from = i % 2 ? "sideboard" : "mainboard";
         const char* to = i % 2 ? "mainboard" : "sideboard";
         c.call("move_deck_card",
                {{"deckId", commander}, {"scryfallId", other}, {"fromCategory", from}, {"toCategory", to}});
       }},
      {"set_deck_card_printing",
       [&](int i) {
         // Each call's source is the target of the call before: `other` becomes `spare`, then
         // `spare` becomes `other`.
         const std::string from = i % 2 ? spare : other;
         const std::string to = i % 2 ? other : spare;
         c.call("set_deck_card_printing",
                {{"deckId", commander}, {"category", "mainboard"}, {"fromScryfallId", from}, {"toScryfallId", to}});
       }},
      {"replace_deck_cards (100 rows, undo)",
       [&](int) {
         // Sends the same full list each time, so the call number is not needed.
         c.call("replace_deck_cards", {{"deckId", commander}, {"cards", snapshot}});
       }},
      {"set_deck_card_category",
       [&](int i) {
         c.call("set_deck_card_category", {{"deckId", commander},
                                           {"scryfallId", some},
                                           {"category", "mainboard"},
                                           {"customCategory", i % 2 ? "Ramp" : "Draw"}});
       }},
      {"set_deck_card_tags",
       [&](int i) {
         c.call("set_deck_card_tags", {{"deckId", commander},
                                       {"scryfallId", some},
                                       {"category", "mainboard"},
                                       {"tags", tcg::Json::array({i % 2 ? "ramp" : "draw", "value"})}});
       }},
  };
  for (const auto& e : edits) {
    // One counter runs through both timings, so the second carries on from the state the first
    // left. Both take the same `runs`, which makes the total even and ends the alternating edits
    // where they began; set_deck_card_printing needs `other` back in the mainboard after the
    // moves.
    int i = 0;
    Stats alone = time_runs(runs, [&] { e.run(i++); });
    print_row(e.name, alone, frame_note(alone));
    Stats with = time_runs(runs, [&] {
      e.run(i++);
      reload(commander);
    });
    print_row(std::string("  with the editor's reload"), with, frame_note(with));
  }
  // Puts back the original cards, categories and quantities, so the figures below are for the deck
  // as it was built.
  c.call("replace_deck_cards", {{"deckId", commander}, {"cards", snapshot}});

  Stats built = time_runs(runs, [&] { c.call("deck_buildability", {{"deckId", commander}}); });
  print_row("deck_buildability, Commander deck", built);
  Stats built60 = time_runs(runs, [&] { c.call("deck_buildability", {{"deckId", constructed}}); });
  print_row("deck_buildability, 60-card deck", built60);
  Stats compared = time_runs(runs, [&] { c.call("compare_decks", {{"aId", commander}, {"bId", constructed}}); });
  print_row("compare_decks, Commander vs 60-card", compared);

  close_bench_state(state, options.keep);
  return 0;
}
