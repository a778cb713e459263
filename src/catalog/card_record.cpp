/*
 * Turns the first 21 columns of a card query into a Card or straight into reply JSON, and builds
 * the select list that puts those columns in place. One member table drives all of it: a row's
 * position is both its column number in the result and its place in the reply object. A query
 * therefore has to start with the text from card_select_list, or the two row readers take values
 * from the wrong columns. The row path stops at the first column of an unexpected type and hands
 * that error to the caller.
 */
#include "catalog/card_record.hpp"

#include <cmath>
#include <iterator>

#include "catalog/pricing.hpp"

namespace tcg {

namespace {

// JSON has no form for NaN or infinity, so both become null, just like an absent value.
Json number_or_null(const std::optional<double>& v) {
  if (!v || !std::isfinite(*v)) return nullptr;
  return *v;
}

// The card record's members in reply order, each with the column the listing selects it from and how
// it is read; read_card_row, write_card_row, to_json and card_select_list all walk this one table.
enum class Kind {
  identity,    // text, never NULL
  text,        // text or NULL
  mana_value,  // a number; NULL reads as 0
  price,       // a number or NULL
  detail,      // not selected by the listing: null there, filled by the single-card detail read only
};
struct Member {
  const char* key;
  Kind kind;
  // The select expression over p, c and pr; null for the two prices of the chosen currency.
  const char* column;
  // The kind decides which of these pointers is followed, so a row must set the matching one: text
  // and detail rows use text, price rows use price. The mana value sets none, because cmc is a
  // plain double and is reached by name.
  std::string Card::*identity = nullptr;
  std::optional<std::string> Card::*text = nullptr;
  std::optional<double> Card::*price = nullptr;
};
// Order matters: scryfall_id is column 0, usd 18, usd_foil 19 and eur 20, and the detail rows from
// power on have no column. A new listed member goes before power and raises both kListed and
// kCardColumns, which also moves the callers' own columns.
const Member kMembers[] = {
    {"scryfall_id", Kind::identity, "p.scryfall_id", &Card::scryfall_id},
    {"oracle_id", Kind::identity, "p.oracle_id", &Card::oracle_id},
    {"name", Kind::identity, "p.name", &Card::name},
    {"mana_cost", Kind::text, "c.mana_cost", nullptr, &Card::mana_cost},
    {"cmc", Kind::mana_value, "c.cmc"},
    {"type_line", Kind::text, "c.type_line", nullptr, &Card::type_line},
    {"oracle_text", Kind::text, "c.oracle_text", nullptr, &Card::oracle_text},
    {"colors", Kind::text, "c.colors", nullptr, &Card::colors},
    {"color_identity", Kind::text, "c.color_identity", nullptr, &Card::color_identity},
    {"keywords", Kind::text, "c.keywords", nullptr, &Card::keywords},
    {"legalities", Kind::text, "c.legalities", nullptr, &Card::legalities},
    {"rarity", Kind::text, "p.rarity", nullptr, &Card::rarity},
    {"set_code", Kind::text, "p.set_code", nullptr, &Card::set_code},
    {"set_name", Kind::text, "p.set_name", nullptr, &Card::set_name},
    {"collector_number", Kind::text, "p.collector_number", nullptr, &Card::collector_number},
    {"image_small", Kind::text, "p.image_small", nullptr, &Card::image_small},
    {"image_normal", Kind::text, "p.image_normal", nullptr, &Card::image_normal},
    {"finishes", Kind::text, "p.finishes", nullptr, &Card::finishes},
    {"usd", Kind::price, nullptr, nullptr, nullptr, &Card::usd},
    {"usd_foil", Kind::price, nullptr, nullptr, nullptr, &Card::usd_foil},
    {"eur", Kind::price, "pr.eur", nullptr, nullptr, &Card::eur},
    {"power", Kind::detail, nullptr, nullptr, &Card::power},
    {"toughness", Kind::detail, nullptr, nullptr, &Card::toughness},
    {"loyalty", Kind::detail, nullptr, nullptr, &Card::loyalty},
    {"game", Kind::detail, nullptr, nullptr, &Card::game},
    {"attributes", Kind::detail, nullptr, nullptr, &Card::attributes},
};
constexpr int kListed = 21;  // the members before the detail ones, in column order
// Compares the two constants with each other only; the number of rows before power has to be kept
// equal to them by hand.
static_assert(kListed == kCardColumns);

}  // namespace

void to_json(Json& j, const Card& c) {
  j = Json::object();
  // Appending to the underlying sequence skips the search for an existing key, so the keys in the
  // table must stay distinct.
  auto& members = j.get_ref<Json::object_t&>();
  members.reserve(std::size(kMembers));
  for (const Member& m : kMembers) {
    switch (m.kind) {
      case Kind::identity: members.emplace_back(m.key, c.*m.identity); break;
      case Kind::text:
      // A detail member shows whatever the Card holds, so one filled by the single-card read
      // appears here, while write_card_row writes null for it.
      case Kind::detail: members.emplace_back(m.key, c.*m.text); break;
      case Kind::mana_value: members.emplace_back(m.key, number_or_null(c.cmc)); break;
      case Kind::price: members.emplace_back(m.key, number_or_null(c.*m.price)); break;
    }
  }
}

void to_json(Json& j, const CardSet& s) {
  write_record(j, "code", s.code, "name", s.name, "set_type", s.set_type, "released_at", s.released_at, "card_count",
               s.card_count);
}

std::string card_select_list(std::string_view currency) {
  PriceColumnPair cols = price_columns_for_currency(currency, "pr");
  std::string out;
  for (int i = 0; i < kListed; ++i) {
    const Member& m = kMembers[i];
    if (i) out += ", ";
    // Of the rows without a column, usd takes the currency's normal price and any other takes the
    // foil price.
    out += m.column ? std::string_view(m.column) : m.price == &Card::usd ? cols.normal : cols.foil;
  }
  return out;
}

std::string card_query(db::Connection& conn) {
  // The text ends right after the last join condition, so a caller's tail must begin with a space.
  return "SELECT " + card_select_list(price_currency(conn)) + " " + std::string(kCardFrom);
}

Result<Card> read_card_row(const db::Statement& st) {
  Card c;
  // Stopping at kListed leaves the detail members empty and means the last branch meets text rows
  // only.
  for (int col = 0; col < kListed; ++col) {
    const Member& m = kMembers[col];
    if (m.kind == Kind::identity) {
      TCG_ASSIGN(c.*m.identity, st.read_text(col));
    } else if (m.kind == Kind::mana_value) {
      TCG_ASSIGN(auto cmc, st.read_opt_double(col));
      c.cmc = cmc.value_or(0.0);
    } else if (m.kind == Kind::price) {
      TCG_ASSIGN(c.*m.price, st.read_opt_double(col));
    } else {
      TCG_ASSIGN(c.*m.text, st.read_opt_text(col));
    }
  }
  return c;
}

// After a failure the writer already holds the opened object and the members before the bad
// column, so the caller must not use that output as a finished record.
Status write_card_row(JsonWriter& out, const db::Statement& st) {
  auto identity = [&](const char* key, int col) -> Status {
    if (st.column_type(col) != db::ValueType::Text) return st.wrong_type(col);
    out.key(key);
    out.string(st.get_text_view(col));
    return ok();
  };
  auto text = [&](const char* key, int col) -> Status {
    switch (st.column_type(col)) {
      case db::ValueType::Null:
        out.key(key);
        out.null();
        return ok();
      case db::ValueType::Text:
        out.key(key);
        out.string(st.get_text_view(col));
        return ok();
      default: return st.wrong_type(col);
    }
  };
  auto number = [&](const char* key, int col, bool null_is_zero) -> Status {
    switch (st.column_type(col)) {
      case db::ValueType::Null:
        out.key(key);
        null_is_zero ? out.number(0.0) : out.null();
        return ok();
      // SQLite may hand back a whole number such as 3 as an integer, so both numeric classes are
      // accepted and read as a double.
      case db::ValueType::Integer:
      case db::ValueType::Real:
        out.key(key);
        out.number(st.get_double(col));
        return ok();
      default: return st.wrong_type(col);
    }
  };
  out.begin_object();
  // Runs over all 26 rows, but positions 21 to 25 are detail rows, which write null without
  // reading the column; in the statement those positions belong to the caller.
  for (int col = 0; col < static_cast<int>(std::size(kMembers)); ++col) {
    const Member& m = kMembers[col];
    switch (m.kind) {
      case Kind::identity: TCG_TRY(identity(m.key, col)); break;
      case Kind::text: TCG_TRY(text(m.key, col)); break;
      case Kind::mana_value: TCG_TRY(number(m.key, col, true)); break;
      case Kind::price: TCG_TRY(number(m.key, col, false)); break;
      case Kind::detail:
        out.key(m.key);
        out.null();
        break;
    }
  }
  out.end_object();
  return ok();
}

}  // namespace tcg
