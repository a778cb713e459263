#include "collection/copy_values.hpp"

#include <cmath>
#include <string>

namespace tcg {

Result<CopyValues> CopyValues::read(db::Connection& conn) {
  std::string sql = "SELECT ";
  for (const db::ConditionFactor& f : db::kConditionFactors) sql.append(f.factor).append(", ");
  sql.append(db::kOtherConditionFactor);
  TCG_ASSIGN(db::Statement st, conn.prepare(sql));
  TCG_ASSIGN(bool row, st.step());
  if (!row) return AppError::database(db::no_rows_text());
  CopyValues out;
  for (size_t i = 0; i < out.factors_.size(); ++i) {
    TCG_ASSIGN(out.factors_[i], st.read_double(static_cast<int>(i)));
  }
  TCG_ASSIGN(out.other_, st.read_double(static_cast<int>(out.factors_.size())));
  return out;
}

bool CopyValues::value(const db::Statement& entry, const db::Statement& owned, const CopyColumns& at,
                       std::optional<double>& value) const {
  using db::ValueType;
  if (entry.column_type(at.quantity) != ValueType::Integer) return false;
  const ValueType foil = entry.column_type(at.foil), condition = entry.column_type(at.condition);
  const ValueType normal = owned.column_type(at.normal), foil_price = owned.column_type(at.foil_price);
  if ((foil != ValueType::Integer && foil != ValueType::Null) ||
      (condition != ValueType::Text && condition != ValueType::Null) ||
      (normal != ValueType::Real && normal != ValueType::Null) ||
      (foil_price != ValueType::Real && foil_price != ValueType::Null))
    return false;
  // The copy's price: CASE WHEN foil = 1 THEN COALESCE(foil price, normal, 0) ELSE COALESCE(normal, 0)
  // END, the 0 an integer.
  int price_col = -1;
  if (foil == ValueType::Integer && entry.get_int(at.foil) == 1 && foil_price == ValueType::Real)
    price_col = at.foil_price;
  else if (normal == ValueType::Real) price_col = at.normal;
  // CASE condition WHEN 'LP' THEN 0.85 … ELSE 1.0 END, the codes compared by their bytes.
  double factor = other_;
  if (condition == ValueType::Text) {
    const std::string_view code = entry.get_text_view(at.condition);
    for (size_t i = 0; i < factors_.size(); ++i) {
      if (code == db::kConditionFactors[i].code) {
        factor = factors_[i];
        break;
      }
    }
  }
  // quantity * price * factor, left to right: an integer times the integer 0 is the integer 0; a real
  // product is the doubles' product, NULL when it is not a number.
  double product = 0;
  if (price_col >= 0) {
    product = static_cast<double>(entry.get_int(at.quantity)) * owned.get_double(price_col);
    if (std::isnan(product)) {
      value.reset();
      return true;
    }
  }
  product *= factor;
  if (std::isnan(product)) value.reset();
  else value = product;
  return true;
}

}  // namespace tcg
