/*
 * Gives a bench a database of generated cards, printings and prices, and clears it away
 * afterwards. open_bench_state makes the folder and database, has fill_generated_catalog write its
 * rows in one transaction, runs the caller's extra fill and hands the connection to the state;
 * close_bench_state undoes this. The random choices come from one generator with a fixed seed, so
 * adding, dropping or moving a draw changes the rows after it. add_daily_prices draws nothing: it
 * reads the prices table, which has to be filled first.
 */
#include "support/generated_catalog.hpp"

#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <random>
#include <string>

#include "db/connection.hpp"
#include "db/derived_tables.hpp"

namespace tcg::bench {

namespace {

const char* const kWords[] = {
    "Lightning", "Bolt",   "Shadow",  "Angel",  "Dragon",   "Serra",    "Goblin",  "Elf",      "Storm",   "Crypt",
    "Temple",    "Oracle", "Knight",  "Wrath",  "Sol",      "Ring",     "Mind",    "Sculptor", "Command", "Charm",
    "Counter",   "Spell",  "Ancient", "Tomb",   "Grave",    "Titan",    "Sphinx",  "Vial",     "Aether",  "Thopter",
    "Mox",       "Pearl",  "Ruby",    "Reborn", "Guardian", "Hydra",    "Wurm",    "Vampire",  "Zombie",  "Spirit",
    "Wizard",    "Rogue",  "Cleric",  "Forest", "Island",   "Mountain", "Plains",  "Swamp",    "Helix",   "Chain",
    "Bloom",     "Lotus",  "Ember",   "Frost",  "Tide",     "Blade",    "Oath",    "Pact",     "Ritual",  "Vision",
    "Echo",      "Fury",   "Grace",   "Hunger", "Ire",      "Jade",     "Kraken",  "Legion",   "Mirror",  "Nexus",
    "Omen",      "Prism",  "Quill",   "Rune",   "Sigil",    "Throne",   "Urza",    "Vault",    "Warden",  "Yeti",
    "Zenith",    "of",     "the",     "Hollow", "Crimson",  "Azure",    "Verdant", "Gilded",
};
const char* const kTypes[] = {
    "Creature — Human Wizard",
    "Creature — Elf Druid",
    "Creature — Dragon",
    "Creature — Zombie",
    "Instant",
    "Sorcery",
    "Artifact",
    "Enchantment",
    "Land",
    "Legendary Creature — Angel",
    "Artifact Creature — Golem",
    "Legendary Planeswalker — Jace",
    "Enchantment — Aura",
};
const char* const kText[] = {
    "Flying",
    "Trample",
    "Draw a card.",
    "Deals 3 damage to any target.",
    "Counter target spell.",
    "Destroy target creature.",
    "You gain 3 life.",
    "Add one mana of any color.",
    "Scry 2.",
    "Create a 1/1 red Goblin creature token.",
    "Return target card from your graveyard to your hand.",
    "Vigilance",
    "Haste",
    "Deathtouch",
    "Lifelink",
    "Each opponent loses 2 life.",
};
const char* const kColours[] = {"W", "U", "B", "R", "G"};
// Repeats are weights: of seven equal chances common has three, uncommon two, rare and mythic one
// each.
const char* const kRarities[] = {"common", "common", "common", "uncommon", "uncommon", "rare", "mythic"};

std::string pick(std::mt19937& rng, const char* const* list, size_t n) { return list[rng() % n]; }
template <size_t N>
std::string pick(std::mt19937& rng, const char* const (&list)[N]) {
  return pick(rng, list, N);
}

struct GameSize {
  const char* game;
  int cards;
  int printings;
};

}  // namespace

GeneratedCatalog fill_generated_catalog(db::Connection& conn, double size) {
  std::vector<GameSize> sizes;
  GeneratedCatalog made;
  for (GameSize g : {GameSize{"mtg", 30000, 110000}, GameSize{"pokemon", 15000, 18000},
                     GameSize{"yugioh", 12000, 22000}, GameSize{"lorcana", 1500, 1800}}) {
    // Counts round down, but there is at least one card and never fewer printings than cards,
    // because the printing loop gives each card one of its own. At size 0.5 lorcana gets 750 cards
    // and 900 printings; at 0.0001 both come to 0 and are raised to 1.
    g.cards = std::max(1, static_cast<int>(g.cards * size));
    g.printings = std::max(g.cards, static_cast<int>(g.printings * size));
    made.cards += g.cards;
    made.printings += g.printings;
    // Only the first entry finds `sizes` empty, so mtg has to stay at the head of the list.
    if (sizes.empty()) made.magic_cards = g.cards;
    sizes.push_back(g);
  }
  std::mt19937 rng(42);
  auto tx = must(db::Transaction::begin(conn));
  auto card = must(conn.prepare(
      "INSERT INTO cards (oracle_id, name, mana_cost, cmc, type_line, oracle_text, colors, color_identity, "
      "keywords, legalities, power, toughness, game) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?7, '[]', ?8, ?9, ?10, ?11)"));
  auto printing = must(conn.prepare(
      "INSERT INTO card_printings (scryfall_id, oracle_id, name, set_code, set_name, collector_number, rarity, "
      "image_small, image_normal, released_at, finishes, game) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, "
      "'[\"nonfoil\"]', ?11)"));
  auto price =
      must(conn.prepare("INSERT INTO prices (scryfall_id, usd, usd_foil, eur, tix) VALUES (?1, ?2, ?3, ?4, ?5)"));
  for (const auto& g : sizes) {
    // Numbering restarts at 0 in each game, so the prefix keeps ids apart: Magic has "o0", pokemon
    // "pokemon:o0".
    std::string prefix = std::string(g.game) == "mtg" ? "" : std::string(g.game) + ":";
    std::vector<std::string> names(g.cards);
    for (int i = 0; i < g.cards; ++i) {
      int words = 1 + static_cast<int>(rng() % 3);
      std::string name;
      for (int w = 0; w < words; ++w) name += (w ? " " : "") + pick(rng, kWords);
      name += " " + std::to_string(i);  // unique names, as a catalogue has
      names[i] = name;
      // A JSON array in which each colour has a one in four chance: W and B give ["W","B"], none
      // gives []. A length above 1 means an element is already there, so a comma is due.
      std::string colours = "[";
      for (const char* c : kColours)
        if (rng() % 4 == 0) colours += std::string(colours.size() > 1 ? "," : "") + "\"" + c + "\"";
      colours += "]";
      std::string text = pick(rng, kText) + " " + pick(rng, kText);
      bool creature = rng() % 2 == 0;
      card.reset();
      card.bind_all(prefix + "o" + std::to_string(i), name, "{" + std::to_string(rng() % 6) + "}",
                    static_cast<double>(rng() % 9),
                    creature ? std::string("Creature — Human Wizard") : pick(rng, kTypes), text, colours,
                    std::string(rng() % 3 ? R"({"standard":"not_legal","modern":"legal","commander":"legal"})"
                                          : R"({"standard":"legal","modern":"legal","commander":"legal"})"),
                    std::to_string(rng() % 7), std::to_string(rng() % 7), std::string(g.game));
      must(card.run());
    }
    for (int p = 0; p < g.printings; ++p) {
      // The first printings go one to each card, the rest to random cards. At full size Magic's p0
      // to p29999 belong to o0 to o29999 and the other 80,000 are reprints.
      int c = p < g.cards ? p : static_cast<int>(rng() % g.cards);
      std::string id = prefix + "p" + std::to_string(p);
      // Code, name and release date follow from this number, so printings of one set agree: set 40
      // is "S40", released 2001-05-15. The month stays within 1 to 9, as the fixed "0" before it
      // needs.
      int set = static_cast<int>(rng() % 800);
      printing.reset();
      printing.bind_all(id, prefix + "o" + std::to_string(c), names[c], "S" + std::to_string(set),
                        "Set " + std::to_string(set), std::to_string(rng() % 300), pick(rng, kRarities),
                        "https://img.example/s/" + id + ".jpg", "https://img.example/n/" + id + ".jpg",
                        std::to_string(1993 + set % 32) + "-0" + std::to_string(1 + set % 9) + "-15",
                        std::string(g.game));
      must(printing.run());
      if (rng() % 5) {
        // Whole cents from 0.00 to 99.99: 50.00 gives foil 100, eur 45 and tix 5. A printing that
        // misses the draw has no prices row, and so gets no history from add_daily_prices.
        double usd = (rng() % 10000) / 100.0;
        price.reset();
        price.bind_all(id, usd, usd * 2, usd * 0.9, usd / 10);
        must(price.run());
      }
    }
  }
  // Both rebuilds work from the rows above, so they come after them, and before the commit so that
  // all of it appears together.
  must(db::rebuild_default_printing(conn));
  (void)must(db::rebuild_oracle_price_fallback(conn));
  must(tx.commit());
  return made;
}

void add_daily_prices(db::Connection& conn, int days, const std::string& where) {
  // The factor f is worked out once per printing and day, so the four prices move together. Rowid
  // 1 one day back gives (7919 + 104729) % 401 = 368, so f is 1.168 and 10.00 becomes 11.68.
  // `where` is pasted into the inner SELECT as SQL text and has to bring its own WHERE.
  auto history = must(conn.prepare(
      "INSERT INTO price_history (scryfall_id, usd, usd_foil, eur, tix, captured_at, source) "
      "SELECT scryfall_id, ROUND(usd * f, 2), ROUND(usd_foil * f, 2), ROUND(eur * f, 2), ROUND(tix * f, 2), ?2, "
      "'scryfall' FROM (SELECT scryfall_id, usd, usd_foil, eur, tix, "
      "CASE WHEN ?1 = 0 THEN 1.0 ELSE 0.8 + ((rowid * 7919 + ?1 * 104729) % 401) / 1000.0 END AS f FROM prices " +
      where + ")"));
  for (int d = days - 1; d >= 0; --d) {
    char when[40];
    const std::time_t t = 1797400800 - static_cast<std::time_t>(d) * 86400;  // 2026-12-16T06:00:00Z back
    std::tm tm{};
    gmtime_r(&t, &tm);
    std::strftime(when, sizeof when, "%Y-%m-%dT%H:%M:%SZ", &tm);
    must(history.execute(int64_t{d}, std::string(when)));
  }
}

// Options and the run count may come in any order. An argument that is no option goes through
// atoi, so text without a leading number counts as 0 and yields `min_runs`.
BenchOptions bench_options(int argc, char** argv, int min_runs) {
  BenchOptions options;
  options.runs = std::max(options.runs, min_runs);
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--keep") options.keep = true;
    else if (a == "--size" && i + 1 < argc) options.size = std::max(0.01, std::strtod(argv[++i], nullptr));
    else options.runs = std::max(min_runs, std::atoi(argv[i]));
  }
  return options;
}

