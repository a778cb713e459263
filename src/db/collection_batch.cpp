#include "db/collection_batch.hpp"

#include <string>
#include <unordered_map>

#include "db/stored_sums.hpp"

namespace tcg::db {

namespace {

// The staged printings' pairs added to the sums: the same sums as the batch's end trigger adds, but
// grouped here, where a hash of the few (game, time) keys beats SQLite's sort of every pair (a
// collection of 20,000 entries over 90 days makes 1.8 million).
Status add_staged_pairs(Connection& conn) {
  TCG_ASSIGN(Statement pairs, conn.prepare(staged_portfolio_pairs_sql()));
  struct Sums {
    std::string game, captured_at;
    int64_t pairs = 0;
    double usd = 0, eur = 0, tix = 0;
  };
  std::unordered_map<std::string, Sums> sums;
  std::string key;
  TCG_TRY(each_row(pairs, [&](const Statement& row) -> Status {
    const std::string_view game = row.get_text_view(0), captured_at = row.get_text_view(1);
    key.assign(game).push_back('\x1f');
    key.append(captured_at);
    auto it = sums.find(key);
    if (it == sums.end()) it = sums.emplace(key, Sums{std::string(game), std::string(captured_at)}).first;
    Sums& s = it->second;
    s.pairs += row.get_int(2);
    s.usd += row.get_double(3);
    s.eur += row.get_double(4);
    s.tix += row.get_double(5);
    return ok();
  }));
  TCG_ASSIGN(Statement add, conn.prepare(portfolio_sums_added("VALUES (?1, ?2, ?3, ?4, ?5, ?6)")));
  for (const auto& [_, s] : sums) TCG_TRY(add.execute(s.game, s.captured_at, s.pairs, s.usd, s.eur, s.tix));
  // Deleting the batch's row then finds nothing staged and drops the times left without pairs.
  return conn.exec("DELETE FROM portfolio_pending");
}

}  // namespace

Result<CollectionBatch> CollectionBatch::begin(Connection& conn) {
  // Outside a transaction a row already there was committed by a writer that never closed its batch:
  // this batch takes it over, so what that writer staged is counted too.
  const bool top_level = !conn.in_transaction();
  TCG_ASSIGN(Transaction tx, Transaction::begin(conn));
  TCG_TRY(conn.exec("INSERT OR IGNORE INTO portfolio_batch (id) VALUES (1)"));
  const bool owns = top_level || conn.changes() == 1;
  return CollectionBatch(conn, std::move(tx), owns);
}

Status CollectionBatch::commit() {
  if (owns_) {
    TCG_TRY(add_staged_pairs(*conn_));
    TCG_TRY(conn_->exec("DELETE FROM portfolio_batch"));
  }
  owns_ = false;
  return tx_.commit();
}

}  // namespace tcg::db
