/*
 * Stores listings and reads them back in two views: the full list for managing them and the
 * storefront for buying. A new row starts as a draft, and set_listing_published moves it in and
 * out of the storefront by changing its status alone. Both views take card details from the
 * catalogue at read time, so a listing row holds only the printing's id. The storefront query
 * decides what is offered, by status and stock together.
 */
#include "market/listings.hpp"

#include <cmath>

#include "db/read_columns.hpp"

namespace tcg {

// The quoted names are the JSON members and pair with the field that follows each. condition, foil
// and quantity are optionals, so that insert_listing can tell an absent member from a given one
// and supply the default.
Status read_json(const Json& v, NewListing& out) {
  return read_record(v, "NewListing", "scryfall_id", out.scryfall_id, "condition", out.condition, "foil", out.foil,
                     "price", out.price, "quantity", out.quantity);
}

void to_json(Json& j, const Listing& l) {
  write_record(j, "id", l.id, "scryfall_id", l.scryfall_id, "card_name", l.card_name, "condition", l.condition, "foil",
               l.foil, "language", l.language, "price", l.price, "quantity", l.quantity, "status", l.status,
               "created_at", l.created_at);
}

void to_json(Json& j, const StorefrontListing& l) {
  write_record(j, "id", l.id, "scryfall_id", l.scryfall_id, "card_name", l.card_name, "image_small", l.image_small,
               "set_code", l.set_code, "condition", l.condition, "foil", l.foil, "price", l.price, "quantity",
               l.quantity, "seller", l.seller);
}

// Checks come before the statement is prepared, so a refused listing leaves the table untouched.
Result<int64_t> insert_listing(db::Connection& conn, const NewListing& listing, const std::string& now) {
  // A JSON reader may turn an out-of-range number into infinity; such a price could never be totalled.
  if (!std::isfinite(listing.price)) return AppError::invalid_input("listing price must be a finite number");
  // The finite test has to stay as well as the bounds: NaN compares false with both and would pass
  // them. The bounds are inclusive, so 1,000,000 is stored and 1,000,000.01 is refused.
  if (listing.price > kMaxListingPrice) return AppError::invalid_input("listing price must be at most 1,000,000");
  if (listing.price < -kMaxListingPrice) return AppError::invalid_input("listing price must be at least -1,000,000");
  // The presence test guards the dereference. Absent, 0 and -2 store 1, while 3 stores 3.
  const int64_t quantity = listing.quantity && *listing.quantity >= 1 ? *listing.quantity : 1;
  // store_id and seller_id are left out of the column list, which is what marks the listing as the
  // user's own and makes the storefront fall back to its default seller name.
  TCG_ASSIGN(db::Statement * st,
             conn.cached("INSERT INTO marketplace_listings (scryfall_id, condition, foil, language, price, quantity, "
                         "status, created_at) VALUES (?1, ?2, ?3, 'en', ?4, ?5, 'draft', ?6)"));
  // value_or fills in only for an absent member, so an empty condition is stored empty, not as NM.
  TCG_TRY(st->execute(listing.scryfall_id, listing.condition.value_or("NM"), listing.foil.value_or(false),
                      listing.price, quantity, now));
  // The id is that of the latest insert on this connection, so no other insert may come between
  // the two.
  return conn.last_insert_rowid();
}

Status remove_listing(db::Connection& conn, int64_t id) {
  TCG_ASSIGN(db::Statement * st, conn.cached("DELETE FROM marketplace_listings WHERE id = ?1"));
  return st->execute(id);
}

// Only these two texts can be written here, so this never marks a listing as sold. It does
// overwrite that status, whichever value is passed.
Status set_listing_published(db::Connection& conn, int64_t id, bool active) {
  TCG_ASSIGN(db::Statement * st, conn.cached("UPDATE marketplace_listings SET status = ?2 WHERE id = ?1"));
  return st->execute(id, active ? "active" : "draft");
}

// The id breaks ties between equal timestamps, so listings made in the same instant keep a stable
// order, the later id first. The column order must match the read_columns arguments.
Result<std::vector<Listing>> read_listings(db::Connection& conn) {
  TCG_ASSIGN(db::Statement * st,
             conn.cached("SELECT l.id, l.scryfall_id, p.name, l.condition, l.foil, l.language, l.price, l.quantity, "
                         "l.status, l.created_at FROM marketplace_listings l "
                         "LEFT JOIN card_printings p ON p.scryfall_id = l.scryfall_id "
                         "ORDER BY l.created_at DESC, l.id DESC"));
  return db::collect_rows(*st, [&](const db::Statement& row) -> Result<Listing> {
    Listing l;
    TCG_TRY(db::read_columns(row, 0, l.id, l.scryfall_id, l.card_name, l.condition, l.foil, l.language, l.price,
                             l.quantity, l.status, l.created_at));
    return l;
  });
}

// The left joins keep a listing whose printing or seller profile is missing. Card fields are
// optional and may be null, but seller is a plain string, so COALESCE gives it a text when no
// profile matches. Stock is tested besides status because publishing does not look at it: an
// active listing with quantity 0 stays hidden.
Result<std::vector<StorefrontListing>> read_storefront(db::Connection& conn) {
  TCG_ASSIGN(db::Statement * st,
             conn.cached("SELECT l.id, l.scryfall_id, p.name, p.image_small, p.set_code, l.condition, l.foil, l.price, "
                         "l.quantity, COALESCE(sp.business_name, 'Local Seller') FROM marketplace_listings l "
                         "LEFT JOIN card_printings p ON p.scryfall_id = l.scryfall_id "
                         "LEFT JOIN seller_profiles sp ON sp.id = l.seller_id "
                         "WHERE l.status = 'active' AND l.quantity > 0 ORDER BY l.created_at DESC, l.id DESC"));
  return db::collect_rows(*st, [&](const db::Statement& row) -> Result<StorefrontListing> {
    StorefrontListing l;
    TCG_TRY(db::read_columns(row, 0, l.id, l.scryfall_id, l.card_name, l.image_small, l.set_code, l.condition, l.foil,
                             l.price, l.quantity, l.seller));
    return l;
  });
}

}  // namespace tcg
