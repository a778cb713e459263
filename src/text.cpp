// Temporary fold: lower-case ASCII only, until the full tables land.
#include "text.hpp"

namespace tcg {
std::string fold_text(std::string_view text) {
  std::string out(text);
  for (auto& c : out) if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return out;
}
std::string ocr_fold(std::string_view folded) { return std::string(folded); }
bool valid_utf8(std::string_view, std::string*) { return true; }
}  // namespace tcg
