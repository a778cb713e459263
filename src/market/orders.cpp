/*
 * Turns a cart into an order and reads orders back with their lines. check_out_cart copies the
 * cart into memory, then writes the order, its lines, the stock changes and the sale, which take
 * effect together at the commit. The unit price is copied into each order line, so read_orders
 * reports the price charged and not the listing's present one. Item counts are summed from the
 * lines with saturating addition and are not stored with the order.
 */
#include "market/orders.hpp"

#include <algorithm>

#include "base/money.hpp"
#include "db/read_columns.hpp"
#include "market/accounts.hpp"
#include "market/listings.hpp"

namespace tcg {

void to_json(Json& j, const CheckoutResult& r) {
  write_record(j, "order_id", r.order_id, "total", r.total, "item_count", r.item_count);
}

void to_json(Json& j, const OrderLine& l) {
  write_record(j, "card_name", l.card_name, "quantity", l.quantity, "unit_price", l.unit_price);
}

void to_json(Json& j, const Order& o) {
  write_record(j, "id", o.id, "status", o.status, "total", o.total, "created_at", o.created_at, "item_count",
               o.item_count, "lines", o.lines);
}

namespace {

// One cart line joined with its listing, as both stood when checkout read them: wanted comes from
// the cart, price and stock from the listing.
struct CartRow {
  int64_t listing_id = 0;
  std::string scryfall_id;
  double price = 0;
  int64_t wanted = 0;
  int64_t stock = 0;
};

}  // namespace

Result<CheckoutResult> check_out_cart(db::Connection& conn, int64_t user, const std::string& now) {
  TCG_ASSIGN(db::Transaction tx, db::Transaction::begin(conn));
  std::vector<CartRow> rows;
  {
    // The inner join drops cart lines whose listing is gone, so a cart holding nothing else counts
    // as empty. The enclosing block destroys the statement before the updates below touch the
    // tables it reads.
    TCG_ASSIGN(db::Statement st,
               conn.prepare("SELECT ci.listing_id, l.scryfall_id, l.price, ci.quantity, l.quantity FROM cart_items ci "
                            "JOIN marketplace_listings l ON l.id = ci.listing_id WHERE ci.user_id = ?1 "
                            "ORDER BY ci.added_at, ci.id"));
    st.bind(1, user);
    TCG_TRY(db::each_row(st, [&](const db::Statement& row) -> Status {
      CartRow r;
      TCG_TRY(db::read_columns(row, 0, r.listing_id, r.scryfall_id, r.price, r.wanted, r.stock));
      rows.push_back(std::move(r));
      return ok();
    }));
  }
  if (rows.empty()) return AppError::invalid_input("your cart is empty");

  // The order goes in first, with total 0, because its lines need its id; the real total is filled
  // in once the lines are known.
  TCG_ASSIGN(db::Statement * order, conn.cached("INSERT INTO orders (buyer_id, seller_id, status, total, created_at) "
                                                "VALUES (?1, NULL, 'paid', 0, ?2)"));
  TCG_TRY(order->execute(user, now));
  CheckoutResult result;
  // Read at once, since the next insert on this connection replaces the last row id.
  result.order_id = conn.last_insert_rowid();

  TCG_ASSIGN(db::Statement * line,
             conn.cached("INSERT INTO order_items (order_id, listing_id, scryfall_id, quantity, unit_price) "
                         "VALUES (?1, ?2, ?3, ?4, ?5)"));
  TCG_ASSIGN(db::Statement * take_stock,
             conn.cached("UPDATE marketplace_listings SET quantity = quantity - ?2 WHERE id = ?1"));
  TCG_ASSIGN(db::Statement * mark_sold,
             conn.cached("UPDATE marketplace_listings SET status = 'sold' WHERE id = ?1 AND quantity <= 0"));
  MoneySum sum;
  for (const CartRow& r : rows) {
    // A line short of stock is served in part: 3 wanted with 2 in stock takes 2. A stock of 0
    // gives 0, and the line is skipped without an error.
    const int64_t take = std::min(r.wanted, r.stock);
    if (take <= 0 || !purchasable_price(r.price)) continue;
    TCG_TRY(line->execute(result.order_id, r.listing_id, r.scryfall_id, take, r.price));
    TCG_TRY(take_stock->execute(r.listing_id, take));
    // Must follow take_stock, as it looks at the reduced quantity: 2 in stock less 2 taken leaves
    // 0 and the listing becomes sold, while 5 less 2 leaves 3 and the status stays.
    TCG_TRY(mark_sold->execute(r.listing_id));
    result.item_count = saturating_add(result.item_count, take);
    // 2 copies at 1.25 and 3 at 0.50 bring the total to 4.00.
    sum.add(r.price, take);
  }
  // The order row inserted above exists by now; returning before the commit is what discards it.
  if (result.item_count == 0) return AppError::invalid_input("items in your cart are no longer in stock");

  result.total = sum.total();
  TCG_ASSIGN(db::Statement * total, conn.cached("UPDATE orders SET total = ?2 WHERE id = ?1"));
  TCG_TRY(total->execute(result.order_id, result.total));
  TCG_ASSIGN(db::Statement * sale, conn.cached("INSERT INTO transactions (order_id, amount, kind, status, created_at) "
                                               "VALUES (?1, ?2, 'sale', 'recorded', ?3)"));
  TCG_TRY(sale->execute(result.order_id, result.total, now));
  TCG_ASSIGN(db::Statement * empty, conn.cached("DELETE FROM cart_items WHERE user_id = ?1"));
  // Deletes by user and not by listing, so cart lines that the join above left out go as well.
  TCG_TRY(empty->execute(user));
  TCG_TRY(tx.commit());
  return result;
}

Result<std::vector<Order>> read_orders(db::Connection& conn) {
  TCG_ASSIGN(db::Statement * st,
             conn.cached("SELECT id, status, total, created_at FROM orders ORDER BY created_at DESC, id DESC"));
  TCG_ASSIGN(std::vector<Order> out, db::collect_rows(*st, [&](const db::Statement& row) -> Result<Order> {
               Order o;
               TCG_TRY(db::read_columns(row, 0, o.id, o.status, o.total, o.created_at));
               return o;
             }));
  TCG_ASSIGN(db::Statement * lines,
             conn.cached("SELECT COALESCE(p.name, oi.scryfall_id), oi.quantity, oi.unit_price FROM order_items oi "
                         "LEFT JOIN card_printings p ON p.scryfall_id = oi.scryfall_id WHERE oi.order_id = ?1 "
                         "ORDER BY oi.id"));
  for (Order& o : out) {
    // One statement serves the orders in turn. SQLite refuses to bind a statement that has been
    // stepped and not reset, so the reset comes first.
    lines->reset();
    lines->bind(1, o.id);
    TCG_TRY(db::each_row(*lines, [&](const db::Statement& row) -> Status {
      OrderLine l;
      TCG_TRY(db::read_columns(row, 0, l.card_name, l.quantity, l.unit_price));
      // Two lines of 2 and 3 copies give an item_count of 5.
      o.item_count = saturating_add(o.item_count, l.quantity);
      o.lines.push_back(std::move(l));
      return ok();
    }));
  }
  return out;
}

}  // namespace tcg
