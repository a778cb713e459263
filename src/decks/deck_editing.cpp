/*
 * Edits the card rows of a deck through a few small statement helpers that share one row filter.
 * Each public command that takes a timestamp and changes cards opens a transaction, reads the rows
 * it needs, writes, and finishes with refresh_deck_color_identity. That last step fails for a deck
 * id without a row, which makes the whole command fail. swap_deck_card_printing opens no
 * transaction of its own, so its caller has to supply one when the move must be atomic.
 */
#include "decks/deck_editing.hpp"

#include <set>

#include "core/deck_limits.hpp"
#include "decks/deck_records.hpp"
#include "decks/format_rules.hpp"

namespace tcg {

Status read_json(const Json& v, UpdateDeckCard& e) {
  return read_record(v, "UpdateDeckCard", "deck_id", e.deck_id, "scryfall_id", e.scryfall_id, "category", e.category,
                     "quantity", e.quantity);
}

Status read_json(const Json& v, DeckCardInput& c) {
  return read_record(v, "DeckCardInput", "scryfall_id", c.scryfall_id, "category", c.category, "quantity", c.quantity);
}

namespace decks {

namespace {

// Deck, printing and category are always parameters 1 to 3. Statements that append this filter put
// their new value at ?4, so it is passed last to execute even though it comes first in the SQL
// text.
constexpr const char* kRowFilter = " WHERE deck_id = ?1 AND scryfall_id = ?2 AND category = ?3";

Status delete_row(db::Connection& conn, int64_t deck, std::string_view printing, std::string_view category) {
  TCG_ASSIGN(db::Statement * st, conn.cached(std::string("DELETE FROM deck_cards") + kRowFilter));
  return st->execute(deck, printing, category);
}

// The sum of two rows' copies merged into one, refused past the bound like any other quantity (and
// never computed past 64 bits from rows stored before the bound).
Result<int64_t> merged_copies(int64_t a, int64_t b) {
  int64_t sum = 0;
  // For 600 and 500 the sum 1100 is past the bound and is named in the refusal. On overflow the
  // builtin still stores the wrapped result, which is negative for two large positive counts, so
  // the text says "more" instead of a meaningless number.
  if (__builtin_add_overflow(a, b, &sum) || sum > kMaxDeckEntryCopies) {
    return AppError::invalid_input(copies_refusal(sum > kMaxDeckEntryCopies ? std::to_string(sum) : "more"));
  }
  return sum;
}

// Sets the quantity of every row of the triple; the number of rows changed.
Result<int64_t> update_quantity(db::Connection& conn, int64_t deck, std::string_view printing,
                                std::string_view category, int64_t quantity) {
  TCG_TRY(check_entry_copies(quantity));
  TCG_ASSIGN(db::Statement * st, conn.cached(std::string("UPDATE deck_cards SET quantity = ?4") + kRowFilter));
  TCG_TRY(st->execute(deck, printing, category, quantity));
  // SQLite counts a matched row as changed even if it already held this quantity, so 0 means that
  // no such row exists. set_deck_card relies on that to decide whether to insert.
  return conn.changes();
}

// Re-labels every row of the triple: `column` is our own column name.
Status rename_rows(db::Connection& conn, const char* column, int64_t deck, std::string_view printing,
                   std::string_view category, std::string_view value) {
  // A column name cannot be bound as a parameter, so it is joined into the SQL; pass only a
  // literal. The filter still matches the old value, and ?4 carries the new one.
  TCG_ASSIGN(db::Statement * st, conn.cached(std::string("UPDATE deck_cards SET ") + column + " = ?4" + kRowFilter));
  return st->execute(deck, printing, category, value);
}

}  // namespace

std::string copies_refusal(std::string_view asked) {
  return "a deck entry holds at most " + std::to_string(kMaxDeckEntryCopies) + " copies, not " + std::string(asked);
}

Status check_entry_copies(int64_t quantity) {
  // Only the upper bound is tested. Zero and negative quantities are dealt with beforehand by the
  // commands that delete or skip such rows.
  if (quantity <= kMaxDeckEntryCopies) return ok();
  return AppError::invalid_input(copies_refusal(std::to_string(quantity)));
}

Status insert_deck_card(db::Connection& conn, int64_t deck_id, std::string_view printing, std::string_view category,
                        int64_t quantity) {
  TCG_TRY(check_entry_copies(quantity));
  TCG_ASSIGN(db::Statement * st,
             conn.cached("INSERT INTO deck_cards (deck_id, scryfall_id, category, quantity) VALUES (?1, ?2, ?3, ?4)"));
  return st->execute(deck_id, printing, category, quantity);
}

Result<std::optional<int64_t>> deck_card_quantity(db::Connection& conn, int64_t deck_id, std::string_view printing,
                                                  std::string_view category) {
  TCG_ASSIGN(db::Statement * st, conn.cached(std::string("SELECT quantity FROM deck_cards") + kRowFilter));
  st->bind_all(deck_id, printing, category);
  std::optional<int64_t> quantity;
  TCG_TRY(db::each_row(*st, [&](const db::Statement& row) -> Status {
    // Later rows of the same triple are passed over, so the first one returned wins. An optional
    // keeps a stored quantity of 0 distinct from a missing row.
    if (quantity) return ok();
    TCG_ASSIGN(quantity, row.read_int(0));
    return ok();
  }));
  return quantity;
}

Status set_deck_card(db::Connection& conn, const UpdateDeckCard& e, std::string_view now) {
  return db::in_transaction(conn, [&]() -> Status {
    // Deleting a row that does not exist is no error, so setting an absent card to 0 still
    // refreshes the deck and succeeds.
    if (e.quantity <= 0) {
      TCG_TRY(delete_row(conn, e.deck_id, e.scryfall_id, e.category));
    } else {
      TCG_ASSIGN(int64_t changed, update_quantity(conn, e.deck_id, e.scryfall_id, e.category, e.quantity));
      if (changed == 0) TCG_TRY(insert_deck_card(conn, e.deck_id, e.scryfall_id, e.category, e.quantity));
    }
    return refresh_deck_color_identity(conn, e.deck_id, now);
  });
}

Result<int64_t> increment_deck_card(db::Connection& conn, int64_t deck_id, std::string_view printing,
                                    std::string_view category, int64_t delta, std::string_view now) {
  return db::in_transaction(conn, [&]() -> Result<int64_t> {
    TCG_ASSIGN(std::optional<int64_t> current, deck_card_quantity(conn, deck_id, printing, category));
    int64_t next = 0;
    // A missing row counts as 0. With 3 copies, a delta of -5 gives -2, which deletes the row and
    // returns 0; with no row, a delta of 2 inserts 2. Overflow upwards is refused, while overflow
    // downwards can only mean fewer than none.
    if (__builtin_add_overflow(current.value_or(0), delta, &next)) {
      if (delta > 0) return AppError::invalid_input(copies_refusal("more"));
      next = 0;  // below any count: the row goes
    }
    if (next <= 0) {
      TCG_TRY(delete_row(conn, deck_id, printing, category));
    } else if (current) {
      TCG_TRY(update_quantity(conn, deck_id, printing, category, next));
    } else {
      TCG_TRY(insert_deck_card(conn, deck_id, printing, category, next));
    }
    TCG_TRY(refresh_deck_color_identity(conn, deck_id, now));
    return next <= 0 ? 0 : next;
  });
}

Status move_deck_card(db::Connection& conn, int64_t deck_id, std::string_view printing, std::string_view from,
                      std::string_view to, std::string_view now) {
  return db::in_transaction(conn, [&]() -> Status {
    // Without this test, source and target would be the same row: 4 copies would be merged to 8
    // and the row then deleted.
    if (from != to) {
      TCG_ASSIGN(std::optional<int64_t> source, deck_card_quantity(conn, deck_id, printing, from));
      if (source) {
        TCG_ASSIGN(std::optional<int64_t> target, deck_card_quantity(conn, deck_id, printing, to));
        if (target) {
          // Two copies moved onto three leave one row of 5 in the target category. The sum is
          // checked before either write, and the source row goes only after its copies have been
          // added.
          TCG_ASSIGN(int64_t merged, merged_copies(*source, *target));
          TCG_TRY(update_quantity(conn, deck_id, printing, to, merged));
          TCG_TRY(delete_row(conn, deck_id, printing, from));
        } else {
          // With nothing to merge into, the existing row is relabelled rather than deleted and
          // inserted again, so its other columns survive.
          TCG_TRY(rename_rows(conn, "category", deck_id, printing, from, to));
        }
      }
    }
    // Runs even when nothing moved, so updated_at is stamped anyway. After a real move it is
    // needed because cards in "token" do not count towards the colours.
    return refresh_deck_color_identity(conn, deck_id, now);
  });
}

Status replace_deck_cards(db::Connection& conn, int64_t deck_id, const std::vector<DeckCardInput>& cards,
                          std::string_view now) {
  return db::in_transaction(conn, [&]() -> Status {
    // The old rows go first so that the new list does not mix with them. If a later insert fails,
    // for example on a quantity of 1000, the transaction brings them back.
    TCG_ASSIGN(db::Statement * clear, conn.cached("DELETE FROM deck_cards WHERE deck_id = ?1"));
    TCG_TRY(clear->execute(deck_id));
    for (const auto& c : cards)
      if (c.quantity > 0) TCG_TRY(insert_deck_card(conn, deck_id, c.scryfall_id, c.category, c.quantity));
    return refresh_deck_color_identity(conn, deck_id, now);
  });
}

Status set_deck_card_printing(db::Connection& conn, int64_t deck_id, std::string_view category, std::string_view from,
                              std::string_view to, std::string_view now) {
  return db::in_transaction(conn, [&]() -> Status {
    TCG_TRY(swap_deck_card_printing(conn, deck_id, category, from, to));
    return refresh_deck_color_identity(conn, deck_id, now);
  });
}

Status swap_deck_card_printing(db::Connection& conn, int64_t deck_id, std::string_view category, std::string_view from,
                               std::string_view to) {
  // Equal printings must stop here, since the merge below would double the row's quantity and then
  // delete it.
  if (from == to) return ok();
  TCG_ASSIGN(std::optional<int64_t> source, deck_card_quantity(conn, deck_id, from, category));
  if (!source) return ok();
  TCG_ASSIGN(std::optional<int64_t> target, deck_card_quantity(conn, deck_id, to, category));
  if (target) {
    // The merge is two writes. If the delete failed outside a transaction, the copies would be
    // counted under both printings.
    TCG_ASSIGN(int64_t merged, merged_copies(*source, *target));
    TCG_TRY(update_quantity(conn, deck_id, to, category, merged));
    return delete_row(conn, deck_id, from, category);
  }
  return rename_rows(conn, "scryfall_id", deck_id, from, category, to);
}

Status refresh_deck_color_identity(db::Connection& conn, int64_t deck_id, std::string_view now) {
  // The joins are inner, so a row whose printing or card is not in the catalogue adds no colour.
  // The deck's rows are read afresh each time, which lets a removed card take its colours with it.
  TCG_ASSIGN(db::Statement * cards, conn.cached("SELECT c.color_identity FROM deck_cards dc "
                                                "JOIN card_printings p ON p.scryfall_id = dc.scryfall_id "
                                                "JOIN cards c ON c.oracle_id = p.oracle_id "
                                                "WHERE dc.deck_id = ?1 AND dc.category <> 'token'"));
  cards->bind(1, deck_id);
  // The set removes duplicates and sorts by text: cards with U and with R and U give R, U. Equal
  // decks therefore store equal text whatever the order of their rows.
  std::set<std::string> identity;
  TCG_TRY(db::each_row(*cards, [&](const db::Statement& row) -> Status {
    TCG_ASSIGN(std::optional<std::string> text, row.read_opt_text(0));
    for (auto& c : read_text_list(text)) identity.insert(std::move(c));
    return ok();
  }));
  const std::string json = json_text(Json(std::vector<std::string>(identity.begin(), identity.end())));
  TCG_ASSIGN(db::Statement * update,
             conn.cached("UPDATE decks SET color_identity = ?2, updated_at = ?3 WHERE id = ?1"));
  TCG_TRY(update->execute(deck_id, json, now));
  // Inside a command, this error makes the transaction undo the card writes made before it. A deck
  // with no coloured cards is a normal case and stores an empty list.
  if (conn.changes() == 0) return AppError::database(db::no_rows_text());
  return ok();
}

}  // namespace decks

}  // namespace tcg
