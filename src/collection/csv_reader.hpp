#pragma once
// A small CSV record reader over text in memory: fields separated by one character (a comma unless the
// file names another), records ended by CR, LF or
// CR LF, double-quoted fields (a doubled quote inside stands for one; line ends inside are kept),
// records of any length, blank lines skipped. It is lenient the way spreadsheets are: a quote inside an
// unquoted field is an ordinary character, text after a closing quote joins the field, and a quote left
// open runs to the end of the text. A record that is not valid UTF-8 cannot be read. A cell that a
// spreadsheet guard marked as text (has_formula_guard) reads without the guard.
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace tcg {

// Whether a spreadsheet program would read the text as a formula: past any leading "'", it starts with
// "=", "+", "-", "@", a tab or a CR. The export writes such a text cell with one more leading "'" (which
// spreadsheets show as text), and the reader takes that one off again, so a round trip is exact.
bool starts_like_formula(std::string_view text);
// A cell written that way: a leading "'" and starts_like_formula.
bool has_formula_guard(std::string_view cell);

class CsvReader {
 public:
  explicit CsvReader(std::string_view text, char separator = ',') : text_(text), separator_(separator) {}

  // Reads the next record into `fields`, each cell stripped of surrounding white space: true, or false
  // at the end of the text. A record that cannot be read fails with InvalidInput describing why, and
  // the reader stands at the next record.
  Result<bool> next(std::vector<std::string>& fields);

 private:
  std::string_view text_;
  char separator_;
  size_t pos_ = 0;
};

}  // namespace tcg
