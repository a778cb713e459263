#pragma once
// The user's cart: one line per listing, its quantity never above the listing's stock at the moment it
// is set. Lines join their listing when read: a line whose listing was deleted drops out of the cart
// (the row stays until the cart is cleared or checked out); a line whose listing went back to draft or
// sold stays, and checkout still buys it while the listing has stock. A line whose listing's price is
// beyond kMaxListingPrice (stored before the bound) is left out like a deleted one, and never sold.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/json.hpp"
#include "base/result.hpp"
#include "db/sqlite.hpp"

namespace tcg {

struct CartLine {
  int64_t id = 0;  // the cart line's own id
  int64_t listing_id = 0;
  std::optional<std::string> card_name;
  std::optional<std::string> image_small;
  std::string condition;
  bool foil = false;
  double unit_price = 0;  // the listing's current price
  int64_t quantity = 0;
  int64_t available = 0;  // the listing's current stock
};
void to_json(Json& j, const CartLine& l);

struct Cart {
  std::vector<CartLine> lines;  // oldest first
  double total = 0;             // exact sum of unit_price × quantity, rounded to cents
  int64_t item_count = 0;       // copies
};
void to_json(Json& j, const Cart& c);

// Adds `quantity` copies (below 1 counts as 1) of an active listing to the user's line of it, or makes
// the line, never above the stock. Refusals: "listing is not available" (no active listing of that id,
// or one priced beyond kMaxListingPrice), then "listing is out of stock". A failing lookup is its database error: only a listing or line that
// is really absent takes the refusal or the insert.
Status add_cart_line(db::Connection& conn, int64_t user, int64_t listing_id, int64_t quantity, const std::string& now);
Result<Cart> read_cart(db::Connection& conn, int64_t user);
// Below 1 removes the line; otherwise the smaller of `quantity` and the listing's stock (a stock below 1
// counts as 1), or `quantity` as given when the line's listing is gone. An unknown line is no error.
Status set_cart_line_quantity(db::Connection& conn, int64_t line, int64_t quantity);
Status remove_cart_line(db::Connection& conn, int64_t line);
Status clear_cart_lines(db::Connection& conn, int64_t user);

}  // namespace tcg
