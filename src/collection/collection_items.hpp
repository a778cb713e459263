#pragma once
// The collection: one row of collection_items is a stack of copies of one printing sharing condition,
// finish, language, purchase price, notes and location. The listing of the active game's entries with
// their card (shared by the collection page, the trade binder and the CSV export), and the single-entry
// edits. Every function runs on the connection it is given and, but for the unfiltered listing's read,
// add_to_matching_item and collect_copies, opens no transaction: statements that ran before a failure
// stay done.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/json.hpp"
#include "base/result.hpp"
#include "catalog/card_record.hpp"
#include "db/sqlite.hpp"

namespace tcg {

struct CollectionItem {
  int64_t id = 0;
  int64_t quantity = 0;
  std::string condition;
  bool foil = false;
  std::string language;
  std::optional<double> purchase_price;
  std::optional<std::string> notes;
  std::optional<std::string> location;
  bool for_trade = false;
  std::string added_at;
  Card card;  // prices in the chosen currency
};
void to_json(Json& j, const CollectionItem& item);

// The argument of add_collection_item. Absent condition, foil and language are "NM", false and "en".
struct NewCollectionItem {
  std::string scryfall_id;
  int64_t quantity = 1;
  std::optional<std::string> condition;
  std::optional<bool> foil;
  std::optional<std::string> language;
  std::optional<double> purchase_price;
  std::optional<std::string> notes;
  std::optional<std::string> location;
};
// An object with the snake_case members; null counts as absent, other keys are ignored.
Status read_json(const Json& v, NewCollectionItem& out);

// The argument of update_collection_item: an absent member keeps the stored value.
struct UpdateCollectionItem {
  int64_t id = 0;
  std::optional<int64_t> quantity;
  std::optional<std::string> condition;
  std::optional<bool> foil;
  std::optional<std::string> language;
  std::optional<double> purchase_price;
  std::optional<std::string> notes;
  std::optional<std::string> location;
};
Status read_json(const Json& v, UpdateCollectionItem& out);

// The active game's entries ordered by printing name. A filter is trimmed; a non-empty rest matches
// anywhere in the printing name as a LIKE pattern ("%" and "_" typed by the user act as wildcards).
Result<std::vector<CollectionItem>> list_collection_items(db::Connection& conn,
                                                          const std::optional<std::string>& filter);
// The same listing written straight into its JSON text: the text of the list of CollectionItem
// list_collection_items answers, byte for byte, without the records or a tree between. The listing
// without a filter reads in a transaction of its own (a savepoint inside the caller's) and is kept
// for the process until a write to the database changes what it shows (see db/listing_stamp.hpp): a
// collector's 20,000 entries are written once, not at every opening of the page.
Result<JsonText> write_collection_items(db::Connection& conn, const std::optional<std::string>& filter);

// The listing without a filter, only the entries marked for trade, written as write_collection_items
// writes it.
Result<JsonText> write_trade_binder(db::Connection& conn);

// Stores the entry (a quantity below 1 as 1) and returns its id. A printing id that names no printing
// is refused by the foreign key.
Result<int64_t> insert_collection_item(db::Connection& conn, const NewCollectionItem& item, const std::string& now);
// Adds the item's copies (a quantity below 1 as 1) to the oldest entry of the same printing,
// condition, finish and language, whose quantity grows while its purchase price, notes, location and
// trade flag stay; with no such entry the item is stored as insert_collection_item stores it. Returns
// the entry's id. The look-up and the write are one transaction holding the write lock from its start,
// so a writer on another connection (a cloud pull) cannot add a second matching entry between them.
Result<int64_t> add_to_matching_item(db::Connection& conn, const NewCollectionItem& item, const std::string& now);
// Changes the present members of the entry; the quantity as given. An unknown id changes nothing.
Status edit_collection_item(db::Connection& conn, const UpdateCollectionItem& item);
Status delete_collection_item(db::Connection& conn, int64_t id);
// One more owned copy (or `quantity` when above 1) of the printing: added to its oldest plain entry
// (NM, non-foil, "en", no location, no purchase price), else a new plain entry.
Status collect_copies(db::Connection& conn, const std::string& scryfall_id, std::optional<int64_t> quantity,
                      const std::string& now);

}  // namespace tcg
