#pragma once
// Listings and the storefront. A listing offers copies of one printing at one price. The user's listings
// are made as drafts (no seller, no store), published ("active") and unpublished ("draft") at will, and
// deleted; checkout sells them down and marks an exhausted one "sold" (orders.hpp). The storefront is
// every active listing with stock, of any seller, the user's own included.
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/json.hpp"
#include "base/result.hpp"
#include "db/sqlite.hpp"

namespace tcg {

// The largest price of one copy, either way from 0. A cart or order line of any quantity, and a total of
// any number of lines, stays a finite amount below it; a listing stored beyond it (before the bound, or
// by hand) cannot be bought.
inline constexpr double kMaxListingPrice = 1'000'000;
// Whether a stored price may be put in a cart and sold: finite and within the bound.
inline bool purchasable_price(double price) { return std::isfinite(price) && std::fabs(price) <= kMaxListingPrice; }

// The argument of create_listing, read by the strict reader: snake_case members, null or missing
// optional members absent, other members ignored.
struct NewListing {
  std::string scryfall_id;               // must be a row of card_printings
  std::optional<std::string> condition;  // "NM" when absent; any text is stored as given
  std::optional<bool> foil;              // false when absent
  double price = 0;                      // stored as given, no rounding; finite, within ±kMaxListingPrice
  std::optional<int64_t> quantity;       // absent or below 1 stores 1
};
Status read_json(const Json& v, NewListing& out);

struct Listing {
  int64_t id = 0;
  std::string scryfall_id;
  std::optional<std::string> card_name;  // null when the printing is not in the catalogue
  std::string condition;
  bool foil = false;
  std::string language;
  double price = 0;
  int64_t quantity = 0;
  std::string status;  // "draft", "active" or "sold"
  std::string created_at;
};
void to_json(Json& j, const Listing& l);

struct StorefrontListing {
  int64_t id = 0;
  std::string scryfall_id;
  std::optional<std::string> card_name;
  std::optional<std::string> image_small;
  std::optional<std::string> set_code;
  std::string condition;
  bool foil = false;
  double price = 0;
  int64_t quantity = 0;  // at least 1
  std::string seller;    // the seller profile's business name, or "Local Seller"
};
void to_json(Json& j, const StorefrontListing& l);

// Stores a draft of the user's (language "en", no seller or store) and returns its id. A price that is
// not finite or lies beyond kMaxListingPrice is refused; a printing missing from the catalogue fails on
// its foreign key.
Result<int64_t> insert_listing(db::Connection& conn, const NewListing& listing, const std::string& now);
// Removes the listing, of any seller and status; cart and order lines pointing at it stay. An unknown
// id is no error.
Status remove_listing(db::Connection& conn, int64_t id);
// "active" or "draft", whatever the status was; the stock is not touched, so a sold listing made active
// again stays off the storefront while it has none. An unknown id is no error.
Status set_listing_published(db::Connection& conn, int64_t id, bool active);
// Every listing of every seller and status, newest first.
Result<std::vector<Listing>> read_listings(db::Connection& conn);
// Active listings with stock above 0, newest first.
Result<std::vector<StorefrontListing>> read_storefront(db::Connection& conn);

}  // namespace tcg
