/*
 * Refuses over-long query texts and turns SQLite's complaints about oversized statements into an
 * input error.
 */
#include "catalog/query_limits.hpp"

#include <string>

namespace tcg {

Status check_query_text(std::string_view text, std::string_view what) {
  // The limit counts bytes, not characters; a text of exactly 4096 bytes still passes.
  if (text.size() <= kMaxQueryTextBytes) return ok();
  return AppError::invalid_input("the " + std::string(what) + " is too long (at most " +
                                 std::to_string(kMaxQueryTextBytes) + " bytes)");
}

AppError query_error(AppError error) {
  // SQLite's own texts for a statement beyond its compiled limits.
  static constexpr std::string_view kLimitTexts[] = {
      "LIKE or GLOB pattern too complex",
      "Expression tree is too large",
      "too many SQL variables",
      "parser stack overflow",
  };
  // Other kinds keep their text, even when it begins with one of these phrases.
  if (error.kind() != AppError::Kind::Database) return error;
  for (std::string_view text : kLimitTexts)
    if (error.detail().starts_with(text)) return AppError::invalid_input("the search is too complex");
  return error;
}

}  // namespace tcg
