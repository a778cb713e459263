#pragma once
// The one card record of every card-bearing reply, and the one way to read it: a query selects
// card_select_list() as its first 21 columns over the aliases p (card_printings), c (cards) and pr
// (effective_prices), and read_card_row() turns those columns into a Card. A caller's own columns
// start at position kCardColumns.
#include <optional>
#include <string>
#include <string_view>

#include "db/sqlite.hpp"
#include "base/json.hpp"
#include "base/json_writer.hpp"
#include "base/result.hpp"

namespace tcg {

struct Card {
  std::string scryfall_id;
  std::string oracle_id;
  std::string name;
  std::optional<std::string> mana_cost;
  double cmc = 0;  // never null: a NULL mana value reads as 0
  std::optional<std::string> type_line;
  std::optional<std::string> oracle_text;
  // Stored JSON text, passed through unparsed.
  std::optional<std::string> colors;
  std::optional<std::string> color_identity;
  std::optional<std::string> keywords;
  std::optional<std::string> legalities;
  std::optional<std::string> rarity;
  std::optional<std::string> set_code;
  std::optional<std::string> set_name;
  std::optional<std::string> collector_number;
  std::optional<std::string> image_small;
  std::optional<std::string> image_normal;
  std::optional<std::string> finishes;
  // Price and foil price in the chosen currency, whatever the key names say; eur is always euros.
  std::optional<double> usd;
  std::optional<double> usd_foil;
  std::optional<double> eur;
  // Filled by the single-card detail read only; null from read_card_row.
  std::optional<std::string> power;
  std::optional<std::string> toughness;
  std::optional<std::string> loyalty;
  std::optional<std::string> game;
  std::optional<std::string> attributes;
};

// All 26 keys, always present; absent values and non-finite numbers are null.
void to_json(Json& j, const Card& card);

// One set of the active game with its number of printings.
struct CardSet {
  std::string code;
  std::string name;
  std::optional<std::string> set_type;
  std::optional<std::string> released_at;
  std::optional<int64_t> card_count;
};
void to_json(Json& j, const CardSet& set);

inline constexpr int kCardColumns = 21;

// The join of the price columns. effective_prices has exactly one row per card_printings row (a
// printing without prices has a row of nulls), so for p a printing the inner join yields the same
// rows as a LEFT JOIN. It is written as an inner join because SQLite can then read the view row by
// row through the printing's keys; the LEFT JOIN form makes it build the whole view (every printing
// with its prices) before the first row of any card query.
inline constexpr std::string_view kPriceJoin = "JOIN effective_prices pr ON pr.scryfall_id = p.scryfall_id";

// The usual FROM clause of a card query, one row per printing.
inline constexpr std::string_view kCardFrom =
    "FROM card_printings p JOIN cards c ON c.oracle_id = p.oracle_id "
    "JOIN effective_prices pr ON pr.scryfall_id = p.scryfall_id";

// The FROM clause of one row per card: its default printing.
inline constexpr std::string_view kCardFromDefaultPrinting =
    "FROM default_printing rep JOIN card_printings p ON p.scryfall_id = rep.scryfall_id "
    "JOIN cards c ON c.oracle_id = p.oracle_id "
    "JOIN effective_prices pr ON pr.scryfall_id = p.scryfall_id";

// The 21 shared columns, with the price columns of the currency (price_columns_for_currency over pr).
std::string card_select_list(std::string_view currency);

// "SELECT <select list> <FROM clause>" for the currency read on this connection; callers append
// their own WHERE/ORDER tail.
std::string card_query(db::Connection& conn);

// Reads columns 0..20 of the current row. A column of an unexpected storage class (or NULL in the
// three identity columns) is a Database error.
Result<Card> read_card_row(const db::Statement& st);
// Writes columns 0..20 of the current row as the object to_json writes for the Card that
// read_card_row reads from them (the same members, checks and failures), without the Card between.
Status write_card_row(JsonWriter& out, const db::Statement& st);

}  // namespace tcg
