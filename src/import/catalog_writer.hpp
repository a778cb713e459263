#pragma once
// Small rules shared by the catalogue importers of the four games.
#include <chrono>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/sqlite.hpp"
#include "base/http.hpp"
#include "base/json.hpp"

namespace tcg {

// The user agent of the YGOPRODeck, Lorcast and Pokémon data requests.
inline constexpr std::string_view kCatalogUserAgent = "TallowmereTCG/0.5 (+local)";
// Largest catalogue document read into memory (the whole Yu-Gi-Oh! card list is far below it).
inline constexpr uint64_t kMaxCatalogBody = 512ull << 20;

// Fetches one catalogue document into memory: the catalogue user agent, the body cap, and one limit on
// the whole request (no separate stall limit).
Result<http::Response> fetch_catalog_document(std::string url, std::chrono::seconds limit);

// A price sent as text: a finite decimal number ("1.25", "-3", "2e1"), nothing around it. Anything else,
// "inf" and "nan" included, is no price.
std::optional<double> parse_price_text(std::string_view text);

// Member reads of the catalogue documents: a missing member, or one of another type than asked, is absent.
const Json* json_member(const Json& obj, const char* key);
const Json* json_path(const Json& obj, std::initializer_list<const char*> keys);
std::optional<std::string> json_string(const Json* value);
// The string elements of an array member (others skipped); empty when it is missing or not an array.
std::vector<std::string> json_string_list(const Json& obj, const char* key);
// A copy of the member, or null when it is missing.
Json json_copy_or_null(const Json& obj, const char* key);
// A number as its JSON text (3, 3.0, -1.5), a string unchanged.
std::optional<std::string> json_text_field(const Json& obj, const char* key);
// A price written as text (parse_price_text) or as a finite JSON number.
std::optional<double> json_price_value(const Json* value);
std::string join_texts(const std::vector<std::string>& parts, std::string_view separator);

// Lower case by the per-character Unicode mapping; bytes that are not valid UTF-8 are kept as they are.
std::string lower_text(std::string_view text);

// The five writes an importer makes per card, each game with its own SQL: card, printing, set, price,
// price history.
struct CatalogSql {
  const char* card;
  const char* printing;
  const char* set;
  const char* price;
  const char* history;
};
struct CatalogStatements {
  db::Statement card, printing, set, price, history;
  // Prepares all five once, for one import run on `conn`.
  static Result<CatalogStatements> prepare(db::Connection& conn, const CatalogSql& sql);
};

// Rebuilds default_printing for every game (per card, the printing with the latest release date, the
// greatest printing id among equal dates, undated ones last), inside the caller's transaction if any.
Status refresh_default_printings(db::Connection& conn);

}  // namespace tcg
