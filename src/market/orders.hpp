#pragma once
// Checkout and orders. Checkout turns the user's whole cart into one paid order in one transaction: an
// order line for every cart line that can still be served (in stock and priced within kMaxListingPrice,
// whatever its listing's status), the copies
// taken out of the listings' stock, exhausted listings marked "sold", one "sale" transaction row, and the
// cart emptied, skipped lines included. Any failure or refusal leaves stock, cart and orders as before.
#include <cstdint>
#include <string>
#include <vector>

#include "base/json.hpp"
#include "base/result.hpp"
#include "db/sqlite.hpp"

namespace tcg {

struct CheckoutResult {
  int64_t order_id = 0;
  double total = 0;  // rounded to cents
  int64_t item_count = 0;
};
void to_json(Json& j, const CheckoutResult& r);

struct OrderLine {
  std::string card_name;  // the printing's name, or its id when it is not in the catalogue
  int64_t quantity = 0;
  double unit_price = 0;
};
void to_json(Json& j, const OrderLine& l);

struct Order {
  int64_t id = 0;
  std::string status;
  double total = 0;
  std::string created_at;
  int64_t item_count = 0;
  std::vector<OrderLine> lines;  // in stored order
};
void to_json(Json& j, const Order& o);

// Refusals: "your cart is empty" (no line whose listing exists) and "items in your cart are no longer in
// stock" (no line could take a copy); both roll back like a failure.
Result<CheckoutResult> check_out_cart(db::Connection& conn, int64_t user, const std::string& now);
// Every order, whoever bought it, newest first.
Result<std::vector<Order>> read_orders(db::Connection& conn);

}  // namespace tcg
