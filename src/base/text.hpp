#pragma once
// The text module of the program: the one UTF-8 decoder, the one lower-casing, and the folds used to
// compare card names (in C++ and, on every connection, as the SQL functions fold(x) and ocrfold(x)).
//
// Everything works on UTF-8 and never fails: a byte that does not start a valid UTF-8 sequence is
// copied unchanged (the SQL functions refuse such text before folding, see check_utf8). All of it is
// pure and thread-safe.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace tcg {

// Unicode's full lower-case mapping of a text: U+0130 becomes "i" and U+0307, and a capital sigma in
// the Final_Sigma context (a cased letter before it, none after it, case-ignorables skipped) becomes
// final sigma. No language-specific rules. The one lower-casing of the program.
std::string lower_text(std::string_view text);
// Replaces `out` with lower_text(text), reusing its storage. `out` must not alias `text`.
void lower_text_into(std::string_view text, std::string& out);
// Unicode's full upper-case mapping of a text, character by character ("ß" -> "SS").
std::string upper_text(std::string_view text);

// lower_text, then the common Latin diacritics and the Latin ligatures folded by a closed table
// ("Æther Vial" -> "aether vial", "Straße" -> "strasse"). Letters with marks outside the table,
// combining marks and other scripts stay.
std::string fold_text(std::string_view text);
// Replaces `out` with fold_text(text), reusing its storage.
void fold_text_into(std::string_view text, std::string& out);

// Folds the characters and letter pairs that text recognition confuses: lower_text, then "rn" -> "m",
// "vv" -> "w", "cl" -> "d" in that order, then the look-alikes ("lightning bolt" -> "116htn1n6 801t").
// Accepts raw text or fold_text's output.
std::string ocr_fold(std::string_view text);
// Replaces `out` with ocr_fold(text), reusing its storage. `out` must not alias `text`.
void ocr_fold_into(std::string_view text, std::string& out);

// An ASCII letter or digit: A-Z, a-z, 0-9 and nothing else, whatever the locale.
constexpr bool ascii_letter_or_digit(char32_t c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// Fails with InvalidInput describing the first fault when the bytes are not valid UTF-8: "invalid
// utf-8 sequence of {n} bytes from index {i}" or "incomplete utf-8 byte sequence from index {i}".
Status check_utf8(std::string_view text);
bool valid_utf8(std::string_view text);
// The text with every invalid UTF-8 sequence replaced by U+FFFD, for showing foreign bytes (a path,
// say) inside a message.
std::string utf8_lossy(std::string_view text);

// Character-level helpers for the catalogue's parsers.
namespace unicode {

// The scalar values of the text, in order; each byte of an invalid sequence reads as U+FFFD.
std::u32string decode(std::string_view text);
void append_utf8(std::string& out, char32_t cp);
std::string encode(std::u32string_view cps);
// The Unicode White_Space property.
bool is_white_space(char32_t cp);
// Unicode Alphabetic or Numeric.
bool is_alphanumeric(char32_t cp);
// The text without White_Space characters at either end.
std::string_view trim(std::string_view text);

}  // namespace unicode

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
bool starts_with_ignoring_ascii_case(std::string_view text, std::string_view prefix);
// The text with its ASCII letters in lower case and every other byte as it is (for keys, schemes and file
// extensions; user text is lower-cased with lower_text).
std::string ascii_lower(std::string_view text);
// The text with every occurrence of `from` (not empty) replaced by `to`, left to right; a replacement is
// not searched again.
std::string replace_all(std::string text, std::string_view from, std::string_view to);

}  // namespace tcg
