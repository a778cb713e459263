/*
 * Fills test databases with a small fixed catalogue of four card games, and sets up the server
 * replies and user rows that tests build on. The constant row tables pass through insert_catalog,
 * which writes them in one transaction and rebuilds the derived tables before committing; the
 * add_catalog overloads, add_deck_catalog and catalog_db all end there. Smaller helpers add single
 * sets, collections, wishlists, price snapshots and decks on a connection the caller supplies. A
 * failed set-up step becomes an exception through must, so a test does not run on half-filled
 * data. The CatalogFixture methods look at a running app instead, taking its database lock anew
 * for each query.
 */
#include "support/catalog_fixture.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <span>
#include <stdexcept>

#include "db/derived_tables.hpp"

namespace tcg::test {

namespace {

// One cards row as literals. The id, name and game are turned straight into std::string and must
// not be null; the other text members go through text(), where nullptr becomes a stored NULL.
// Members with defaults come last, so a plain Magic card can stop after its legalities.
struct CardRow {
  const char* oracle_id;
  const char* name;
  const char* mana_cost;
  std::optional<double> cmc;  // nullopt: stored NULL
  const char* type_line;
  const char* oracle_text;
  const char* colors;
  const char* color_identity;
  const char* keywords;
  const char* legalities;
  const char* power = nullptr;
  // Text rather than a number, because values such as Tarmogoyf's 1+* occur. The Pokémon rows keep
  // their hit points here, with the same figure under hp in attributes: 120 for Charizard.
  const char* toughness = nullptr;
  const char* loyalty = nullptr;
  // Stored as given and not parsed here, which lets some rows carry text that is not a valid list
  // of parts.
  const char* all_parts = nullptr;
  const char* game = "mtg";
  // Game-specific values as JSON text. For Dark Magician the level 7 here equals cmc, while Elsa
  // has strength and willpower here alone, with power and toughness NULL.
  const char* attributes = nullptr;
};

// One card_printings row. Only released_at may be nullptr; every other member is made into a
// std::string directly. An unknown rarity is therefore written as an empty string, as for
// thopter-atq, and is stored as such rather than as NULL.
struct PrintingRow {
  const char* scryfall_id;
  const char* oracle_id;
  const char* name;
  const char* set_code;
  const char* set_name;
  // Text, since values such as 001 and LOB-005 would not survive as numbers.
  const char* collector_number;
  const char* rarity;
  const char* released_at;
  const char* game = "mtg";
  const char* finishes = R"(["nonfoil","foil"])";
};

// A missing price is nullopt and is stored as NULL, which differs from a price of zero: elves-dom
// has 0.0 dollars, counter-mh2 has no dollar price.
struct PriceRow {
  const char* scryfall_id;
  std::optional<double> usd, usd_foil, eur, eur_foil, tix;
};

// One sets row; set_type and released_at may be nullptr, as they are for ZZZ.
struct SetRow {
  const char* code;
  const char* name;
  const char* set_type;
  const char* released_at;
  const char* game = "mtg";
};

// The first three legality texts form steps: kEternal is not legal in modern or standard, kModern
// adds modern, and kStandard adds standard. A filter on one format thus separates the cards that
// use them.
constexpr const char* kModern =
    R"({"standard":"not_legal","modern":"legal","legacy":"legal","vintage":"legal","commander":"legal"})";
constexpr const char* kEternal =
    R"({"standard":"not_legal","modern":"not_legal","legacy":"legal","vintage":"legal","commander":"legal"})";
constexpr const char* kStandard =
    R"({"standard":"legal","modern":"legal","legacy":"legal","vintage":"legal","commander":"legal"})";
// Brings in the two statuses the other texts lack, banned in legacy and restricted in vintage.
constexpr const char* kSolRing =
    R"({"standard":"not_legal","modern":"not_legal","legacy":"banned","vintage":"restricted","commander":"legal"})";

// The base cards, several of them there for an edge case. Ornithopter has NULL for cmc and colors,
// where Sol Ring has an empty colour list. Krenko's parts name the card itself twice, a Goblin
// token that exists here, a Goblin Shaman that does not, a numeric name, a bare string and an
// entry without a component. Broken Parts holds text that does not parse, and Object Parts a
// single object in place of a list. Delver has two faces joined by slashes, and Æther Vial starts
// with a non-ASCII letter.
const CardRow kCards[] = {
    {"o-bolt", "Lightning Bolt", "{R}", 1, "Instant", "Lightning Bolt deals 3 damage to any target.", R"(["R"])",
     R"(["R"])", "[]", kModern},
    {"o-chain", "Chain Lightning", "{R}", 1, "Sorcery", "Chain Lightning deals 3 damage to any target.", R"(["R"])",
     R"(["R"])", "[]", kEternal},
    {"o-helix", "Lightning Helix", "{R}{W}", 2, "Instant",
     "Lightning Helix deals 3 damage to any target and you gain 3 life.", R"(["R","W"])", R"(["R","W"])", "[]",
     kModern},
    {"o-counter", "Counterspell", "{U}{U}", 2, "Instant", "Counter target spell.", R"(["U"])", R"(["U"])", "[]",
     kEternal},
    {"o-opt", "Opt", "{U}", 1, "Instant", "Scry 1.\nDraw a card.", R"(["U"])", R"(["U"])", "[]", kStandard},
    {"o-charm", "Azorius Charm", "{W}{U}", 2, "Instant",
     "Choose one — You gain life equal to target attacking creature's power; or draw a card; or put target attacking "
     "or blocking creature on top of its owner's library.",
     R"(["W","U"])", R"(["W","U"])", "[]", kModern},
    {"o-serra", "Serra Angel", "{3}{W}{W}", 5, "Creature — Angel", "Flying, vigilance", R"(["W"])", R"(["W"])",
     R"(["Flying","Vigilance"])", kModern, "4", "4"},
    {"o-goyf", "Tarmogoyf", "{1}{G}", 2, "Creature — Lhurgoyf",
     "Tarmogoyf's power is equal to the number of card types among cards in all graveyards and its toughness is equal "
     "to that number plus 1.",
     R"(["G"])", R"(["G"])", "[]", kModern, "*", "1+*"},
    {"o-elves", "Llanowar Elves", "{G}", 1, "Creature — Elf Druid", "{T}: Add {G}.", R"(["G"])", R"(["G"])", "[]",
     kStandard, "1", "1"},
    {"o-atarka", "Atarka's Command", "{R}{G}", 2, "Instant",
     "Choose two — Your opponents can't gain life this turn; or Atarka's Command deals 3 damage to each opponent; or "
     "you may put a land card from your hand onto the battlefield; or creatures you control get +1/+1 and gain reach "
     "until end of turn.",
     R"(["R","G"])", R"(["R","G"])", "[]", kModern},
    {"o-niv", "Niv-Mizzet Reborn", "{W}{U}{B}{R}{G}", 5, "Legendary Creature — Dragon Avatar",
     "Flying\nWhen Niv-Mizzet Reborn enters the battlefield, reveal the top ten cards of your library.",
     R"(["W","U","B","R","G"])", R"(["W","U","B","R","G"])", R"(["Flying"])", kModern, "6", "6"},
    {"o-jace", "Jace, the Mind Sculptor", "{2}{U}{U}", 4, "Legendary Planeswalker — Jace",
     "+2: Look at the top card of target player's library.", R"(["U"])", R"(["U"])", "[]", kModern, nullptr, nullptr,
     "3"},
    {"o-delver", "Delver of Secrets // Insectile Aberration", "{U}", 1,
     "Creature — Human Wizard // Creature — Human Insect",
     "At the beginning of your upkeep, look at the top card of your library. You may reveal that card. If an instant "
     "or sorcery card is revealed this way, transform Delver of Secrets.\n//\nFlying",
     R"(["U"])", R"(["U"])", R"(["Transform"])", kModern, "1", "1"},
    {"o-solring", "Sol Ring", "{1}", 1, "Artifact", "{T}: Add {C}{C}.", "[]", "[]", "[]", kSolRing},
    {"o-vial", "Æther Vial", "{1}", 1, "Artifact",
     "At the beginning of your upkeep, you may put a charge counter on Æther Vial.", "[]", "[]", "[]", kModern},
    {"o-thopter", "Ornithopter", "{0}", std::nullopt, "Artifact Creature — Thopter", "Flying", nullptr, nullptr,
     R"(["Flying"])", kModern, "0", "2"},
    {"o-krenko", "Krenko, Mob Boss", "{2}{R}{R}", 4, "Legendary Creature — Goblin Warrior",
     "{T}: Create X 1/1 red Goblin creature tokens, where X is the number of Goblins you control.", R"(["R"])",
     R"(["R"])", "[]", kModern, "3", "3", nullptr,
     R"([{"object":"related_card","component":"combo_piece","name":"Krenko, Mob Boss","type_line":"Legendary Creature — Goblin Warrior"},{"object":"related_card","component":"token","name":"Goblin","type_line":"Token Creature — Goblin"},{"object":"related_card","name":"Krenko, Mob Boss","component":"meld_part"},{"object":"related_card","component":"token","name":"Goblin Shaman"},{"name":42},"not an object",{"object":"related_card","name":"Lightning Bolt"}])"},
    {"o-goblin", "Goblin", nullptr, 0, "Token Creature — Goblin", nullptr, R"(["R"])", R"(["R"])", "[]", "{}", "1",
     "1"},
    {"o-broken", "Broken Parts", "{B}", 1, "Creature — Zombie", nullptr, R"(["B"])", R"(["B"])", "[]", kModern, "2",
     "2", nullptr, "[not json"},
    {"o-objparts", "Object Parts", "{B}", 1, "Creature — Zombie", nullptr, R"(["B"])", R"(["B"])", "[]", kModern, "1",
     "3", nullptr, R"({"name":"Goblin"})"},
    // Lorcana
    {"lorcana:elsa", "Elsa - Spirit of Winter", "5", 5, "Character - Storyborn · Hero · Queen · Sorcerer",
     "Deep Freeze", R"(["Amethyst"])", nullptr, "[]", "{}", nullptr, nullptr, nullptr, nullptr, "lorcana",
     R"({"lore":3,"willpower":3,"strength":4})"},
    {"lorcana:mickey", "Mickey Mouse - Brave Little Tailor", "8", 8, "Character - Storyborn · Hero", "Evasive",
     R"(["Steel"])", nullptr, R"(["Evasive"])", "{}", "5", "5", nullptr, nullptr, "lorcana",
     R"({"lore":4,"willpower":5})"},
    {"lorcana:stitch", "Stitch - Rock Star", "6", 6, "Character - Floodborn · Hero · Alien", "Shift 4", R"(["Amber"])",
     nullptr, R"(["Shift"])", "{}", "3", "5", nullptr, nullptr, "lorcana", R"({"lore":2,"willpower":5})"},
    // Pokémon
    {"pokemon:pikachu", "Pikachu", nullptr, 1, "Pokémon — Basic", "Thunder Jolt", R"(["Lightning"])", nullptr, "[]",
     "{}", nullptr, "40", nullptr, nullptr, "pokemon", R"({"hp":"40"})"},
    {"pokemon:charizard", "Charizard", nullptr, 4, "Pokémon — Stage 2", "Energy Burn", R"(["Fire"])", nullptr, "[]",
     "{}", nullptr, "120", nullptr, nullptr, "pokemon", R"({"hp":"120"})"},
    {"pokemon:bulbasaur", "Bulbasaur", nullptr, 2, "Pokémon — Basic", "Leech Seed", R"(["Grass"])", nullptr, "[]", "{}",
     nullptr, "40", nullptr, nullptr, "pokemon", R"({"hp":"40"})"},
    // Yu-Gi-Oh!
    {"yugioh:46986414", "Dark Magician", nullptr, 7, "Normal Monster — Spellcaster",
     "The ultimate wizard in terms of attack and defense.", nullptr, nullptr, "[]", "{}", "2500", "2100", nullptr,
     nullptr, "yugioh", R"({"attribute":"DARK","level":7})"},
    {"yugioh:89631139", "Blue-Eyes White Dragon", nullptr, 8, "Normal Monster — Dragon",
     "This legendary dragon is a powerful engine of destruction.", nullptr, nullptr, "[]", "{}", "3000", "2500",
     nullptr, nullptr, "yugioh", R"({"attribute":"LIGHT","level":8})"},
    {"yugioh:55144522", "Pot of Greed", nullptr, 0, "Spell Card — Normal", "Draw 2 cards.", nullptr, nullptr, "[]",
     "{}", nullptr, nullptr, nullptr, nullptr, "yugioh", nullptr},
};

// Each oracle_id must name a row of kCards, and each of those cards has at least one printing
// here. Lightning Bolt has three and Serra Angel two, which gives the choice of a default printing
// something to decide. An id need not follow its set code: chain-lgn belongs to LEG. Ids of the
// other games start with the game's name and a colon, the form add_test_set also produces.
const PrintingRow kPrintings[] = {
    {"bolt-lea", "o-bolt", "Lightning Bolt", "LEA", "Limited Edition Alpha", "161", "common", "1993-08-05"},
    {"bolt-m10", "o-bolt", "Lightning Bolt", "M10", "Magic 2010", "146", "common", "2009-07-17"},
    {"bolt-2x2", "o-bolt", "Lightning Bolt", "2X2", "Double Masters 2022", "117", "uncommon", "2022-07-08"},
    {"chain-lgn", "o-chain", "Chain Lightning", "LEG", "Legends", "137", "common", "1994-06-01"},
    {"helix-rav", "o-helix", "Lightning Helix", "RAV", "Ravnica: City of Guilds", "213", "uncommon", "2005-10-07"},
    {"counter-mh2", "o-counter", "Counterspell", "MH2", "Modern Horizons 2", "267", "uncommon", "2021-06-18"},
    {"opt-xln", "o-opt", "Opt", "XLN", "Ixalan", "65", "common", "2017-09-29"},
    {"charm-rtr", "o-charm", "Azorius Charm", "RTR", "Return to Ravnica", "141", "uncommon", "2012-10-05"},
    {"serra-lea", "o-serra", "Serra Angel", "LEA", "Limited Edition Alpha", "39", "uncommon", "1993-08-05"},
    {"serra-dom", "o-serra", "Serra Angel", "DOM", "Dominaria", "33", "uncommon", "2018-04-27"},
    {"goyf-fut", "o-goyf", "Tarmogoyf", "FUT", "Future Sight", "153", "rare", "2007-05-04"},
    {"elves-dom", "o-elves", "Llanowar Elves", "DOM", "Dominaria", "168", "common", "2018-04-27"},
    {"atarka-dtk", "o-atarka", "Atarka's Command", "DTK", "Dragons of Tarkir", "213", "rare", "2015-03-27"},
    {"niv-war", "o-niv", "Niv-Mizzet Reborn", "WAR", "War of the Spark", "208", "mythic", "2019-05-03"},
    {"jace-wwk", "o-jace", "Jace, the Mind Sculptor", "WWK", "Worldwake", "31", "mythic", "2010-02-05"},
    {"delver-isd", "o-delver", "Delver of Secrets // Insectile Aberration", "ISD", "Innistrad", "51", "common",
     "2011-09-30"},
    {"solring-c21", "o-solring", "Sol Ring", "C21", "Commander 2021", "263", "uncommon", "2021-04-23"},
    {"vial-dst", "o-vial", "Æther Vial", "DST", "Darksteel", "91", "uncommon", "2004-02-06"},
    {"thopter-atq", "o-thopter", "Ornithopter", "ATQ", "Antiquities", "65", "", nullptr},
    {"krenko-m13", "o-krenko", "Krenko, Mob Boss", "M13", "Magic 2013", "139", "rare", "2012-07-13"},
    {"goblin-tm13", "o-goblin", "Goblin", "TM13", "Magic 2013 Tokens", "7", "common", "2012-07-13"},
    {"broken-zzz", "o-broken", "Broken Parts", "ZZZ", "Test Set", "001", "common", "2020-01-01"},
    {"objparts-zzz", "o-objparts", "Object Parts", "ZZZ", "Test Set", "002", "common", "2020-01-01"},
    {"lorcana:tfc-42", "lorcana:elsa", "Elsa - Spirit of Winter", "TFC", "The First Chapter", "42", "legendary",
     "2023-08-18", "lorcana"},
    {"lorcana:tfc-115", "lorcana:mickey", "Mickey Mouse - Brave Little Tailor", "TFC", "The First Chapter", "115",
     "legendary", "2023-08-18", "lorcana"},
    {"lorcana:rotf-1", "lorcana:stitch", "Stitch - Rock Star", "ROTF", "Rise of the Floodborn", "1", "super_rare",
     "2023-11-17", "lorcana"},
    {"pokemon:base1-58", "pokemon:pikachu", "Pikachu", "base1", "Base", "58", "common", "1999-01-09", "pokemon"},
    {"pokemon:base1-4", "pokemon:charizard", "Charizard", "base1", "Base", "4", "rare holo", "1999-01-09", "pokemon"},
    {"pokemon:base1-44", "pokemon:bulbasaur", "Bulbasaur", "base1", "Base", "44", "common", "1999-01-09", "pokemon"},
    {"yugioh:LOB-005", "yugioh:46986414", "Dark Magician", "LOB", "Legend of Blue Eyes White Dragon", "LOB-005",
     "Ultra Rare", "2002-03-08", "yugioh"},
    {"yugioh:LOB-001", "yugioh:89631139", "Blue-Eyes White Dragon", "LOB", "Legend of Blue Eyes White Dragon",
     "LOB-001", "Ultra Rare", "2002-03-08", "yugioh"},
    {"yugioh:LOB-119", "yugioh:55144522", "Pot of Greed", "LOB", "Legend of Blue Eyes White Dragon", "LOB-119", "Rare",
     "2002-03-08", "yugioh"},
};

// bolt-2x2 has no prices row and takes its card's cheapest dollar and euro prices; counter-mh2 has a
// euro price only; jace-wwk and goyf-fut carry ticket prices; the others of the other games dollars.
const PriceRow kPrices[] = {
    {"bolt-lea", 400.0, std::nullopt, 350.0, std::nullopt, std::nullopt},
    {"bolt-m10", 2.5, 10.0, 2.0, 8.0, 0.5},
    {"chain-lgn", 30.0, std::nullopt, 25.0, std::nullopt, std::nullopt},
    {"helix-rav", 1.25, 6.0, 1.0, 5.0, 0.1},
    {"counter-mh2", std::nullopt, std::nullopt, 0.9, 3.5, std::nullopt},
    {"opt-xln", 0.1, 0.5, 0.05, 0.3, 0.01},
    {"charm-rtr", 0.25, 1.0, 0.2, 0.9, 0.02},
    {"serra-lea", 150.0, std::nullopt, 120.0, std::nullopt, std::nullopt},
    {"goyf-fut", 20.0, 150.0, 18.0, 120.0, 2.0},
    {"elves-dom", 0.0, 0.5, 0.0, 0.4, std::nullopt},
    {"atarka-dtk", 0.75, 3.0, 0.6, 2.5, 0.05},
    {"niv-war", 3.0, 8.0, 2.5, 7.0, 0.3},
    {"jace-wwk", 80.0, 300.0, 70.0, 250.0, 12.0},
    {"delver-isd", 0.5, 4.0, 0.4, 3.0, 0.02},
    {"solring-c21", 1.5, std::nullopt, 1.2, std::nullopt, std::nullopt},
    {"krenko-m13", 5.0, 20.0, 4.0, 15.0, 0.5},
    {"lorcana:tfc-42", 12.0, 40.0, std::nullopt, std::nullopt, std::nullopt},
    {"lorcana:tfc-115", 9.0, 30.0, std::nullopt, std::nullopt, std::nullopt},
    {"pokemon:base1-4", 350.0, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
    {"pokemon:base1-58", 2.0, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
    {"yugioh:LOB-001", 60.0, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
};

// Covers only part of the sets that kPrintings names: LEG, RAV and M13, for example, have
// printings but no row here. Code that joins printings to sets meets both cases, and ZZZ adds a
// set with neither type nor date.
const SetRow kSets[] = {
    {"LEA", "Limited Edition Alpha", "core", "1993-08-05"},
    {"M10", "Magic 2010", "core", "2009-07-17"},
    {"2X2", "Double Masters 2022", "masters", "2022-07-08"},
    {"MH2", "Modern Horizons 2", "draft_innovation", "2021-06-18"},
    {"DOM", "Dominaria", "expansion", "2018-04-27"},
    {"TM13", "Magic 2013 Tokens", "token", "2012-07-13"},
    {"ZZZ", "Test Set", nullptr, nullptr},
    {"TFC", "The First Chapter", "expansion", "2023-08-18", "lorcana"},
    {"ROTF", "Rise of the Floodborn", "expansion", "2023-11-17", "lorcana"},
    {"base1", "Base", "expansion", "1999-01-09", "pokemon"},
    {"LOB", "Legend of Blue Eyes White Dragon", "core", "2002-03-08", "yugioh"},
};

// Turns a failed status into an exception carrying the database's message. Inside a helper with a
// transaction this leaves the function before commit is reached.
void must(const Status& s) {
  if (!s.ok()) throw std::runtime_error("catalogue fixture: " + s.error().display());
}
// The same for a result with a value. It takes the result by value and moves the content out, so
// it also serves types that can be moved but not copied.
template <class T>
T must(Result<T> r) {
  if (!r.ok()) throw std::runtime_error("catalogue fixture: " + r.error().display());
  return std::move(r).value();
}

// Maps nullptr to nullopt, which is bound as NULL; an empty literal stays an empty string.
std::optional<std::string> text(const char* v) { return v ? std::optional<std::string>(v) : std::nullopt; }

// Writes rows of the four kinds in one transaction, then rebuilds the derived tables as an import does.
void insert_catalog(db::Connection& conn, std::span<const CardRow> card_rows,
                    std::span<const PrintingRow> printing_rows, std::span<const PriceRow> price_rows,
                    std::span<const SetRow> set_rows) {
  // Opened before the first insert and committed after the rebuilds, so rows and derived tables
  // become visible to other connections together.
  auto tx = must(db::Transaction::begin(conn));
  // The sixteen placeholders follow the order of the bind_all arguments below, so a new column has
  // to be added in both places. updated_at is a fixed literal, which keeps the results independent
  // of the clock.
  auto cards = must(conn.prepare(R"(
    INSERT INTO cards (oracle_id, name, mana_cost, cmc, type_line, oracle_text, colors, color_identity, keywords,
                       legalities, power, toughness, loyalty, all_parts, game, attributes, updated_at)
    VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, '2024-01-01T00:00:00Z'))"));
  for (const auto& c : card_rows) {
    // SQLite refuses new bindings on a statement that has been stepped and not reset, so each pass
    // resets before it binds.
    cards.reset();
    cards.bind_all(std::string(c.oracle_id), std::string(c.name), text(c.mana_cost), c.cmc, text(c.type_line),
                   text(c.oracle_text), text(c.colors), text(c.color_identity), text(c.keywords), text(c.legalities),
                   text(c.power), text(c.toughness), text(c.loyalty), text(c.all_parts), std::string(c.game),
                   text(c.attributes));
    must(cards.run());
  }
  auto printings = must(conn.prepare(R"(
    INSERT INTO card_printings (scryfall_id, oracle_id, name, set_code, set_name, collector_number, rarity,
                                image_small, image_normal, released_at, finishes, game)
    VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12))"));
  for (const auto& p : printing_rows) {
    // A std::string, so that the image addresses can be joined from it: bolt-lea yields
    // bolt-lea.jpg in both the small and the normal folder.
    std::string id = p.scryfall_id;
    printings.reset();
    printings.bind_all(id, std::string(p.oracle_id), std::string(p.name), std::string(p.set_code),
                       std::string(p.set_name), std::string(p.collector_number), std::string(p.rarity),
                       "https://img.example/small/" + id + ".jpg", "https://img.example/normal/" + id + ".jpg",
                       text(p.released_at), std::string(p.finishes), std::string(p.game));
    must(printings.run());
  }
  auto prices = must(conn.prepare(R"(
    INSERT INTO prices (scryfall_id, usd, usd_foil, eur, eur_foil, tix, captured_at)
    VALUES (?1, ?2, ?3, ?4, ?5, ?6, '2024-01-01T00:00:00Z'))"));
  // Printings without a PriceRow get no prices row at all. That is the case for serra-dom, whose
  // card has a priced printing in serra-lea, and for vial-dst, whose card has no price anywhere.
  for (const auto& p : price_rows) {
    prices.reset();
    prices.bind_all(std::string(p.scryfall_id), p.usd, p.usd_foil, p.eur, p.eur_foil, p.tix);
    must(prices.run());
  }
  auto sets =
      must(conn.prepare("INSERT INTO sets (code, name, set_type, released_at, game) VALUES (?1, ?2, ?3, ?4, ?5)"));
  // The span may be empty, as it is for the deck additions; then no set is written.
  for (const auto& st : set_rows) {
    sets.reset();
    sets.bind_all(std::string(st.code), std::string(st.name), text(st.set_type), text(st.released_at),
                  std::string(st.game));
    must(sets.run());
  }
  // Both rebuilds read the rows just inserted, so they come after all four loops. For Lightning
  // Bolt the cheapest dollar price is 2.5, from bolt-m10 against 400.0 for bolt-lea, and the
  // cheapest euro price is 2.0 against 350.0; bolt-2x2 has no prices of its own.
  must(db::rebuild_default_printing(conn));
  (void)must(db::rebuild_oracle_price_fallback(conn));
  // Without this call the work above would not be kept, so nothing that can fail comes after it.
  must(tx.commit());
}

// The deck tests' additions: the five basic lands (Island in an old and a new printing, one priced),
// a partner pair of legendary creatures and a Yu-Gi-Oh! fusion monster.
constexpr const char* kBasicLegal =
    R"({"standard":"legal","modern":"legal","legacy":"legal","vintage":"legal","commander":"legal"})";
// The lands have a NULL mana cost, a cmc of 0 and no colours, yet one colour of identity each, so
// tests can tell the two colour columns apart. Tymna and Kraum carry Partner both as a keyword and
// in the rules text, and together their identities cover every colour but green. The fusion
// monster's type line begins with Fusion Monster, unlike the Yu-Gi-Oh! cards of the base
// catalogue.
const CardRow kDeckCards[] = {
    {"o-plains", "Plains", nullptr, 0, "Basic Land — Plains", "({T}: Add {W}.)", "[]", R"(["W"])", "[]", kBasicLegal},
    {"o-island", "Island", nullptr, 0, "Basic Land — Island", "({T}: Add {U}.)", "[]", R"(["U"])", "[]", kBasicLegal},
    {"o-swamp", "Swamp", nullptr, 0, "Basic Land — Swamp", "({T}: Add {B}.)", "[]", R"(["B"])", "[]", kBasicLegal},
    {"o-mountain", "Mountain", nullptr, 0, "Basic Land — Mountain", "({T}: Add {R}.)", "[]", R"(["R"])", "[]",
     kBasicLegal},
    {"o-forest", "Forest", nullptr, 0, "Basic Land — Forest", "({T}: Add {G}.)", "[]", R"(["G"])", "[]", kBasicLegal},
    {"o-tymna", "Tymna the Weaver", "{1}{W}{B}", 3, "Legendary Creature — Human Cleric",
     "Lifelink\nPartner (You can have two commanders if both have partner.)", R"(["W","B"])", R"(["W","B"])",
     R"(["Lifelink","Partner"])", kBasicLegal, "2", "2"},
    {"o-kraum", "Kraum, Ludevic's Opus", "{3}{U}{R}", 5, "Legendary Creature — Zombie Horror",
     "Flying, haste\nPartner (You can have two commanders if both have partner.)", R"(["U","R"])", R"(["U","R"])",
     R"(["Flying","Haste","Partner"])", kBasicLegal, "4", "4"},
    {"yugioh:fusion", "Thousand Dragon", nullptr, 7, "Fusion Monster — Dragon", "\"Time Wizard\" + \"Baby Dragon\"",
     nullptr, nullptr, "[]", "{}", "2400", "2000", nullptr, nullptr, "yugioh", R"({"attribute":"WIND","level":7})"},
};
// LEA and DOM already have their rows from kSets. C16 and MRD get none, because these printings
// are inserted with an empty list of sets.
const PrintingRow kDeckPrintings[] = {
    {"plains-lea", "o-plains", "Plains", "LEA", "Limited Edition Alpha", "286", "common", "1993-08-05"},
    {"island-lea", "o-island", "Island", "LEA", "Limited Edition Alpha", "291", "common", "1993-08-05"},
    {"island-dom", "o-island", "Island", "DOM", "Dominaria", "254", "common", "2018-04-27"},
    {"swamp-dom", "o-swamp", "Swamp", "DOM", "Dominaria", "258", "common", "2018-04-27"},
    {"mountain-dom", "o-mountain", "Mountain", "DOM", "Dominaria", "262", "common", "2018-04-27"},
    {"forest-dom", "o-forest", "Forest", "DOM", "Dominaria", "266", "common", "2018-04-27"},
    {"tymna-c16", "o-tymna", "Tymna the Weaver", "C16", "Commander 2016", "48", "mythic", "2016-11-11"},
    {"kraum-c16", "o-kraum", "Kraum, Ludevic's Opus", "C16", "Commander 2016", "36", "mythic", "2016-11-11"},
    {"yugioh:MRD-143", "yugioh:fusion", "Thousand Dragon", "MRD", "Metal Raiders", "MRD-143", "Secret Rare",
     "2002-06-26", "yugioh"},
};
// Both Island printings have a price, 5.0 dollars for the LEA one and 0.1 for the DOM one, so
// picking the cheapest gives the newer printing. The other lands, Kraum and the fusion monster
// have none.
const PriceRow kDeckPrices[] = {
    {"island-lea", 5.0, std::nullopt, 4.0, std::nullopt, std::nullopt},
    {"island-dom", 0.1, std::nullopt, 0.1, std::nullopt, std::nullopt},
    {"tymna-c16", 7.5, std::nullopt, 6.0, std::nullopt, std::nullopt},
};

}  // namespace

// Works on a migrated database whose catalogue tables do not yet hold these rows; the inserts are
// plain ones and do not replace or skip a row.
void add_catalog(db::Connection& conn) { insert_catalog(conn, kCards, kPrintings, kPrices, kSets); }

// Writes the base catalogue itself, so it is called in place of add_catalog and not after it. The
// two parts are separate transactions, and the second rebuild of the derived tables runs over the
// rows of both.
void add_deck_catalog(db::Connection& conn) {
  add_catalog(conn);
  insert_catalog(conn, kDeckCards, kDeckPrintings, kDeckPrices, {});
}

void add_catalog(AppState& state) {
  // Held in a local, so what lock() returned lives until the whole catalogue is written. A test
  // should not be holding the app's database itself when it calls this.
  auto conn = must(state.db.lock());
  add_catalog(*conn);
}

// The tables come from the migrations, so they have to exist before the rows go in. The deck
// additions are not included.
TempDb catalog_db() {
  TempDb db = TempDb::migrated();
  add_catalog(db.conn);
  return db;
}

// Taken from kCards, so a new Magic row shows up in the expected list by itself; cards from
// kDeckCards do not appear.
std::vector<std::string> catalog_mtg_names() {
  std::vector<std::string> names;
  for (const auto& c : kCards)
    if (std::string(c.game) == "mtg") names.push_back(c.name);
  // Compares bytes, not letters of a language: Æther Vial begins with a byte above the ASCII range
  // and so comes last, after Tarmogoyf. A query compared with this list has to sort the same way.
  std::sort(names.begin(), names.end());
  return names;
}

// Joins the data arrays of three recorded replies into one flat array, keeping the order of the
// file list and of the cards within each file, so tests can rely on positions.
Json ygoprodeck_sample_cards() {
  Json cards = Json::array();
  for (const char* file :
       {"cardinfo_num5_offset0.json", "cardinfo_link_monsters.json", "cardinfo_effect_monster_wrapped.json"}) {
    Json doc = Json::parse(read_file(fixtures_dir() / "ygoprodeck" / file));
    for (auto& card : doc["data"]) cards.push_back(card);
  }
  return cards;
}

// Adds two handmade cards to the samples for the sync's edge cases. They stay out of
// ygoprodeck_sample_cards, so serve_catalog_samples does not send them.
Json ygoprodeck_sync_sample_cards() {
  Json cards = ygoprodeck_sample_cards();
  // This card has an empty set code and a price without a printing to name it. In the raw string
  // the backslash reaches the JSON parser, so the attribute's value contains a real double quote,
  // which tests the escaping when it is written out again.
  cards.push_back(Json::parse(R"({"id": 11111111, "name": "Empty Sets", "type": "Spell Card", "attribute": "Li\"ght",
    "card_sets": [{"set_code": "", "set_name": "Nowhere", "set_rarity": "Common"}],
    "card_prices": [{"tcgplayer_price": "1.50"}]})"));
  // The id is a string of digits where the card above has a number, so a reader that accepts only
  // numeric ids finds none here.
  cards.push_back(Json::parse(R"({"id": "22222222", "name": "No passcode"})"));
  return cards;
}

// Each service has its own prefix in at, so one server can stand in for all of them as long as the
// prefixes and paths do not collide.
void serve_catalog_samples(FixtureServer& server, const CatalogMounts& at) {
  const std::filesystem::path magic = fixtures_dir() / "scryfall/bulk/default_cards_sample.json";
  const std::string magic_path = at.scryfall + kScryfallSamplePath;
  // The index entry states the sample's real size on disk and an address on this same server, so a
  // client that follows the index comes back here for the file.
  Json entry = {{"object", "bulk_data"},
                {"type", "default_cards"},
                {"size", std::filesystem::file_size(magic)},
                {"download_uri", server.url(magic_path)}};
  server.serve(at.scryfall + kScryfallBulkIndexPath, FixtureReply::json(Json{{"data", {entry}}}.dump()));
  server.serve(magic_path, FixtureReply::file(magic));
  server.serve(at.ygoprodeck + kYgoprodeckCardsPath,
               FixtureReply::json(Json{{"data", ygoprodeck_sample_cards()}}.dump()));
  server.serve(at.lorcast + kLorcastBulkPath, FixtureReply::file(fixtures_dir() / "lorcast/bulk_cards.json"));
  // A whole directory is mounted, unlike the single replies above, so files below it are reached
  // by their relative paths.
  server.mount(at.pokemon + kPokemonDataPath, fixtures_dir() / "pokemontcg");
}

// Adds one bare card and one printing per number and returns the printing ids in the order of the
// numbers. With game lorcana, code TST and number 7 the printing is lorcana:TST-7 and its card
// o-lorcana:TST-7; for mtg the prefix is empty and the id is TST-7. Only the columns named in the
// inserts are set, and the derived tables are not rebuilt here as insert_catalog does. Numbers
// should not repeat within a call, since a repeated one gives the same ids again.
std::vector<std::string> add_test_set(db::Connection& conn, const std::string& game, const std::string& code,
                                      const std::string& set_name, const std::vector<std::string>& numbers) {
  const std::string prefix = game == "mtg" ? "" : game + ":";
  auto tx = must(db::Transaction::begin(conn));
  auto card = must(conn.prepare("INSERT INTO cards (oracle_id, name, game) VALUES (?1, ?2, ?3)"));
  auto printing = must(conn.prepare(
      "INSERT INTO card_printings (scryfall_id, oracle_id, name, set_code, set_name, collector_number, game) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)"));
  // OR IGNORE lets a test add printings to a set that is already there; when the insert conflicts
  // with that row, its old name stays.
  auto set = must(conn.prepare("INSERT OR IGNORE INTO sets (code, name, game) VALUES (?1, ?2, ?3)"));
  must(set.execute(code, set_name, game));
  std::vector<std::string> ids;
  for (const std::string& number : numbers) {
    const std::string id = prefix + code + "-" + number;
    const std::string name = set_name + " " + number;
    must(card.execute("o-" + id, name, game));
    must(printing.execute(id, "o-" + id, name, code, set_name, number, game));
    ids.push_back(id);
  }
  must(tx.commit());
  return ids;
}

// Every copy gets the same added_at, so that column cannot order them. No transaction is opened
// here: if a row fails, those before it stay unless the caller opened one.
void add_collection(db::Connection& conn, const std::vector<OwnedCopy>& copies) {
  auto st =
      must(conn.prepare("INSERT INTO collection_items (scryfall_id, quantity, condition, foil, added_at) "
                        "VALUES (?1, ?2, ?3, ?4, '2024-01-01T00:00:00+00:00')"));
  for (const OwnedCopy& c : copies) must(st.execute(c.scryfall_id, c.quantity, c.condition, c.foil));
}

// All rows share one captured_at and so form one snapshot; a price history is built by calling
// this once per point in time. Placeholder 6 is the time, which is why it is passed last.
void add_price_snapshot(db::Connection& conn, const std::string& captured_at,
                        const std::vector<SnapshotPrice>& prices) {
  auto st =
      must(conn.prepare("INSERT INTO price_history (scryfall_id, usd, usd_foil, eur, tix, captured_at) "
                        "VALUES (?1, ?2, ?3, ?4, ?5, ?6)"));
  for (const SnapshotPrice& p : prices) must(st.execute(p.scryfall_id, p.usd, p.usd_foil, p.eur, p.tix, captured_at));
}

// Like add_collection, but a wanted copy has no condition.
void add_wishlist(db::Connection& conn, const std::vector<WantedCopy>& wants) {
  auto st =
      must(conn.prepare("INSERT INTO wishlist_items (scryfall_id, quantity, foil, added_at) "
                        "VALUES (?1, ?2, ?3, '2024-01-01T00:00:00+00:00')"));
  for (const WantedCopy& w : wants) must(st.execute(w.scryfall_id, w.quantity, w.foil));
}

// The format is fixed to casual and created_at to one date, so tests that need another format
// change the row afterwards. The caller picks updated_at, which lets a test settle the order of
// recently changed decks.
int64_t add_deck(db::Connection& conn, const std::string& name, const std::string& game,
                 const std::string& updated_at) {
  auto st =
      must(conn.prepare("INSERT INTO decks (name, format, game, created_at, updated_at) "
                        "VALUES (?1, 'casual', ?2, '2024-01-01T00:00:00+00:00', ?3)"));
  must(st.execute(name, game, updated_at));
  // Read straight after the insert, because a later insert on this connection would replace it.
  const int64_t id = conn.last_insert_rowid();
  // The insert trigger's own stamp replaces the given time; an update that changes it keeps it.
  must(must(conn.prepare("UPDATE decks SET updated_at = ?2 WHERE id = ?1")).execute(id, updated_at));
  return id;
}

// Serves each sample under its path below the root without the extension: a file x/y.json answers
// at the prefix followed by /x/y. The order in which the directory is walked is unspecified but
// does not matter, as each file has its own path.
void serve_tcgcsv_samples(FixtureServer& server, const std::string& at) {
  const std::filesystem::path root = fixtures_dir() / "tcgcsv/tcgplayer";
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    // Skips directories as well as other files that may lie beside the samples.
    if (!entry.is_regular_file() || entry.path().extension() != ".json") continue;
    std::filesystem::path rel = std::filesystem::relative(entry.path(), root);
    // Called without an argument it removes the last extension. generic_string then gives forward
    // slashes on Windows too, as the request path needs.
    rel.replace_extension();
    server.serve(at + "/" + rel.generic_string(), FixtureReply::file(entry.path()));
  }
}

// Returns the progress lines added since the previous call, with seen_ as the mark between calls,
// so a test can check one sync step at a time. Phase cards, processed 5, total 10 and message
// Reading would give the line cards 5/10 Reading.
std::vector<std::string> CatalogFixture::progress() {
  std::vector<std::string> lines;
  auto events = app.handle().events();
  for (size_t i = seen_; i < events.size(); ++i) {
    const auto& [name, p] = events[i];
    if (name != "sync://progress") continue;
    // Exactly four fields, so an additional one is reported here; a missing one makes at() throw
    // below.
    EXPECT_EQ(p.size(), 4u) << p.dump();
    lines.push_back(p.at("phase").get<std::string>() + " " + std::to_string(p.at("processed").get<uint64_t>()) + "/" +
                    std::to_string(p.at("total").get<uint64_t>()) + " " + p.at("message").get<std::string>());
  }
  // Moves past the events of other names too, so they are not looked at again.
  seen_ = events.size();
  return lines;
}

// Gives the query's integer, or -1 when it fails, so that a failure is not taken for a count of
// zero. The checks are EXPECT because GoogleTest's ASSERT macros need a function that returns
// void.
int64_t CatalogFixture::count(const std::string& sql) {
  auto db = app.state().db.lock();
  EXPECT_TRUE(db.ok());
  auto v = db::query_int(**db, sql);
  EXPECT_TRUE(v.ok()) << sql << ": " << v.error().display();
  return v.ok() ? *v : -1;
}

// An empty result can also mean that the query failed; in that case the EXPECT has already marked
// the test as failed and printed the statement.
std::optional<std::string> CatalogFixture::text(const std::string& sql) {
  auto db = app.state().db.lock();
  EXPECT_TRUE(db.ok());
  auto v = db::query_opt_text(**db, sql);
  EXPECT_TRUE(v.ok()) << sql << ": " << v.error().display();
  return v.ok() ? *v : std::nullopt;
}

// Returns void, so ASSERT can be used, but it leaves only this function: the calling test goes on
// after a failure unless it checks for one.
void CatalogFixture::exec(const std::string& sql) {
  auto db = app.state().db.lock();
  ASSERT_TRUE(db.ok());
  auto s = (*db)->exec(sql);
  ASSERT_TRUE(s.ok()) << sql << ": " << s.error().display();
}

}  // namespace tcg::test
