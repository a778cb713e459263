#include "db/collection_batch.hpp"

namespace tcg::db {

Result<CollectionBatch> CollectionBatch::begin(Connection& conn) {
  TCG_ASSIGN(Transaction tx, Transaction::begin(conn));
  TCG_TRY(conn.exec("INSERT OR IGNORE INTO portfolio_batch (id) VALUES (1)"));
  const bool owns = conn.changes() == 1;
  return CollectionBatch(conn, std::move(tx), owns);
}

Status CollectionBatch::commit() {
  // Deleting the row adds the staged pairs to the sums (its trigger).
  if (owns_) TCG_TRY(conn_->exec("DELETE FROM portfolio_batch"));
  owns_ = false;
  return tx_.commit();
}

}  // namespace tcg::db
