/*
 * Turns SQLite rows into the JSON that sync sends, turns JSON values back into bindable SQL
 * values, and keeps the sync's bookkeeping in the key/value table `sync_state`. For outgoing data,
 * row_to_json pairs column names with values by position. For a received value, fits_column judges
 * it by the declared type, null_stands_for supplies what a null means, and json_to_sql_value and
 * bind_value hand it to a statement. Time texts go through one strftime format so that plain
 * string comparison orders them. The state shared here is the caller's connection with its cached
 * statements.
 */
#include "cloud/row_model.hpp"

#include <algorithm>
#include <cmath>

#include "base/clock.hpp"
#include "base/text.hpp"

namespace tcg::cloud {

bool is_synced_table(std::string_view table) {
  return std::find(kSyncedTables.begin(), kSyncedTables.end(), table) != kSyncedTables.end();
}

// The result points into a constant array, so it stays valid for the whole run and is not the
// caller's to free.
const ParentLink* parent_link(std::string_view child) {
  for (const auto& link : kParentLinks)
    if (link.child == child) return &link;
  return nullptr;
}

std::string norm_sql(std::string_view expr) {
  std::string e(expr);
  // `e` is pasted in twice, so a bare `?` would become two parameters; a numbered one such as ?1
  // keeps both places on one value. strftime yields NULL for text it cannot read, and COALESCE
  // then falls back to that text.
  return "COALESCE(strftime('" + std::string(kSyncStampFormat) + "', " + e + "), " + e + ")";
}

Result<std::vector<TableColumn>> table_column_types(db::Connection& conn, std::string_view table) {
  TCG_ASSIGN(auto st, conn.prepare("PRAGMA table_info(" + std::string(table) + ")"));
  return db::collect_rows(st, [](const db::Statement& row) -> Result<TableColumn> {
    TCG_ASSIGN(std::string name, row.read_text(1));
    TCG_ASSIGN(std::string type, row.read_text(2));
    TCG_ASSIGN(int64_t not_null, row.read_int(3));
    TCG_ASSIGN(std::optional<std::string> default_sql, row.read_opt_text(4));
    return TableColumn{std::move(name), std::move(type), not_null != 0, std::move(default_sql)};
  });
}

Result<std::vector<std::string>> table_columns(db::Connection& conn, std::string_view table) {
  TCG_ASSIGN(auto columns, table_column_types(conn, table));
  std::vector<std::string> names;
  names.reserve(columns.size());
  for (auto& column : columns) names.push_back(std::move(column.name));
  return names;
}

namespace {

enum class Affinity { Integer, Text, Blob, Real, Numeric };

// SQLite's rules, in SQLite's order, on the declared type.
Affinity affinity_of(std::string_view declared) {
  const std::string upper = upper_text(declared);
  auto has = [&](const char* part) { return upper.find(part) != std::string::npos; };
  // The order decides when several parts match: "FLOATING POINT" contains "INT" and is Integer,
  // not Real. "VARCHAR(10)" is Text, and "DECIMAL(10,2)" matches nothing and ends as Numeric.
  if (has("INT")) return Affinity::Integer;
  if (has("CHAR") || has("CLOB") || has("TEXT")) return Affinity::Text;
  if (has("BLOB") || upper.empty()) return Affinity::Blob;
  if (has("REAL") || has("FLOA") || has("DOUB")) return Affinity::Real;
  return Affinity::Numeric;
}

bool finite_number(const Json& v) {
  return v.is_number_integer() || (v.is_number_float() && std::isfinite(v.get<double>()));
}

}  // namespace

bool fits_column(std::string_view declared_type, const Json& value) {
  if (value.is_null()) return true;
  switch (affinity_of(declared_type)) {
    case Affinity::Integer:
      if (value.is_boolean()) return true;
      // Unsigned values are tested before any signed read: 18446744073709551615 read as int64_t
      // would wrap to -1 and pass the range check below.
      if (value.is_number_unsigned()) return value.get<uint64_t>() <= static_cast<uint64_t>(kMaxSyncedInteger);
      // The range is -2147483648 to 2147483647. A float is refused even when it is whole, such as
      // 3.0.
      return value.is_number_integer() && value.get<int64_t>() >= -kMaxSyncedInteger - 1 &&
             value.get<int64_t>() <= kMaxSyncedInteger;
    case Affinity::Real: return value.is_boolean() || finite_number(value);
    // Numbers and booleans are refused because TEXT affinity would store them as text, so they
    // would not come back as the type received.
    case Affinity::Text: return value.is_string() || value.is_array() || value.is_object();
    case Affinity::Blob:
    case Affinity::Numeric: return !value.is_number_float() || std::isfinite(value.get<double>());
  }
  return false;
}

namespace {

Result<std::optional<std::string>> read_sync_state(db::Connection& conn, std::string_view key) {
  TCG_ASSIGN(auto* st, conn.cached("SELECT value FROM sync_state WHERE key = ?1"));
  st->bind(1, key);
  TCG_ASSIGN(const bool row, st->step());
  if (!row || st->column_type(0) != db::ValueType::Text) return std::optional<std::string>{};
  std::optional<std::string> value = st->get_text(0);
  // The text is copied out before the reset, since a column's value does not outlive it.
  st->reset();
  return value;
}

}  // namespace

// A failed read and an absent key both become nullopt and so `fallback`; a stored empty text is a
// value and is returned as it is.
std::string sync_state_get(db::Connection& conn, std::string_view key, std::string_view fallback) {
  return value_or_default(read_sync_state(conn, key), std::nullopt,
                          "the bookkeeping's values all have a starting value a sync can begin from")
      .value_or(std::string(fallback));
}

Status sync_state_set(db::Connection& conn, std::string_view key, std::string_view value) {
  // The conflict clause needs a unique `key` column; without one SQLite refuses to prepare the
  // statement.
  TCG_ASSIGN(auto* st, conn.cached("INSERT INTO sync_state (key, value) VALUES (?1, ?2) "
                                   "ON CONFLICT(key) DO UPDATE SET value = excluded.value"));
  return st->execute(key, value);
}

Status sync_state_remove(db::Connection& conn, std::string_view key) {
  TCG_ASSIGN(auto* st, conn.cached("DELETE FROM sync_state WHERE key = ?1"));
  return st->execute(key);
}

// SQLite does the reading, offsets included: "2024-05-01T12:00:00+02:00" becomes
// "2024-05-01T10:00:00.000Z". Each failure on the way returns the text unchanged.
std::string normalize_timestamp(db::Connection& conn, std::string_view text) {
  static const std::string sql = "SELECT COALESCE(strftime('" + std::string(kSyncStampFormat) + "', ?1), ?1)";
  auto st = conn.cached(sql);
  if (!st.ok()) return std::string(text);
  (*st)->bind(1, text);
  auto row = (*st)->step();
  if (!row.ok() || !*row || (*st)->is_null(0)) return std::string(text);
  return (*st)->get_text(0);
}

Result<std::string> sync_now(db::Connection& conn) {
  TCG_ASSIGN(auto* st, conn.cached("SELECT " + kSyncStampNow));
  TCG_ASSIGN(bool row, st->step());
  if (!row) return AppError::database(db::no_rows_text());
  return st->read_text(0);
}

Result<std::pair<std::string, std::string>> read_push_cursor(db::Connection& conn) {
  std::string stored = sync_state_get(conn, "push_cursor", kEpochCursor);
  TCG_ASSIGN(std::string now, sync_now(conn));
  // Normalizing serves the comparison alone; the cursor is returned as stored. Text that is no
  // time is compared as it stands, so one starting with a letter sorts after the digits of `now`
  // and also gives the current time. Nothing is written back here.
  if (normalize_timestamp(conn, stored) > now) return std::pair{now, std::string()};
  return std::pair{stored, sync_state_get(conn, "push_cursor_uid", "")};
}

void to_json(Json& j, const SyncEvent& e) { j = Json{{"at", e.at}, {"summary", e.summary}}; }

void record_sync_event(db::Connection& conn, std::string_view key, std::string_view summary) {
  std::string at =
      value_or_default(sync_now(conn), std::string(), "an event without its time still says what was done");
  ignore_failure(sync_state_set(conn, key, json_text(Json(SyncEvent{at, std::string(summary)}))),
                 "the event line is a courtesy; the sync it describes stands");
}

std::optional<SyncEvent> read_sync_event(db::Connection& conn, std::string_view key) {
  auto doc = parse_json(sync_state_get(conn, key, ""));
  if (!doc.ok() || !doc->is_object()) return std::nullopt;
  auto at = doc->find("at");
  auto summary = doc->find("summary");
  // The end checks come first because an iterator may be dereferenced only when its member was
  // found.
  if (at == doc->end() || summary == doc->end() || !at->is_string() || !summary->is_string()) return std::nullopt;
  return SyncEvent{at->get<std::string>(), summary->get<std::string>()};
}

template <class J>
static SqlValue to_sql(const J& v) {
  if (v.is_null()) return db::Null{};
  if (v.is_boolean()) return int64_t{v.template get<bool>() ? 1 : 0};
  // nlohmann counts unsigned numbers as integers too, so this branch must precede the signed one.
  // 9223372036854775808, one above INT64_MAX, becomes a REAL here; read as int64_t it would turn
  // negative.
  if (v.is_number_unsigned()) {
    uint64_t u = v.template get<uint64_t>();
    if (u > static_cast<uint64_t>(INT64_MAX)) return static_cast<double>(u);
    return static_cast<int64_t>(u);
  }
  if (v.is_number_integer()) return v.template get<int64_t>();
  if (v.is_number_float()) return v.template get<double>();
  if (v.is_string()) return v.template get<std::string>();
  return json_text(v);
}
SqlValue json_to_sql_value(const Json& value) { return to_sql(value); }
SqlValue json_to_sql_value(const DataJson& value) { return to_sql(value); }

void bind_value(db::Statement& st, int index, const SqlValue& value) {
  // The visit picks the bind overload for the alternative held; `index` counts from 1, as SQLite's
  // parameters do.
  std::visit([&](const auto& v) { st.bind(index, v); }, value);
}

Result<std::optional<SqlValue>> null_stands_for(db::Connection& conn, const TableColumn& column) {
  // A NOT NULL column gives nothing even when it has a default, which leaves the null for the
  // table to refuse.
  if (column.not_null || !column.default_sql) return std::optional<SqlValue>();
  // The default is our own schema's text ('NM', 0, 2), never a received value.
  TCG_ASSIGN(auto* st, conn.cached("SELECT " + *column.default_sql));
  TCG_ASSIGN(bool row, st->step());
  if (!row) return AppError::database(db::no_rows_text());
  SqlValue value;
  switch (st->column_type(0)) {
    case db::ValueType::Integer: value = st->get_int(0); break;
    case db::ValueType::Real: value = st->get_double(0); break;
    case db::ValueType::Text: value = st->get_text(0); break;
    case db::ValueType::Null:
    // With DEFAULT NULL there is nothing to put in the null's place, so it stays a null; a BLOB
    // default is treated the same way.
    case db::ValueType::Blob: return std::optional<SqlValue>();
  }
  st->reset();
  return std::optional<SqlValue>(std::move(value));
}

Result<DataJson> row_to_json(const db::Statement& row, const std::vector<std::string>& names,
                             const std::vector<std::string_view>& excluded) {
  DataJson out = DataJson::object();
  // `n` is both the name's index and the column number, so skipped names still use up their
  // position. Dropping them from `names` beforehand would shift every later value to the wrong
  // key.
  for (size_t n = 0; n < names.size(); ++n) {
    const std::string& name = names[n];
    if (name == "id" || name == "uid" || name == "updated_at" || name == "__norm_updated") continue;
    if (std::find(excluded.begin(), excluded.end(), name) != excluded.end()) continue;
    const int col = static_cast<int>(n);
    if (col >= row.column_count()) return AppError::database("Invalid column index: " + std::to_string(n));
    switch (row.column_type(col)) {
      case db::ValueType::Null: out[name] = nullptr; break;
      case db::ValueType::Integer: out[name] = row.get_int(col); break;
      case db::ValueType::Real: {
        double d = row.get_double(col);
        // JSON has no form for infinity or NaN.
        out[name] = std::isfinite(d) ? DataJson(d) : DataJson(nullptr);
        break;
      }
      case db::ValueType::Text: out[name] = utf8_lossy(row.get_text_view(col)); break;
      // The key is missing altogether, unlike a NULL, which keeps its key with a null value.
      case db::ValueType::Blob: break;
    }
  }
  return out;
}

}  // namespace tcg::cloud
