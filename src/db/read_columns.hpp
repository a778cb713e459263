#pragma once
// A record's members from a row's columns in order, each read strictly by its type: the one way a row
// reader fills a record whose members stand in the select list as they stand in the record.
#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>

#include "base/result.hpp"
#include "db/sqlite.hpp"

namespace tcg::db {

// Column `col` into `field`, read strictly by the field's type: a bool by read_bool, an int64_t by
// read_int, a double by read_double, a std::string by read_text, a std::optional<std::string> by
// read_opt_text, a std::optional<double> by read_opt_double. A column of another storage class fails with that read's error and leaves `field`.
template <class T>
Status read_column(const Statement& row, int col, T& field) {
  if constexpr (std::is_same_v<T, bool>) {
    TCG_ASSIGN(field, row.read_bool(col));
  } else if constexpr (std::is_same_v<T, int64_t>) {
    TCG_ASSIGN(field, row.read_int(col));
  } else if constexpr (std::is_same_v<T, double>) {
    TCG_ASSIGN(field, row.read_double(col));
  } else if constexpr (std::is_same_v<T, std::string>) {
    TCG_ASSIGN(field, row.read_text(col));
  } else if constexpr (std::is_same_v<T, std::optional<double>>) {
    TCG_ASSIGN(field, row.read_opt_double(col));
  } else {
    static_assert(std::is_same_v<T, std::optional<std::string>>, "no strict read for this member's type");
    TCG_ASSIGN(field, row.read_opt_text(col));
  }
  return ok();
}

// Columns first, first + 1, … into `fields` in order, each as read_column reads it. The first column
// of another storage class ends the read with its error; the fields before it are set.
template <class... Fields>
Status read_columns(const Statement& row, int first, Fields&... fields) {
  Status status = ok();
  int col = first;
  ((status = read_column(row, col++, fields), status.ok()) && ...);
  return status;
}

}  // namespace tcg::db
