#pragma once
// A transaction for writes of many collection entries at once (imports, edits of a selection, a
// collection replaced by a sync). The portfolio's per-snapshot sums (portfolio_snapshots) are not
// updated entry by entry inside it: the entries written are staged by printing, and commit() adds
// their pairs to the sums in one pass over the staged printings' history before the transaction
// commits. Whatever else is
// written inside it (the history, the printings, single entries) keeps the sums exact; a rollback
// leaves sums and entries as they were. Other connections never see the staged rows.
#include "db/sqlite.hpp"

namespace tcg::db {

class CollectionBatch {
 public:
  // Begins a transaction (a savepoint inside a caller's) in batch mode. Inside a caller's batch it
  // joins that one: the sums are fixed when the outer batch commits.
  static Result<CollectionBatch> begin(Connection& conn);
  CollectionBatch(CollectionBatch&&) noexcept = default;

  // Fixes the sums and commits. A failure rolls everything back when the batch goes.
  Status commit();

 private:
  CollectionBatch(Connection& conn, Transaction tx, bool owns) : conn_(&conn), tx_(std::move(tx)), owns_(owns) {}
  Connection* conn_;
  Transaction tx_;
  bool owns_;  // this batch opened batch mode, so it closes it
};

}  // namespace tcg::db
