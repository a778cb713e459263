/*
 * Exercises the deck_suggestions command and the role functions behind it. The fixture ranks the
 * catalogue's Magic cards, adds cards of its own and asks for suggestions for decks it has just
 * created. Tests then read the reply's groups in two ways, as a map from role to names and as a
 * list of roles in reply order. Magic cards are expected by popularity and filtered by colour
 * identity and format, cards of the other games by cost and then name.
 */
#include <gtest/gtest.h>

#include "decks/suggestions.hpp"
#include "decks/tuning_test_support.hpp"

namespace tcg {
namespace {

using test::names_of;

// role -> card names, in reply order.
std::map<std::string, std::vector<std::string>> by_role(const Json& reply) {
  // The map sorts its keys, so the order of the groups is lost here and has to be checked through
  // roles_of. A role sent twice would show only its last group.
  std::map<std::string, std::vector<std::string>> out;
  for (const Json& g : reply["groups"]) out[g["role"].get<std::string>()] = names_of(g["cards"]);
  return out;
}
std::vector<std::string> roles_of(const Json& reply) {
  std::vector<std::string> out;
  for (const Json& g : reply["groups"]) out.push_back(g["role"].get<std::string>());
  return out;
}

// Each test gets a new fixture and so its own app and catalogue. Two methods share a name:
// add_card of the fixture creates a card in the catalogue, while app.add_card puts an existing
// printing into a deck.
class Suggestions : public ::testing::Test {
 protected:
  test::DeckApp app;

  Suggestions() {
    // Popularity ranks for the Magic cards (the catalogue has none): most popular first.
    const char* ranked[] = {"o-solring", "o-bolt",  "o-counter", "o-opt",    "o-elves",   "o-goyf",   "o-serra",
                            "o-helix",   "o-chain", "o-charm",   "o-atarka", "o-jace",    "o-delver", "o-krenko",
                            "o-niv",     "o-vial",  "o-thopter", "o-broken", "o-objparts"};
    // The nineteen ids get ranks 1 to 19 in list order, which is why the Magic cards added below
    // go on from 20. Changing the list order changes the expected order within each role.
    int rank = 1;
    for (const char* id : ranked) {
      app.exec("UPDATE cards SET edhrec_rank = " + std::to_string(rank++) + " WHERE oracle_id = '" + id + "'");
    }
    // A few cards of our own for the roles and filters the catalogue does not cover.
    add_card("o-forest", "Forest", "Basic Land — Forest", "({T}: Add {G}.)", R"(["G"])", 20);
    // Ramp by its text alone: it makes no mana itself but searches the library for a land.
    add_card("o-rampant", "Rampant Growth", "Sorcery",
             "Search your library for a basic land card, put it onto the battlefield tapped.", R"(["G"])", 21);
    add_card("o-manamorph", "Manamorphose", "Instant", "Add two mana in any combination of colors.\nDraw a card.",
             R"(["R","G"])", 22);
    // This card and the next are ranked, so it is not a missing rank that keeps them out of the
    // suggestions but what they are: a token and an art card.
    add_card("o-tokencard", "Soldier Token", "Token Creature — Soldier", "", "[]", 23, "token");
    add_card("o-artcard", "Art Card", "Card", "", "[]", 24, "art_series");
    // A Magic card without a rank is not offered, although its text would make it ramp.
    add_card("o-unranked", "Unranked Ramp", "Artifact", "{T}: Add {C}.", "[]", std::nullopt);
    // Cards of the other games have neither rank nor identity and are still offered. The last
    // argument is the cost that orders them within a role.
    add_card("lorcana:o-song", "Test Song - Hum", "Action - Song", "", nullptr, std::nullopt, nullptr, "lorcana", 2);
    add_card("lorcana:o-lamp", "Test Lamp", "Item", "", nullptr, std::nullopt, nullptr, "lorcana", 1);
    add_card("pokemon:o-ball", "Poke Ball", "Trainer — Item", "", nullptr, std::nullopt, nullptr, "pokemon", 0);
    add_card("pokemon:o-plain", "Plain Mon", "Pokemon — Basic", "", nullptr, std::nullopt, nullptr, "pokemon", 3);
    add_card("pokemon:o-energy", "Fire Energy", "Energy — Basic", "", nullptr, std::nullopt, nullptr, "pokemon", 0);
    add_card("yugioh:o-trap", "Mirror Force", "Trap Card — Normal", "", nullptr, std::nullopt, nullptr, "yugioh", 0);
  }

