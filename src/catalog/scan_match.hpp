#pragma once
// Matching of noisy scanned card names (camera text recognition) against catalogue names. Both
// matchers run on a connection the caller uses exclusively for the call; they never write and keep no
// state between calls.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "db/sqlite.hpp"
#include "base/result.hpp"
#include "catalog/card_record.hpp"

namespace tcg {

// Only lower-case letters and digits, words separated by one blank, no blank at either end.
std::string normalize_scan_text(std::string_view text);
// Escapes backslash, "%" and "_" for a LIKE pattern whose escape character is backslash.
std::string escape_like(std::string_view text);
// Edit distance over Unicode scalar values.
size_t levenshtein(std::u32string_view a, std::u32string_view b);
// Similarity in [0, 1] of a normalised scanned text and a normalised candidate name.
double scan_score(std::string_view scanned, std::string_view name);

// The active game's cards (their default printings) whose names match the text best: at most `limit`,
// each scoring above 0.3, best first, equal scores shorter name first. Looks at no more than 500
// candidates. Database failures are Database errors; no partial list.
Result<std::vector<Card>> match_scanned_name(db::Connection& conn, std::string_view text, size_t limit);

// As match_scanned_name over exactly the given printings (any game, no candidate cap), one printing per
// card, keeping those scoring above min_score.
Result<std::vector<Card>> match_scanned_name_in_printings(db::Connection& conn, std::string_view text,
                                                          const std::vector<std::string>& printing_ids, size_t limit,
                                                          double min_score);

}  // namespace tcg
