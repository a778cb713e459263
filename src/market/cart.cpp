/*
 * Keeps cart rows and turns them into a priced cart. A cart row stores only the listing's id and a
 * quantity, so price, condition and stock are looked up in the listing on each read and are never
 * frozen in the cart. Writes clamp the quantity against the stock of that moment, and reads report
 * the stored quantity beside the current stock without clamping again.
 */
#include "market/cart.hpp"

#include <algorithm>

#include "base/money.hpp"
#include "db/read_columns.hpp"
#include "market/accounts.hpp"
#include "market/listings.hpp"

namespace tcg {

void to_json(Json& j, const CartLine& l) {
  write_record(j, "id", l.id, "listing_id", l.listing_id, "card_name", l.card_name, "image_small", l.image_small,
               "condition", l.condition, "foil", l.foil, "unit_price", l.unit_price, "quantity", l.quantity,
               "available", l.available);
}

void to_json(Json& j, const Cart& c) {
  write_record(j, "lines", c.lines, "total", c.total, "item_count", c.item_count);
}

// The status test sits in the query, so a missing, draft or sold listing gives no row and takes
// the same refusal. Price is judged before stock, which fixes which refusal wins when both fail.
Status add_cart_line(db::Connection& conn, int64_t user, int64_t listing_id, int64_t quantity, const std::string& now) {
  TCG_ASSIGN(db::Statement * stock_of,
             conn.cached("SELECT quantity, price FROM marketplace_listings WHERE id = ?1 AND status = 'active'"));
  stock_of->bind(1, listing_id);
  TCG_ASSIGN(bool listed, stock_of->step());
  if (!listed) return AppError::invalid_input("listing is not available");
  TCG_ASSIGN(int64_t stock, stock_of->read_int(0));
  TCG_ASSIGN(double price, stock_of->read_double(1));
  // Stock and price are already in locals, so the read can be ended before the cart is written.
  stock_of->reset();
  if (!purchasable_price(price)) return AppError::invalid_input("listing is not available");
  if (stock < 1) return AppError::invalid_input("listing is out of stock");
  const int64_t requested = std::max<int64_t>(quantity, 1);

  TCG_ASSIGN(db::Statement * line_of,
             conn.cached("SELECT id, quantity FROM cart_items WHERE user_id = ?1 AND listing_id = ?2 LIMIT 1"));
  line_of->bind(1, user).bind(2, listing_id);
  TCG_ASSIGN(bool has_line, line_of->step());
  if (has_line) {
    TCG_ASSIGN(int64_t line, line_of->read_int(0));
    TCG_ASSIGN(int64_t held, line_of->read_int(1));
    line_of->reset();
    TCG_ASSIGN(db::Statement * update, conn.cached("UPDATE cart_items SET quantity = ?2 WHERE id = ?1"));
    // With a stock of 4, 3 held and 2 requested, the sum 5 is cut to 4. The saturating sum matters
    // for huge requests: a wrapped, negative sum would win the min and be stored.
    return update->execute(line, std::min(stock, saturating_add(held, requested)));
  }
  line_of->reset();
  TCG_ASSIGN(db::Statement * insert,
             conn.cached("INSERT INTO cart_items (user_id, listing_id, quantity, added_at) VALUES (?1, ?2, ?3, ?4)"));
  return insert->execute(user, listing_id, std::min(stock, requested), now);
}

// The inner join drops lines without a listing, while the left join keeps a line whose printing is
// missing, with no name or image. The line id settles the order of lines added at the same time.
// The selected columns must stay in the order of the read_columns arguments below.
Result<Cart> read_cart(db::Connection& conn, int64_t user) {
  TCG_ASSIGN(
      db::Statement * st,
      conn.cached("SELECT ci.id, ci.listing_id, p.name, p.image_small, l.condition, l.foil, l.price, ci.quantity, "
                  "l.quantity FROM cart_items ci JOIN marketplace_listings l ON l.id = ci.listing_id "
                  "LEFT JOIN card_printings p ON p.scryfall_id = l.scryfall_id "
                  "WHERE ci.user_id = ?1 ORDER BY ci.added_at, ci.id"));
  st->bind(1, user);
  Cart cart;
  MoneySum sum;
  TCG_TRY(db::each_row(*st, [&](const db::Statement& row) -> Status {
    CartLine l;
    TCG_TRY(db::read_columns(row, 0, l.id, l.listing_id, l.card_name, l.image_small, l.condition, l.foil, l.unit_price,
                             l.quantity, l.available));
    // A line no checkout would sell, and whose amount may not even be finite, is not part of the cart.
    if (!purchasable_price(l.unit_price)) return ok();
    // Skipped lines have returned by now, so the total, the item count and the lines cover the
    // same set.
    sum.add(l.unit_price, l.quantity);
    cart.item_count = saturating_add(cart.item_count, l.quantity);
    cart.lines.push_back(std::move(l));
    return ok();
  }));
  cart.total = sum.total();
  return cart;
}

// Past the first test quantity is at least 1, and the stock is raised to at least 1 before the
// min, so the update never stores less than 1.
Status set_cart_line_quantity(db::Connection& conn, int64_t line, int64_t quantity) {
  if (quantity < 1) return remove_cart_line(conn, line);
  TCG_ASSIGN(db::Statement * stock_of,
             conn.cached("SELECT l.quantity FROM cart_items ci JOIN marketplace_listings l ON l.id = ci.listing_id "
                         "WHERE ci.id = ?1"));
  stock_of->bind(1, line);
  TCG_ASSIGN(bool found, stock_of->step());
  // Also stands for an unknown line, where the update then matches no row.
  int64_t wanted = quantity;
  if (found) {
    TCG_ASSIGN(int64_t stock, stock_of->read_int(0));
    // For a quantity of 5, a stock of 3 stores 3 and a stock of 0 stores 1.
    wanted = std::min(quantity, std::max<int64_t>(stock, 1));
  }
  stock_of->reset();
  TCG_ASSIGN(db::Statement * update, conn.cached("UPDATE cart_items SET quantity = ?2 WHERE id = ?1"));
  return update->execute(line, wanted);
}

// Also reached from set_cart_line_quantity for quantities below 1.
Status remove_cart_line(db::Connection& conn, int64_t line) {
  TCG_ASSIGN(db::Statement * st, conn.cached("DELETE FROM cart_items WHERE id = ?1"));
  return st->execute(line);
}

Status clear_cart_lines(db::Connection& conn, int64_t user) {
  TCG_ASSIGN(db::Statement * st, conn.cached("DELETE FROM cart_items WHERE user_id = ?1"));
  return st->execute(user);
}

}  // namespace tcg
