/*
 * Converts between UTF-8 and code points with utf8proc, and builds character tests, case mapping
 * and trimming on that. The whole-text case functions decode their input and append the mapping of
 * each character to one output string, so neither looks at neighbouring characters. Trimming stays
 * on the original bytes instead and hands back a part of the caller's text.
 */
#include "base/unicode.hpp"

#include <utf8proc.h>

#include <algorithm>

namespace tcg::unicode {

std::u32string decode(std::string_view text) {
  std::u32string out;
  // Enough for the worst case, since each step of the loop consumes at least one byte and yields
  // one code point.
  out.reserve(text.size());
  auto p = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
  utf8proc_ssize_t left = static_cast<utf8proc_ssize_t>(text.size());
  while (left > 0) {
    utf8proc_int32_t cp = 0;
    utf8proc_ssize_t n = utf8proc_iterate(p, left, &cp);
    // Skipping a single byte guarantees progress and lets decoding resume at the next valid
    // character. A sequence cut off at the end, such as E2 82, therefore gives two U+FFFD, one per
    // byte.
    if (n <= 0) {
      out.push_back(U'\uFFFD');
      ++p;
      --left;
      continue;
    }
    out.push_back(static_cast<char32_t>(cp));
    p += n;
    left -= n;
  }
  return out;
}

void append_utf8(std::string& out, char32_t cp) {
  // Four bytes hold the longest UTF-8 form. The encoder writes no terminator, so the append relies
  // on the returned length.
  utf8proc_uint8_t buf[4];
  utf8proc_ssize_t n = utf8proc_encode_char(static_cast<utf8proc_int32_t>(cp), buf);
  out.append(reinterpret_cast<const char*>(buf), static_cast<size_t>(n));
}

std::string encode(const std::u32string& cps) {
  std::string out;
  // Exact for ASCII only; the string grows when characters need two to four bytes.
  out.reserve(cps.size());
  for (char32_t cp : cps) append_utf8(out, cp);
  return out;
}

bool is_white_space(char32_t cp) {
  switch (cp) {
    case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20: case 0x85: case 0xA0:
    case 0x1680: case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
      return true;
    default:
      // The run of spaces U+2000 to U+200A is tested as a range. The zero width space U+200B lies
      // just past it and does not count.
      return cp >= 0x2000 && cp <= 0x200A;
  }
}

// Decides by general category alone: the letter and number categories pass, while marks,
// punctuation and symbols do not, so a combining accent standing as its own code point gives
// false.
bool is_alphanumeric(char32_t cp) {
  switch (utf8proc_category(static_cast<utf8proc_int32_t>(cp))) {
    case UTF8PROC_CATEGORY_LU: case UTF8PROC_CATEGORY_LL: case UTF8PROC_CATEGORY_LT:
    case UTF8PROC_CATEGORY_LM: case UTF8PROC_CATEGORY_LO: case UTF8PROC_CATEGORY_ND:
    case UTF8PROC_CATEGORY_NL: case UTF8PROC_CATEGORY_NO:
      return true;
    default:
      return false;
  }
}

void append_lower(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(cp >= 'A' && cp <= 'Z' ? static_cast<char>(cp - 'A' + 'a') : static_cast<char>(cp));
    return;
  }
  // The one character whose full lower-case mapping is two characters: i and a combining dot above.
  if (cp == 0x130) {
    out += "i\xCC\x87";
    return;
  }
  // This lookup maps one code point to one code point, which is why U+0130 is handled before it. A
  // character with no lower case comes back unchanged, and a capital sigma becomes U+03C3 even at
  // the end of a word.
  append_utf8(out, static_cast<char32_t>(utf8proc_tolower(static_cast<utf8proc_int32_t>(cp))));
}

// An invalid byte passes through decode, so it comes out as the three bytes of U+FFFD and the
// result can be longer than the input.
std::string to_lower(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char32_t cp : decode(text)) append_lower(out, cp);
  return out;
}

