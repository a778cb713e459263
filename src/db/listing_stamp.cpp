/*
 * Reads the stored listing stamp on the caller's connection.
 */
#include "db/listing_stamp.hpp"

namespace tcg::db {

// Has no WHERE, so it counts on a one-row table.
Result<int64_t> read_listing_stamp(Connection& conn) { return query_int(conn, "SELECT stamp FROM listing_stamp"); }

}  // namespace tcg::db
