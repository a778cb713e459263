#include "catalog/pricing.hpp"

namespace tcg {

std::string price_currency(db::Connection& conn) {
  auto value = db::query_opt_text(conn, "SELECT value FROM app_settings WHERE key = 'currency'");
  if (value.ok() && value->has_value()) {
    const std::string& v = **value;
    if (v == "usd" || v == "eur" || v == "tix") return v;
  }
  return "usd";
}

PriceColumnPair price_columns_for_currency(std::string_view currency, std::string_view alias, PriceSource source) {
  const char* normal = "usd";
  const char* foil = "usd_foil";
  if (currency == "eur") {
    normal = "eur";
    foil = source == PriceSource::PriceHistory ? "eur" : "eur_foil";
  } else if (currency == "tix") {
    normal = foil = "tix";
  }
  std::string prefix = std::string(alias) + ".";
  return {prefix + normal, prefix + foil};
}

}  // namespace tcg