  // Writes the three rows that make up a card: the card itself, one printing and the entry that
  // makes this printing its default. All are legal in commander and name no other format, so the
  // legacy and standard cases lose them. A failed ASSERT leaves only this call, and the
  // constructor goes on with the next card.
  void add_card(const std::string& oracle, const std::string& name, const std::string& type, const std::string& text,
                const char* identity, std::optional<int> rank, const char* layout = nullptr,
                const std::string& game = "mtg", double cmc = 1) {
    auto db = app.state().db.lock();
    ASSERT_TRUE(db.ok());
    auto card = (*db)->prepare(
        "INSERT INTO cards (oracle_id, name, cmc, type_line, oracle_text, color_identity, legalities, edhrec_rank, "
        "layout, "
        "game, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, '{\"commander\":\"legal\"}', ?7, ?8, ?9, 'x')");
    // A std::string cannot be built from a null pointer, so absent identity and layout become
    // empty optionals, stored as NULL, before they are bound.
    ASSERT_TRUE(card->execute(oracle, name, cmc, type, text,
                              identity ? std::optional<std::string>(identity) : std::nullopt,
                              rank ? std::optional<int64_t>(*rank) : std::nullopt,
                              layout ? std::optional<std::string>(layout) : std::nullopt, game)
                    .ok());
    // The printing id derives from the card id, so o-forest gets o-forest-p and unique card ids
    // give unique printing ids.
    const std::string printing = oracle + "-p";
    auto p = (*db)->prepare(
        "INSERT INTO card_printings (scryfall_id, oracle_id, name, set_code, set_name, collector_number, game) "
        "VALUES (?1, ?2, ?3, 'zzz', 'Test Set', '1', ?4)");
    ASSERT_TRUE(p->execute(printing, oracle, name, game).ok());
    auto rep = (*db)->prepare("INSERT INTO default_printing (oracle_id, scryfall_id) VALUES (?1, ?2)");
    ASSERT_TRUE(rep->execute(oracle, printing).ok());
  }

