#pragma once
// The value of collection copies reckoned here exactly as SQLite reckons `ci.quantity *
// price_expr_for_currency(…)` over an entry and its owned printing: a walk of the entries beside the
// owned printings (both in id order) values each entry without seeking its printing in SQL. Only the
// storage classes the program writes are reckoned (an integer quantity, an integer or NULL foil flag, a
// text or NULL condition, real or NULL prices); a row holding another reads as not reckoned, and the
// caller takes the SQL's way instead.
#include <array>
#include <optional>

#include "base/result.hpp"
#include "db/sqlite.hpp"
#include "db/stored_sums.hpp"

namespace tcg {

// Where a walk's statements hold the columns the value reads: the entry's quantity, foil flag and
// condition; the owned printing's normal and foil price of the currency (price_columns_for_currency).
struct CopyColumns {
  int quantity, foil, condition;
  int normal, foil_price;
};

class CopyValues {
 public:
  // The condition factors as SQLite reads their literals.
  static Result<CopyValues> read(db::Connection& conn);

  // The value of the entry at `entry` with its owned printing at `owned`: false when a column holds a
  // storage class not reckoned here. `value` is empty where SQLite's is NULL (a product that is not a
  // number).
  bool value(const db::Statement& entry, const db::Statement& owned, const CopyColumns& at,
             std::optional<double>& value) const;

 private:
  std::array<double, std::size(db::kConditionFactors)> factors_{};
  double other_ = 1;
};

}  // namespace tcg
