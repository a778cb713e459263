#pragma once
// A small card catalogue for tests of every subsystem, written through SQL into a migrated database:
// Magic cards with several printings, a double-faced card, colourless cards (one stored with an empty
// colour list, one with NULL colours and a NULL mana value), a token and its maker with related parts,
// a planeswalker, prices in dollars, euros and tickets (own and fallback), and a few cards each of
// Lorcana, Pokémon and Yu-Gi-Oh!. Default printings and fallback prices are rebuilt as after an import.
//
// Ids are readable: Magic printings "bolt-lea", cards "o-bolt"; other games carry their prefix
// ("pokemon:base1-58", "pokemon:pikachu").
#include <string>
#include <vector>

#include "db/sqlite.hpp"
#include "state.hpp"
#include "support/temp_db.hpp"

namespace tcg::test {

// Adds the catalogue to a migrated database; fails the running test on a database error.
void add_catalog(db::Connection& conn);

// Adds the catalogue through the state's shared connection (locks it for the call).
void add_catalog(AppState& state);

// A migrated temporary database holding the catalogue.
TempDb catalog_db();

// The names of the Magic cards of the catalogue (one per card), in name order.
std::vector<std::string> catalog_mtg_names();

}  // namespace tcg::test
