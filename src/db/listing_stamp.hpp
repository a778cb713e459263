#pragma once
// The collection listing's stamp: one value in listing_stamp that triggers replace with a new random
// one whenever any connection, in any process, writes a value the collection listing shows (an entry,
// its printing's or card's listed columns, its owned prices), schema version 29 on. A listing written
// under a stamp is the listing for as long as the stamp reads the same (the currency and the active
// game aside, which the reader keys by itself); read in the same transaction as the rows, the stamp
// and the listing are of one moment. A stamp is random, so two databases (a backup beside its
// original after either is written, a file put in another's place) do not share one by chance; a
// write rolled back leaves the stamp it found. The table and its triggers are declared with the other
// stored tables (db/stored_sums.hpp).
#include <cstdint>

#include "db/sqlite.hpp"

namespace tcg::db {

// The stored stamp; a database without one (not yet migrated) fails.
Result<int64_t> read_listing_stamp(Connection& conn);

}  // namespace tcg::db
