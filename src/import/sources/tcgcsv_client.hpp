#pragma once
// The tcgcsv mirror of TCGplayer's catalogue and prices: its game categories, its three documents (a
// category's groups, a group's products, a group's prices) and their readers, the one price picked per
// product, and the keys by which products are matched to local printings. Nothing here touches the
// database or reports progress; everything but tcgcsv_get_json is pure.
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/json.hpp"
#include "base/result.hpp"

namespace tcg {

// TCGplayer's category of a game id (exact): mtg 1, yugioh 2, pokemon 3, lorcana 71; nothing otherwise.
std::optional<uint32_t> tcgcsv_category(std::string_view game);

// The three document addresses below the service's base address (which ends in "/tcgplayer").
std::string tcgcsv_groups_url(std::string_view base, uint32_t category);
std::string tcgcsv_products_url(std::string_view base, uint32_t category, uint32_t group_id);
std::string tcgcsv_prices_url(std::string_view base, uint32_t category, uint32_t group_id);

// Largest tcgcsv document read: the products of the largest set are a few megabytes.
inline constexpr uint64_t kMaxTcgcsvDocument = 48ull << 20;

// GET one document: user agent "TallowmereTCG/0.5 (+local)", 60 s for the whole request, at most
// kMaxTcgcsvDocument bytes (a longer one is a Network failure). Network for a transport failure; InvalidInput "tcgcsv request failed: HTTP status {n} for url ({url})" for a 4xx or
// 5xx answer; InvalidInput "unexpected tcgcsv response: {e}" for a body that is not JSON.
Result<Json> tcgcsv_get_json(const std::string& url);

// One kind of request of a refresh (every products request, say): a failed one is left out, but when
// every one failed the refresh ends with the first error.
struct TcgcsvRequests {
  std::optional<AppError> first_error;
  size_t succeeded = 0;
  size_t failed = 0;

  template <class T>
  std::optional<T> take(Result<T> result) {
    if (result.ok()) {
      ++succeeded;
      return std::move(result).value();
    }
    ++failed;
    if (!first_error) first_error = std::move(result).error();
    return std::nullopt;
  }
  // Requests were made and every one failed.
  bool all_failed() const { return failed > 0 && succeeded == 0; }
};

struct TcgcsvGroup {
  uint32_t group_id = 0;
  std::string name;
  bool operator==(const TcgcsvGroup&) const = default;
};

// Number key -> product id: which product of a group carries which card number.
using ProductNumberMap = std::unordered_map<std::string, uint32_t>;
// Product id -> its one price in US dollars (always above 0).
using ProductPriceMap = std::unordered_map<uint32_t, double>;

// One row of a prices document; a product has one per sub-type (Normal, Holofoil, 1st Edition ...).
struct TcgcsvPriceRow {
  std::optional<double> market_price;
  std::string sub_type_name;
  std::optional<double> mid_price;
};

// The documents' readers never fail: a missing or non-array "results" reads as empty, and an element of
// an unexpected shape is skipped on its own. Ids must be JSON integers from 0 to 2^32-1; a negative,
// fractional or larger id skips its element (it is never truncated onto another product).
std::optional<uint32_t> read_tcgcsv_id(DocView value);

// Groups with an id and a text name, in document order.
std::vector<TcgcsvGroup> read_tcgcsv_groups(const Json& doc);
// Card products by the key of their first "Number" element (a text value); the first product in
// document order keeps a key. Products without a "Number" (sealed products) are left out.
ProductNumberMap read_product_numbers(const Json& doc, std::string_view game);
// The price of every product with a usable row (pick_product_prices).
ProductPriceMap read_product_prices(const Json& doc);

// A product carries a card: its "extendedData" holds an element whose "name" is "Number".
bool is_card_product(const Json& product);

// Per product: the market price of the row with the lowest subtype_rank among rows with a market price
// above 0 (the earliest of equal rank), else the same choice by mid price, else no entry.
ProductPriceMap pick_product_prices(const std::unordered_map<uint32_t, std::vector<TcgcsvPriceRow>>& rows);
// Preference of a sub-type, lower first: normal 0, holofoil 1, reverse holofoil 2, *unlimited* 3,
// *1st edition* 5, anything else 4 (after Unicode lower-casing).
int subtype_rank(std::string_view sub_type_name);

// The key of a card number: the part before "/", trimmed, lower-cased, only letters and digits, without
// leading zeros ("001/165" -> "1", "TG05/TG30" -> "tg05", "000" -> "0"; "" when nothing is left).
std::string plain_number_key(std::string_view number);
// plain_number_key, except for "yugioh": set prefix, "-", the card's digits without the two-letter region
// ("LOB-EN001" -> "lob-1", "SDY-006" -> "sdy-6").
std::string tcgcsv_number_key(std::string_view game, std::string_view number);

// The distinct lower-case words of a set or group name after its first ":" (a code prefix), without
// the word "set".
std::set<std::string> set_name_tokens(std::string_view name);
// Shared words over all words of the two names (0 when either has none).
double set_name_similarity(std::string_view a, std::string_view b);

}  // namespace tcg
