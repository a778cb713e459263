#pragma once
// The rebuilds of what is derived from the catalogue and its prices (every derived table and column,
// and which of them the triggers keep instead, is listed in db/stored_sums.hpp): the default
// printings, the fallback prices, the folds of the names, the cards' facts and sort prices; and the
// bulk writes that set a trigger aside and do its work at once. Each rebuild runs inside one savepoint
// (a transaction of its own when the caller holds none): readers on other connections see the old
// state until it commits, and a failure leaves the old state in place.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "db/sqlite.hpp"

namespace tcg::db {

// default_printing: per card id the printing with the latest release date, the greatest printing id
// among equal dates; printings without a date come last. Only rows that change are written. Before
// that, the folded names still missing and the cards' sort prices. When most cards are still to be folded (a new
// catalogue), the card name index's triggers are set aside meanwhile and the index is built once from
// the rows, with the same content. Run after every catalogue import, inside its transaction.
Status rebuild_default_printing(Connection& conn);

// oracle_price_fallback: per card id the lowest stored usd, usd_foil and eur over the printings that
// have a usd or an eur price (each minimum on its own, so they may come from different printings).
// Then the cards' sort prices. Runs in slices of card ids, each its own savepoint (a short
// transaction when the caller holds none, with the lock left free between them as long as the slice
// held it), so the write lock is held for one slice at a time and a waiting writer gets in: readers
// may see some cards' new estimates beside others' old ones until the last slice commits, and a
// failure keeps the slices written before it (each as the prices of its own moment give it) and the
// old rows of the rest. Returns the number of fallback rows it now holds.
Result<int64_t> rebuild_oracle_price_fallback(Connection& conn);

// The two tables alone, for the migration steps of the versions before the derived columns.
Status rebuild_default_printing_table(Connection& conn);
Status rebuild_oracle_price_fallback_table(Connection& conn);

// Folds every printing name whose folded form is missing, with fold_text (any bytes are kept).
Status fold_missing_printing_names(Connection& conn);

// Folds both ways every card name whose folds are missing (version 26 on).
Status fold_missing_card_names(Connection& conn);

// The members of a legalities text that a format term can match, in their order: each `"F":"S"` whose
// F is a non-empty run of ASCII letters and digits and whose S is legal, banned or restricted in any
// ASCII case, as written, one after another. A LIKE pattern `%"f":"s"%` (f such a run, s one of those
// words) matches the pieces exactly when it matches the text: the pattern's `":"` can only fall on a
// member's own, and its quote before f on the member's opening quote. The text is read up to its first
// NUL byte, as LIKE reads it.
std::string legal_format_pieces(std::string_view legalities);

// Fills what the cards keep for the searches where it is missing (version 27 on): the folds of the
// name both ways, legal_format_pieces of the legalities (NULL for NULL legalities), the number of
// printings and the folded name they all share (NULL when they differ, one is not folded or there is
// none). One pass writes each such card once.
Status fill_missing_card_facts(Connection& conn);

// Brings every card's sort prices to the effective prices of its default printing; only cards whose
// prices differ are written.
Status refresh_card_sort_prices(Connection& conn);

// A write that brings the printings more new rows than they hold (a new catalogue), inside the caller's
// transaction: row by row, the trigger that clears a card's printing facts when a printing of it comes
// reads that card's row for each printing, at a random place of the cards. begin() sets the trigger
// aside (when the schema has it; it fails when the stored trigger is not the declared one); finish()
// clears the facts of every card that got a new printing in one pass over the cards, in the trigger's
// declared set-based form (db/stored_sums.hpp), and makes the trigger again. Rows updated in place
// still go through the update's own trigger. Between the two, only printings are written.
class NewPrintingsWrite {
 public:
  static Result<NewPrintingsWrite> begin(Connection& conn);
  Status finish(Connection& conn);

 private:
  int64_t last_ = 0;  // the greatest printing rowid before the write
  std::vector<std::string> trigger_;
};

// A write of price history rows from a staged table (its b1 the printings' ids), inside the caller's
// transaction. Row by row, the history's triggers enter each row in its printing's pair of latest prices,
// at a random place of that table, count it, and look for collection entries to value. When the
// collection holds none of the written printings and no collection batch is open, those looks find
// nothing, and begin() switches the connection's triggers off for the statements prepared until
// finish(); finish() switches them on again and does the rest of their work once: the history's count
// grows by the rows written, and the pairs of latest prices take the rows one printing after another,
// each printing's rows in the order written, by the latest-prices trigger's own statement (what a
// printing's pair ends as does not depend on the other printings' rows). Only when every trigger of the
// history is one of those; otherwise the triggers stay on. The two with work are done in their
// declared set-based forms (db/stored_sums.hpp), so begin() fails when either stored trigger is not
// the declared one.
class NewHistoryWrite {
 public:
  NewHistoryWrite() = default;
  NewHistoryWrite(NewHistoryWrite&& other) noexcept;
  NewHistoryWrite& operator=(NewHistoryWrite&& other) noexcept;
  ~NewHistoryWrite();

  static Result<NewHistoryWrite> begin(Connection& conn, std::string_view staged);
  Status finish();

 private:
  // A statement of a trigger's work over the written rows: its ?1 is their number (`count`) or the
  // greatest history id before them.
  struct RowsWork {
    std::string sql;
    bool count = false;
  };
  Connection* conn_ = nullptr;  // while the triggers are off
  int64_t last_ = 0;
  std::vector<RowsWork> work_;
};

// A write of one catalogue table's rows from a staged table (temp.`staged`, its b1 the rows' keys),
// inside the caller's transaction, with what the table keeps row by row kept at once where that costs
// less: when the write brings the table more rows than it holds (a new catalogue), begin() drops its
// secondary indexes (unique ones decide conflicts and stay), which the caller makes again from
// dropped_indexes() once the rows are written, and a write of printings goes as a NewPrintingsWrite; a
// write of history rows goes as a NewHistoryWrite. The write's statements are prepared after begin();
// finish() follows them.
class StagedWrite {
 public:
  static Result<StagedWrite> begin(Connection& conn, std::string_view table, std::string_view staged);
  Status finish();
  // Each dropped index's name and text.
  const std::vector<std::pair<std::string, std::string>>& dropped_indexes() const { return dropped_; }

 private:
  Connection* conn_ = nullptr;
  std::vector<std::pair<std::string, std::string>> dropped_;
  std::optional<NewPrintingsWrite> printings_;
  std::optional<NewHistoryWrite> history_;
};

}  // namespace tcg::db
