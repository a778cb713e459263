/*
 * Reads decks and cards from the database for remote play. load_netplay_deck builds the deck that
 * hosting and joining place in the session, and netplay_scan_match later takes that deck's card
 * ids from the session to put its matches first. Limits given by the caller are clamped and not
 * refused.
 */
#include "netplay/deck_queries.hpp"

#include <algorithm>
#include <map>
#include <unordered_set>

#include "catalog/query_limits.hpp"
#include "catalog/scan_match.hpp"
#include "decks/deck_records.hpp"

namespace tcg {

namespace {
// An absent value takes the fallback and the outcome is clamped: with fallback 8 and top 25, 0 and
// -3 become 1 and 100 becomes 25. The result is at least 1, so the cast to size_t below cannot
// wrap.
int64_t bounded(std::optional<int64_t> v, int64_t fallback, int64_t top) {
  return std::clamp<int64_t>(v.value_or(fallback), 1, top);
}

// The brought deck's printings first, then the catalogue's cards of other names.
Result<std::vector<Card>> match_with_deck_first(AppState& state, NetplaySession& net, const std::string& text,
                                                std::optional<int64_t> limit_arg) {
  const size_t limit = static_cast<size_t>(bounded(limit_arg, 8, 25));
  std::vector<std::string> ids;
  {
    // The ids are copied so that this lock can end before the database lock is taken. Without a
    // deck the list stays empty.
    TCG_ASSIGN(auto lock, net.fields().lock());
    if ((*lock).local_deck)
      for (const auto& card : (*lock).local_deck->cards) ids.push_back(card.id);
  }
  TCG_ASSIGN(auto db, state.db.lock());
  TCG_ASSIGN(std::vector<Card> out, match_scanned_name_in_printings(*db, text, ids, limit, 0.34));
  if (out.size() >= limit) return out;
  std::unordered_set<std::string> seen;
  // Cards are told apart by oracle_id, which the printings of one card share, so a catalogue hit
  // is dropped even when it is another printing than the deck's. With limit 8, 3 deck matches and
  // 8 catalogue hits of which 2 repeat them, 5 of the other 6 are added.
  for (const auto& card : out) seen.insert(card.oracle_id);
  TCG_ASSIGN(std::vector<Card> more, match_scanned_name(*db, text, limit));
  for (auto& card : more) {
    if (out.size() >= limit) break;
    if (seen.count(card.oracle_id)) continue;
    out.push_back(std::move(card));
  }
  return out;
}
}  // namespace

void to_json(Json& j, const PrintingVariant& v) {
  write_record(j, "oracle_id", v.oracle_id, "scryfall_id", v.scryfall_id);
}

Result<std::optional<NetDeck>> load_netplay_deck(AppState& state, std::optional<int64_t> deck_id) {
  if (!deck_id) return std::optional<NetDeck>();
  TCG_ASSIGN(auto db, state.db.lock());
  // One lock covers both reads, so the name and the entries belong to the same state of the deck.
  TCG_ASSIGN(Deck deck, fetch_deck(*db, *deck_id));
  TCG_ASSIGN(std::vector<DeckCardEntry> entries, load_deck_entries(*db, *deck_id));
  NetDeck out{std::move(deck.name), std::move(deck.format), {}};
  out.cards.reserve(entries.size());
  for (DeckCardEntry& e : entries)
    out.cards.push_back(
        NetCard{std::move(e.card.scryfall_id), std::move(e.card.name), e.quantity, std::move(e.category)});
  return std::optional<NetDeck>(std::move(out));
}

Result<std::vector<Card>> netplay_scan_match(AppState& state, NetplaySession& net, std::string text,
                                             std::optional<int64_t> limit_arg) {
  // Refused text gets no further than this line, so neither lock is taken for it.
  TCG_TRY(check_query_text(text, "scanned text"));
  return within_query_limits(match_with_deck_first(state, net, text, limit_arg));
}

Result<std::vector<PrintingVariant>> deck_printing_variants(AppState& state, int64_t deck_id,
                                                            std::optional<int64_t> per_card_arg) {
  const int64_t per_card = bounded(per_card_arg, 12, 40);
  TCG_ASSIGN(auto db, state.db.lock());
  // Each deck row leads to its card's oracle_id and from there to the printings that have a small
  // image. Grouping folds the repeats that arise when the deck holds one card in two printings,
  // and MAX keeps own at 1 for a printing the deck holds. The order decides what survives the cap
  // below: the deck's own printings, then the newest.
  TCG_ASSIGN(db::Statement * st, (*db).cached(R"(
    SELECT p.oracle_id, p.scryfall_id, MAX(p.scryfall_id = d.scryfall_id) AS own, p.released_at
    FROM deck_cards d
    JOIN card_printings src ON src.scryfall_id = d.scryfall_id
    JOIN card_printings p ON p.oracle_id = src.oracle_id AND p.image_small IS NOT NULL
    WHERE d.deck_id = ?1
    GROUP BY p.oracle_id, p.scryfall_id
    ORDER BY p.oracle_id, own DESC, p.released_at DESC)"));
  st->bind(1, deck_id);
  std::vector<PrintingVariant> out;
  std::map<std::string, int64_t> kept;
  TCG_TRY(db::each_row(*st, [&](const db::Statement& row) -> Status {
    TCG_ASSIGN(std::string oracle, row.read_text(0));
    // A new key starts at 0. The map keeps its own copy of the key, so oracle can be moved into
    // the variant below.
    int64_t& count = kept[oracle];
    // Rows past the cap are passed over without ending the loop, because other cards follow: with
    // a cap of 12, a card with 30 printings gives its first 12.
    if (count >= per_card) return ok();
    ++count;
    TCG_ASSIGN(std::string printing, row.read_text(1));
    out.push_back(PrintingVariant{std::move(oracle), std::move(printing)});
    return ok();
  }));
  st->reset();
  return out;
}

}  // namespace tcg
