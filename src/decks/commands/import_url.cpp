#include "decks/commands/decks.hpp"
#include "decks/deck_link.hpp"

namespace tcg {

namespace {

// Runs on the worker pool; opens no database and touches no shared state.
Result<ImportedDeckList> fetch_deck_from_url(std::string url) {
  return fetch_deck_list_from_url(deck_sites_from_config(), url);
}

}  // namespace

void register_import_url_commands(CommandTable& t) {
  t.async("fetch_deck_from_url", &fetch_deck_from_url, arg<std::string>("url"));
}

}  // namespace tcg
