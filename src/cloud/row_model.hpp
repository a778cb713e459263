#pragma once
// The local half of cloud sync: the seven synced tables in their fixed order, the links of the deck
// children, the bookkeeping of `sync_state`, the sync time text (UTC "YYYY-MM-DDTHH:MM:SS.SSSZ", compared
// byte by byte; the clock and time arithmetic are SQLite's), and the row model: a local row as the JSON
// object that travels to the cloud, and JSON values back as SQL values.
// Nothing here opens a connection or a transaction: each call works inside whatever its caller holds.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "base/json.hpp"
#include "db/sqlite.hpp"

namespace tcg::cloud {

// Cloud row data: an object whose keys are written in ascending byte order.
using DataJson = nlohmann::json;

inline constexpr std::array<std::string_view, 7> kSyncedTables = {
    "collection_items", "decks", "deck_cards", "deck_categories", "wishlist_items", "sealed_items", "games"};
inline constexpr std::string_view kEpochCursor = "1970-01-01T00:00:00.000Z";

struct ParentLink {
  std::string_view child, local_column, parent, uid_column;
};
inline constexpr std::array<ParentLink, 3> kParentLinks = {{
    {"deck_cards", "deck_id", "decks", "deck_uid"},
    {"deck_categories", "deck_id", "decks", "deck_uid"},
    {"games", "deck_id", "decks", "deck_uid"},
}};

bool is_synced_table(std::string_view table);
// The link of a deck child, or nothing for a table that hangs below no deck.
const ParentLink* parent_link(std::string_view child);

// "COALESCE(strftime('%Y-%m-%dT%H:%M:%fZ', X), X)": any date-time text SQLite reads in the sync form,
// any other text unchanged.
std::string norm_sql(std::string_view expr);

// The columns of a synced table with their declared types, in column order ("PRAGMA table_info"; callers
// pass only our names), and their names alone. `default_sql` is the column's declared DEFAULT as the
// schema writes it (an SQL literal of our own schema), nothing for a column without one.
struct TableColumn {
  std::string name, type;
  bool not_null = false;
  std::optional<std::string> default_sql;
};
Result<std::vector<TableColumn>> table_column_types(db::Connection& conn, std::string_view table);
Result<std::vector<std::string>> table_columns(db::Connection& conn, std::string_view table);
// The largest integer a received INTEGER value may hold: the 32-bit range, so that the sums the pages
// take over a whole collection (SUM fails on a total beyond 64 bits) stay within 64 bits however many
// rows arrive.
inline constexpr int64_t kMaxSyncedInteger = 2147483647;
// True when a received value goes into a column of the declared type as the same type, by the column's
// affinity: for INTEGER an integer within kMaxSyncedInteger either way or a boolean, for REAL a finite
// number or a boolean, for TEXT a string (or an array or object, written as its JSON text); for the
// others anything but a number that is not finite. Null fits every column (NOT NULL is the table's to
// refuse).
bool fits_column(std::string_view declared_type, const Json& value);

// The value under `key`, or `fallback` when absent, NULL or unreadable. Never fails.
std::string sync_state_get(db::Connection& conn, std::string_view key, std::string_view fallback);
Status sync_state_set(db::Connection& conn, std::string_view key, std::string_view value);
Status sync_state_remove(db::Connection& conn, std::string_view key);

// The text in the sync form when SQLite reads it as a time, else the text itself. Never fails.
std::string normalize_timestamp(db::Connection& conn, std::string_view text);
// SQLite's current time in the sync form.
Result<std::string> sync_now(db::Connection& conn);

// The push cursor (timestamp as stored, uid). A stored cursor later than now reads as (now, "").
Result<std::pair<std::string, std::string>> read_push_cursor(db::Connection& conn);

struct SyncEvent {
  std::string at;
  std::string summary;
};
void to_json(Json& j, const SyncEvent& e);
// Stores {"at": now, "summary"} under `key`; every failure is dropped.
void record_sync_event(db::Connection& conn, std::string_view key, std::string_view summary);
// The event under `key`; nothing unless it is an object with both members as texts.
std::optional<SyncEvent> read_sync_event(db::Connection& conn, std::string_view key);

// An SQL value to bind.
using SqlValue = std::variant<db::Null, int64_t, double, std::string>;
// null → NULL, true/false → 1/0, an integer within i64 → INTEGER, above it or with a fraction → REAL,
// a string → TEXT, an array or object → TEXT of its compact JSON.
SqlValue json_to_sql_value(const Json& value);
SqlValue json_to_sql_value(const DataJson& value);
void bind_value(db::Statement& st, int index, const SqlValue& value);

// The value a received null stands for in `column`: the declared default of a nullable column that has
// one (the readers of such a column, the condition or finish of a copy, a pod size, take every value
// but null, and a missing value means the default), else nothing: null is stored as it is, or refused
// by NOT NULL.
Result<std::optional<SqlValue>> null_stands_for(db::Connection& conn, const TableColumn& column);

// The row of a statement as cloud data: every column by `names` (position n → column n) except id, uid,
// updated_at, __norm_updated and `excluded`; NULL → null, a non-finite real → null, text made valid
// UTF-8, a BLOB left out.
Result<DataJson> row_to_json(const db::Statement& row, const std::vector<std::string>& names,
                             const std::vector<std::string_view>& excluded);

}  // namespace tcg::cloud
