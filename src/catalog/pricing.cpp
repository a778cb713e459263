#include "catalog/pricing.hpp"

#include "core/settings.hpp"

namespace tcg {

std::string price_currency(db::Connection& conn) {
  std::optional<std::string> v = read_setting(conn, "currency");
  return v && (*v == "usd" || *v == "eur" || *v == "tix") ? *v : "usd";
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

std::string_view condition_factor_expr() {
  return "(CASE ci.condition WHEN 'LP' THEN 0.85 WHEN 'MP' THEN 0.7 WHEN 'HP' THEN 0.55 WHEN 'DMG' THEN 0.35 "
         "ELSE 1.0 END)";
}

std::string price_expr_for_currency(std::string_view currency, std::string_view alias, PriceSource source) {
  PriceColumnPair cols = price_columns_for_currency(currency, alias, source);
  return "(CASE WHEN ci.foil = 1 THEN COALESCE(" + cols.foil + ", " + cols.normal + ", 0) ELSE COALESCE(" +
         cols.normal + ", 0) END) * " + std::string(condition_factor_expr());
}

std::string wishlist_price_expression(std::string_view currency) {
  PriceColumnPair cols = price_columns_for_currency(currency, "pr");
  return "CASE WHEN wi.foil = 1 THEN COALESCE(" + cols.foil + ", " + cols.normal + ") ELSE " + cols.normal + " END";
}

}  // namespace tcg
