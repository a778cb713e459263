/*
 * Binds the commands for sharing, versioning and illustrating decks to the functions that do the
 * work. Most handlers lock the shared connection, make one decks:: call and hand back its result,
 * the lock lasting until the handler returns. Decoding a deck code and writing an export file
 * happen outside that lock, and the two cover handlers leave locking to their callee. Where a time
 * is needed it comes from state.clock().
 */
#include <chrono>

#include "base/clock.hpp"
#include "core/user_files.hpp"
#include "decks/commands/decks.hpp"
#include "decks/deck_code.hpp"
#include "decks/deck_covers.hpp"
#include "decks/deck_lists.hpp"
#include "decks/deck_versions.hpp"

namespace tcg {

namespace {

Result<std::string> export_deck_code(AppState& state, int64_t deck_id) {
  TCG_ASSIGN(auto db, state.db.lock());
  // The decks:: qualifier is needed: the handler bears the same name, and an unqualified call
  // would find the handler instead.
  return decks::export_deck_code(*db, deck_id);
}

Result<DeckImportResult> import_deck_code(AppState& state, std::string code) {
  // A bad code is refused before the lock is taken.
  TCG_ASSIGN(ShareDeck deck, decode_deck_code(code));
  TCG_ASSIGN(auto db, state.db.lock());
  return decks::import_share_deck(*db, deck, rfc3339_utc(state.clock()));
}

// The list is read under the lock; the file is written after it is released.
Status export_deck(AppState& state, int64_t deck_id, std::string path, std::optional<std::string> format) {
  // Declared outside the block so that it outlives the lock. A failed read returns from inside the
  // block, before any file is touched.
  std::string text;
  {
    TCG_ASSIGN(auto db, state.db.lock());
    TCG_ASSIGN(text, decks::deck_list_text(*db, deck_id, format));
  }
  return write_user_file(state, path, text, "export file");
}

Result<DeckImportResult> import_deck(AppState& state, std::string name, std::string format, std::string text) {
  TCG_ASSIGN(auto db, state.db.lock());
  return decks::import_deck_list(*db, name, format, text, rfc3339_utc(state.clock()));
}

Result<int64_t> save_deck_version(AppState& state, int64_t deck_id, std::string name) {
  TCG_ASSIGN(auto db, state.db.lock());
  return decks::save_deck_version(*db, deck_id, name, rfc3339_utc(state.clock()));
}

Result<std::vector<DeckVersion>> list_deck_versions(AppState& state, int64_t deck_id) {
  TCG_ASSIGN(auto db, state.db.lock());
  return decks::list_deck_versions(*db, deck_id);
}

Status restore_deck_version(AppState& state, int64_t version_id) {
  TCG_ASSIGN(auto db, state.db.lock());
  return decks::restore_deck_version(*db, version_id, rfc3339_utc(state.clock()));
}

Status delete_deck_version(AppState& state, int64_t version_id) {
  TCG_ASSIGN(auto db, state.db.lock());
  return decks::delete_deck_version(*db, version_id);
}

// Takes no lock here, since the callee receives the whole state; a lock taken in this handler
// would still be held during that call. The clock's value is passed as it is, not as RFC 3339
// text.
Result<std::string> set_deck_cover(AppState& state, int64_t deck_id, std::string source_path) {
  return decks::set_deck_cover(state, deck_id, source_path, state.clock());
}

Status clear_deck_cover(AppState& state, int64_t deck_id) {
  return decks::clear_deck_cover(state, deck_id, state.clock());
}

}  // namespace

void register_deck_sharing_commands(CommandTable& t) {
  t.sync("export_deck_code", &export_deck_code, arg<int64_t>("deckId")).stores_nothing();
  t.sync("import_deck_code", &import_deck_code, arg<std::string>("code"));
  t.sync("export_deck", &export_deck, arg<int64_t>("deckId"), file_arg("path", FileUse::write),
         arg<std::optional<std::string>>("format"));
  // Arguments fill the handler's parameters after state by position. All three are strings here,
  // so a swapped pair would still compile and send the wrong text to each parameter.
  t.sync("import_deck", &import_deck, arg<std::string>("name"), arg<std::string>("format"), arg<std::string>("text"));
  t.sync("save_deck_version", &save_deck_version, arg<int64_t>("deckId"), arg<std::string>("name"));
  t.sync("list_deck_versions", &list_deck_versions, arg<int64_t>("deckId")).stores_nothing();
  t.sync("restore_deck_version", &restore_deck_version, arg<int64_t>("versionId"));
  t.sync("delete_deck_version", &delete_deck_version, arg<int64_t>("versionId"));
  // The source path is declared for reading, with kMaxCoverBytes as its upload bound, while
  // export_deck declares its path for writing.
  t.sync("set_deck_cover", &set_deck_cover, arg<int64_t>("deckId"),
         file_arg("sourcePath", FileUse::read, Upload{decks::kMaxCoverBytes}));
  t.sync("clear_deck_cover", &clear_deck_cover, arg<int64_t>("deckId"));
}

}  // namespace tcg
