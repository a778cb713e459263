#include "cloud/pull.hpp"

#include <algorithm>
#include <map>
#include <set>

#include "base/clock.hpp"
#include "core/deck_limits.hpp"
#include "db/collection_batch.hpp"

namespace tcg::cloud {

namespace {

constexpr std::string_view kDeferredKey = "deferred_rows";

// Runs a write; false when the table refused it for this row alone: a foreign key (a deck or card not
// here yet), another constraint (NOT NULL, CHECK, UNIQUE) or a type it does not take. Such a row is
// deferred; every other failure (I/O, busy, full) ends the pull.
Result<bool> execute_or_defer(db::Connection& conn, const std::string& sql, const std::vector<SqlValue>& values) {
  TCG_ASSIGN(auto st, conn.prepare(sql));
  for (size_t i = 0; i < values.size(); ++i) bind_value(st, static_cast<int>(i + 1), values[i]);
  Status run = st.run();
  if (run.ok()) return true;
  if (conn.refused_values()) return false;
  return std::move(run).error();
}

std::optional<int64_t> resolve_parent_id(db::Connection& conn, std::string_view parent, const std::string& uid) {
  auto st = conn.prepare("SELECT id FROM " + std::string(parent) + " WHERE uid = ?1");
  if (!st.ok()) return std::nullopt;
  st->bind(1, uid);
  auto row = st->step();
  if (!row.ok() || !*row) return std::nullopt;
  return st->get_int(0);
}

// True when the local row carries a version the cloud is not recorded to hold: a change not yet pushed.
bool has_unpushed_change(db::Connection& conn, std::string_view table, const std::string& uid,
                         const std::string& local_time) {
  auto st = conn.cached("SELECT 1 FROM sync_applied WHERE table_name = ?1 AND uid = ?2 AND updated_at = ?3");
  if (!st.ok()) return true;
  (*st)->bind_all(table, uid, local_time);
  auto row = (*st)->step();
  return !row.ok() || !*row;
}

// True when the local row already holds every value an update with `entries` would write, compared as
// the table compares them (its column affinity applied to the incoming value).
Result<bool> holds_values(db::Connection& conn, const std::string& table, int64_t id,
                          const std::vector<std::pair<std::string, SqlValue>>& entries) {
  std::string sql = "SELECT 1 FROM " + table + " WHERE id = ?";
  for (const auto& entry : entries) sql += " AND " + entry.first + " IS ?";
  TCG_ASSIGN(auto st, conn.prepare(sql));
  st.bind(1, id);
  for (size_t i = 0; i < entries.size(); ++i) bind_value(st, static_cast<int>(i + 2), entries[i].second);
  return st.step();
}

Status record_cloud_version(db::Connection& conn, const RemoteRow& row) {
  const std::string time = normalize_timestamp(conn, row.deleted_at ? *row.deleted_at : row.updated_at);
  TCG_ASSIGN(auto* st, conn.cached("INSERT INTO sync_applied (table_name, uid, updated_at) VALUES (?1, ?2, ?3) "
                                   "ON CONFLICT(table_name, uid) DO UPDATE SET updated_at = excluded.updated_at"));
  return st->execute(row.table_name, row.uid, time);
}

std::vector<RemoteRow> read_remembered(db::Connection& conn) {
  return value_or_default(read_remote_page(sync_state_get(conn, kDeferredKey, "[]")), std::vector<RemoteRow>{},
                          "a deferred list this version cannot read is given up whole, as rows past the "
                          "bound of deferred rows are");
}

Status remember(db::Connection& conn, const std::vector<const RemoteRow*>& rows) {
  if (rows.empty()) return sync_state_remove(conn, kDeferredKey);
  return sync_state_set(conn, kDeferredKey, remote_rows_text(rows));
}

// A uid SQLite would store whole but read back cut at its NUL, in every text function and comparison.
bool unholdable_uid(const RemoteRow& row) { return row.uid.find('\0') != std::string::npos; }

void count(SyncSummary& s, ApplyOutcome outcome) {
  switch (outcome) {
    case ApplyOutcome::Inserted: ++s.inserted; break;
    case ApplyOutcome::Updated: ++s.updated; break;
    case ApplyOutcome::Deleted: ++s.deleted; break;
    case ApplyOutcome::KeptLocal: ++s.kept_local; break;
    case ApplyOutcome::Unchanged: ++s.unchanged; break;
    case ApplyOutcome::Deferred: break;
    case ApplyOutcome::Refused: ++s.dropped; break;
  }
}

// A deck entry holds at most kMaxDeckEntryCopies copies, however it was written; a cloud version with
// more waits, like a value its column cannot hold, for one within the bound.
bool fits_quantity_cap(std::string_view table, std::string_view key, const Json& value) {
  if (table != "deck_cards" || key != "quantity" || !value.is_number_integer()) return true;
  if (value.is_number_unsigned()) return value.get<uint64_t>() <= static_cast<uint64_t>(kMaxDeckEntryCopies);
  return value.get<int64_t>() <= kMaxDeckEntryCopies;
}

bool applied(ApplyOutcome o) {
  return o == ApplyOutcome::Inserted || o == ApplyOutcome::Updated || o == ApplyOutcome::Deleted;
}

}  // namespace

void to_json(Json& j, const SyncSummary& s) {
  write_record(j, "inserted", s.inserted, "updated", s.updated, "deleted", s.deleted, "kept_local", s.kept_local,
               "unchanged", s.unchanged, "quantity_conflicts", s.quantity_conflicts, "deferred", s.deferred, "dropped",
               s.dropped, "cursor", s.cursor);
}

std::vector<const RemoteRow*> parents_first(const std::vector<RemoteRow>& rows) {
  std::vector<const RemoteRow*> order;
  order.reserve(rows.size());
  for (const RemoteRow& r : rows) order.push_back(&r);
  std::stable_partition(order.begin(), order.end(),
                        [](const RemoteRow* r) { return parent_link(r->table_name) == nullptr; });
  return order;
}

Result<std::string> download_point(db::Connection& conn, std::string_view cursor) {
  TCG_ASSIGN(auto st, conn.prepare("SELECT strftime('" + std::string(kSyncStampFormat) + "', ?1, ?2)"));
  st.bind_all(cursor, "-5 seconds");
  TCG_ASSIGN(bool row, st.step());
  if (!row || st.is_null(0)) {
    return AppError::database("the pull cursor " + std::string(cursor) + " is not a time");
  }
  return st.get_text(0);
}

Result<ApplyOutcome> apply_remote_row(db::Connection& conn, const RemoteRow& row, std::vector<std::string>& notes) {
  const std::string& table = row.table_name;
  if (!is_synced_table(table)) return ApplyOutcome::Unchanged;
  if (unholdable_uid(row)) return ApplyOutcome::Refused;
  const std::string incoming = normalize_timestamp(conn, row.updated_at);

  std::optional<int64_t> local_id;
  std::string local_time;
  if (auto st = conn.prepare("SELECT id, COALESCE(updated_at,'') FROM " + table + " WHERE uid = ?1"); st.ok()) {
    st->bind(1, row.uid);
    if (auto found = st->step(); found.ok() && *found) {
      local_id = st->get_int(0);
      local_time = normalize_timestamp(conn, st->get_text(1));
    }
  }

  if (row.deleted_at) {
    if (!local_id) return ApplyOutcome::Unchanged;
    if (local_time > normalize_timestamp(conn, *row.deleted_at)) return ApplyOutcome::KeptLocal;
    TCG_ASSIGN(auto st, conn.prepare("DELETE FROM " + table + " WHERE id = ?1"));
    TCG_TRY(st.execute(*local_id));
    return ApplyOutcome::Deleted;
  }
  const Json data = row_data(row);
  if (!data.is_object()) return ApplyOutcome::Unchanged;

  TCG_ASSIGN(auto columns, table_column_types(conn, table));
  std::map<std::string_view, const TableColumn*> declared;
  for (const auto& column : columns) declared.emplace(column.name, &column);
  const ParentLink* link = parent_link(table);
  std::map<std::string, SqlValue> sorted;  // ascending byte order of the keys
  for (const auto& [key, value] : data.items()) {
    if (key == "id" || key == "uid" || key == "updated_at") continue;
    auto column = declared.find(key);
    if (column == declared.end() || (link && key == link->local_column)) continue;
    // A value its column cannot hold as it is would be stored as another type, and every page reading
    // the column would fail on it: the row waits, like one the table refuses, for a version that fits.
    if (!fits_column(column->second->type, value)) return ApplyOutcome::Deferred;
    if (value.is_null()) {
      // A null where the pages read a value (a copy's condition, a game's pod size) is the column's
      // default, as a row written here without that value holds.
      TCG_ASSIGN(std::optional<SqlValue> stands_for, null_stands_for(conn, *column->second));
      if (stands_for) {
        sorted.insert_or_assign(key, std::move(*stands_for));
        continue;
      }
    }
    if (!fits_quantity_cap(table, key, value)) return ApplyOutcome::Deferred;
    sorted.insert_or_assign(key, json_to_sql_value(value));
  }
  std::vector<std::pair<std::string, SqlValue>> entries(sorted.begin(), sorted.end());

  if (link) {
    auto deck_uid = data.find(std::string(link->uid_column));
    if (deck_uid == data.end() || !deck_uid->is_string()) return ApplyOutcome::Deferred;
    auto deck_id = resolve_parent_id(conn, link->parent, deck_uid->get<std::string>());
    if (!deck_id) return ApplyOutcome::Deferred;
    entries.emplace_back(std::string(link->local_column), *deck_id);
  }

  if (!local_id) {
    std::string names, marks;
    std::vector<SqlValue> values;
    for (auto& [key, value] : entries) {
      names += key + ", ";
      marks += "?, ";
      values.push_back(value);
    }
    values.emplace_back(row.uid);
    values.emplace_back(incoming);
    TCG_ASSIGN(
        bool done,
        execute_or_defer(conn, "INSERT INTO " + table + " (" + names + "uid, updated_at) VALUES (" + marks + "?, ?)",
                         values));
    return done ? ApplyOutcome::Inserted : ApplyOutcome::Deferred;
  }

  if (local_time > incoming) return ApplyOutcome::KeptLocal;
  // One time stamp, two versions: two devices edited the row within one millisecond. The cloud's version
  // wins the tie, as it does on every device that meets it, so all copies settle on the one the cloud holds.
  if (local_time == incoming) {
    TCG_ASSIGN(bool same, holds_values(conn, table, *local_id, entries));
    if (same) return ApplyOutcome::Unchanged;
  }

  std::string stamp = incoming;
  if (declared.count("quantity") && has_unpushed_change(conn, table, row.uid, local_time)) {
    int64_t local_quantity = 0;
    if (auto st = conn.prepare("SELECT COALESCE(quantity,0) FROM " + table + " WHERE id = ?1"); st.ok()) {
      st->bind(1, *local_id);
      if (auto found = st->step(); found.ok() && *found) local_quantity = st->get_int(0);
    }
    int64_t incoming_quantity = 0;
    if (auto q = data.find("quantity");
        q != data.end() && q->is_number_integer() && !(q->is_number_unsigned() && q->get<uint64_t>() > INT64_MAX)) {
      incoming_quantity = q->get<int64_t>();
    }
    if (local_quantity > incoming_quantity) {
      for (auto& [key, value] : entries)
        if (key == "quantity") value = local_quantity;
      notes.push_back(table + ": kept quantity " + std::to_string(local_quantity) + " over the incoming " +
                      std::to_string(incoming_quantity));
      // The merged row is this device's news: stamped now, it goes out with the next push.
      TCG_ASSIGN(stamp, sync_now(conn));
    }
  }
  std::string assignments;
  std::vector<SqlValue> values;
  for (auto& [key, value] : entries) {
    assignments += key + " = ?, ";
    values.push_back(value);
  }
  values.emplace_back(stamp);
  values.emplace_back(*local_id);
  TCG_ASSIGN(bool done,
             execute_or_defer(conn, "UPDATE " + table + " SET " + assignments + "updated_at = ? WHERE id = ?", values));
  if (!done) return ApplyOutcome::Deferred;
  if (stamp == local_time) {
    // Writing the time the row already held reads as a local edit to the touch trigger, which stamped it
    // now: the row takes the cloud's time back.
    TCG_ASSIGN(auto restore,
               conn.prepare("UPDATE " + table + " SET updated_at = ?1 WHERE id = ?2 AND updated_at IS NOT ?1"));
    TCG_TRY(restore.execute(stamp, *local_id));
  }
  return ApplyOutcome::Updated;
}

Result<SyncSummary> apply_pulled(db::Connection& conn, const std::vector<RemoteRow>& rows) {
  SyncSummary summary;
  summary.cursor = sync_state_get(conn, "pull_cursor", kEpochCursor);
  std::vector<RemoteRow> remembered = read_remembered(conn);
  // A newer cloud version of a remembered row replaces it.
  if (!remembered.empty() && !rows.empty()) {
    std::set<std::pair<std::string_view, std::string_view>> waiting, replaced;
    for (const auto& r : remembered) waiting.emplace(r.table_name, r.uid);
    for (const auto& r : rows) {
      if (waiting.count({r.table_name, r.uid})) replaced.emplace(r.table_name, r.uid);
    }
    waiting.clear();
    std::erase_if(remembered, [&](const RemoteRow& r) { return replaced.count({r.table_name, r.uid}) > 0; });
  }
  if (rows.empty() && remembered.empty()) return summary;

  std::string new_cursor = summary.cursor;
  if (!rows.empty()) {
    new_cursor = rows.front().synced_at;
    for (const auto& r : rows) new_cursor = std::max(new_cursor, r.synced_at);
  }

  // A pull may bring a whole collection: the portfolio's sums are fixed once, at the end.
  TCG_ASSIGN(auto tx, db::CollectionBatch::begin(conn));
  // Remembered rows first; those still waiting get another try after the new rows, which may bring
  // their deck. The oldest waiting rows come first throughout.
  std::vector<const RemoteRow*> deferred;
  auto first_try = [&](const RemoteRow& row, bool counted_when_unchanged) -> Status {
    TCG_ASSIGN(ApplyOutcome outcome, apply_remote_row(conn, row, summary.quantity_conflicts));
    if (outcome == ApplyOutcome::Deferred) {
      deferred.push_back(&row);
      return ok();
    }
    if (counted_when_unchanged || applied(outcome) || outcome == ApplyOutcome::Refused) count(summary, outcome);
    if (outcome == ApplyOutcome::Refused) return ok();
    return record_cloud_version(conn, row);
  };
  for (const RemoteRow& row : remembered) TCG_TRY(first_try(row, false));
  for (const RemoteRow* row : parents_first(rows)) TCG_TRY(first_try(*row, true));
  std::vector<const RemoteRow*> still_deferred;
  for (const RemoteRow* row : deferred) {
    TCG_ASSIGN(ApplyOutcome outcome, apply_remote_row(conn, *row, summary.quantity_conflicts));
    if (outcome == ApplyOutcome::Deferred) {
      still_deferred.push_back(row);
      continue;
    }
    if (applied(outcome)) count(summary, outcome);
    TCG_TRY(record_cloud_version(conn, *row));
  }
  // The rows kept waiting are bounded: past the bound the oldest are given up, and counted.
  if (still_deferred.size() > kMaxDeferredRows) {
    const size_t over = still_deferred.size() - kMaxDeferredRows;
    summary.dropped += over;
    still_deferred.erase(still_deferred.begin(), still_deferred.begin() + static_cast<std::ptrdiff_t>(over));
  }
  summary.deferred = still_deferred.size();
  TCG_TRY(remember(conn, still_deferred));
  if (!rows.empty()) TCG_TRY(sync_state_set(conn, "pull_cursor", new_cursor));
  TCG_TRY(tx.commit());
  summary.cursor = new_cursor;
  return summary;
}

std::string pull_event_text(const SyncSummary& s) {
  if (s.inserted + s.updated + s.deleted == 0) return "nothing new";
  std::string out = "received ";
  bool first = true;
  auto part = [&](uint64_t n, const char* what) {
    if (n == 0) return;
    if (!first) out += ", ";
    out += std::to_string(n) + " " + what;
    first = false;
  };
  part(s.inserted, "new");
  part(s.updated, "updated");
  part(s.deleted, "removed");
  return out;
}

Result<SyncSummary> pull_changes(db::Connection& conn, const CloudAccess& access) {
  const std::string stored = sync_state_get(conn, "pull_cursor", kEpochCursor);
  TCG_ASSIGN(std::string since, download_point(conn, stored));
  TCG_ASSIGN(auto rows, fetch_remote_rows(access, since));
  const bool nothing_remembered = sync_state_get(conn, kDeferredKey, "").empty();
  if (rows.empty() && nothing_remembered) {
    SyncSummary summary;
    summary.cursor = stored;
    return summary;
  }
  TCG_ASSIGN(SyncSummary summary, apply_pulled(conn, rows));
  if (!rows.empty()) record_sync_event(conn, "last_pull", pull_event_text(summary));
  return summary;
}

}  // namespace tcg::cloud
