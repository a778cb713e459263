#include "db/derived_tables.hpp"

namespace tcg::db {

namespace {

constexpr const char* kRebuildDefaultPrinting = R"sql(
DELETE FROM default_printing;
INSERT INTO default_printing (oracle_id, scryfall_id)
SELECT oracle_id, scryfall_id FROM (
  SELECT oracle_id, scryfall_id,
         ROW_NUMBER() OVER (PARTITION BY oracle_id ORDER BY released_at DESC, scryfall_id DESC) AS rn
  FROM card_printings
)
WHERE rn = 1;
)sql";

constexpr const char* kRebuildOraclePriceFallback = R"sql(
DELETE FROM oracle_price_fallback;
INSERT INTO oracle_price_fallback (oracle_id, usd, usd_foil, eur)
SELECT o.oracle_id, MIN(p.usd), MIN(p.usd_foil), MIN(p.eur)
FROM card_printings o
JOIN prices p ON p.scryfall_id = o.scryfall_id
WHERE p.usd IS NOT NULL OR p.eur IS NOT NULL
GROUP BY o.oracle_id;
)sql";

// Runs a delete-then-insert batch so that it commits whole or not at all.
Status rebuild_atomically(Connection& conn, const char* batch) {
  TCG_ASSIGN(Transaction tx, Transaction::begin(conn));
  TCG_TRY(conn.exec(batch));
  return tx.commit();
}

}  // namespace

Status rebuild_default_printing(Connection& conn) { return rebuild_atomically(conn, kRebuildDefaultPrinting); }

Result<int64_t> rebuild_oracle_price_fallback(Connection& conn) {
  TCG_TRY(rebuild_atomically(conn, kRebuildOraclePriceFallback));
  return query_int(conn, "SELECT COUNT(*) FROM oracle_price_fallback");
}

}  // namespace tcg::db
