/*
 * Fills suggestion groups for a stored deck from one catalogue query and one pass over its rows.
 * suggest_cards reads the deck's game, format and colour identity, then selects cards of that game
 * whose oracle_id the deck does not hold. Each row goes through the identity check and, when the
 * format calls for it, the legality check, and suggestion_role then names its group. Roles are
 * guessed from words in the type line and rules text, and the first match wins, so the order of
 * those tests decides the result.
 */
#include "decks/suggestions.hpp"

#include <algorithm>
#include <optional>

#include "base/text.hpp"
#include "catalog/pricing.hpp"
#include "catalog/search.hpp"

namespace tcg {
namespace {

bool contains(std::string_view text, std::string_view word) { return text.find(word) != std::string_view::npos; }

// `word` with no ASCII letter right before or after it ("spell" is not in "spellcaster").
bool contains_word(std::string_view text, std::string_view word) {
  const auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  // The search resumes one character after a rejected hit, so a whole word can follow an embedded
  // one. In "spellcaster spell" the hit at 0 fails because 'c' follows it, and the hit at 12 ends
  // the text and passes.
  for (size_t at = text.find(word); at != std::string_view::npos; at = text.find(word, at + 1)) {
    const size_t end = at + word.size();
    if ((at == 0 || !letter(text[at - 1])) && (end == text.size() || !letter(text[end]))) return true;
  }
  return false;
}

template <class... W>
bool contains_any(std::string_view text, W... words) {
  return (contains(text, words) || ...);
}

// A JSON array whose every element is a string; nothing for any other text.
std::optional<std::vector<std::string>> read_text_array(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  auto parsed = parse_json(*text);
  std::vector<std::string> out;
  // Absent text, broken JSON and a wrong element type all give nullopt, and the caller decides
  // what that means: within_identity lets the card through, suggest_cards takes an empty identity.
  if (!parsed.ok() || !read_json(*parsed, out).ok()) return std::nullopt;
  return out;
}

// The legality under `format` when the text is a JSON object whose every value is a string.
std::optional<std::string> legality_in(const std::optional<std::string>& legalities, const std::string& format) {
  if (!legalities) return std::nullopt;
  auto parsed = parse_json(*legalities);
  if (!parsed.ok()) return std::nullopt;
  const DocView doc(*parsed);
  // Every value is checked before the lookup, so one bad entry under another key discards the
  // whole object: {"modern":"legal","x":1} gives nothing for "modern".
  for (const auto& [key, value] : doc.members()) {
    if (!value.is_string()) return std::nullopt;
  }
  return doc[format.c_str()].string();
}

bool within_identity(const Card& card, const std::vector<std::string>& deck_identity) {
  // An empty deck identity means no colour limit, whether it was stored as [] or stands in for
  // NULL or unreadable text.
  if (deck_identity.empty()) return true;
  auto identity = read_text_array(card.color_identity);
  if (!identity) return true;
  // Each colour of the card must be among the deck's: with W and U in the deck, a card of U passes
  // and a card of U and B fails. A card with an empty list passes, because all_of over nothing is
  // true.
  return std::all_of(identity->begin(), identity->end(), [&](const std::string& c) {
    return std::find(deck_identity.begin(), deck_identity.end(), c) != deck_identity.end();
  });
}

// The layout needs its own NULL test, because NULL NOT IN (...) is NULL in SQL and WHERE would
// drop the row. Unranked cards are left out since the Magic query sorts by this rank, and SQLite
// puts NULL first in ascending order.
constexpr std::string_view kMagicFilter =
    "c.game = 'mtg' AND c.edhrec_rank IS NOT NULL AND (c.layout IS NULL OR c.layout NOT IN "
    "('art_series','token','double_faced_token','emblem','planar','scheme','vanguard','augment','host'))";

}  // namespace

void to_json(Json& j, const SuggestionGroup& g) { write_record(j, "role", g.role, "cards", g.cards); }

void to_json(Json& j, const DeckSuggestions& s) {
  write_record(j, "color_identity", s.color_identity, "groups", s.groups);
}

// suggest_cards builds its groups from this list and drops a card whose role is not in it, so a
// new role has to be added both here and in suggestion_role, spelled the same.
std::vector<std::string> suggestion_roles(std::string_view game) {
  if (game == "mtg") return {"ramp", "removal", "card draw", "lands", "other"};
  if (game == "yugioh") return {"monsters", "spells", "traps", "other"};
  if (game == "lorcana") return {"characters", "actions", "items", "locations", "other"};
  if (game == "pokemon") return {"pokémon", "trainers", "energy", "other"};
  return {"other"};
}

std::string classify_suggestion_role(std::string_view type_line) {
  const std::string type = lower_text(type_line);
  if (contains(type, "trainer")) return "trainers";
  if (contains(type, "energy")) return "energy";
  // Both spellings are tested because the accented letter has different bytes in UTF-8 from a
  // plain e.
  if (contains_any(type, "pokémon", "pokemon")) return "pokémon";
  return "other";
}

std::string suggestion_role(std::string_view game, std::string_view type_line, std::string_view oracle_text) {
  if (game == "pokemon") return classify_suggestion_role(type_line);
  const std::string type = lower_text(type_line);
  if (game == "mtg") {
    const std::string text = lower_text(oracle_text);
    // The type settles lands before the rules text is looked at, so a land with "add {" in its
    // text does not become ramp.
    if (contains(type, "land")) return "lands";
    // Both phrases are required but need not be adjacent: "search your library for a basic land
    // card" counts, "search your library for a creature card" does not.
    const bool searches_land = contains(text, "search your library for a") && contains(text, "land");
    // An instant or sorcery that adds mana is not ramp on that ground and goes on to the tests
    // below.
    const bool adds_mana =
        contains_any(text, "add {", "add one mana", "add two mana") && !contains_any(type, "instant", "sorcery");
    if (searches_land || adds_mana) return "ramp";
    // Tested before card draw, so a card that says both "destroy target creature" and "draw a
    // card" is removal.
    if (contains_any(text, "destroy target", "exile target", "counter target")) return "removal";
    if (contains_any(text, "draw a card", "draw two cards", "draw three cards")) return "card draw";
    return "other";
  }
  if (game == "yugioh") {
    // Whole words: a Spellcaster monster is a monster, not a spell.
    if (contains_word(type, "spell")) return "spells";
    if (contains_word(type, "trap")) return "traps";
    if (contains_word(type, "monster")) return "monsters";
    return "other";
  }
  if (game == "lorcana") {
    if (contains(type, "character")) return "characters";
    if (contains(type, "location")) return "locations";
    if (contains(type, "item")) return "items";
    if (contains_any(type, "action", "song")) return "actions";
    return "other";
  }
  return "other";
}

Result<DeckSuggestions> suggest_cards(db::Connection& conn, int64_t deck_id, uint32_t per_role) {
  TCG_ASSIGN(auto* deck_st, conn.cached("SELECT game, format, color_identity FROM decks WHERE id = ?1"));
  deck_st->bind(1, deck_id);
  TCG_ASSIGN(bool found, deck_st->step());
  if (!found) return AppError::not_found("deck " + std::to_string(deck_id));
  TCG_ASSIGN(std::string game, deck_st->read_text(0));
  // The column allows NULL; such a deck was never given a format, which is casual.
  std::string format = "casual";
  if (!deck_st->is_null(1)) {
    TCG_ASSIGN(format, deck_st->read_text(1));
  }
  const std::optional<std::string> identity_text = deck_st->get_opt_text(2);
  // The columns are read before this point because a reset statement has no current row.
  deck_st->reset();

  DeckSuggestions out;
  out.color_identity = read_text_array(identity_text).value_or(std::vector<std::string>{});
  // Lower case lets a deck format of "Modern" find the key "modern". An empty format skips the
  // legality check just as casual does.
  const std::string format_key = lower_text(format);
  const bool check_legality = !format_key.empty() && format_key != "casual";

  const bool magic = game == "mtg";
  // ?1 is the deck in both forms of the query. LIMIT counts rows before the identity and legality
  // checks, which run in the loop below, so at most 2000 candidates are looked at.
  std::string sql = "SELECT " + card_select_list(price_currency(conn)) + " " + std::string(kCardFromDefaultPrinting) +
                    " WHERE " + (magic ? std::string(kMagicFilter) : std::string("c.game = ?2")) +
                    " AND c.oracle_id NOT IN (SELECT p2.oracle_id FROM deck_cards dc"
                    " JOIN card_printings p2 ON p2.scryfall_id = dc.scryfall_id WHERE dc.deck_id = ?1)"
                    " ORDER BY " +
                    (magic ? "c.edhrec_rank ASC" : "c.cmc ASC, c.name ASC") + " LIMIT 2000";
  TCG_ASSIGN(auto* st, conn.cached(sql));
  st->bind(1, deck_id);
  // The Magic text has no ?2, so binding it there would be out of range.
  if (!magic) st->bind(2, game);

  // The groups are made up front, empty, so their order does not depend on which cards come first.
  for (const std::string& role : suggestion_roles(game)) out.groups.push_back({role, {}});
  const auto all_full = [&] {
    return std::all_of(out.groups.begin(), out.groups.end(),
                       [&](const SuggestionGroup& g) { return g.cards.size() >= per_role; });
  };

  // Reading ends once every group is full: with per_role 8, the five Magic groups need 40 cards.
  // With per_role 0 they are full at once and no row is read.
  while (!all_full()) {
    TCG_ASSIGN(bool row, st->step());
    if (!row) break;
    TCG_ASSIGN(Card card, read_card_row(*st));
    if (!within_identity(card, out.color_identity)) continue;
    // A nullopt never equals "legal", so a card with absent or unreadable legalities is skipped,
    // unlike one with an unreadable colour identity, which is kept.
    if (check_legality && legality_in(card.legalities, format_key) != "legal") continue;
    const std::string role = suggestion_role(game, card.type_line.value_or(""), card.oracle_text.value_or(""));
    auto group =
        std::find_if(out.groups.begin(), out.groups.end(), [&](const SuggestionGroup& g) { return g.role == role; });
    // A card for a full group is passed over and the loop goes on, since other groups may still
    // have room. Rows come in query order, so each group keeps its earliest.
    if (group != out.groups.end() && group->cards.size() < per_role) group->cards.push_back(std::move(card));
  }
  // The loop can stop with rows left over; the reset ends that read so the cached statement can be
  // bound and run again.
  st->reset();

  // Done last, because all_full and the role lookup need the empty groups while cards come in.
  std::erase_if(out.groups, [](const SuggestionGroup& g) { return g.cards.empty(); });
  return out;
}

}  // namespace tcg
