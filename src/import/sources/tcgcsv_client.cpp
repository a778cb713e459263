/*
 * Fetches tcgcsv documents, reads them into plain maps and lists, and normalises card numbers and
 * set names so that two sources can be compared. A caller builds an address, passes it to
 * tcgcsv_get_json and gives the parsed document to a reader; the readers walk "results" and drop
 * elements they can't use. Product numbers become keys through tcgcsv_number_key, which local
 * printings must pass through too, or the lookups would miss. Price rows are gathered per product
 * before pick_product_prices reduces them to one figure.
 */
#include "import/sources/tcgcsv_client.hpp"

#include <chrono>
#include <cmath>
#include <limits>

#include "base/text.hpp"
#include "import/catalog_writer.hpp"

namespace tcg {
namespace {

std::vector<DocView> results_of(const Json& doc) { return DocView(doc)["results"].elements(); }

// The text a key is made of: before the first "/", trimmed, lower-cased.
std::u32string key_text(std::string_view number) {
  const size_t slash = number.find('/');
  return unicode::decode(lower_text(unicode::trim(number.substr(0, slash))));
}

// Letters and digits of the text, then without leading zeros: "0" when only zeros were kept.
std::string alphanumeric_key(const std::u32string& text) {
  // Zeros are stripped after the punctuation is gone, so "-007" gives "7", while inner zeros stay,
  // as in "tg05". An empty result means there is no usable key, which differs from the "0" of an
  // all-zero number.
  std::string kept;
  for (char32_t c : text) {
    if (unicode::is_alphanumeric(c)) unicode::append_utf8(kept, c);
  }
  const size_t first = kept.find_first_not_of('0');
  if (first == std::string::npos) return kept.empty() ? "" : "0";
  return kept.substr(first);
}

bool ascii_letter(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool ascii_digit(char32_t c) { return c >= '0' && c <= '9'; }

// Joins the letters and digits before the first dash to the digits after it: "LOB-EN001" becomes
// "lob" and "001", then "lob-1". A number without a dash falls back to the plain key, so "LOB001"
// gives "lob001".
std::string yugioh_key(std::string_view number) {
  const std::u32string t = key_text(number);
  const size_t dash = t.find(U'-');
  if (dash == std::u32string::npos) return alphanumeric_key(t);
  std::string prefix;
  for (char32_t c : t.substr(0, dash)) {
    if (unicode::is_alphanumeric(c)) unicode::append_utf8(prefix, c);
  }
  // The region code of numbers such as EN001 is two ASCII letters before the first digit.
  std::string rest = unicode::encode(t.substr(dash + 1));
  if (rest.size() >= 3 && ascii_letter(rest[0]) && ascii_letter(rest[1]) && ascii_digit(rest[2])) rest.erase(0, 2);
  std::string digits;
  for (char c : rest) {
    if (ascii_digit(c)) digits += c;
  }
  const size_t first = digits.find_first_not_of('0');
  digits = first == std::string::npos ? (digits.empty() ? "" : "0") : digits.substr(first);
  return prefix + "-" + digits;
}

}  // namespace

std::optional<uint32_t> tcgcsv_category(std::string_view game) {
  if (game == "mtg") return 1;
  if (game == "yugioh") return 2;
  if (game == "pokemon") return 3;
  if (game == "lorcana") return 71;
  return std::nullopt;
}

std::string tcgcsv_groups_url(std::string_view base, uint32_t category) {
  return std::string(base) + "/" + std::to_string(category) + "/groups";
}
std::string tcgcsv_products_url(std::string_view base, uint32_t category, uint32_t group_id) {
  return std::string(base) + "/" + std::to_string(category) + "/" + std::to_string(group_id) + "/products";
}
std::string tcgcsv_prices_url(std::string_view base, uint32_t category, uint32_t group_id) {
  return std::string(base) + "/" + std::to_string(category) + "/" + std::to_string(group_id) + "/prices";
}

Result<Json> tcgcsv_get_json(const std::string& url) {
  TCG_ASSIGN(http::Response response, fetch_catalog_document(url, std::chrono::seconds(60), kMaxTcgcsvDocument));
  // Only 4xx and 5xx are turned away here; the body of another status goes on to the JSON parser,
  // which decides.
  if (response.status >= 400 && response.status <= 599) {
    return AppError::invalid_input("tcgcsv request failed: " + http_status_text(response, url));
  }
  auto parsed = parse_json(response.body);
  if (!parsed.ok()) return AppError::invalid_input("unexpected tcgcsv response: " + parsed.error().detail());
  return std::move(parsed).value();
}

std::optional<uint32_t> read_tcgcsv_id(DocView value) {
  const auto v = value.uint64();
  // Without the range test 4294967297 would be cast to 1 and stand for a different product.
  if (!v || *v > std::numeric_limits<uint32_t>::max()) return std::nullopt;
  return static_cast<uint32_t>(*v);
}

std::vector<TcgcsvGroup> read_tcgcsv_groups(const Json& doc) {
  std::vector<TcgcsvGroup> groups;
  for (const DocView element : results_of(doc)) {
    auto id = read_tcgcsv_id(element["groupId"]);
    auto name = element["name"].string();
    if (id && name) groups.push_back({*id, std::move(*name)});
  }
  return groups;
}

ProductNumberMap read_product_numbers(const Json& doc, std::string_view game) {
  ProductNumberMap numbers;
  for (const DocView product : results_of(doc)) {
    auto id = read_tcgcsv_id(product["productId"]);
    if (!id) continue;
    std::optional<std::string> value;
    for (const DocView data : product["extendedData"].elements()) {
      if (data["name"].string() == "Number") {
        value = data["value"].string();
        // Stops at the first "Number" even if its value isn't text; the product is then left out
        // and a later "Number" isn't consulted.
        break;
      }
    }
    if (!value) continue;
    std::string key = tcgcsv_number_key(game, *value);
    // Under an empty key, unrelated products would share one entry and local printings without a
    // usable number would match it.
    if (!key.empty()) numbers.emplace(std::move(key), *id);
  }
  return numbers;
}

ProductPriceMap read_product_prices(const Json& doc) {
  std::unordered_map<uint32_t, std::vector<TcgcsvPriceRow>> rows;
  for (const DocView row : results_of(doc)) {
    auto id = read_tcgcsv_id(row["productId"]);
    if (!id) continue;
    // A row without a sub-type name is kept with "", which subtype_rank places at 4, ahead of 1st
    // Edition.
    rows[*id].push_back(
        {row["marketPrice"].number(), row["subTypeName"].string().value_or(""), row["midPrice"].number()});
  }
  return pick_product_prices(rows);
}

bool is_card_product(const Json& product) {
  for (const DocView data : DocView(product)["extendedData"].elements()) {
    if (data["name"].string() == "Number") return true;
  }
  return false;
}

ProductPriceMap pick_product_prices(const std::unordered_map<uint32_t, std::vector<TcgcsvPriceRow>>& rows) {
  auto usable = [](const std::optional<double>& price) { return price && std::isfinite(*price) && *price > 0; };
  // The price of the best-ranked row whose `field` is usable, or nothing.
  auto best = [&](const std::vector<TcgcsvPriceRow>& list,
                  std::optional<double> TcgcsvPriceRow::*field) -> std::optional<double> {
    const TcgcsvPriceRow* chosen = nullptr;
    int chosen_rank = 0;
    for (const TcgcsvPriceRow& row : list) {
      if (!usable(row.*field)) continue;
      const int rank = subtype_rank(row.sub_type_name);
      if (!chosen || rank < chosen_rank) {
        chosen = &row;
        chosen_rank = rank;
      }
    }
    return chosen ? chosen->*field : std::nullopt;
  };
  ProductPriceMap prices;
  for (const auto& [product, list] : rows) {
    // The whole list is tried by market price before any mid price counts: a holofoil row with
    // market 5.00 beats a normal row that has only mid 2.00.
    auto price = best(list, &TcgcsvPriceRow::market_price);
    if (!price) price = best(list, &TcgcsvPriceRow::mid_price);
    if (price) prices.emplace(product, *price);
  }
  return prices;
}

int subtype_rank(std::string_view sub_type_name) {
  const std::string name = lower_text(sub_type_name);
  if (name == "normal") return 0;
  if (name == "holofoil") return 1;
  if (name == "reverse holofoil") return 2;
  // The three names above must match in full, these two only in part: "unlimited holofoil" gets 3
  // and "1st edition holofoil" 5. A row ranked 5 is used only when no other sub-type has a usable
  // price.
  if (name.find("unlimited") != std::string::npos) return 3;
  if (name.find("1st edition") != std::string::npos) return 5;
  return 4;
}

std::string plain_number_key(std::string_view number) { return alphanumeric_key(key_text(number)); }

std::string tcgcsv_number_key(std::string_view game, std::string_view number) {
  return game == "yugioh" ? yugioh_key(number) : plain_number_key(number);
}

std::set<std::string> set_name_tokens(std::string_view name) {
  const size_t colon = name.find(':');
  if (colon != std::string_view::npos) name.remove_prefix(colon + 1);
  std::set<std::string> words;
  std::string word;
  auto flush = [&] {
    if (!word.empty() && word != "set") words.insert(word);
    word.clear();
  };
  for (char32_t c : unicode::decode(lower_text(name))) {
    if (unicode::is_alphanumeric(c)) {
      unicode::append_utf8(word, c);
    } else {
      flush();
    }
  }
  // The last word has no separator after it, so the loop leaves it unflushed.
  flush();
  return words;
}

double set_name_similarity(std::string_view a, std::string_view b) {
  const std::set<std::string> x = set_name_tokens(a);
  const std::set<std::string> y = set_name_tokens(b);
  if (x.empty() || y.empty()) return 0;
  size_t shared = 0;
  for (const std::string& w : x) shared += y.count(w);
  // The sum counts shared words twice, hence the subtraction: "Base Set" {base} and "Base Set 2"
  // {base, 2} give 1 / (1 + 2 - 1) = 0.5.
  return static_cast<double>(shared) / static_cast<double>(x.size() + y.size() - shared);
}

}  // namespace tcg