namespace {

// The characters whose full upper-case mapping is more than one character (the unconditional rows of
// Unicode's special casing), by code point.
struct UpperExpansion {
  // The search key; rows are in ascending order of it.
  char32_t cp;
  const char* upper;
};
// Keep the rows sorted by code point without duplicates: append_upper finds them by binary search
// and could miss a row out of place.
constexpr UpperExpansion kUpperExpansions[] = {
    {0xDF, "\x53\x53"}, {0x149, "\xCA\xBC\x4E"}, {0x1F0, "\x4A\xCC\x8C"}, {0x390, "\xCE\x99\xCC\x88\xCC\x81"},
    {0x3B0, "\xCE\xA5\xCC\x88\xCC\x81"}, {0x587, "\xD4\xB5\xD5\x92"}, {0x1E96, "\x48\xCC\xB1"},
    {0x1E97, "\x54\xCC\x88"}, {0x1E98, "\x57\xCC\x8A"}, {0x1E99, "\x59\xCC\x8A"}, {0x1E9A, "\x41\xCA\xBE"},
    {0x1F50, "\xCE\xA5\xCC\x93"}, {0x1F52, "\xCE\xA5\xCC\x93\xCC\x80"}, {0x1F54, "\xCE\xA5\xCC\x93\xCC\x81"},
    {0x1F56, "\xCE\xA5\xCC\x93\xCD\x82"}, {0x1F80, "\xE1\xBC\x88\xCE\x99"}, {0x1F81, "\xE1\xBC\x89\xCE\x99"},
    {0x1F82, "\xE1\xBC\x8A\xCE\x99"}, {0x1F83, "\xE1\xBC\x8B\xCE\x99"}, {0x1F84, "\xE1\xBC\x8C\xCE\x99"},
    {0x1F85, "\xE1\xBC\x8D\xCE\x99"}, {0x1F86, "\xE1\xBC\x8E\xCE\x99"}, {0x1F87, "\xE1\xBC\x8F\xCE\x99"},
    {0x1F88, "\xE1\xBC\x88\xCE\x99"}, {0x1F89, "\xE1\xBC\x89\xCE\x99"}, {0x1F8A, "\xE1\xBC\x8A\xCE\x99"},
    {0x1F8B, "\xE1\xBC\x8B\xCE\x99"}, {0x1F8C, "\xE1\xBC\x8C\xCE\x99"}, {0x1F8D, "\xE1\xBC\x8D\xCE\x99"},
    {0x1F8E, "\xE1\xBC\x8E\xCE\x99"}, {0x1F8F, "\xE1\xBC\x8F\xCE\x99"}, {0x1F90, "\xE1\xBC\xA8\xCE\x99"},
    {0x1F91, "\xE1\xBC\xA9\xCE\x99"}, {0x1F92, "\xE1\xBC\xAA\xCE\x99"}, {0x1F93, "\xE1\xBC\xAB\xCE\x99"},
    {0x1F94, "\xE1\xBC\xAC\xCE\x99"}, {0x1F95, "\xE1\xBC\xAD\xCE\x99"}, {0x1F96, "\xE1\xBC\xAE\xCE\x99"},
    {0x1F97, "\xE1\xBC\xAF\xCE\x99"}, {0x1F98, "\xE1\xBC\xA8\xCE\x99"}, {0x1F99, "\xE1\xBC\xA9\xCE\x99"},
    {0x1F9A, "\xE1\xBC\xAA\xCE\x99"}, {0x1F9B, "\xE1\xBC\xAB\xCE\x99"}, {0x1F9C, "\xE1\xBC\xAC\xCE\x99"},
    {0x1F9D, "\xE1\xBC\xAD\xCE\x99"}, {0x1F9E, "\xE1\xBC\xAE\xCE\x99"}, {0x1F9F, "\xE1\xBC\xAF\xCE\x99"},
    {0x1FA0, "\xE1\xBD\xA8\xCE\x99"}, {0x1FA1, "\xE1\xBD\xA9\xCE\x99"}, {0x1FA2, "\xE1\xBD\xAA\xCE\x99"},
    {0x1FA3, "\xE1\xBD\xAB\xCE\x99"}, {0x1FA4, "\xE1\xBD\xAC\xCE\x99"}, {0x1FA5, "\xE1\xBD\xAD\xCE\x99"},
    {0x1FA6, "\xE1\xBD\xAE\xCE\x99"}, {0x1FA7, "\xE1\xBD\xAF\xCE\x99"}, {0x1FA8, "\xE1\xBD\xA8\xCE\x99"},
    {0x1FA9, "\xE1\xBD\xA9\xCE\x99"}, {0x1FAA, "\xE1\xBD\xAA\xCE\x99"}, {0x1FAB, "\xE1\xBD\xAB\xCE\x99"},
    {0x1FAC, "\xE1\xBD\xAC\xCE\x99"}, {0x1FAD, "\xE1\xBD\xAD\xCE\x99"}, {0x1FAE, "\xE1\xBD\xAE\xCE\x99"},
    {0x1FAF, "\xE1\xBD\xAF\xCE\x99"}, {0x1FB2, "\xE1\xBE\xBA\xCE\x99"}, {0x1FB3, "\xCE\x91\xCE\x99"},
    {0x1FB4, "\xCE\x86\xCE\x99"}, {0x1FB6, "\xCE\x91\xCD\x82"}, {0x1FB7, "\xCE\x91\xCD\x82\xCE\x99"},
    {0x1FBC, "\xCE\x91\xCE\x99"}, {0x1FC2, "\xE1\xBF\x8A\xCE\x99"}, {0x1FC3, "\xCE\x97\xCE\x99"},
    {0x1FC4, "\xCE\x89\xCE\x99"}, {0x1FC6, "\xCE\x97\xCD\x82"}, {0x1FC7, "\xCE\x97\xCD\x82\xCE\x99"},
    {0x1FCC, "\xCE\x97\xCE\x99"}, {0x1FD2, "\xCE\x99\xCC\x88\xCC\x80"}, {0x1FD3, "\xCE\x99\xCC\x88\xCC\x81"},
    {0x1FD6, "\xCE\x99\xCD\x82"}, {0x1FD7, "\xCE\x99\xCC\x88\xCD\x82"}, {0x1FE2, "\xCE\xA5\xCC\x88\xCC\x80"},
    {0x1FE3, "\xCE\xA5\xCC\x88\xCC\x81"}, {0x1FE4, "\xCE\xA1\xCC\x93"}, {0x1FE6, "\xCE\xA5\xCD\x82"},
    {0x1FE7, "\xCE\xA5\xCC\x88\xCD\x82"}, {0x1FF2, "\xE1\xBF\xBA\xCE\x99"}, {0x1FF3, "\xCE\xA9\xCE\x99"},
    {0x1FF4, "\xCE\x8F\xCE\x99"}, {0x1FF6, "\xCE\xA9\xCD\x82"}, {0x1FF7, "\xCE\xA9\xCD\x82\xCE\x99"},
    {0x1FFC, "\xCE\xA9\xCE\x99"}, {0xFB00, "\x46\x46"}, {0xFB01, "\x46\x49"}, {0xFB02, "\x46\x4C"},
    {0xFB03, "\x46\x46\x49"}, {0xFB04, "\x46\x46\x4C"}, {0xFB05, "\x53\x54"}, {0xFB06, "\x53\x54"},
    {0xFB13, "\xD5\x84\xD5\x86"}, {0xFB14, "\xD5\x84\xD4\xB5"}, {0xFB15, "\xD5\x84\xD4\xBB"},
    {0xFB16, "\xD5\x8E\xD5\x86"}, {0xFB17, "\xD5\x84\xD4\xBD"},
};

}  // namespace

