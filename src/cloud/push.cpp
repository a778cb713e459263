#include "cloud/push.hpp"

#include <algorithm>
#include <set>

namespace tcg::cloud {

namespace {

// The condition of a pending row of `table` with the cursor's time bound as ?1: a row not recorded as
// sent in its present version, stamped at or after the time of the last row sent, or recorded as sent in
// another version. A row at the cursor's own time is taken whatever its uid: one written in the same
// millisecond as the last row sent, after that push had read, may sort before the cursor's uid, and by
// uid alone it would never be sent. The rows sent at that time are recorded in their version and are
// not taken again.
std::string pending_rows_where(std::string_view table) {
  const std::string t(table);
  const std::string recorded =
      "SELECT 1 FROM sync_applied a WHERE a.table_name = '" + t + "' AND a.uid = " + t + ".uid";
  return " WHERE " + t + ".uid IS NOT NULL AND " + t + ".updated_at IS NOT NULL AND NOT EXISTS (" + recorded +
         " AND a.updated_at = " + norm_sql(t + ".updated_at") + ") AND (" + norm_sql(t + ".updated_at") +
         " >= " + norm_sql("?1") + " OR EXISTS (" + recorded + "))";
}

// The same for deletions: a push records each deletion it sent at its time.
std::string pending_tombstones_where() {
  return " WHERE " + norm_sql("deleted_at") + " >= " + norm_sql("?1") +
         " AND NOT EXISTS (SELECT 1 FROM sync_applied a WHERE a.table_name = sync_tombstones.table_name"
         " AND a.uid = sync_tombstones.uid AND a.updated_at = " +
         norm_sql("deleted_at") + ")";
}

struct Collected {
  std::vector<PushRow> items;
  int64_t rows = 0, tombstones = 0;
};

Result<Collected> collect(db::Connection& conn, const std::string& cursor) {
  Collected out;
  for (std::string_view table : kSyncedTables) {
    std::vector<std::string_view> excluded;
    if (const ParentLink* link = parent_link(table)) excluded.push_back(link->local_column);
    TCG_ASSIGN(auto st, conn.prepare("SELECT *, " + norm_sql("updated_at") + " AS __norm_updated FROM " +
                                     std::string(table) + pending_rows_where(table) + " ORDER BY __norm_updated, uid"));
    st.bind_all(cursor);
    std::vector<std::string> names;
    int uid_col = -1, norm_col = -1;
    for (int i = 0; i < st.column_count(); ++i) {
      names.push_back(st.column_name(i));
      if (names.back() == "uid") uid_col = i;
      if (names.back() == "__norm_updated") norm_col = i;
    }
    if (uid_col < 0 || norm_col < 0) {
      return AppError::message(std::string(table) + " is missing sync columns; database migration incomplete");
    }
    TCG_TRY(db::each_row(st, [&](const db::Statement& row) -> Status {
      TCG_ASSIGN(DataJson data, row_to_json(row, names, excluded));
      TCG_ASSIGN(std::string uid, row.read_text(uid_col));
      TCG_ASSIGN(std::string updated, row.read_text(norm_col));
      out.items.push_back({std::string(table), std::move(uid), std::move(updated), std::nullopt, std::move(data)});
      ++out.rows;
      return ok();
    }));
  }
  TCG_ASSIGN(auto st, conn.prepare("SELECT table_name, uid, " + norm_sql("deleted_at") +
                                   " AS norm_deleted FROM sync_tombstones" + pending_tombstones_where() +
                                   " ORDER BY norm_deleted, uid"));
  st.bind_all(cursor);
  TCG_TRY(db::each_row(st, [&](const db::Statement& row) -> Status {
    TCG_ASSIGN(std::string table, row.read_text(0));
    TCG_ASSIGN(std::string uid, row.read_text(1));
    TCG_ASSIGN(std::string deleted, row.read_text(2));
    out.items.push_back({std::move(table), std::move(uid), deleted, deleted, std::nullopt});
    ++out.tombstones;
    return ok();
  }));
  return out;
}

}  // namespace

void to_json(Json& j, const PushSummary& s) {
  write_record(j, "rows", s.rows, "tombstones", s.tombstones, "batches", s.batches, "cursor", s.cursor);
}

void to_json(Json& j, const PendingSync& p) {
  write_record(j, "rows", p.rows, "tombstones", p.tombstones, "cursor", p.cursor, "last_push", p.last_push, "last_pull",
               p.last_pull);
}

std::string push_event_text(int64_t rows, int64_t tombstones) {
  if (tombstones == 0) return "sent " + std::to_string(rows) + " change(s)";
  if (rows == 0) return "sent " + std::to_string(tombstones) + " deletion(s)";
  return "sent " + std::to_string(rows) + " change(s) and " + std::to_string(tombstones) + " deletion(s)";
}

Result<PushSummary> push_changes(db::Connection& conn, const CloudAccess& access) {
  TCG_ASSIGN(auto cursor, read_push_cursor(conn));
  Collected collected;
  {
    // One read transaction: the seven tables and the tombstones as of one moment, so a deck and its
    // cards changed together are sent together.
    TCG_ASSIGN(auto read, db::Transaction::read(conn));
    TCG_ASSIGN(collected, collect(conn, cursor.first));
    TCG_TRY(read.commit());
  }
  if (collected.items.empty()) return PushSummary{0, 0, 0, cursor.first};
  std::stable_sort(collected.items.begin(), collected.items.end(), [](const PushRow& a, const PushRow& b) {
    return a.updated_at != b.updated_at ? a.updated_at < b.updated_at : a.uid < b.uid;
  });
  // A row deleted here and then brought back by a pull has a tombstone and a live version: only the later
  // of the two is sent (one upsert cannot name a row twice).
  {
    std::set<std::pair<std::string, std::string>> seen;
    std::vector<PushRow> latest;
    for (auto it = collected.items.rbegin(); it != collected.items.rend(); ++it) {
      if (seen.emplace(it->table_name, it->uid).second) latest.push_back(std::move(*it));
    }
    std::reverse(latest.begin(), latest.end());
    collected.items = std::move(latest);
    collected.rows =
        std::count_if(collected.items.begin(), collected.items.end(), [](const PushRow& r) { return !r.deleted_at; });
    collected.tombstones = static_cast<int64_t>(collected.items.size()) - collected.rows;
  }
  PushSummary summary{collected.rows, collected.tombstones, 0, collected.items.back().updated_at};
  for (size_t begin = 0; begin < collected.items.size(); begin += kPushBatch) {
    const size_t end = std::min(begin + kPushBatch, collected.items.size());
    TCG_TRY(upsert_rows(access, collected.items, begin, end));
    ++summary.batches;
  }
  {
    TCG_ASSIGN(auto write, db::Transaction::begin(conn));
    TCG_TRY(sync_state_set(conn, "push_cursor", collected.items.back().updated_at));
    TCG_TRY(sync_state_set(conn, "push_cursor_uid", collected.items.back().uid));
    // What the cloud now holds: a row edited again since it was read differs from it and stays pending.
    TCG_ASSIGN(auto* record,
               conn.cached("INSERT INTO sync_applied (table_name, uid, updated_at) VALUES (?1, ?2, ?3) "
                           "ON CONFLICT(table_name, uid) DO UPDATE SET updated_at = excluded.updated_at"));
    for (const PushRow& item : collected.items) TCG_TRY(record->execute(item.table_name, item.uid, item.updated_at));
    TCG_TRY(write.commit());
  }
  record_sync_event(conn, "last_push", push_event_text(summary.rows, summary.tombstones));
  return summary;
}

Result<PendingSync> pending_changes(db::Connection& conn) {
  TCG_ASSIGN(auto cursor, read_push_cursor(conn));
  PendingSync out;
  out.cursor = cursor.first;
  for (std::string_view table : kSyncedTables) {
    TCG_ASSIGN(auto st, conn.prepare("SELECT COUNT(*) FROM " + std::string(table) + pending_rows_where(table)));
    st.bind_all(cursor.first);
    TCG_ASSIGN(bool row, st.step());
    if (row) out.rows += st.get_int(0);
  }
  TCG_ASSIGN(auto st, conn.prepare("SELECT COUNT(*) FROM sync_tombstones" + pending_tombstones_where()));
  st.bind_all(cursor.first);
  TCG_ASSIGN(bool row, st.step());
  if (row) out.tombstones = st.get_int(0);
  out.last_push = read_sync_event(conn, "last_push");
  out.last_pull = read_sync_event(conn, "last_pull");
  return out;
}

}  // namespace tcg::cloud
