#pragma once
// Card names to printings, for the imports that read names from lists, files and deck codes.
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "db/sqlite.hpp"

namespace tcg {

// The scryfall_id of the newest printing (largest released_at; undated last) named `name` in one
// game (its id, "mtg", bound as a value), or nothing. First the exact name ignoring ASCII case, then,
// only when that finds nothing, the name under fold_text against fold(name). The name is used as given
// (not trimmed). Never fails: a database error counts as no match.
std::optional<std::string> resolve_card_id_by_name(db::Connection& conn, std::string_view name, std::string_view game);

// resolve_card_id_by_name for many names at once, in one pass over the game's printings whatever their
// number: name (as given) -> scryfall_id, for the names that resolve. A database error counts as no match.
std::unordered_map<std::string, std::string> resolve_card_ids_by_names(db::Connection& conn,
                                                                       const std::vector<std::string>& names,
                                                                       std::string_view game);

}  // namespace tcg
