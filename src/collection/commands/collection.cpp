/*
 * Turns each collection command into one call on the shared connection: a handler locks
 * `state.db`, passes the guarded connection and its arguments to a function that does the work,
 * and returns that function's result. TCG_ASSIGN leaves the handler early with the error when the
 * lock or an earlier step fails. Handlers that store dated rows also take the time from
 * `state.clock()`, as RFC 3339 text in UTC. Both CSV imports meet in import_csv_text, and
 * register_collection_commands binds the handlers to their command names.
 */
#include "collection/commands/collection.hpp"

#include "base/clock.hpp"
#include "core/user_files.hpp"

namespace tcg {

Result<JsonText> list_collection(AppState& state, std::optional<std::string> filter) {
  TCG_ASSIGN(auto db, state.db.lock());
  return write_collection_items(*db, filter);
}

Result<JsonText> trade_binder(AppState& state) {
  TCG_ASSIGN(auto db, state.db.lock());
  return write_trade_binder(*db);
}

Result<int64_t> add_collection_item(AppState& state, NewCollectionItem item, std::optional<bool> join_matching) {
  TCG_ASSIGN(auto db, state.db.lock());
  // The clock is read once the connection is held, so time spent waiting for the lock does not
  // make the stamp older than the write.
  if (join_matching.value_or(false)) return add_to_matching_item(*db, item, rfc3339_utc(state.clock()));
  return insert_collection_item(*db, item, rfc3339_utc(state.clock()));
}

Status update_collection_item(AppState& state, UpdateCollectionItem item) {
  TCG_ASSIGN(auto db, state.db.lock());
  return edit_collection_item(*db, item);
}

Status remove_collection_item(AppState& state, int64_t id) {
  TCG_ASSIGN(auto db, state.db.lock());
  return delete_collection_item(*db, id);
}

// An absent `quantity` is not given a default here: it reaches collect_copies as nullopt, which
// has to settle the number of copies.
Status collect_card(AppState& state, std::string scryfall_id, std::optional<int64_t> quantity) {
  TCG_ASSIGN(auto db, state.db.lock());
  return collect_copies(*db, scryfall_id, quantity, rfc3339_utc(state.clock()));
}

Result<CollectionSummary> collection_summary(AppState& state) {
  TCG_ASSIGN(auto db, state.db.lock());
  return summarize_collection(*db);
}

Result<CollectionPnl> collection_pnl(AppState& state) {
  TCG_ASSIGN(auto db, state.db.lock());
  return collection_profit_and_loss(*db);
}

Result<std::vector<MissingCard>> missing_cards(AppState& state) {
  TCG_ASSIGN(auto db, state.db.lock());
  return cards_missing_from_decks(*db);
}

Result<JsonText> owned_oracle_quantities(AppState& state) {
  TCG_ASSIGN(auto db, state.db.lock());
  return owned_quantities_by_card(*db);
}

Status export_collection_csv(AppState& state, std::string path) {
  // Declared outside the block so that the rows outlive the lock. The inner scope ends the guard
  // before the CSV is built and the file written, so a slow disk does not keep other commands from
  // the connection.
  std::vector<CollectionItem> items;
  {
    TCG_ASSIGN(auto db, state.db.lock());
    TCG_ASSIGN(items, list_collection_items(*db, std::nullopt));
  }
  return write_user_file(state, path, collection_to_csv(items), "export file");
}

namespace {

// Parses before the lock is taken; the rows are stored under it.
Result<CsvImportResult> import_csv_text(AppState& state, std::string_view text) {
  // Text that does not parse returns here, before the connection is asked for, so a failed parse
  // leaves the collection as it was.
  TCG_ASSIGN(CsvCollection csv, parse_collection_csv(text));
  // One stamp for the whole import: the rows of a file share it however long storing them takes.
  const std::string now = rfc3339_utc(state.clock());
  TCG_ASSIGN(auto db, state.db.lock());
  return import_csv_rows(*db, csv, now);
}

}  // namespace

Result<CsvImportResult> import_collection_csv(AppState& state, std::string path) {
  TCG_ASSIGN(std::string text, read_csv_file(path));
  // import_csv_text takes only a view, so `text` must stay alive here until the call has returned.
  return import_csv_text(state, text);
}

Result<CsvImportResult> import_collection_csv_text(AppState& state, std::string content) {
  return import_csv_text(state, content);
}

// Unlike the CSV imports, the raw text goes to import_card_list together with the connection, so
// the lock is held while the list is read as well as while it is stored.
Result<ListImportResult> import_collection_list(AppState& state, std::string text) {
  TCG_ASSIGN(auto db, state.db.lock());
  return import_card_list(*db, text, rfc3339_utc(state.clock()));
}

Result<uint64_t> bulk_update_collection(AppState& state, BulkCollectionEdit edit) {
  // Tested before the lock, so an edit without ids succeeds with 0 even when the connection cannot
  // be had, whatever other changes it carries.
  if (edit.ids.empty()) return uint64_t{0};
  TCG_ASSIGN(auto db, state.db.lock());
  return update_entries(*db, edit);
}

Result<uint64_t> bulk_remove_collection(AppState& state, std::vector<int64_t> ids) {
  if (ids.empty()) return uint64_t{0};
  TCG_ASSIGN(auto db, state.db.lock());
  return remove_entries(*db, ids);
}

Result<uint64_t> bulk_move_to_wishlist(AppState& state, std::vector<int64_t> ids) {
  if (ids.empty()) return uint64_t{0};
  // Taken once before the lock and passed on for the whole selection, so the entries moved
  // together share one time.
  const std::string now = rfc3339_utc(state.clock());
  TCG_ASSIGN(auto db, state.db.lock());
  return move_entries_to_wishlist(*db, ids, now);
}

// `on` is the state wanted for the whole selection, not a toggle: true and false take the same
// path.
Result<uint64_t> set_collection_trade(AppState& state, std::vector<int64_t> ids, bool on) {
  if (ids.empty()) return uint64_t{0};
  TCG_ASSIGN(auto db, state.db.lock());
  return mark_entries_for_trade(*db, ids, on);
}

void register_collection_commands(CommandTable& table) {
  table.read_lane("list_collection", &list_collection, arg<std::optional<std::string>>("filter"));
  // The one reply of megabytes, whose text the core keeps once written: written before the collection's
  // first opening asks for it.
  table.warm_up("list_collection", Json::object({{"filter", nullptr}}));
  table.read_lane("trade_binder", &trade_binder);
  // The args stand in the order of the handler's parameters after AppState. Their names are the
  // callers' keys, so `joinMatching` must stay as it is even if the C++ parameter is renamed.
  table.sync("add_collection_item", &add_collection_item, arg<NewCollectionItem>("item"),
             arg<std::optional<bool>>("joinMatching"));
  table.sync("update_collection_item", &update_collection_item, arg<UpdateCollectionItem>("item"));
  table.sync("remove_collection_item", &remove_collection_item, arg<int64_t>("id"));
  table.sync("collect_card", &collect_card, arg<std::string>("scryfallId"), arg<std::optional<int64_t>>("quantity"));
  table.read_lane("collection_summary", &collection_summary);
  table.read_lane("collection_pnl", &collection_pnl);
  table.read_lane("missing_cards", &missing_cards);
  table.read_lane("owned_oracle_quantities", &owned_oracle_quantities);
  table.sync("export_collection_csv", &export_collection_csv, file_arg("path", FileUse::write));
  // Declared as a file to read, with kMaxCsvFileBytes as its upload bound, where the export's path
  // above is declared for writing.
  table.sync("import_collection_csv", &import_collection_csv,
             file_arg("path", FileUse::read, Upload{kMaxCsvFileBytes}));
  table.sync("import_collection_csv_text", &import_collection_csv_text, arg<std::string>("content"));
  table.sync("import_collection_list", &import_collection_list, arg<std::string>("text"));
  table.sync("bulk_update_collection", &bulk_update_collection, arg<BulkCollectionEdit>("edit"));
  table.sync("bulk_remove_collection", &bulk_remove_collection, arg<std::vector<int64_t>>("ids"));
  table.sync("bulk_move_to_wishlist", &bulk_move_to_wishlist, arg<std::vector<int64_t>>("ids"));
  table.sync("set_collection_trade", &set_collection_trade, arg<std::vector<int64_t>>("ids"), arg<bool>("on"));
}

}  // namespace tcg