void append_upper(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(cp >= 'a' && cp <= 'z' ? static_cast<char>(cp - 'a' + 'A') : static_cast<char>(cp));
    return;
  }
  // Finds the first row not below cp. For U+00E9 that is the row of 0x149, which does not match,
  // so the character falls through to the one-to-one mapping and becomes U+00C9.
  auto it = std::lower_bound(std::begin(kUpperExpansions), std::end(kUpperExpansions), cp,
                             [](const UpperExpansion& e, char32_t c) { return e.cp < c; });
  // Past the last row the search returns the end, which must be ruled out before the row is read.
  if (it != std::end(kUpperExpansions) && it->cp == cp) {
    out += it->upper;
    return;
  }
  append_utf8(out, static_cast<char32_t>(utf8proc_toupper(static_cast<utf8proc_int32_t>(cp))));
}

// The reserved size is only a start, as expansions can lengthen the text: U+0390 takes two bytes
// and its mapping six.
std::string to_upper(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char32_t cp : decode(text)) append_upper(out, cp);
  return out;
}

// The result points into the caller's bytes and is valid only as long as they are. Text of white
// space alone is used up by the first loop, which leaves an empty view.
std::string_view trim(std::string_view text) {
  // Walk by byte offsets so the view keeps the original bytes.
  size_t begin = 0, end = text.size();
  auto p = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
  while (begin < end) {
    utf8proc_int32_t cp = 0;
    utf8proc_ssize_t n = utf8proc_iterate(p + begin, static_cast<utf8proc_ssize_t>(end - begin), &cp);
    // An invalid byte counts as content and ends the trimming, so it is kept.
    if (n <= 0 || !is_white_space(static_cast<char32_t>(cp))) break;
    begin += static_cast<size_t>(n);
  }
  while (end > begin) {
    // Step back to the start of the last character.
    size_t start = end - 1;
    while (start > begin && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    utf8proc_int32_t cp = 0;
    utf8proc_ssize_t n = utf8proc_iterate(p + start, static_cast<utf8proc_ssize_t>(end - start), &cp);
    // The decoded character must fill the whole span stepped over. In "a \x80" the step back lands
    // on the space, which decodes as one byte of two; without the length test the stray byte would
    // be cut off along with it.
    if (n <= 0 || static_cast<size_t>(n) != end - start || !is_white_space(static_cast<char32_t>(cp))) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

}  // namespace tcg::unicode
