#pragma once
// The catalogue search: the cards of the active game that match a query text in the search language
// and a set of filter fields, one page at a time, sorted as asked, with the number of matches. Without
// a set code a card is listed once, as its default printing; with one (even empty) every printing is.
// It only reads, on a connection the caller holds for the call.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "catalog/card_record.hpp"
#include "db/sqlite.hpp"

namespace tcg {

// Every member optional.
struct CardSearchQuery {
  std::optional<std::string> text;
  std::optional<std::vector<std::string>> colors;  // any of them
  std::optional<std::string> rarity;
  std::optional<std::string> set_code;  // present (even empty): one row per printing instead of per card
  std::optional<std::string> format;
  std::optional<double> cmc_min;
  std::optional<double> cmc_max;
  std::optional<std::string> sort;
  std::optional<uint32_t> limit;  // 60 when absent, at most 200
  std::optional<uint32_t> offset;
};

// Accepts an object with the snake_case keys (unknown keys ignored, null as absent) or an array of
// the ten values.
Status read_json(const Json& v, CardSearchQuery& out);

struct CardSearchPage {
  std::vector<Card> cards;
  int64_t total = 0;  // matches before paging
};

// The page of the query. Rows, order and total are those of the one plain statement over the full
// card query (the select list, the FROM clause of the listing, every condition, ORDER BY, LIMIT and
// OFFSET); rows equal in every sort key come in no defined order. Database failures are Database
// errors, never a partial page.
Result<CardSearchPage> search_catalog(db::Connection& conn, const CardSearchQuery& query);

}  // namespace tcg
