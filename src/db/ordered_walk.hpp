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

// The key of a row at one column; its bytes stay valid until the statement steps or is reset.
struct RowKey {
  bool blob = false;
  std::string_view bytes;
};

inline RowKey key_of(const Statement& st, int col) {
  return {st.column_type(col) == ValueType::Blob, st.get_text_view(col)};
}

// Negative, zero or positive as `a` orders before, with or after `b`. A text and a blob are never
// equal, as in SQLite.
inline int compare_keys(const RowKey& a, const RowKey& b) {
  if (a.blob != b.blob) return a.blob ? 1 : -1;
  return a.bytes.compare(b.bytes);
}

// A statement walked one row at a time beside another statement's rows, ordered by its column `key`:
// row() is its current row and key() that row's key while more() holds.
class OrderedCursor {
 public:
  OrderedCursor(Statement& st, int key) : st_(st), key_column_(key) {}
  OrderedCursor(const OrderedCursor&) = delete;
  OrderedCursor& operator=(const OrderedCursor&) = delete;

  // Steps to the next row (the first, on the first call).
  Status next() {
    TCG_ASSIGN(more_, st_.step());
    if (more_) key_ = key_of(st_, key_column_);
    return ok();
  }
  bool more() const { return more_; }
  const Statement& row() const { return st_; }
  const RowKey& key() const { return key_; }

 private:
  Statement& st_;
  int key_column_;
  bool more_ = false;
  RowKey key_;
};

}  // namespace tcg::db
