#include "catalog/card_record.hpp"

#include <cmath>

#include "catalog/pricing.hpp"

namespace tcg {

namespace {

const char* storage_name(db::ValueType t) {
  switch (t) {
    case db::ValueType::Integer: return "Integer";
    case db::ValueType::Real: return "Real";
    case db::ValueType::Text: return "Text";
    case db::ValueType::Blob: return "Blob";
    default: return "Null";
  }
}

AppError wrong_type(const db::Statement& st, int col) {
  return AppError::database(std::string("Invalid column type ") + storage_name(st.column_type(col)) +
                            " at index: " + std::to_string(col) + ", name: " + st.column_name(col));
}

Result<std::optional<std::string>> read_opt_text(const db::Statement& st, int col) {
  switch (st.column_type(col)) {
    case db::ValueType::Null: return std::optional<std::string>{};
    case db::ValueType::Text: return std::optional<std::string>(st.get_text(col));
    default: return wrong_type(st, col);
  }
}

Result<std::optional<double>> read_opt_number(const db::Statement& st, int col) {
  switch (st.column_type(col)) {
    case db::ValueType::Null: return std::optional<double>{};
    case db::ValueType::Integer:
    case db::ValueType::Real: return std::optional<double>(st.get_double(col));
    default: return wrong_type(st, col);
  }
}

Json number_or_null(const std::optional<double>& v) {
  if (!v || !std::isfinite(*v)) return nullptr;
  return *v;
}

}  // namespace

void to_json(Json& j, const Card& c) {
  write_record(j, "scryfall_id", c.scryfall_id, "oracle_id", c.oracle_id, "name", c.name, "mana_cost", c.mana_cost,
               "cmc", number_or_null(c.cmc), "type_line", c.type_line, "oracle_text", c.oracle_text, "colors",
               c.colors, "color_identity", c.color_identity, "keywords", c.keywords, "legalities", c.legalities,
               "rarity", c.rarity, "set_code", c.set_code, "set_name", c.set_name, "collector_number",
               c.collector_number, "image_small", c.image_small, "image_normal", c.image_normal, "finishes",
               c.finishes, "usd", number_or_null(c.usd), "usd_foil", number_or_null(c.usd_foil), "eur",
               number_or_null(c.eur), "power", c.power, "toughness", c.toughness, "loyalty", c.loyalty, "game",
               c.game, "attributes", c.attributes);
}

void to_json(Json& j, const CardSet& s) {
  write_record(j, "code", s.code, "name", s.name, "set_type", s.set_type, "released_at", s.released_at,
               "card_count", s.card_count);
}

std::string card_select_list(std::string_view currency) {
  PriceColumnPair cols = price_columns_for_currency(currency, "pr");
  return std::string(
             "p.scryfall_id, p.oracle_id, p.name, c.mana_cost, c.cmc, c.type_line, c.oracle_text, c.colors, "
             "c.color_identity, c.keywords, c.legalities, p.rarity, p.set_code, p.set_name, p.collector_number, "
             "p.image_small, p.image_normal, p.finishes, ") +
         cols.normal + ", " + cols.foil + ", pr.eur";
}

std::string card_query(db::Connection& conn) {
  return "SELECT " + card_select_list(price_currency(conn)) + " " + std::string(kCardFrom);
}

Result<Card> read_card_row(const db::Statement& st) {
  Card c;
  TCG_ASSIGN(c.scryfall_id, st.read_text(0));
  TCG_ASSIGN(c.oracle_id, st.read_text(1));
  TCG_ASSIGN(c.name, st.read_text(2));
  TCG_ASSIGN(c.mana_cost, read_opt_text(st, 3));
  TCG_ASSIGN(auto cmc, read_opt_number(st, 4));
  c.cmc = cmc.value_or(0.0);
  std::optional<std::string>* texts[] = {&c.type_line,  &c.oracle_text,     &c.colors,      &c.color_identity,
                                         &c.keywords,   &c.legalities,      &c.rarity,      &c.set_code,
                                         &c.set_name,   &c.collector_number, &c.image_small, &c.image_normal,
                                         &c.finishes};
  int col = 5;
  for (auto* field : texts) {
    TCG_ASSIGN(*field, read_opt_text(st, col));
    ++col;
  }
  TCG_ASSIGN(c.usd, read_opt_number(st, 18));
  TCG_ASSIGN(c.usd_foil, read_opt_number(st, 19));
  TCG_ASSIGN(c.eur, read_opt_number(st, 20));
  return c;
}

Status write_card_row(JsonWriter& out, const db::Statement& st) {
  static constexpr const char* kTextKeys[] = {"type_line",  "oracle_text",      "colors",      "color_identity",
                                              "keywords",   "legalities",       "rarity",      "set_code",
                                              "set_name",   "collector_number", "image_small", "image_normal",
                                              "finishes"};
  static constexpr const char* kPriceKeys[] = {"usd", "usd_foil", "eur"};
  auto identity = [&](const char* key, int col) -> Status {
    if (st.column_type(col) != db::ValueType::Text) return wrong_type(st, col);
    out.key(key);
    out.string(st.get_text_view(col));
    return ok();
  };
  auto text = [&](const char* key, int col) -> Status {
    switch (st.column_type(col)) {
      case db::ValueType::Null: out.key(key); out.null(); return ok();
      case db::ValueType::Text: out.key(key); out.string(st.get_text_view(col)); return ok();
      default: return wrong_type(st, col);
    }
  };
  auto number = [&](const char* key, int col, bool null_is_zero) -> Status {
    switch (st.column_type(col)) {
      case db::ValueType::Null:
        out.key(key);
        null_is_zero ? out.number(0.0) : out.null();
        return ok();
      case db::ValueType::Integer:
      case db::ValueType::Real: out.key(key); out.number(st.get_double(col)); return ok();
      default: return wrong_type(st, col);
    }
  };
  out.begin_object();
  TCG_TRY(identity("scryfall_id", 0));
  TCG_TRY(identity("oracle_id", 1));
  TCG_TRY(identity("name", 2));
  TCG_TRY(text("mana_cost", 3));
  TCG_TRY(number("cmc", 4, true));
  for (int i = 0; i < 13; ++i) TCG_TRY(text(kTextKeys[i], 5 + i));
  for (int i = 0; i < 3; ++i) TCG_TRY(number(kPriceKeys[i], 18 + i, false));
  // Filled by the single-card detail read only.
  for (const char* key : {"power", "toughness", "loyalty", "game", "attributes"}) {
    out.key(key);
    out.null();
  }
  out.end_object();
  return ok();
}

}  // namespace tcg
