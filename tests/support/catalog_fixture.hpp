#pragma once
// The catalogue fixtures of the tests.
//
// add_catalog / catalog_db: a small card catalogue for tests of every subsystem, written through SQL
// into a migrated database: Magic cards with several printings, a double-faced card, colourless cards
// (one stored with an empty colour list, one with NULL colours and a NULL mana value), a token and its
// maker with related parts, a planeswalker, prices in dollars, euros and tickets (own and fallback),
// and a few cards each of Lorcana, Pokémon and Yu-Gi-Oh!. Default printings and fallback prices are
// rebuilt as after an import. Ids are readable: Magic printings "bolt-lea", cards "o-bolt"; other
// games carry their prefix ("pokemon:base1-58", "pokemon:pikachu").
//
// serve_catalog_samples: the published samples of the four catalogue services on a fixture server, at
// the request paths of their clients.
//
// add_test_set, add_collection, add_price_snapshot, add_wishlist, add_deck: rows the price and
// analytics tests add beside (or without) the catalogue.
//
// serve_tcgcsv_samples: the published tcgcsv documents at their request paths.
//
// CatalogFixture: what the catalogue-sync tests share: a started program, a loopback server standing
// in for all four catalogue services, a fixed clock, and the progress events as comparable lines.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/state.hpp"
#include "db/sqlite.hpp"
#include "import/catalog_import.hpp"
#include "support/fixture_server.hpp"
#include "support/temp_db.hpp"
#include "support/test_app.hpp"

namespace tcg::test {

// Adds the catalogue to a migrated database; fails the running test on a database error.
void add_catalog(db::Connection& conn);

// The catalogue with the deck tests' additions: the five basic lands (Island in two printings), a
// partner pair of legendary creatures and a Yu-Gi-Oh! fusion monster. Kept apart so the catalogue's own
// counts, which other tests rely on, stay as they are.
void add_deck_catalog(db::Connection& conn);

// Adds the catalogue through the state's shared connection (locks it for the call).
void add_catalog(AppState& state);

// A migrated temporary database holding the catalogue.
TempDb catalog_db();

// The names of the Magic cards of the catalogue (one per card), in name order.
std::vector<std::string> catalog_mtg_names();

// A set of `numbers.size()` printings of one game, each of its own card ("{set name} {number}"), with
// the set's row. Printing ids are "{game}:{code}-{number}" ("{code}-{number}" for mtg); returned in order.
std::vector<std::string> add_test_set(db::Connection& conn, const std::string& game, const std::string& code,
                                      const std::string& set_name, const std::vector<std::string>& numbers);

struct OwnedCopy {
  std::string scryfall_id;
  int64_t quantity = 1;
  std::string condition = "NM";
  bool foil = false;
};
void add_collection(db::Connection& conn, const std::vector<OwnedCopy>& copies);

struct SnapshotPrice {
  std::string scryfall_id;
  std::optional<double> usd{}, usd_foil{}, eur{}, tix{};
};
// One price snapshot: a price_history row per price, all with `captured_at`.
void add_price_snapshot(db::Connection& conn, const std::string& captured_at, const std::vector<SnapshotPrice>& prices);

struct WantedCopy {
  std::string scryfall_id;
  int64_t quantity = 1;
  bool foil = false;
};
void add_wishlist(db::Connection& conn, const std::vector<WantedCopy>& wants);

// A deck without cards; returns its id.
int64_t add_deck(db::Connection& conn, const std::string& name, const std::string& game, const std::string& updated_at);

// The tcgcsv samples below `at` (the client's base address is server.url(at)): every file of
// tests/fixtures/tcgcsv/tcgplayer at its path without ".json". Other groups answer 404.
void serve_tcgcsv_samples(FixtureServer& server, const std::string& at);

// Request paths of the catalogue clients below their service's base address.
inline constexpr const char* kScryfallBulkIndexPath = "/bulk-data";
// Where serve_catalog_samples puts the Magic sample (the index points there).
inline constexpr const char* kScryfallSamplePath = "/file/default_cards.json";
inline constexpr const char* kYgoprodeckCardsPath = "/api/v7/cardinfo.php";
inline constexpr const char* kLorcastBulkPath = "/v0/bulk/cards";
inline constexpr const char* kPokemonDataPath = "/gh/PokemonTCG/pokemon-tcg-data@master";

// Where each catalogue service sits on one fixture server: a path prefix ("" for its root).
struct CatalogMounts {
  std::string scryfall;
  std::string ygoprodeck;
  std::string lorcast;
  std::string pokemon;
};

// The cards of the published YGOPRODeck card lists, in one array.
Json ygoprodeck_sample_cards();
// The same with two edge cases: a card whose only set has no code (its attribute needs escaping) and one
// without a numeric passcode.
Json ygoprodeck_sync_sample_cards();

// Serves every catalogue sample below `at`: the Scryfall bulk index, whose default_cards entry (with
// the file's size) points at the Magic sample on the same server ({scryfall}{kScryfallSamplePath}),
// YGOPRODeck's card list with ygoprodeck_sample_cards(), Lorcast's bulk cards and the Pokémon data set.
void serve_catalog_samples(FixtureServer& server, const CatalogMounts& at);

// 2025-03-04T05:06:07.250+00:00
inline std::chrono::system_clock::time_point fixed_now() {
  using namespace std::chrono;
  return system_clock::time_point(seconds(1741064767) + milliseconds(250));
}
inline constexpr const char* kFixedNowText = "2025-03-04T05:06:07.250+00:00";

struct CatalogFixture {
  TestApp app;
  FixtureServer server;

  CatalogEndpoints endpoints() const {
    return {server.base_url(), server.base_url(), server.base_url(), server.base_url()};
  }
  static Clock clock() {
    return [] { return fixed_now(); };
  }
  Result<ImportSummary> sync(const std::string& game) {
    return run_catalog_import_job(app.state(), app.handle(), game, endpoints(), clock());
  }
  // "phase processed/total message" of every "sync://progress" event so far; clears the record.
  std::vector<std::string> progress();
  int64_t count(const std::string& sql);
  std::optional<std::string> text(const std::string& sql);
  void exec(const std::string& sql);

 private:
  size_t seen_ = 0;
};

}  // namespace tcg::test
