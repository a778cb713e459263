#pragma once
// The collection commands: the listing and trade binder, single-entry edits, valuation and needs,
// CSV and card-list imports, the CSV export and the bulk edits of selections. All run on the shared
// connection, which they hold for their run (the export only while it reads the listing).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "collection/bulk_edits.hpp"
#include "collection/collection_import.hpp"
#include "collection/collection_items.hpp"
#include "collection/valuation.hpp"
#include "dispatch/command_table.hpp"

namespace tcg {

Result<JsonText> list_collection(AppState& state, std::optional<std::string> filter);
Result<JsonText> trade_binder(AppState& state);
// With `joinMatching` true the copies join the oldest entry of the same printing, condition, finish and
// language (add_to_matching_item); otherwise, and by default, they are always a new entry.
Result<int64_t> add_collection_item(AppState& state, NewCollectionItem item, std::optional<bool> join_matching);
Status update_collection_item(AppState& state, UpdateCollectionItem item);
Status remove_collection_item(AppState& state, int64_t id);
Status collect_card(AppState& state, std::string scryfall_id, std::optional<int64_t> quantity);

Result<CollectionSummary> collection_summary(AppState& state);
Result<CollectionPnl> collection_pnl(AppState& state);
Result<std::vector<MissingCard>> missing_cards(AppState& state);
Result<JsonText> owned_oracle_quantities(AppState& state);

Status export_collection_csv(AppState& state, std::string path);
Result<CsvImportResult> import_collection_csv(AppState& state, std::string path);
Result<CsvImportResult> import_collection_csv_text(AppState& state, std::string content);
Result<ListImportResult> import_collection_list(AppState& state, std::string text);

// An empty id list replies 0 without touching the database.
Result<uint64_t> bulk_update_collection(AppState& state, BulkCollectionEdit edit);
Result<uint64_t> bulk_remove_collection(AppState& state, std::vector<int64_t> ids);
Result<uint64_t> bulk_move_to_wishlist(AppState& state, std::vector<int64_t> ids);
Result<uint64_t> set_collection_trade(AppState& state, std::vector<int64_t> ids, bool on);

void register_collection_commands(CommandTable& table);

}  // namespace tcg
