#include "import/catalog_writer.hpp"

#include <algorithm>

#include <cmath>

#include "base/text.hpp"
#include "core/games.hpp"
#include "core/user_agents.hpp"
#include "db/derived_tables.hpp"

namespace tcg {

namespace {

// A text of our own as an SQL string literal.
std::string quoted(std::string_view text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'') out.push_back('\'');
    out.push_back(c);
  }
  return out + "'";
}

std::string join(const std::vector<std::string>& parts) {
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) out += (i ? ", " : "") + parts[i];
  return out;
}

// The insert of one table: the bound columns as ?1, ?2 …, then the fixed ones, then `extra` (the game
// column, the price source) with its literal.
struct Insert {
  std::vector<std::string> names, values;
};
Insert insert_of(const CatalogColumns& columns, const std::vector<std::pair<std::string, std::string>>& extra) {
  Insert out;
  for (size_t i = 0; i < columns.bound.size(); ++i) {
    out.names.emplace_back(columns.bound[i]);
    out.values.push_back("?" + std::to_string(i + 1));
  }
  for (const auto& [name, literal] : columns.fixed) {
    out.names.emplace_back(name);
    out.values.emplace_back(literal);
  }
  for (const auto& [name, literal] : extra) {
    out.names.push_back(name);
    out.values.push_back(literal);
  }
  return out;
}

// INSERT … ON CONFLICT(first bound column) DO UPDATE SET every other bound column (and the game, for a
// table with a game column) to its new value, where `guard` (if any) and the columns' own condition (if
// any) hold.
std::string upsert_sql(std::string_view table, const CatalogColumns& columns, const GameCatalog& game,
                       bool has_game_column, std::string_view guard = {}) {
  const bool game_column = has_game_column && game.game_column;
  std::vector<std::pair<std::string, std::string>> extra;
  if (game_column) extra.emplace_back("game", game_sql_literal(game.game));
  const Insert insert = insert_of(columns, extra);
  std::vector<std::string> updates;
  for (size_t i = 1; i < columns.bound.size(); ++i) {
    const std::string name(columns.bound[i]);
    updates.push_back(name + " = excluded." + name);
  }
  if (game_column) updates.emplace_back("game = excluded.game");
  std::string sql = "INSERT INTO " + std::string(table) + " (" + join(insert.names) + ") VALUES (" +
                    join(insert.values) + ") ON CONFLICT(" + std::string(columns.bound.front()) +
                    ") DO UPDATE SET " + join(updates);
  std::vector<std::string> conditions;
  if (!guard.empty()) conditions.emplace_back(guard);
  if (!columns.update_when.empty()) conditions.emplace_back(columns.update_when);
  for (size_t i = 0; i < conditions.size(); ++i) sql += (i ? " AND " : " WHERE ") + conditions[i];
  return sql;
}

std::string history_sql(const GameCatalog& game) {
  const Insert insert = insert_of(game.history, {{"source", quoted(game.price_source)}});
  return "INSERT INTO price_history (" + join(insert.names) + ") VALUES (" + join(insert.values) + ")";
}

}  // namespace

Result<CatalogWriter> CatalogWriter::prepare(db::Connection& conn, const GameCatalog& game) {
  CatalogWriter out;
  TCG_ASSIGN(out.card_, conn.prepare(upsert_sql("cards", game.cards, game, true)));
  TCG_ASSIGN(out.printing_, conn.prepare(upsert_sql("card_printings", game.printings, game, true)));
  // A set code that another game already owns keeps that game's row.
  TCG_ASSIGN(out.set_,
             conn.prepare(upsert_sql("sets", game.sets, game, true, "sets.game = " + game_sql_literal(game.game))));
  TCG_ASSIGN(out.price_, conn.prepare(upsert_sql("prices", game.prices, game, false)));
  TCG_ASSIGN(out.history_, conn.prepare(history_sql(game)));
  return out;
}

std::optional<double> price_value(DocView value) {
  if (auto text = value.string()) return parse_decimal(*text);
  if (auto number = value.number(); number && std::isfinite(*number)) return number;
  return std::nullopt;
}

std::string join_texts(const std::vector<std::string>& parts, std::string_view separator) {
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i) out += separator;
    out += parts[i];
  }
  return out;
}

Status refresh_default_printings(db::Connection& conn) { return db::rebuild_default_printing(conn); }

Result<http::Response> fetch_catalog_document(std::string url, std::chrono::seconds limit, uint64_t max_body) {
  http::Request request;
  request.url = std::move(url);
  request.user_agent = std::string(user_agent::kCatalog);
  request.total_timeout = limit;
  request.read_timeout = limit;
  request.max_body = std::min(max_body, kMaxCatalogBody);
  return http::fetch(request);
}

}  // namespace tcg
