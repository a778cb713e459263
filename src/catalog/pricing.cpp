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

}  // namespace tcg
