#pragma once
// Tables derived whole from the catalogue and its prices. Each rebuild deletes and refills its table
// inside one savepoint (a transaction of its own when the caller holds none): readers on other
// connections see the old rows until it commits, and a failure leaves the old rows in place.
#include <cstdint>

#include "db/sqlite.hpp"

namespace tcg::db {

// default_printing: per card id the printing with the latest release date, the greatest printing id
// among equal dates; printings without a date come last. Run by the migrations and after every
// catalogue import.
Status rebuild_default_printing(Connection& conn);

// oracle_price_fallback: per card id the lowest stored usd, usd_foil and eur over the printings that
// have a usd or an eur price (each minimum on its own, so they may come from different printings).
// Returns the number of rows it now holds.
Result<int64_t> rebuild_oracle_price_fallback(Connection& conn);

}  // namespace tcg::db
