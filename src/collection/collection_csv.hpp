#pragma once
// The collection CSV format, both directions, as pure text functions. The writer produces one fixed
// layout; the reader takes the exports of other collection tools and spreadsheets: it recognises
// columns by words in the header cells, maps free-form finish and condition words onto the codes, and
// with no recognisable header guesses a quantity column and a name column from the cells.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "collection/collection_items.hpp"

namespace tcg {

struct CsvCollectionRow {
  std::string name;  // cleaned; empty only when scryfall_id is present
  std::optional<std::string> scryfall_id;
  std::optional<std::string> set_code;
  std::optional<std::string> collector_number;
  int64_t quantity = 1;  // at least 1
  bool foil = false;
  std::string condition = "NM";  // NM, LP, MP, HP or DMG
  std::string language = "en";   // as written
  std::optional<double> purchase_price;
  std::optional<std::string> location;
  std::optional<std::string> notes;
  bool operator==(const CsvCollectionRow&) const = default;
};

struct CsvCollection {
  std::vector<CsvCollectionRow> rows;
  // Rows whose quantity cell says 0: census-style exports list every card that way for "not owned".
  // They are left out of `rows`.
  uint64_t zero_quantity_rows = 0;
};

// Reads a whole CSV text (UTF-8, an optional byte-order mark, an optional first line "sep=X" of
// spreadsheet programs). Fails, with the text as InvalidInput detail, only with "could not read CSV
// header: …", "CSV has no recognizable card-name column and no data rows" or "CSV has no recognizable
// card-name column (no header matched and no text column found)". Unreadable records are skipped.
Result<CsvCollection> parse_collection_csv(std::string_view text);

// The index of the header cell (stripped, lower-cased) chosen for a role: an exact include word
// anywhere beats a substring further left; a cell containing an exclude word is passed over.
std::optional<size_t> find_csv_column(const std::vector<std::string>& headers,
                                      const std::vector<std::string_view>& includes,
                                      const std::vector<std::string_view>& excludes);

// The text before the first " (", stripped: "Lightning Bolt (M10) 146" -> "Lightning Bolt".
std::string clean_csv_name(std::string_view text);

// The export: header "Name,Set,CollectorNumber,Quantity,Condition,Foil,Language,PurchasePrice,
// EstimatedUSD,Location,Notes" and one line per item, every line ended by "\n". A text cell that a
// spreadsheet would take for a formula gets a leading "'" (starts_like_formula); numbers are written as
// they are.
std::string collection_to_csv(const std::vector<CollectionItem>& items);

// The field as written: quoted (inner quotes doubled) when it holds a comma, a double quote, a line
// feed or a carriage return, else unchanged.
std::string csv_escape_field(std::string_view text);
// A text cell as the export writes it: guarded against formulas, then csv_escape_field.
std::string csv_text_field(std::string_view text);

}  // namespace tcg
