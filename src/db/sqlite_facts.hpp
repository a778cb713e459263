#pragma once
// Two facts of an open connection for callers that judge a failure or place a file themselves, without
// sqlite3.h: whether its last failure was the table refusing the values, and where its database lives.
#include <string>

#include "db/sqlite.hpp"

namespace tcg::db {

// True when the last failure was the table refusing the values themselves: a constraint (NOT NULL,
// CHECK, UNIQUE, FOREIGN KEY) or a value of a type the column does not take.
bool refused_values(const Connection& conn);
// The file of the main database; empty for an in-memory or temporary one.
std::string main_file(const Connection& conn);

}  // namespace tcg::db
