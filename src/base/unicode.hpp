#pragma once
// Small Unicode helpers over UTF-8 text for the catalogue's parsers: white space, lower and upper case,
// alphanumeric tests and a decoder to scalar values. Invalid bytes decode as U+FFFD.
#include <string>
#include <string_view>
#include <vector>

namespace tcg::unicode {

// The scalar values of the text, in order.
std::u32string decode(std::string_view text);
void append_utf8(std::string& out, char32_t cp);
std::string encode(const std::u32string& cps);

// The Unicode White_Space property.
bool is_white_space(char32_t cp);
// Unicode Alphabetic or Numeric.
bool is_alphanumeric(char32_t cp);
// The full lower-case mapping of one character (one or more characters), without context rules.
void append_lower(std::string& out, char32_t cp);
// The text lower-cased character by character.
std::string to_lower(std::string_view text);
// The full upper-case mapping of one character, one or more characters ("ß" -> "SS"), without context
// rules.
void append_upper(std::string& out, char32_t cp);
// The text upper-cased character by character.
std::string to_upper(std::string_view text);
// The text without White_Space characters at either end.
std::string_view trim(std::string_view text);

}  // namespace tcg::unicode
