/*
 * Applies one edit, deletion, move or trade mark to a list of collection entries and counts the
 * rows affected. Each public function prepares its SQL first, so a statement that cannot be
 * prepared returns before a transaction is open. It then gives for_each_id a callback that runs
 * the statement for one id and reports a count. The total is returned only once the commit has
 * succeeded.
 */
#include "collection/bulk_edits.hpp"

#include "db/collection_batch.hpp"

namespace tcg {

Status read_json(const Json& v, BulkCollectionEdit& out) {
  return read_record(v, "BulkCollectionEdit", "ids", out.ids, "condition", out.condition, "foil", out.foil, "language",
                     out.language, "location", out.location, "quantity_delta", out.quantity_delta);
}

namespace {

// Runs `run(id)` for every id inside one transaction, the portfolio's sums fixed once at its end, and
// sums what it counts.
template <class Run>
Result<uint64_t> for_each_id(db::Connection& conn, const std::vector<int64_t>& ids, Run run) {
  TCG_ASSIGN(db::CollectionBatch tx, db::CollectionBatch::begin(conn));
  uint64_t count = 0;
  for (int64_t id : ids) {
    TCG_ASSIGN(uint64_t n, run(id));
    count += n;
  }
  TCG_TRY(tx.commit());
  return count;
}

// The connection's change count belongs to its latest statement, so it must be read before another
// one runs.
Result<uint64_t> changed(db::Connection& conn, Status s) {
  if (!s.ok()) return std::move(s).error();
  return static_cast<uint64_t>(conn.changes());
}

}  // namespace

Result<uint64_t> update_entries(db::Connection& conn, const BulkCollectionEdit& edit) {
  // An absent member binds as NULL and COALESCE then picks the old value. Quantity 3 with a delta
  // of -5 gives MAX(1, -2) = 1. SQLite counts each matched row as changed, even when its values
  // stay the same.
  TCG_ASSIGN(db::Statement st,
             conn.prepare("UPDATE collection_items SET condition = COALESCE(?2, condition), foil = COALESCE(?3, foil), "
                          "language = COALESCE(?4, language), location = COALESCE(?5, location), "
                          "quantity = MAX(1, quantity + COALESCE(?6, 0)) WHERE id = ?1"));
  return for_each_id(conn, edit.ids, [&](int64_t id) {
    return changed(conn, st.execute(id, edit.condition, edit.foil, edit.language, edit.location, edit.quantity_delta));
  });
}

Result<uint64_t> remove_entries(db::Connection& conn, const std::vector<int64_t>& ids) {
  TCG_ASSIGN(db::Statement st, conn.prepare("DELETE FROM collection_items WHERE id = ?1"));
  return for_each_id(conn, ids, [&](int64_t id) { return changed(conn, st.execute(id)); });
}

Result<uint64_t> move_entries_to_wishlist(db::Connection& conn, const std::vector<int64_t>& ids,
                                          const std::string& now) {
  TCG_ASSIGN(db::Statement copy,
             conn.prepare("INSERT INTO wishlist_items (scryfall_id, quantity, foil, priority, notes, added_at) "
                          "SELECT scryfall_id, quantity, foil, 0, notes, ?2 FROM collection_items WHERE id = ?1"));
  TCG_ASSIGN(db::Statement remove, conn.prepare("DELETE FROM collection_items WHERE id = ?1"));
  return for_each_id(conn, ids, [&](int64_t id) -> Result<uint64_t> {
    TCG_ASSIGN(uint64_t copied, changed(conn, copy.execute(id, now)));
    // No entry has this id, so there is nothing to delete or count. An id listed twice ends here
    // the second time, because its first pass deleted the row.
    if (copied == 0) return uint64_t{0};
    TCG_TRY(remove.execute(id));
    return uint64_t{1};
  });
}

Result<uint64_t> mark_entries_for_trade(db::Connection& conn, const std::vector<int64_t>& ids, bool on) {
  TCG_ASSIGN(db::Statement st, conn.prepare("UPDATE collection_items SET for_trade = ?2 WHERE id = ?1"));
  return for_each_id(conn, ids, [&](int64_t id) { return changed(conn, st.execute(id, on)); });
}

}  // namespace tcg
