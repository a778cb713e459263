#pragma once
// The Pokémon catalogue from the public Pokémon TCG data set on a content-delivery network: the English
// set list, then one card file per set, each imported in a transaction of its own.
#include <optional>
#include <string>
#include <string_view>

#include "db/sqlite.hpp"
#include "base/json.hpp"
#include "base/result.hpp"
#include "import/progress.hpp"

namespace tcg {

// The set whose cards are being imported, as the set list names it.
struct PokemonSet {
  std::string id;
  std::optional<std::string> name;
  std::optional<std::string> release_date;
};

// Fetches the set list from {cdn_base}, then each set's card file in list order, and rebuilds
// default_printing after the last one. One `run_time` for every row of the sync. A set whose file answers
// 4xx is skipped; a transport failure, time-out, 5xx or unreadable file fails the sync with Network
// (sets imported before stay committed). Reports "index", one "import" per set and "done".
Result<ImportSummary> import_pokemon_catalog(db::Connection& conn, const ProgressCallback& progress,
                                             std::string_view cdn_base, std::string_view run_time);

// Imports one set's card array in one transaction, adding to `summary`. A card without a market price
// leaves a price stored earlier (by this or another price source) as it is.
Status import_pokemon_cards(db::Connection& conn, const Json& cards, const PokemonSet& set, ImportSummary& summary,
                            std::string_view run_time);

std::string pokemon_type_line(const Json& card);
std::optional<std::string> pokemon_card_text(const Json& card);
std::optional<double> pokemon_market_price(const Json& card);

}  // namespace tcg
