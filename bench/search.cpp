// Card search and scan matching on a catalogue of realistic size: at size 1, 30,000 Magic cards in
// 110,000 printings plus the other three games (58,500 cards, 151,800 printings). Each query runs
// through the search command's body; beside it stands the yardstick, a plain LIKE scan over the rules
// text of the Magic cards (one game, no printings). Prints median and p95 of each query and both as a
// multiple of the yardstick's median. Prints figures only.
//   search [--size F] [runs] [--keep]
// F scales every game's cards and printings (2 doubles the catalogue); runs is at least 40, so the p95
// is never the slowest run. With --keep the catalogue database stays in the temporary folder (its path
// is printed) for a look at the query plans with the sqlite3 shell.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#include "catalog/commands/cards.hpp"
#include "db/connection.hpp"
#include "db/derived_tables.hpp"
#include "catalog/scan_match.hpp"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

const char* const kWords[] = {
    "Lightning", "Bolt", "Shadow", "Angel", "Dragon", "Serra", "Goblin", "Elf", "Storm", "Crypt", "Temple",
    "Oracle", "Knight", "Wrath", "Sol", "Ring", "Mind", "Sculptor", "Command", "Charm", "Counter", "Spell",
    "Ancient", "Tomb", "Grave", "Titan", "Sphinx", "Vial", "Aether", "Thopter", "Mox", "Pearl", "Ruby",
    "Reborn", "Guardian", "Hydra", "Wurm", "Vampire", "Zombie", "Spirit", "Wizard", "Rogue", "Cleric",
    "Forest", "Island", "Mountain", "Plains", "Swamp", "Helix", "Chain", "Bloom", "Lotus", "Ember", "Frost",
    "Tide", "Blade", "Oath", "Pact", "Ritual", "Vision", "Echo", "Fury", "Grace", "Hunger", "Ire", "Jade",
    "Kraken", "Legion", "Mirror", "Nexus", "Omen", "Prism", "Quill", "Rune", "Sigil", "Throne", "Urza",
    "Vault", "Warden", "Yeti", "Zenith", "of", "the", "Hollow", "Crimson", "Azure", "Verdant", "Gilded",
};
const char* const kTypes[] = {
    "Creature — Human Wizard", "Creature — Elf Druid", "Creature — Dragon", "Creature — Zombie", "Instant",
    "Sorcery", "Artifact", "Enchantment", "Land", "Legendary Creature — Angel", "Artifact Creature — Golem",
    "Legendary Planeswalker — Jace", "Enchantment — Aura",
};
const char* const kText[] = {
    "Flying", "Trample", "Draw a card.", "Deals 3 damage to any target.", "Counter target spell.",
    "Destroy target creature.", "You gain 3 life.", "Add one mana of any color.", "Scry 2.",
    "Create a 1/1 red Goblin creature token.", "Return target card from your graveyard to your hand.",
    "Vigilance", "Haste", "Deathtouch", "Lifelink", "Each opponent loses 2 life.",
};
const char* const kColours[] = {"W", "U", "B", "R", "G"};
const char* const kRarities[] = {"common", "common", "common", "uncommon", "uncommon", "rare", "mythic"};

std::string pick(std::mt19937& rng, const char* const* list, size_t n) { return list[rng() % n]; }
template <size_t N>
std::string pick(std::mt19937& rng, const char* const (&list)[N]) {
  return pick(rng, list, N);
}

void must(const tcg::Status& s) {
  if (!s.ok()) {
    std::fprintf(stderr, "%s\n", s.error().display().c_str());
    std::exit(1);
  }
}
template <class T>
T must(tcg::Result<T> r) {
  if (!r.ok()) {
    std::fprintf(stderr, "%s\n", r.error().display().c_str());
    std::exit(1);
  }
  return std::move(r).value();
}

struct GameSize {
  const char* game;
  int cards;
  int printings;
};

constexpr GameSize kSizes[] = {{"mtg", 30000, 110000}, {"pokemon", 15000, 18000}, {"yugioh", 12000, 22000},
                               {"lorcana", 1500, 1800}};

