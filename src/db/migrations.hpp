#pragma once
#include "db/sqlite.hpp"

namespace tcg::db {

inline constexpr int64_t kSchemaVersion = 15;

// Brings the database to kSchemaVersion. A failed step writes no version, so the next start retries.
Status run_migrations(Connection& conn);

}  // namespace tcg::db
