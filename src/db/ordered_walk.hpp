#pragma once
// Two statements read in the order of a key column, walked side by side: where a join would seek the
// other table's key once per row (a descent of its tree and a dozen key comparisons each time), each
// table is read once, in order. The keys are TEXT columns (NOT NULL), ordered as SQLite's BINARY
// collation orders them: text before blobs, each by its bytes, a prefix before what it begins.
#include <cstdint>
#include <string_view>

#include "base/result.hpp"
#include "db/sqlite.hpp"

namespace tcg::db {

// Negative, zero or positive as the key of `a` at column `ca` orders before, with or after the key of
// `b` at column `cb`. A text and a blob are never equal, as in SQLite.
inline int compare_keys(const Statement& a, int ca, const Statement& b, int cb) {
  const bool a_blob = a.column_type(ca) == ValueType::Blob, b_blob = b.column_type(cb) == ValueType::Blob;
  if (a_blob != b_blob) return a_blob ? 1 : -1;
  return a.get_text_view(ca).compare(b.get_text_view(cb));
}

// A statement walked one row at a time beside another statement's rows: row() is its current row while
// more() holds. Every row it has stepped to is numbered (position()), so a caller can tell whether the
// cursor moved.
class OrderedCursor {
 public:
  explicit OrderedCursor(Statement& st) : st_(st) {}
  OrderedCursor(const OrderedCursor&) = delete;
  OrderedCursor& operator=(const OrderedCursor&) = delete;

  // Steps to the next row (the first, on the first call).
  Status next() {
    TCG_ASSIGN(more_, st_.step());
    ++position_;
    return ok();
  }
  bool more() const { return more_; }
  const Statement& row() const { return st_; }
  int64_t position() const { return position_; }

 private:
  Statement& st_;
  bool more_ = false;
  int64_t position_ = -1;
};

}  // namespace tcg::db