// Writes the catalogue scaled by `size` and returns its numbers of cards and printings.
std::pair<int, int> fill(tcg::db::Connection& conn, double size) {
  std::vector<GameSize> sizes;
  int all_cards = 0, all_printings = 0;
  for (GameSize g : kSizes) {
    g.cards = static_cast<int>(g.cards * size);
    g.printings = static_cast<int>(g.printings * size);
    all_cards += g.cards;
    all_printings += g.printings;
    sizes.push_back(g);
  }
  std::mt19937 rng(42);
  auto tx = must(tcg::db::Transaction::begin(conn));
  auto card = must(conn.prepare(
      "INSERT INTO cards (oracle_id, name, mana_cost, cmc, type_line, oracle_text, colors, color_identity, "
      "keywords, legalities, power, toughness, game) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?7, '[]', ?8, ?9, ?10, ?11)"));
  auto printing = must(conn.prepare(
      "INSERT INTO card_printings (scryfall_id, oracle_id, name, set_code, set_name, collector_number, rarity, "
      "image_small, image_normal, released_at, finishes, game) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, "
      "'[\"nonfoil\"]', ?11)"));
  auto price = must(conn.prepare("INSERT INTO prices (scryfall_id, usd, usd_foil, eur, tix) VALUES (?1, ?2, ?3, ?4, ?5)"));
  for (const auto& g : sizes) {
    std::string prefix = std::string(g.game) == "mtg" ? "" : std::string(g.game) + ":";
    std::vector<std::string> names(g.cards);
    for (int i = 0; i < g.cards; ++i) {
      int words = 1 + static_cast<int>(rng() % 3);
      std::string name;
      for (int w = 0; w < words; ++w) name += (w ? " " : "") + pick(rng, kWords);
      name += " " + std::to_string(i);  // unique names, as a catalogue has
      names[i] = name;
      std::string colours = "[";
      for (const char* c : kColours)
        if (rng() % 4 == 0) colours += std::string(colours.size() > 1 ? "," : "") + "\"" + c + "\"";
      colours += "]";
      std::string text = pick(rng, kText) + " " + pick(rng, kText);
      bool creature = rng() % 2 == 0;
      card.reset();
      card.bind_all(prefix + "o" + std::to_string(i), name, "{" + std::to_string(rng() % 6) + "}",
                    static_cast<double>(rng() % 9), creature ? std::string("Creature — Human Wizard") : pick(rng, kTypes),
                    text, colours,
                    std::string(rng() % 3 ? R"({"standard":"not_legal","modern":"legal","commander":"legal"})"
                                          : R"({"standard":"legal","modern":"legal","commander":"legal"})"),
                    std::to_string(rng() % 7), std::to_string(rng() % 7), std::string(g.game));
      must(card.run());
    }
    for (int p = 0; p < g.printings; ++p) {
      int c = p < g.cards ? p : static_cast<int>(rng() % g.cards);
      std::string id = prefix + "p" + std::to_string(p);
      int set = static_cast<int>(rng() % 800);
      printing.reset();
      printing.bind_all(id, prefix + "o" + std::to_string(c), names[c], "S" + std::to_string(set),
                        "Set " + std::to_string(set), std::to_string(rng() % 300), pick(rng, kRarities),
                        "https://img.example/s/" + id + ".jpg", "https://img.example/n/" + id + ".jpg",
                        std::to_string(1993 + set % 32) + "-0" + std::to_string(1 + set % 9) + "-15", std::string(g.game));
      must(printing.run());
      if (rng() % 5) {
        double usd = (rng() % 10000) / 100.0;
        price.reset();
        price.bind_all(id, usd, usd * 2, usd * 0.9, usd / 10);
        must(price.run());
      }
    }
  }
  must(tcg::db::rebuild_default_printing(conn));
  (void)must(tcg::db::rebuild_oracle_price_fallback(conn));
  must(tx.commit());
  return {all_cards, all_printings};
}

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
  // Nearest rank: with 40 runs the 38th, below the two slowest.
  const size_t p95 = (ms.size() * 95 + 99) / 100 - 1;
  return {ms[ms.size() / 2], ms[p95]};
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 40;
  double size = 1;
  bool keep = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--keep") keep = true;
    else if (a == "--size" && i + 1 < argc) size = std::max(0.01, std::strtod(argv[++i], nullptr));
    else runs = std::max(40, std::atoi(argv[i]));
  }
  fs::path dir = fs::temp_directory_path() / ("tallowmere-bench-search-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  tcg::AppState state;
  state.data_dir = dir;
  {
    auto conn = must(tcg::db::init_database(state.db_path()));
    auto start = Clock::now();
    const auto [cards, printings] = fill(conn, size);
    std::printf("catalogue size %.2g: %d cards, %d printings (%d Magic cards) written in %.1f s; %d runs each\n",
                size, cards, printings, static_cast<int>(kSizes[0].cards * size),
                std::chrono::duration<double>(Clock::now() - start).count(), runs);
    auto lock = state.db.lock();
    **lock = std::move(conn);
  }

  // The yardstick: one LIKE over the rules text of every Magic card, as plain as SQL gets.
  Stats scan = time_runs(runs, [&] {
    auto db = state.db.lock();
    auto st = must((*db)->prepare("SELECT COUNT(*) FROM cards WHERE game = 'mtg' AND oracle_text LIKE '%no such words%'"));
    (void)st.step();
  });
  std::printf("yardstick, LIKE scan over the Magic cards: median %.2f ms, p95 %.2f ms\n\n", scan.median, scan.p95);
  std::printf("%-38s %10s %10s %8s %9s %9s\n", "query", "median ms", "p95 ms", "total", "x scan", "p95 x");

  struct Query {
    const char* label;
    tcg::CardSearchQuery q;
  };
  auto text = [](const char* t) {
    tcg::CardSearchQuery q;
    q.text = t;
    return q;
  };
  std::vector<Query> queries = {
      {"name words: lightning bolt", text("lightning bolt")},
      {"colours: c:wu", text("c:wu")},
      {"type: t:creature", text("t:creature")},
      {"mana value: cmc>=3 cmc<=5", text("cmc>=3 cmc<=5")},
      {"rules text: o:flying", text("o:flying")},
      {"format and rarity: f:standard r>=rare", text("f:standard r>=rare")},
  };
  tcg::CardSearchQuery by_price;
  by_price.sort = "price";
  queries.push_back({"price sort, first page", by_price});
  by_price.sort = "price_asc";
  queries.push_back({"price sort cheapest first, first page", by_price});
  queries.push_back({"exact name: !\"lightning bolt 7\"", text("!\"lightning bolt 7\"")});
  queries.push_back({"short word: of (no index)", text("of")});
  tcg::CardSearchQuery deep;
  deep.offset = 20000;
  queries.push_back({"name sort, page at offset 20000", deep});
  tcg::CardSearchQuery printings;
  printings.text = "dragon";
  printings.set_code = "";
  queries.push_back({"printings: dragon with set_code", printings});

  for (const auto& query : queries) {
    int64_t total = 0;
    Stats s = time_runs(runs, [&] {
      auto page = must(tcg::search_cards(state, query.q));
      total = page.total;
    });
    std::printf("%-38s %10.2f %10.2f %8lld %9.2f %9.2f\n", query.label, s.median, s.p95,
                static_cast<long long>(total), s.median / scan.median, s.p95 / scan.median);
  }

  struct Detail {
    const char* label;
    std::function<void()> run;
  };
  const Detail details[] = {
      {"get_card", [&] { (void)must(tcg::get_card(state, "p500")); }},
      {"get_printings", [&] { (void)must(tcg::get_printings(state, "o500")); }},
      {"find_by_set_number", [&] { (void)must(tcg::find_by_set_number(state, "s10", "12")); }},
      {"random_card", [&] { (void)must(tcg::random_card(state)); }},
  };
  std::printf("\n%-38s %10s %10s %8s %9s\n", "card detail", "median ms", "p95 ms", "", "x scan");
  for (const auto& d : details) {
    Stats s = time_runs(runs, d.run);
    std::printf("%-38s %10.2f %10.2f %8s %9.2f\n", d.label, s.median, s.p95, "", s.median / scan.median);
  }

  const char* lines[] = {"Llghtning Bo1t", "SERRA ANGEL 12", "rnind sculptor"};
  std::printf("\n%-38s %10s %10s %8s %9s\n", "scan matching", "median ms", "p95 ms", "found", "x scan");
  for (const char* line : lines) {
    size_t found = 0;
    Stats s = time_runs(runs, [&] {
      auto db = state.db.lock();
      found = must(tcg::match_scanned_name(**db, line, 8)).size();
    });
    std::printf("%-38s %10.2f %10.2f %8zu %9.2f\n", line, s.median, s.p95, found, s.median / scan.median);
  }
  {
    auto db = state.db.lock();
    (**db).close();
  }
  if (keep) {
    std::printf("\ndatabase kept: %s\n", state.db_path().c_str());
    return 0;
  }
  std::error_code ec;
  fs::remove_all(dir, ec);
  return 0;
}
