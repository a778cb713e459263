#pragma once
// Text folds used to compare card names: in C++ and, on every connection, as the SQL functions
// fold(x) and ocrfold(x).
//
// Both folds work on UTF-8. They never fail: a byte that does not start a valid UTF-8 sequence is
// copied unchanged, so nothing of the input is lost (the SQL functions refuse such text before
// folding, see valid_utf8). Both are pure and thread-safe.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tcg {

// Lower case (full per-character mapping, no context rules) with the common Latin diacritics and
// the Latin ligatures folded by a closed table ("Æther Vial" -> "aether vial", "Straße" ->
// "strasse"). Letters with marks outside the table, combining marks and other scripts stay.
std::string fold_text(std::string_view text);
// Replaces `out` with fold_text(text), reusing its storage.
void fold_text_into(std::string_view text, std::string& out);

// Folds the characters and letter pairs that text recognition confuses: lower-cases (with the
// final-sigma rule), replaces "rn" -> "m", "vv" -> "w", "cl" -> "d" in that order, then maps
// look-alikes ("lightning bolt" -> "116htn1n6 801t"). Accepts raw text or fold_text's output.
std::string ocr_fold(std::string_view text);
// Replaces `out` with ocr_fold(text), reusing its storage. `out` must not alias `text`.
void ocr_fold_into(std::string_view text, std::string& out);

// True when the bytes are valid UTF-8; otherwise fills `detail` with a description of the first
// fault, "invalid utf-8 sequence of {n} bytes from index {i}" or "incomplete utf-8 byte sequence
// from index {i}".
bool valid_utf8(std::string_view text, std::string* detail = nullptr);
// The text with every invalid UTF-8 sequence replaced by U+FFFD, for showing foreign bytes (a path,
// say) inside a message.
std::string utf8_lossy(std::string_view text);

// Number texts as users and services write them, with nothing around them.
//
// A signed 64-bit integer: one optional "+" or "-", then one or more ASCII digits ("+4", "-3", "007").
// Anything else, a lone sign, and a value outside the 64-bit range are nothing.
std::optional<int64_t> parse_int64(std::string_view text);
// A finite decimal number ("1.25", "-3", "+2e1", ".5", "4."): digits, one sign, point and exponent
// only. "inf", "nan", a value too large for a double and any other text are nothing.
std::optional<double> parse_decimal(std::string_view text);
// Byte comparisons that ignore the case of ASCII letters only (other bytes compare exactly).
bool equal_ignoring_ascii_case(std::string_view a, std::string_view b);
// The position of the first occurrence of `needle` in `text`, or npos.
size_t find_ignoring_ascii_case(std::string_view text, std::string_view needle);

}  // namespace tcg
