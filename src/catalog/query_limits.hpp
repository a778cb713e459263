#pragma once
// Limits of the texts a user types into a query (card search, scan matching). Real queries are a few
// words; a text past the limit is refused before any work, and a query SQLite finds beyond its own
// limits is refused in this program's words, never SQLite's.
#include <cstddef>
#include <string_view>

#include "base/result.hpp"

namespace tcg {

inline constexpr std::size_t kMaxQueryTextBytes = 4096;

// InvalidInput "the <what> is too long (at most 4096 bytes)" for a longer text.
Status check_query_text(std::string_view text, std::string_view what);

// A Database error that only says a statement went past SQLite's limits on pattern, expression or
// parameter size becomes InvalidInput "the search is too complex"; any other error is returned as is.
AppError query_error(AppError error);

template <class T>
Result<T> within_query_limits(Result<T> result) {
  if (result.ok()) return result;
  return query_error(result.error());
}

}  // namespace tcg
