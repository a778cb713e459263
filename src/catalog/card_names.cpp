#include "catalog/card_names.hpp"

#include "base/text.hpp"

namespace tcg {

namespace {

// The game literal goes into the SQL text, so only the form active_game_sql produces is accepted.
bool is_game_literal(std::string_view s) {
  if (s.size() < 3 || s.front() != '\'' || s.back() != '\'') return false;
  for (char c : s.substr(1, s.size() - 2)) {
    const bool word = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    if (!word) return false;
  }
  return true;
}

// Runs one lookup; any failure (prepare, step) is no match. The statement is reset before returning
// so that a cached statement holds no read snapshot open.
std::optional<std::string> first_printing(db::Connection& conn, const std::string& sql, std::string_view value) {
  auto lookup = [&]() -> Result<std::optional<std::string>> {
    TCG_ASSIGN(db::Statement* q, conn.cached(sql));
    q->bind(1, value);
    auto row = q->step();
    std::optional<std::string> id;
    if (row.ok() && *row && q->column_type(0) == db::ValueType::Text) id = q->get_text(0);
    q->reset();
    if (!row.ok()) return std::move(row).error();
    return id;
  };
  return value_or_default(lookup(), std::nullopt, "a lookup that fails finds no card; the next rule may");
}

}  // namespace

std::optional<std::string> resolve_card_id_by_name(db::Connection& conn, std::string_view name,
                                                   std::string_view game_sql) {
  if (!is_game_literal(game_sql)) return std::nullopt;
  const std::string game(game_sql);
  const std::string exact = "SELECT scryfall_id FROM card_printings WHERE name = ?1 COLLATE NOCASE AND game = " +
                            game + " ORDER BY released_at DESC LIMIT 1";
  if (auto id = first_printing(conn, exact, name)) return id;
  const std::string folded = "SELECT scryfall_id FROM card_printings WHERE fold(name) = ?1 AND game = " + game +
                             " ORDER BY released_at DESC LIMIT 1";
  return first_printing(conn, folded, fold_text(name));
}

}  // namespace tcg
