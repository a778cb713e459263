/*
 * Converts between stored decks and plain text. Export loads the deck and its card rows and hands
 * them to the text writer; import limits and parses the text, then passes the cards to
 * import_named_cards, which does the storing.
 */
#include "decks/deck_lists.hpp"

#include <algorithm>

#include "collection/card_list.hpp"
#include "collection/collection_import.hpp"
#include "decks/deck_text.hpp"
#include "decks/deck_records.hpp"

namespace tcg::decks {

Result<std::string> deck_list_text(db::Connection& conn, int64_t deck_id, const std::optional<std::string>& format) {
  TCG_ASSIGN(Deck deck, fetch_deck(conn, deck_id));
  TCG_ASSIGN(std::vector<DeckCardEntry> entries, load_deck_entries(conn, deck_id));
  std::vector<DeckTextEntry> lines;
  lines.reserve(entries.size());
  for (const auto& e : entries)
    lines.push_back({e.category, e.quantity, e.card.name, e.card.set_code, e.card.collector_number});
  // `format` picks the layout of the text and is separate from deck.format, the deck's play
  // format, which goes along as content.
  const bool list_mode = format && is_list_mode_format(*format);
  return format_deck_text({deck.name, deck.format, deck.description}, lines, list_mode);
}

Result<DeckImportResult> import_deck_list(db::Connection& conn, std::string_view name, std::string_view format,
                                          std::string_view text, std::string_view now) {
  // Counting newlines is cheap and comes before parsing, so an oversized text is refused before a
  // card entry is built from it.
  if (static_cast<size_t>(std::count(text.begin(), text.end(), '\n')) > kMaxDeckListLines)
    return AppError::invalid_input("a deck list can be imported with at most " + std::to_string(kMaxDeckListLines) +
                                   " lines");
  std::vector<NamedCard> cards;
  for (auto& line : parse_card_list(text))
    cards.push_back({std::move(line.name), std::move(line.category), line.quantity});
  if (cards.empty()) return AppError::invalid_input("no cards found in decklist");
  TCG_TRY(check_import_size(cards.size()));
  return import_named_cards(conn, name, format, cards, now);
}

}  // namespace tcg::decks
