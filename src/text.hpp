#pragma once
// Text folds used to compare card names: in C++ and, on every connection, as the SQL functions
// fold(x) and ocrfold(x).
#include <string>
#include <string_view>

namespace tcg {

// Lower case with diacritics and ligatures folded ("Æther Vial" -> "aether vial").
std::string fold_text(std::string_view text);
// Folds look-alike characters of text recognition together; applied to an already folded text.
std::string ocr_fold(std::string_view folded);
// True when the bytes are valid UTF-8; otherwise fills `detail` with a description of the fault.
bool valid_utf8(std::string_view text, std::string* detail = nullptr);

}  // namespace tcg