  // Without a limit the key is left out altogether, so the command applies its own default. That
  // is not the same as sending 0, which yields no groups.
  Json suggest(int64_t deck, std::optional<int> limit = std::nullopt) {
    Json args = {{"deckId", deck}};
    if (limit) args["limit"] = *limit;
    return app.ok("deck_suggestions", args);
  }
};

TEST_F(Suggestions, MagicCardsComeByPopularityInTheirRoles) {
  const int64_t deck = app.add_deck("Anything");
  app.add_card(deck, "bolt-m10", "sideboard");  // in the deck in any category and printing: never offered
  Json reply = suggest(deck);
  // The deck has no colour identity, and an empty one does not filter: green, blue and red cards
  // all appear below.
  EXPECT_EQ(reply["color_identity"], Json::array());
  EXPECT_EQ(roles_of(reply), (std::vector<std::string>{"ramp", "removal", "card draw", "lands", "other"}));
  auto roles = by_role(reply);
  EXPECT_EQ(roles["ramp"], (std::vector<std::string>{"Sol Ring", "Llanowar Elves", "Rampant Growth"}));
  EXPECT_EQ(roles["removal"], (std::vector<std::string>{"Counterspell"}));
  // The instant that adds mana is not ramp; its card draw decides.
  EXPECT_EQ(roles["card draw"], (std::vector<std::string>{"Opt", "Azorius Charm", "Manamorphose"}));
  EXPECT_EQ(roles["lands"], (std::vector<std::string>{"Forest"}));  // a land, though its text adds mana
  // Eight names are the default limit at work; with a limit of 100 this role has more to give.
  EXPECT_EQ(roles["other"],
            (std::vector<std::string>{"Tarmogoyf", "Serra Angel", "Lightning Helix", "Chain Lightning",
                                      "Atarka's Command", "Jace, the Mind Sculptor",
                                      "Delver of Secrets // Insectile Aberration", "Krenko, Mob Boss"}));
  for (const auto& [role, names] : roles) {
    for (const char* never : {"Lightning Bolt", "Soldier Token", "Art Card", "Unranked Ramp", "Goblin"}) {
      EXPECT_EQ(std::count(names.begin(), names.end(), never), 0) << never << " in " << role;
    }
  }
  // Whole card records, in the reply's key order.
  EXPECT_EQ(reply["groups"][0]["cards"][0]["scryfall_id"], "solring-c21");
  // Counts the keys of a card record, so adding or dropping a field in the reply must change this
  // number too.
  EXPECT_EQ(reply["groups"][0]["cards"][0].size(), 26u);
}

TEST_F(Suggestions, LimitsPerRole) {
  const int64_t deck = app.add_deck("Anything");
  EXPECT_EQ(by_role(suggest(deck, 3))["other"].size(), 3u);
  EXPECT_EQ(by_role(suggest(deck, 1))["ramp"], (std::vector<std::string>{"Sol Ring"}));
  // A role left without cards gets no group, so a limit of 0 empties the whole list.
  EXPECT_EQ(suggest(deck, 0)["groups"], Json::array());
  // Fourteen are the eight names of the default reply, the five cards ranked after them and
  // Lightning Bolt, which this empty deck does not hold.
  EXPECT_EQ(by_role(suggest(deck, 100))["other"].size(), 14u);
  // Finding the text at position 0 makes this a prefix check; the rest of the refusal is left
  // open.
  EXPECT_EQ(app.fails("deck_suggestions", {{"deckId", deck}, {"limit", -1}}).rfind("invalid args `limit`", 0), 0u);
}

TEST_F(Suggestions, IdentityAndFormatFilter) {
  // The identity is the text stored with the deck, and identity_sent is what the reply makes of
  // it: text that is not JSON is sent as an empty list and filters nothing.
  struct Case {
    std::optional<std::string> format;
    std::optional<std::string> identity;
    std::vector<std::string> identity_sent;
    std::vector<std::string> expected;  // every suggested name, group by group
  };
  // A card fits when its whole identity lies within the deck's. Manamorphose is red and green, so
  // a green deck does not get it. The names run through ramp, lands and other, as nothing green is
  // left for removal or card draw.
  const std::vector<std::string> green = {"Sol Ring",  "Llanowar Elves", "Rampant Growth", "Forest",
                                          "Tarmogoyf", "Æther Vial",     "Ornithopter"};
  const Case cases[] = {
      // Colourless cards and cards without identity data always fit.
      {"casual", R"(["G"])", {"G"}, green},
      {"commander",
       R"(["G"])",
       {"G"},
       {"Sol Ring", "Llanowar Elves", "Rampant Growth", "Forest", "Tarmogoyf", "Æther Vial", "Ornithopter"}},
      // Format keys are compared lower-cased; "legal" exactly, so Sol Ring (banned) is out.
      {"Legacy", R"(["G"])", {"G"}, {"Llanowar Elves", "Tarmogoyf", "Æther Vial", "Ornithopter"}},
      {"standard", R"(["G"])", {"G"}, {"Llanowar Elves"}},
      // A format never given reads as casual: no legality filter.
      {std::nullopt, R"(["G"])", {"G"}, green},
      {"", R"(["G"])", {"G"}, green},
      {"standard", "not json", {}, {"Llanowar Elves", "Opt"}},
      {"standard", "[]", {}, {"Llanowar Elves", "Opt"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format.value_or("NULL") + " " + c.identity.value_or("NULL"));
    const int64_t deck = app.add_deck("Deck", c.format, "mtg", c.identity);
    // The limit of 20 is above the default, so a missing name means the filter removed it and not
    // the cut per role.
    Json reply = suggest(deck, 20);
    EXPECT_EQ(reply["color_identity"], Json(c.identity_sent));
    // Joining the groups in reply order checks the order of the roles and the order inside each
    // role with one comparison.
    std::vector<std::string> all;
    for (const Json& g : reply["groups"])
      for (const std::string& n : names_of(g["cards"])) all.push_back(n);
    EXPECT_EQ(all, c.expected);
  }
}

TEST_F(Suggestions, RolesOfEveryGame) {
  struct Case {
    std::string game, type, text, role;
  };
  // For Magic the order of the tests matters. A land stays a land whatever its text says, a
  // counterspell that also draws is removal, and an instant that adds mana is not ramp. A library
  // search counts as ramp for a land but not for a creature. The other games go by type alone, and
  // an unknown game has only "other", even for a type of "Land".
  const Case cases[] = {
      {"mtg", "Land", "{T}: Add {G}.", "lands"},
      {"mtg", "Artifact", "{T}: Add {C}{C}.", "ramp"},
      {"mtg", "Creature — Elf", "{T}: Add one mana of any color.", "ramp"},
      {"mtg", "Sorcery", "Search your library for a basic land card.", "ramp"},
      {"mtg", "Sorcery", "Search your library for a creature card.", "other"},
      {"mtg", "Instant", "Add {R}{R}{R}.", "other"},
      {"mtg", "Instant", "Destroy target creature.", "removal"},
      {"mtg", "Sorcery", "EXILE TARGET permanent.", "removal"},
      {"mtg", "Instant", "Counter target spell. Draw a card.", "removal"},
      {"mtg", "Sorcery", "Draw three cards.", "card draw"},
      {"mtg", "Creature", "", "other"},
      {"yugioh", "Spell Card — Quick-Play", "", "spells"},
      {"yugioh", "Trap Card — Counter", "", "traps"},
      {"yugioh", "Effect Monster", "", "monsters"},
      {"yugioh", "Normal Monster — Spellcaster", "", "monsters"},
      {"yugioh", "Spell Card", "", "spells"},
      {"yugioh", "Token", "", "other"},
      {"lorcana", "Character - Storyborn", "", "characters"},
      {"lorcana", "Location", "", "locations"},
      {"lorcana", "Item", "", "items"},
      {"lorcana", "Action - Song", "", "actions"},
      {"lorcana", "Song", "", "actions"},
      {"lorcana", "", "", "other"},
      {"pokemon", "Trainer — Supporter", "", "trainers"},
      {"pokemon", "Energy — Basic", "", "energy"},
      {"pokemon", "Pokémon — Stage 1", "", "pokémon"},
      {"pokemon", "POKEMON — Basic", "", "pokémon"},
      {"pokemon", "Stadium", "", "other"},
      {"digimon", "Land", "draw a card", "other"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.game + " / " + c.type + " / " + c.text);
    EXPECT_EQ(suggestion_role(c.game, c.type, c.text), c.role);
  }
  // The role list fixes the order of the groups in a reply, with "other" last.
  EXPECT_EQ(suggestion_roles("pokemon"), (std::vector<std::string>{"pokémon", "trainers", "energy", "other"}));
  EXPECT_EQ(suggestion_roles("digimon"), (std::vector<std::string>{"other"}));
}

// Dark Magician stands before Blue-Eyes White Dragon against the alphabet, because cost is
// compared before the name.
TEST_F(Suggestions, OtherGamesComeByCostThenName) {
  // The map holds the cards of each role but cannot hold the order of the roles, so that order is
  // listed separately.
  struct Case {
    std::string game;
    std::map<std::string, std::vector<std::string>> roles;
    std::vector<std::string> order;
  };
  const Case cases[] = {
      {"lorcana",
       {{"characters", {"Elsa - Spirit of Winter", "Stitch - Rock Star", "Mickey Mouse - Brave Little Tailor"}},
        {"actions", {"Test Song - Hum"}},
        {"items", {"Test Lamp"}}},
       {"characters", "actions", "items"}},
      {"pokemon",
       {{"pokémon", {"Bulbasaur", "Plain Mon", "Charizard"}}, {"trainers", {"Poke Ball"}}, {"energy", {"Fire Energy"}}},
       {"pokémon", "trainers", "energy"}},
      {"yugioh",
       {{"monsters", {"Dark Magician", "Blue-Eyes White Dragon"}},
        {"spells", {"Pot of Greed"}},
        {"traps", {"Mirror Force"}}},
       {"monsters", "spells", "traps"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.game);
    const int64_t deck = app.add_deck("Deck", "casual", c.game);  // Pikachu is in the Pokémon deck already
    if (c.game == "pokemon") app.add_card(deck, "pokemon:base1-58");
    Json reply = suggest(deck);
    EXPECT_EQ(roles_of(reply), c.order);
    // Comparing the whole map also proves that no further role was sent, such as an empty "other".
    EXPECT_EQ(by_role(reply), c.roles);
  }
}

// The fixture creates no deck by itself, so the id 42 has no row.
TEST_F(Suggestions, MissingDeck) { EXPECT_EQ(app.fails("deck_suggestions", {{"deckId", 42}}), "not found: deck 42"); }

}  // namespace
}  // namespace tcg
