#pragma once
// The card search language compiled to SQL. A query text is split into terms (white space separates,
// double quotes keep it inside a term); each term becomes one WHERE fragment over the aliases p
// (card_printings) and c (cards), and all fragments must hold. User values never enter the SQL
// text: every value is a bound parameter, in fragment order.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "db/sqlite.hpp"

namespace tcg {

// The rank of p.rarity: common 1, uncommon 2, rare 3, mythic 4, anything else 0.
inline constexpr const char* kRarityRankSql =
    "(CASE p.rarity WHEN 'common' THEN 1 WHEN 'uncommon' THEN 2 WHEN 'rare' THEN 3 WHEN 'mythic' THEN 4 ELSE 0 END)";

using SearchParam = std::variant<std::string, double, int64_t>;

// The folded printing name as the fragments of name terms write it.
inline constexpr std::string_view kFoldedNameSql = "fold(p.name)";

// A term on the printing name that is not negated: its fragment holds exactly when the folded name
// contains `folded` as a LIKE pattern does ("%" and "_" match any text and any one character), or,
// when exact, equals it.
struct NameTerm {
  std::string folded;
  bool exact = false;
};

struct SearchClauses {
  std::vector<std::string> fragments;
  std::vector<SearchParam> params;
  // Per fragment: its name term, when it is one.
  std::vector<std::optional<NameTerm>> names;
};

// Compiles a query text. Never fails: terms the language cannot use become name searches.
SearchClauses build_search_clauses(std::string_view text);

// Trims white space; removes one pair of enclosing double quotes when the rest has at least two
// characters and both begins and ends with one.
std::string unquote_term(std::string_view text);

// Appends the fragment ("NOT (...)" when negated) and moves its parameters after the others.
void push_search_clause(std::vector<std::string>& fragments, std::vector<SearchParam>& params, bool negate,
                        std::string fragment, std::vector<SearchParam> fragment_params);

struct Fragment {
  std::string sql;
  std::vector<SearchParam> params;
};

// The fragment of one keyed term, or nothing when the value cannot be used.
std::optional<Fragment> color_clause(std::string_view column, std::string_view op, std::string_view value);
std::optional<Fragment> legality_clause(std::string_view value, std::string_view status);
std::optional<Fragment> numeric_clause(std::string_view column, std::string_view op, std::string_view value);

// Only the ASCII letters and digits of the text, in order.
std::string keep_ascii_alphanumeric(std::string_view text);

// A whole decimal float (optional sign, digits, fraction, exponent; inf, infinity, nan in any case).
std::optional<double> parse_search_float(std::string_view text);

// The trigram indexes of names (printing_names, card_names): whether a text without LIKE wildcards is
// long enough for the index to find every name that contains it (three characters or more), and the
// text as a phrase of the index's query language (a run of trigrams).
bool trigram_searchable(std::string_view text);
std::string trigram_phrase(std::string_view text);

// Binds params from position `first` on, in order.
void bind_search_params(db::Statement& st, const std::vector<SearchParam>& params, int first = 1);

}  // namespace tcg
