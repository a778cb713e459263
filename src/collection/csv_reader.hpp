#pragma once
// A small CSV record reader over text in memory: comma-separated fields, records ended by CR, LF or
// CR LF, double-quoted fields (a doubled quote inside stands for one; line ends inside are kept),
// records of any length, blank lines skipped. It is lenient the way spreadsheets are: a quote inside an
// unquoted field is an ordinary character, text after a closing quote joins the field, and a quote left
// open runs to the end of the text. A record that is not valid UTF-8 cannot be read.
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace tcg {

class CsvReader {
 public:
  explicit CsvReader(std::string_view text) : text_(text) {}

  // Reads the next record into `fields`, each cell stripped of surrounding white space: true, or false
  // at the end of the text. A record that cannot be read fails with InvalidInput describing why, and
  // the reader stands at the next record.
  Result<bool> next(std::vector<std::string>& fields);

 private:
  std::string_view text_;
  size_t pos_ = 0;
};

}  // namespace tcg
