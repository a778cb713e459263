/*
 * Finds out whether a device must choose between two filled sides, and merges them when both are
 * kept. merge_first_sync downloads the whole cloud copy, walks it parents first and asks
 * candidates for local rows with the same natural key; a single match takes over the cloud row's
 * uid. Apart from uids and the children's links to them it changes no row values. Those are
 * settled by the closing pull_changes, which then meets both versions under one uid.
 */
#include "cloud/first_sync.hpp"

#include <algorithm>
#include <map>
#include <set>

namespace tcg::cloud {

namespace {

// The sets are tried in order, and the next one is tried only when the one before found no local
// row or did not apply.
struct KeySets {
  std::string_view table;
  std::vector<std::vector<std::string_view>> sets;
};
// Decks go from strict to loose: first with created_at, then without it. A table not listed here,
// such as games, is never matched by the merge.
const std::vector<KeySets>& natural_keys() {
  static const std::vector<KeySets> keys = {
      {"decks", {{"game", "format", "name", "created_at"}, {"game", "format", "name"}}},
      {"deck_cards", {{"deck_uid", "scryfall_id", "category"}}},
      {"deck_categories", {{"deck_uid", "name"}}},
      {"collection_items", {{"scryfall_id", "condition", "foil", "language"}}},
      {"wishlist_items", {{"scryfall_id", "foil"}}},
      {"sealed_items", {{"game", "product_id"}}},
  };
  return keys;
}

const KeySets* keys_of(std::string_view table) {
  for (const auto& k : natural_keys())
    if (k.table == table) return &k;
  return nullptr;
}

// The local uids a key set finds for one cloud row's data, leaving out rows pull already applied and rows
// this merge already gave a cloud uid; nothing when the key set does not apply to the row.
Result<std::optional<std::vector<std::string>>> candidates(db::Connection& conn, std::string_view table,
                                                           const std::set<std::string>& columns,
                                                           const std::vector<std::string_view>& keys, const Json& data,
                                                           const std::set<std::string>& adopted) {
  std::string where;
  std::vector<SqlValue> values;
  for (std::string_view key : keys) {
    if (!columns.count(std::string(key))) return std::optional<std::vector<std::string>>();
    auto v = data.find(std::string(key));
    // A missing or null key identifies nothing: IS with a null would match each local row that
    // lacks the value.
    if (v == data.end() || v->is_null()) return std::optional<std::vector<std::string>>();
    where += std::string(key) + " IS ? AND ";
    values.push_back(json_to_sql_value(*v));
  }
  const std::string t(table);
  // The key conditions end in "AND ", which the uid test completes: for wishlist_items the text
  // runs "scryfall_id IS ? AND foil IS ? AND uid IS NOT NULL".
  TCG_ASSIGN(auto st, conn.prepare("SELECT uid FROM " + t + " WHERE " + where +
                                   "uid IS NOT NULL AND uid NOT IN (SELECT uid FROM sync_applied WHERE table_name = '" +
                                   t + "')"));
  for (size_t i = 0; i < values.size(); ++i) bind_value(st, static_cast<int>(i + 1), values[i]);
  std::vector<std::string> found;
  while (true) {
    TCG_ASSIGN(bool row, st.step());
    if (!row) break;
    if (st.column_type(0) != db::ValueType::Text) continue;
    std::string uid = st.get_text(0);
    // A matched local row already carries its cloud uid, so looking up its present uid is enough
    // to skip it.
    if (adopted.count(uid)) continue;
    found.push_back(std::move(uid));
    // Two hits already prove the match ambiguous, so the rest need not be read.
    if (found.size() == 2) break;
  }
  return std::optional<std::vector<std::string>>(std::move(found));
}

}  // namespace

void to_json(Json& j, const FirstSyncStatus& s) {
  write_record(j, "first_sync", s.first_sync, "local_rows", s.local_rows, "remote_rows", s.remote_rows, "needs_choice",
               s.needs_choice);
}

void to_json(Json& j, const MergeReport& r) {
  write_record(j, "matched", r.matched, "considered", r.considered, "pulled", r.pulled);
}

Result<FirstSyncStatus> first_sync_check(db::Connection& conn, const CloudAccess& access) {
  FirstSyncStatus status;
  // A cursor that was never stored reads as the epoch through the default, so a new database and
  // one after reset_sync_bookkeeping both count as a first sync.
  status.first_sync = sync_state_get(conn, "push_cursor", kEpochCursor) == kEpochCursor &&
                      sync_state_get(conn, "pull_cursor", kEpochCursor) == kEpochCursor;
  const bool resolved = sync_state_get(conn, "first_sync_resolved", "") == "1";
  // Returns before anything is counted: zero counts here do not mean that the sides are empty. It
  // also spares settled devices the request to the cloud.
  if (!status.first_sync || resolved) return status;
  for (std::string_view table : kSyncedTables) {
    TCG_ASSIGN(int64_t n, db::query_int(conn, "SELECT COUNT(*) FROM " + std::string(table)));
    status.local_rows += static_cast<uint64_t>(n);
  }
  // Deletions not yet sent count as local content. With no rows left, 3 tombstones and 40 cloud
  // rows, local_rows is 3 and a choice is needed.
  TCG_ASSIGN(int64_t tombstones, db::query_int(conn, "SELECT COUNT(*) FROM sync_tombstones"));
  status.local_rows += static_cast<uint64_t>(tombstones);
  TCG_ASSIGN(status.remote_rows, count_cloud_rows(access));
  status.needs_choice = status.local_rows > 0 && status.remote_rows > 0;
  return status;
}

Result<MergeReport> merge_first_sync(db::Connection& conn, const CloudAccess& access) {
  MergeReport report;
  // Downloaded before the transaction begins, so no transaction stays open while the network is
  // slow.
  TCG_ASSIGN(auto rows, fetch_remote_rows(access, kEpochCursor));
  report.considered = rows.size();
  {
    TCG_ASSIGN(auto tx, db::Transaction::begin(conn));
    // The cloud uids given out by this merge, per table: each local row takes at most one cloud row's.
    std::map<std::string, std::set<std::string>> adopted;
    for (const RemoteRow* next : parents_first(rows)) {
      const RemoteRow& row = *next;
      if (row.deleted_at || row.uid.find('\0') != std::string::npos) continue;
      const Json data = row_data(row);
      if (!data.is_object()) continue;
      // Also limits the table names to the fixed list before they become part of SQL text.
      const KeySets* keys = keys_of(row.table_name);
      if (!keys) continue;
      const std::string& table = row.table_name;
      TCG_ASSIGN(auto st, conn.prepare("SELECT COUNT(*) FROM " + table + " WHERE uid = ?1"));
      st.bind(1, row.uid);
      TCG_ASSIGN(bool has, st.step());
      // The uid is already known here, so the pull will pair the two without help.
      if (has && st.get_int(0) > 0) continue;
      TCG_ASSIGN(auto column_list, table_columns(conn, table));
      const std::set<std::string> columns(column_list.begin(), column_list.end());
      for (const auto& key_set : keys->sets) {
        TCG_ASSIGN(auto found, candidates(conn, table, columns, key_set, data, adopted[table]));
        // A deck with another created_at finds nothing in the first set but can still match by
        // game, format and name in the second.
        if (!found || found->empty()) continue;
        if (found->size() > 1) break;  // ambiguous: the cloud row stays unmatched
        const std::string& local_uid = found->front();
        TCG_ASSIGN(auto update, conn.prepare("UPDATE " + table + " SET uid = ?2 WHERE uid = ?1"));
        TCG_TRY(update.execute(local_uid, row.uid));
        // Children must follow their deck's new uid. If local deck "a1" becomes "c7", its cards'
        // deck_uid becomes "c7" too, and only then can cloud cards with deck_uid "c7" match them;
        // this is why decks are handled first.
        if (table == "decks") {
          for (const ParentLink& link : kParentLinks) {
            TCG_ASSIGN(auto children,
                       conn.prepare("UPDATE " + std::string(link.child) + " SET " + std::string(link.uid_column) +
                                    " = ?2 WHERE " + std::string(link.uid_column) + " = ?1"));
            TCG_TRY(children.execute(local_uid, row.uid));
          }
        }
        adopted[table].insert(row.uid);
        ++report.matched;
        break;
      }
    }
    TCG_TRY(sync_state_set(conn, "first_sync_resolved", "1"));
    TCG_TRY(tx.commit());
  }
  std::vector<RemoteRow>().swap(rows);  // the closing pull downloads them again: not two copies at once
  // Runs after the commit, so if the pull fails, the matched uids and the recorded choice remain
  // and a later pull can continue from them.
  TCG_ASSIGN(report.pulled, pull_changes(conn, access));
  return report;
}

}  // namespace tcg::cloud
