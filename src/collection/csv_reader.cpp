/*
 * Reads one record per call in a single pass over the text, then checks its bytes as UTF-8 and
 * cleans its cells. `pos_` is the only state that moves between calls.
 */
#include "collection/csv_reader.hpp"

#include "base/text.hpp"

namespace tcg {

namespace {

bool is_line_end(char c) { return c == '\r' || c == '\n'; }

}  // namespace

bool starts_like_formula(std::string_view text) {
  const size_t first = text.find_first_not_of('\'');
  if (first == std::string_view::npos) return false;
  const char c = text[first];
  return c == '=' || c == '+' || c == '-' || c == '@' || c == '\t' || c == '\r';
}

bool has_formula_guard(std::string_view cell) { return cell.starts_with('\'') && starts_like_formula(cell); }

Result<bool> CsvReader::next(std::vector<std::string>& fields) {
  fields.clear();
  while (pos_ < text_.size() && is_line_end(text_[pos_])) ++pos_;
  if (pos_ >= text_.size()) return false;

  const size_t start = pos_;
  std::string field;
  bool quoted = false;  // inside a quoted part of the field
  bool record_done = false;
  while (pos_ < text_.size() && !record_done) {
    char c = text_[pos_++];
    if (quoted) {
      if (c != '"') {
        field.push_back(c);
      } else if (pos_ < text_.size() && text_[pos_] == '"') {
        field.push_back('"');
        ++pos_;
      } else {
        quoted = false;
      }
      continue;
    }
    // A quote opens a quoted part only while the field is empty: `ab"c` keeps its quote, while
    // `"a""b"c` reads as `a"bc`.
    if (c == '"' && field.empty()) {
      quoted = true;
    } else if (c == separator_) {
      fields.push_back(std::move(field));
      field.clear();
    } else if (is_line_end(c)) {
      if (c == '\r' && pos_ < text_.size() && text_[pos_] == '\n') ++pos_;
      record_done = true;
    } else {
      field.push_back(c);
    }
  }
  // The last field has no separator after it, so it is added here: `a,b,` gives three fields, the
  // last empty.
  fields.push_back(std::move(field));

  if (Status utf8 = check_utf8(text_.substr(start, pos_ - start)); !utf8.ok()) {
    fields.clear();
    return AppError::invalid_input("record starting at byte " + std::to_string(start) + ": " + utf8.error().detail());
  }
  for (auto& f : fields) {
    f = std::string(unicode::trim(f));
    // Trimming comes first so that a guard behind spaces is found. One quote goes: `''=1` becomes
    // `'=1`, and `'abc` stays whole.
    if (has_formula_guard(f)) f.erase(0, 1);
  }
  return true;
}

}  // namespace tcg
