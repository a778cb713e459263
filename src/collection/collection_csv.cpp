/*
 * Reads collection CSV text into rows and writes collection items back out as CSV. Reading removes
 * a byte-order mark and a separator hint, then matches the first record's cells against the role
 * tables to find a column for each value. If neither an id nor a name column is found, the text is
 * read again from its start by read_headerless, which judges columns by their content. The small
 * value functions turn free-form cells into the stored forms and fall back to a default instead of
 * failing, so an odd cell does not cost the row.
 */
#include "collection/collection_csv.hpp"

#include <cstdio>
#include <tuple>
#include <utility>

#include "base/text.hpp"
#include "collection/csv_reader.hpp"

namespace tcg {

namespace {

using Words = std::vector<std::string_view>;

// The words that select a header cell for one value and the words that rule it out. The order of
// `includes` carries no preference, since the leftmost matching header wins within each pass of
// find_csv_column.
struct Role {
  Words includes;
  Words excludes;
};

// "cardq" is the quantity header of census-style exports; the name role passes it over, or its
// substring "card" would read the quantities as names.
const Role kIdRole{{"scryfall id", "scryfall_id", "scryfallid", "scryfall"}, {}};
const Role kNameRole{{"name", "card name", "card", "simple name"}, {"set", "edition", "printing", "artist", "cardq"}};
// "tradelist count" contains "count" but is not the number owned, hence the exclude.
const Role kQuantityRole{{"quantity", "count", "qty", "cardq"}, {"tradelist"}};
// Excluding "name" passes over "set name" and "edition name", so the column with the code is used.
const Role kSetRole{{"set code", "edition code", "set", "edition"}, {"name"}};
const Role kNumberRole{{"collector number", "collectornumber", "collector_number", "card number", "number"},
                       {"set", "printing id", "multiverse", "product"}};
// "printing" can head a finish column, but "printing id" and "printing note" must not be read as
// one.
const Role kFoilRole{{"foil", "finish", "printing"}, {"id", "note"}};
const Role kConditionRole{{"condition"}, {}};
const Role kLanguageRole{{"language", "lang"}, {}};
// The excludes keep estimated and market prices from being stored as the price paid.
const Role kPriceRole{{"purchase price", "my price", "price", "paid"}, {"est", "market", "low", "mid", "high"}};
const Role kLocationRole{{"location", "storage"}, {}};
const Role kNotesRole{{"notes", "note", "comment"}, {"printing"}};

bool contains(std::string_view s, std::string_view word) { return s.find(word) != std::string_view::npos; }
bool contains_any(std::string_view s, const Words& words) {
  for (auto w : words)
    if (contains(s, w)) return true;
  return false;
}
bool is_any(std::string_view s, const Words& words) {
  for (auto w : words)
    if (s == w) return true;
  return false;
}

// The stripped cell at `col`, empty when the role has no column or the row is too short.
std::string_view cell(const std::vector<std::string>& record, std::optional<size_t> col) {
  if (!col || *col >= record.size()) return {};
  return record[*col];
}
std::optional<std::string> optional_cell(const std::vector<std::string>& record, std::optional<size_t> col) {
  std::string_view v = cell(record, col);
  return v.empty() ? std::nullopt : std::optional<std::string>(v);
}

// Anything that is not a whole number of at least 1 reads as 1, so "-2" and "many" both give 1.
int64_t quantity_value(std::string_view v) {
  auto n = parse_int64(v);
  return n && *n >= 1 ? *n : 1;
}

// "non" is tested before "foil" because "non-foil" contains both. Words that fit no test count as
// not foil.
bool foil_value(std::string_view raw) {
  std::string v = lower_text(raw);
  if (v.empty() || contains(v, "non")) return false;
  if (is_any(v, {"0", "no", "false", "normal", "nonfoil"})) return false;
  if (contains(v, "foil") || contains(v, "etched")) return true;
  return is_any(v, {"y", "1", "true", "yes"});
}

// The groups are tried in order, and MP has to stay last: "lightly played" and "heavily played"
// also contain "played" and would otherwise become MP. Short codes match only as the whole cell,
// since a single "m" or "d" occurs inside many words. An empty or unknown condition becomes NM.
std::string condition_value(std::string_view raw) {
  struct Group {
    const char* code;
    Words contained;
    Words exact;
  };
  static const Group kGroups[] = {
      {"NM", {"near mint"}, {"mint", "nm", "m"}},
      {"LP", {"lightly", "excellent"}, {"lp"}},
      {"HP", {"heavily", "poor"}, {"hp"}},
      {"DMG", {"damaged"}, {"d", "dmg"}},
      {"MP", {"moderately", "good", "played"}, {"mp"}},
  };
  std::string v = lower_text(raw);
  for (const auto& g : kGroups)
    if (contains_any(v, g.contained) || is_any(v, g.exact)) return g.code;
  return "NM";
}

// Leading currency signs go, commas anywhere go; the rest must be a finite decimal.
std::optional<double> price_value(std::string_view v) {
  for (;;) {
    if (v.starts_with("$")) v.remove_prefix(1);
    else if (v.starts_with("\xE2\x82\xAC")) v.remove_prefix(3);  // €
    else if (v.starts_with("\xC2\xA3")) v.remove_prefix(2);      // £
    else break;
  }
  // "$1,234.50" arrives here as "1,234.50" and is parsed as 1234.50.
  std::string digits;
  for (char c : v)
    if (c != ',') digits.push_back(c);
  return parse_decimal(digits);
}

// A first line "sep=X" (optionally quoted), which spreadsheet programs write to name the separator:
// the text after it and X. The text unchanged and a comma otherwise.
std::pair<std::string_view, char> take_separator_hint(std::string_view text) {
  size_t end = text.find_first_of("\r\n");
  std::string_view first = text.substr(0, end);
  while (first.starts_with(' ')) first.remove_prefix(1);
  if (first.starts_with('"')) {
    first.remove_prefix(1);
    if (const size_t close = first.rfind('"'); close != std::string_view::npos) first = first.substr(0, close);
  }
  // The separator may be a blank (a tab), so only what follows it is trimmed.
  if (first.size() < 5 || lower_text(first.substr(0, 4)) != "sep=" || !unicode::trim(first.substr(5)).empty())
    return {text, ','};
  const char separator = first[4];
  // A double quote already marks quoted fields, so it cannot be the separator as well.
  if (separator == '"') return {text, ','};
  if (end == std::string_view::npos) return {{}, separator};
  // Steps over both characters of a CRLF, or the rest would begin with an empty line in place of
  // the header. For "sep=;\r\nName" end moves from 5 to 6 and the rest starts at "Name".
  if (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ++end;
  return {text.substr(end + 1), separator};
}

Result<CsvCollection> read_headerless(std::string_view text, char separator) {
  std::vector<std::vector<std::string>> records;
  // A new reader starts at the top again, so the first record, already tried as a header, counts
  // as data here.
  CsvReader reader(text, separator);
  std::vector<std::string> fields;
  for (;;) {
    Result<bool> read = reader.next(fields);
    if (!read.ok()) {
      ignore_failure(read, "an unreadable record is left out of the guess");
      continue;
    }
    if (!*read) break;
    records.push_back(fields);
  }
  if (records.empty()) return AppError::invalid_input("CSV has no recognizable card-name column and no data rows");

  size_t columns = 0;
  for (const auto& r : records) columns = std::max(columns, r.size());
  struct Counts {
    uint64_t non_empty = 0, integers = 0, text_length = 0;
  };
  // Per column: cells that are not empty, how many of them are integers, and the total bytes of
  // the others. Empty cells are left out so that a sparse column is judged by what it holds.
  std::vector<Counts> counts(columns);
  for (const auto& r : records) {
    for (size_t i = 0; i < r.size(); ++i) {
      if (r[i].empty()) continue;
      ++counts[i].non_empty;
      if (parse_int64(r[i])) ++counts[i].integers;
      else counts[i].text_length += r[i].size();
    }
  }
  std::optional<size_t> quantity_col;
  // The leftmost column with at least 80% integers is the quantity: 4 of 5 passes (40 >= 40), 7 of
  // 10 does not (70 < 80). Without such a column each row gets quantity 1.
  for (size_t i = 0; i < columns && !quantity_col; ++i)
    if (counts[i].non_empty > 0 && counts[i].integers * 10 >= counts[i].non_empty * 8) quantity_col = i;
  std::optional<size_t> name_col;
  // The name is the column with the most text among those where fewer than half the cells are
  // integers. On equal length the column further right wins, because of the >=.
  for (size_t i = 0; i < columns; ++i) {
    if (quantity_col == i || counts[i].non_empty == 0 || counts[i].integers * 2 >= counts[i].non_empty) continue;
    if (!name_col || counts[i].text_length >= counts[*name_col].text_length) name_col = i;
  }
  if (!name_col)
    return AppError::invalid_input(
        "CSV has no recognizable card-name column (no header matched and no text column found)");

  CsvCollection out;
  for (const auto& r : records) {
    std::string_view name = cell(r, name_col);
    if (name.empty()) continue;
    CsvCollectionRow row;
    row.name = clean_csv_name(name);
    std::string_view q = cell(r, quantity_col);
    row.quantity = q.empty() ? 1 : quantity_value(q);
    out.rows.push_back(std::move(row));
  }
  return out;
}

}  // namespace

// Two passes, so that a whole-cell match is preferred. For the name role, headers "card type" and
// "name" give 1; a single pass would stop at 0, as "card type" contains "card". The words are
// lower-case, so the headers must be too.
std::optional<size_t> find_csv_column(const std::vector<std::string>& headers, const Words& includes,
                                      const Words& excludes) {
  for (size_t i = 0; i < headers.size(); ++i)
    if (is_any(headers[i], includes) && !contains_any(headers[i], excludes)) return i;
  for (size_t i = 0; i < headers.size(); ++i)
    if (contains_any(headers[i], includes) && !contains_any(headers[i], excludes)) return i;
  return std::nullopt;
}

std::string clean_csv_name(std::string_view text) {
  return std::string(unicode::trim(text.substr(0, text.find(" ("))));
}

Result<CsvCollection> parse_collection_csv(std::string_view text) {
  // Must come before the separator hint, which is looked for at the very start of the text.
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  char separator = ',';
  std::tie(text, separator) = take_separator_hint(text);

  CsvReader reader(text, separator);
  std::vector<std::string> headers;
  if (Result<bool> read = reader.next(headers); !read.ok())
    return AppError::invalid_input("could not read CSV header: " + read.error().detail());
  for (auto& h : headers) h = lower_text(h);

  auto column = [&](const Role& role) { return find_csv_column(headers, role.includes, role.excludes); };
  const auto id_col = column(kIdRole), name_col = column(kNameRole);
  // An id column alone is enough to go on, as a row can be identified by its id without a name.
  if (!id_col && !name_col) return read_headerless(text, separator);
  const auto quantity_col = column(kQuantityRole), set_col = column(kSetRole), number_col = column(kNumberRole),
             foil_col = column(kFoilRole), condition_col = column(kConditionRole), language_col = column(kLanguageRole),
             price_col = column(kPriceRole), location_col = column(kLocationRole), notes_col = column(kNotesRole);

  CsvCollection out;
  std::vector<std::string> record;
  for (;;) {
    Result<bool> read = reader.next(record);
    if (!read.ok()) {
      ignore_failure(read, "an unreadable record is left out of the import");
      continue;
    }
    if (!*read) break;
    CsvCollectionRow row;
    std::string_view name = cell(record, name_col);
    if (!name.empty()) row.name = clean_csv_name(name);
    row.scryfall_id = optional_cell(record, id_col);
    // Tested before the quantity, so a row that identifies no card is not counted among the zero
    // rows either.
    if (!row.scryfall_id && row.name.empty()) continue;
    std::string_view quantity = cell(record, quantity_col);
    // Only a readable 0 leaves the row out. An empty or unreadable cell yields no number, which
    // does not equal 0, and the row is kept with quantity 1.
    if (parse_int64(quantity) == 0) {
      ++out.zero_quantity_rows;
      continue;
    }
    row.quantity = quantity_value(quantity);
    row.foil = foil_value(cell(record, foil_col));
    row.condition = condition_value(cell(record, condition_col));
    // An empty cell must not overwrite the default "en".
    if (std::string_view language = cell(record, language_col); !language.empty()) row.language = language;
    row.purchase_price = price_value(cell(record, price_col));
    row.set_code = optional_cell(record, set_col);
    row.collector_number = optional_cell(record, number_col);
    row.location = optional_cell(record, location_col);
    row.notes = optional_cell(record, notes_col);
    out.rows.push_back(std::move(row));
  }
  return out;
}

// The text 6" tall, red is written as "6"" tall, red".
std::string csv_escape_field(std::string_view text) {
  if (text.find_first_of(",\"\n\r") == std::string_view::npos) return std::string(text);
  std::string out = "\"";
  for (char c : text) {
    if (c == '"') out += "\"\"";
    else out.push_back(c);
  }
  out += "\"";
  return out;
}

std::string csv_text_field(std::string_view text) {
  // The guard goes on before the quoting, so that the apostrophe ends up inside the quotes: =A1,B1
  // becomes "'=A1,B1".
  if (!starts_like_formula(text)) return csv_escape_field(text);
  // A char before the string, not a one-letter literal: GCC 12 warns falsely (-Wrestrict, GCC PR 105651).
  return csv_escape_field('\'' + std::string(text));
}

namespace {

std::string fixed2(const std::optional<double>& v) {
  // An absent price leaves the cell empty, which keeps it distinct from a price of 0.00.
  if (!v) return {};
  char buf[64];
  int n = std::snprintf(buf, sizeof buf, "%.2f", *v);
  return std::string(buf, static_cast<size_t>(n));
}

}  // namespace

// The cells below must follow the order of the header line. parse_collection_csv recognises these
// headers, and foil_value reads "yes" and "no" back as written. EstimatedUSD matches no role and
// is ignored on reading. Printing ids are not exported, so a row read back carries only name, set
// code and collector number to identify its card.
std::string collection_to_csv(const std::vector<CollectionItem>& items) {
  std::string out =
      "Name,Set,CollectorNumber,Quantity,Condition,Foil,Language,PurchasePrice,EstimatedUSD,Location,Notes\n";
  for (const auto& item : items) {
    const Card& card = item.card;
    out += csv_text_field(card.name) + ',' + csv_text_field(card.set_code.value_or("")) + ',' +
           csv_text_field(card.collector_number.value_or("")) + ',' + std::to_string(item.quantity) + ',' +
           csv_text_field(item.condition) + ',' + (item.foil ? "yes" : "no") + ',' + csv_text_field(item.language) +
           ',' + fixed2(item.purchase_price) + ',' + fixed2(card.usd) + ',' +
           csv_text_field(item.location.value_or("")) + ',' + csv_text_field(item.notes.value_or("")) + '\n';
  }
  return out;
}

}  // namespace tcg