GeneratedCatalog open_bench_state(AppState& state, const std::string& program, double size, const std::string& what,
                                  const std::function<void(db::Connection&)>& fill) {
  namespace fs = std::filesystem;
  state.data_dir = fs::temp_directory_path() / ("tallowmere-bench-" + program + "-" + std::to_string(::getpid()));
  fs::create_directories(state.data_dir);
  auto conn = must(db::init_database(state.db_path()));
  // Started after init_database, so the printed time covers only the catalogue and `fill`.
  auto start = Clock::now();
  const GeneratedCatalog made = fill_generated_catalog(conn, size);
  if (fill) fill(conn);
  std::printf("catalogue size %.2g: %d cards, %d printings (%d Magic cards)%s written in %.1f s\n", size, made.cards,
              made.printings, made.magic_cards, what.c_str(),
              std::chrono::duration<double>(Clock::now() - start).count());
  // The state gets the connection only once the data is complete; `conn` is not to be used after
  // the move.
  auto lock = state.db.lock();
  **lock = std::move(conn);
  return made;
}

void close_bench_state(AppState& state, bool keep) {
  {
    // Closed in its own scope, so the lock is released and the database shut before the folder is
    // removed.
    auto db = state.db.lock();
    (**db).close();
  }
  if (keep) {
    std::printf("\ndatabase kept: %s\n", state.db_path().c_str());
    return;
  }
  std::error_code ec;
  std::filesystem::remove_all(state.data_dir, ec);
}

}  // namespace tcg::bench
