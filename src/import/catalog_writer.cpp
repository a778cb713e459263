#include "import/catalog_writer.hpp"

#include <algorithm>

#include <cmath>
#include <optional>

#include "base/text.hpp"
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

// Where the bound values come from: the statement's parameters, or the columns b1, b2 … of a staged row.
enum class Source { Parameters, StagedRow };

std::string bound_value(Source source, size_t i) {
  return (source == Source::Parameters ? "?" : "b") + std::to_string(i + 1);
}

// The insert of one table: the bound columns as ?1, ?2 … (or b1, b2 …), then the fixed ones, then
// `extra` (the game column, the price source) with its literal.
struct Insert {
  std::vector<std::string> names, values;
};
Insert insert_of(const CatalogColumns& columns, const std::vector<std::pair<std::string, std::string>>& extra,
                 Source source = Source::Parameters) {
  Insert out;
  for (size_t i = 0; i < columns.bound.size(); ++i) {
    out.names.emplace_back(columns.bound[i]);
    out.values.push_back(bound_value(source, i));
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

bool collapses(const CatalogColumns& columns) {
  return columns.repeats && columns.insert_only.empty() && columns.update_when.empty();
}

// The parameter a statement's game is bound to: after the bound values of a direct write (?n+1), alone in
// a flush of staged rows (?1), whose values are the staged columns.
int game_parameter(const CatalogColumns& columns, std::string_view staged) {
  return staged.empty() ? static_cast<int>(columns.bound.size()) + 1 : 1;
}

// INSERT … ON CONFLICT(first bound column) DO UPDATE SET every other bound column (and the game, for a
// table with a game column) to its new value, where the columns' own condition (if any) holds; with
// `own_game_only`, also only where the stored row is of the game (a set code that another game already
// owns keeps that game's row). The game is bound to game_parameter() wherever the statement names it.
// Staged, the rows come from `staged` in the order they were written, so a later row of the same key
// wins as it does row by row.
std::string upsert_sql(std::string_view table, const CatalogColumns& columns, const GameCatalog& game,
                       bool has_game_column, bool own_game_only = false, std::string_view staged = {}) {
  const bool game_column = has_game_column && game.game_column;
  // A char before the string, not a one-letter literal: GCC 12 warns falsely (-Wrestrict, GCC PR 105651).
  const std::string game_value = '?' + std::to_string(game_parameter(columns, staged));
  std::vector<std::pair<std::string, std::string>> extra;
  if (game_column) extra.emplace_back("game", game_value);
  const Insert insert = insert_of(columns, extra, staged.empty() ? Source::Parameters : Source::StagedRow);
  std::vector<std::string> updates;
  for (size_t i = 1; i < columns.bound.size(); ++i) {
    const std::string name(columns.bound[i]);
    if (std::ranges::find(columns.insert_only, columns.bound[i]) != columns.insert_only.end()) continue;
    updates.push_back(name + " = excluded." + name);
  }
  if (game_column) updates.emplace_back("game = excluded.game");
  // (WHERE true: an upsert's SELECT needs a WHERE clause to parse.)
  std::string rows;
  if (staged.empty()) {
    rows = "VALUES (" + join_texts(insert.values, ", ") + ")";
  } else if (collapses(columns)) {
    // The last row of each key, in the order of the keys' first rows (see collapse_sql()).
    rows = "SELECT " + join_texts(insert.values, ", ") + " FROM " + std::string(staged) + "_keys AS keys CROSS JOIN " +
           std::string(staged) + " ON seq = keys.last_seq WHERE true ORDER BY keys.rowid";
  } else {
    rows = "SELECT " + join_texts(insert.values, ", ") + " FROM " + std::string(staged) + " WHERE true ORDER BY seq";
  }
  std::string sql = "INSERT INTO " + std::string(table) + " (" + join_texts(insert.names, ", ") + ") " + rows +
                    " ON CONFLICT(" + std::string(columns.bound.front()) + ") DO UPDATE SET " +
                    join_texts(updates, ", ");
  std::vector<std::string> conditions;
  if (own_game_only) conditions.push_back(std::string(table) + ".game = " + game_value);
  if (!columns.update_when.empty()) conditions.emplace_back(columns.update_when);
  for (size_t i = 0; i < conditions.size(); ++i) sql += (i ? " AND " : " WHERE ") + conditions[i];
  return sql;
}

// The rows a collapsed flush of `stage` writes: per key the last row, in the order of the keys' first
// rows (the table's rowids), so the write reads the rows in that order without sorting them. A NULL key
// conflicts with nothing, so each such row is a key of its own.
std::string collapse_sql(std::string_view stage) {
  const std::string keys = std::string(stage) + "_keys";
  return "DROP TABLE IF EXISTS temp." + keys + "; CREATE TEMP TABLE " + keys +
         " AS SELECT MAX(seq) AS last_seq FROM temp." + std::string(stage) +
         " GROUP BY b1, CASE WHEN b1 IS NULL THEN seq END ORDER BY MIN(seq);";
}

std::string history_sql(const GameCatalog& game, std::string_view staged = {}) {
  const Insert insert = insert_of(game.history, {{"source", quoted(game.price_source)}},
                                  staged.empty() ? Source::Parameters : Source::StagedRow);
  if (staged.empty())
    return "INSERT INTO price_history (" + join_texts(insert.names, ", ") + ") VALUES (" +
           join_texts(insert.values, ", ") + ")";
  return "INSERT INTO price_history (" + join_texts(insert.names, ", ") + ") SELECT " +
         join_texts(insert.values, ", ") + " FROM " + std::string(staged) + " ORDER BY seq";
}

// The staging table of one catalogue table's rows: their bound values in the order written. The key
// (b1) is staged with the declared type of the table's key column, so that keys collapsed in the stage
// are equal where the table's key would find them equal (the keys compare in binary order).
std::string stage_table_sql(std::string_view stage, size_t bound, std::string_view key_type) {
  std::string sql = "CREATE TEMP TABLE IF NOT EXISTS " + std::string(stage) + " (seq INTEGER PRIMARY KEY";
  for (size_t i = 0; i < bound; ++i) {
    sql += ", " + bound_value(Source::StagedRow, i);
    if (i == 0 && !key_type.empty()) sql += " " + std::string(key_type);
  }
  return sql + "); DELETE FROM temp." + std::string(stage) + ";";
}

Result<std::string> declared_type(db::Connection& conn, std::string_view table, std::string_view column) {
  TCG_ASSIGN(db::Statement st, conn.prepare("SELECT type FROM pragma_table_info(?1) WHERE name = ?2"));
  st.bind(1, table).bind(2, column);
  TCG_ASSIGN(bool row, st.step());
  if (!row) return AppError::database("no column " + std::string(column) + " in " + std::string(table));
  return st.get_text(0);
}

std::string stage_insert_sql(std::string_view stage, size_t bound) {
  std::vector<std::string> values;
  for (size_t i = 0; i < bound; ++i) values.push_back(bound_value(Source::Parameters, i));
  return "INSERT INTO temp." + std::string(stage) + " VALUES (NULL, " + join_texts(values, ", ") + ")";
}

// The catalogue tables in the order their staged rows are written: each row's references (a printing's
// card, a price's printing) are written before it. A table that the rebuild of the default printings
// rewrites row by row (each new card gets its listing, its folds and its sort prices) gets the indexes
// the flush dropped back after that rebuild, built once from the finished rows instead of kept through
// every rewrite.
struct StagedTable {
  std::string_view table, stage;
  CatalogColumns GameCatalog::*columns;
  bool rewritten_by_rebuild = false;
};
constexpr StagedTable kStagedTables[] = {
    {"cards", "stage_cards", &GameCatalog::cards, true},
    {"sets", "stage_sets", &GameCatalog::sets},
    {"card_printings", "stage_printings", &GameCatalog::printings},
    {"prices", "stage_prices", &GameCatalog::prices},
    {"price_history", "stage_history", &GameCatalog::history},
};

// Whether the writes of `table` name the game: the tables with a game column when the game's rows carry
// it, and the sets' guard always.
bool writes_game(const GameCatalog& game, std::string_view table) {
  return table == "sets" || (game.game_column && (table == "cards" || table == "card_printings"));
}

std::string flush_sql(const GameCatalog& game, const StagedTable& t) {
  const std::string stage = "temp." + std::string(t.stage);
  if (t.table == "price_history") return history_sql(game, stage);
  return upsert_sql(t.table, game.*t.columns, game, t.table != "prices", t.table == "sets", stage);
}

}  // namespace

Result<CatalogWriter> CatalogWriter::prepare(db::Connection& conn, const GameCatalog& game, Writes writes) {
  CatalogWriter out;
  if (writes == Writes::Staged) {
    out.game_ = &game;
    out.conn_ = &conn;
    db::Statement* statements[] = {&out.card_, &out.set_, &out.printing_, &out.prices_.price_, &out.prices_.history_};
    for (size_t i = 0; i < std::size(kStagedTables); ++i) {
      const CatalogColumns& columns = game.*kStagedTables[i].columns;
      const size_t bound = columns.bound.size();
      std::string key_type;
      if (collapses(columns)) {
        TCG_ASSIGN(key_type, declared_type(conn, kStagedTables[i].table, columns.bound.front()));
      }
      TCG_TRY(conn.exec(stage_table_sql(kStagedTables[i].stage, bound, key_type)));
      TCG_ASSIGN(*statements[i], conn.prepare(stage_insert_sql(kStagedTables[i].stage, bound)));
    }
    return out;
  }
  TCG_ASSIGN(out.card_, conn.prepare(upsert_sql("cards", game.cards, game, true)));
  TCG_ASSIGN(out.printing_, conn.prepare(upsert_sql("card_printings", game.printings, game, true)));
  TCG_ASSIGN(out.set_, conn.prepare(upsert_sql("sets", game.sets, game, true, true)));
  TCG_ASSIGN(out.prices_, PriceWriter::prepare(conn, game));
  out.game_id_ = game.game;
  const auto game_index = [&](std::string_view table, const CatalogColumns& columns) {
    return writes_game(game, table) ? game_parameter(columns, {}) : 0;
  };
  out.card_game_ = game_index("cards", game.cards);
  out.printing_game_ = game_index("card_printings", game.printings);
  out.set_game_ = game_index("sets", game.sets);
  return out;
}

Result<PriceWriter> PriceWriter::prepare(db::Connection& conn, const GameCatalog& game) {
  PriceWriter out;
  TCG_ASSIGN(out.price_, conn.prepare(upsert_sql("prices", game.prices, game, false)));
  TCG_ASSIGN(out.history_, conn.prepare(history_sql(game)));
  return out;
}

Status CatalogWriter::flush() {
  if (!game_) return ok();
  std::vector<std::pair<std::string, std::string>> after_rebuild;
  for (const StagedTable& t : kStagedTables) {
    const bool collapsed = collapses(game_->*t.columns);
    if (collapsed) TCG_TRY(conn_->exec(collapse_sql(t.stage)));
    TCG_ASSIGN(db::StagedWrite bulk, db::StagedWrite::begin(*conn_, t.table, t.stage));
    TCG_ASSIGN(db::Statement write, conn_->prepare(flush_sql(*game_, t)));
    if (writes_game(*game_, t.table)) write.bind(game_parameter(game_->*t.columns, t.stage), game_->game);
    TCG_TRY(write.run());
    write = db::Statement();  // done with the staged rows, so their tables may go
    TCG_TRY(bulk.finish());
    if (collapsed) TCG_TRY(conn_->exec("DROP TABLE temp." + std::string(t.stage) + "_keys"));
    const auto& rebuilt = bulk.dropped_indexes();
    if (t.rewritten_by_rebuild) {
      after_rebuild.insert(after_rebuild.end(), rebuilt.begin(), rebuilt.end());
    } else {
      for (const auto& [name, sql] : rebuilt) TCG_TRY(conn_->exec(sql));
    }
    TCG_TRY(conn_->exec("DELETE FROM temp." + std::string(t.stage)));
  }
  TCG_TRY(refresh_default_printings(*conn_));
  for (const auto& [name, sql] : after_rebuild) TCG_TRY(conn_->exec(sql));
  return ok();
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
