/*
 * Converts and checks text at the byte and code point level: lower and upper case, two kinds of
 * folding, UTF-8 validation and repair, trimming, strict number parsing and ASCII-only case-blind
 * comparison. The UTF-8 loops share one shape: where ASCII dominates they take a run of it through
 * ascii_prefix, then hand the next character to decode, whose length is positive for a valid
 * character, zero for an incomplete one and negative for an invalid one. What happens to bad bytes
 * differs by function: lowering keeps them, check_utf8 reports the first, and utf8_lossy and
 * unicode::decode substitute U+FFFD. lower_into is the core of lower_text, fold_text and ocr_fold,
 * the last of which sends its result on through look_alike_into. Apart from one scratch string per
 * thread, no state outlives a call.
 */
#include "base/text.hpp"

#include <utf8proc.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>

#include "base/utf8_decode.hpp"

namespace tcg {

namespace {

// ---- UTF-8 decoding (base/utf8_decode.hpp) and encoding ----

using utf8::ascii_prefix;
using utf8::decode;
using utf8::Decoded;

// Picks the sequence length by the size of `cp`, then spreads its bits six at a time over the
// trailing bytes. U+20AC takes the three-byte branch: 0xE0 | 2, 0x80 | 0x02, 0x80 | 0x2C, giving
// E2 82 AC. Surrogates and values above U+10FFFF are not rejected here, so the output is valid
// UTF-8 only if the caller passes a real character.
void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    const char s[2] = {static_cast<char>(0xC0 | (cp >> 6)), static_cast<char>(0x80 | (cp & 0x3F))};
    out.append(s, 2);
  } else if (cp < 0x10000) {
    const char s[3] = {static_cast<char>(0xE0 | (cp >> 12)), static_cast<char>(0x80 | ((cp >> 6) & 0x3F)),
                       static_cast<char>(0x80 | (cp & 0x3F))};
    out.append(s, 3);
  } else {
    const char s[4] = {static_cast<char>(0xF0 | (cp >> 18)), static_cast<char>(0x80 | ((cp >> 12) & 0x3F)),
                       static_cast<char>(0x80 | ((cp >> 6) & 0x3F)), static_cast<char>(0x80 | (cp & 0x3F))};
    out.append(s, 4);
  }
}

// ---- lower case ----

constexpr auto kAsciiLower = [] {
  std::array<char, 128> t{};
  for (int c = 0; c < 128; ++c) t[c] = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return t;
}();

constexpr char32_t kCapitalSigma = 0x03A3;
constexpr char32_t kFinalSigma = 0x03C2;
constexpr char32_t kCapitalIWithDot = 0x0130;
// The one unconditional full lower-case mapping longer than one character: U+0130 -> "i" U+0307.
constexpr std::string_view kLowerIWithDot = "i\xCC\x87";

// Case_Ignorable: the mark, format, modifier-letter and modifier-symbol categories plus the
// word-internal punctuation (Word_Break MidLetter, MidNumLet, Single_Quote).
bool is_case_ignorable(char32_t cp) {
  // The listed punctuation has to be tested by code point, because its general categories also
  // hold characters that are not case-ignorable; the category test below covers the rest.
  switch (cp) {
    case 0x0027:
    case 0x002E:
    case 0x003A:
    case 0x00B7:
    case 0x0387:
    case 0x055F:
    case 0x05F4:
    case 0x2018:
    case 0x2019:
    case 0x2024:
    case 0x2027:
    case 0xFE13:
    case 0xFE52:
    case 0xFE55:
    case 0xFF07:
    case 0xFF0E:
    case 0xFF1A: return true;
    default: break;
  }
  switch (utf8proc_category(static_cast<utf8proc_int32_t>(cp))) {
    case UTF8PROC_CATEGORY_MN:
    case UTF8PROC_CATEGORY_ME:
    case UTF8PROC_CATEGORY_CF:
    case UTF8PROC_CATEGORY_LM:
    case UTF8PROC_CATEGORY_SK: return true;
    default: return false;
  }
}

// The cased characters that have neither a cased category nor a case mapping (Other_Lowercase and
// Other_Uppercase: ordinal indicators, modifier and superscript letters, squared and circled capitals).
constexpr std::pair<char32_t, char32_t> kCasedWithoutMapping[] = {
    {0x00AA, 0x00AA},   {0x00BA, 0x00BA},   {0x02B0, 0x02B8},   {0x02C0, 0x02C1},   {0x02E0, 0x02E4},
    {0x037A, 0x037A},   {0x10FC, 0x10FC},   {0x1D2C, 0x1D6A},   {0x1D78, 0x1D78},   {0x1D9B, 0x1DBF},
    {0x2071, 0x2071},   {0x207F, 0x207F},   {0x2090, 0x209C},   {0x2C7C, 0x2C7D},   {0xA69C, 0xA69D},
    {0xA770, 0xA770},   {0xA7F2, 0xA7F4},   {0xA7F8, 0xA7F9},   {0xAB5C, 0xAB5F},   {0xAB69, 0xAB69},
    {0x10780, 0x10780}, {0x10783, 0x10785}, {0x10787, 0x107B0}, {0x107B2, 0x107BA}, {0x1E030, 0x1E06D},
    {0x1F130, 0x1F149}, {0x1F150, 0x1F169}, {0x1F170, 0x1F189},
};

// Cased: the upper-, lower- and title-case letters, every other character with a case mapping, and
// the few listed above.
bool is_cased(char32_t cp) {
  const auto c = static_cast<utf8proc_int32_t>(cp);
  switch (utf8proc_category(c)) {
    case UTF8PROC_CATEGORY_LU:
    case UTF8PROC_CATEGORY_LL:
    case UTF8PROC_CATEGORY_LT: return true;
    default: break;
  }
  // A case mapping counts even without a letter category: the circled capital U+24B6 is a symbol,
  // yet it has a lower-case form and so is cased.
  if (utf8proc_tolower(c) != c || utf8proc_toupper(c) != c) return true;
  for (const auto& [lo, hi] : kCasedWithoutMapping)
    if (cp >= lo && cp <= hi) return true;
  return false;
}

// Unicode's Final_Sigma condition for the sigma occupying bytes [start, end) of p[0, n): a cased
// letter before it (skipping case-ignorables) and none after it (skipping case-ignorables).
bool is_final_sigma(const unsigned char* p, size_t n, size_t start, size_t end) {
  // For a word such as "ΟΔΟΣ" the walk back finds a cased letter and the walk forward reaches the
  // end, so the last sigma is final. A lone "Σ" has nothing before it and is not.
  bool cased_before = false;
  for (size_t j = start; j > 0;) {
    // Steps back over continuation bytes (10xxxxxx) to the lead byte of the previous character,
    // looking at no more than four bytes, the longest UTF-8 sequence.
    size_t k = j - 1;
    while (k > 0 && (p[k] & 0xC0) == 0x80 && j - k < 4) --k;
    const Decoded d = decode(p + k, j - k);
    // The decoded character must fill exactly the bytes from k to j. If it does not, the bytes
    // before the sigma are malformed, and the search ends with no cased letter found.
    if (d.len != static_cast<int>(j - k)) break;
    if (is_case_ignorable(d.cp)) {
      j = k;
      continue;
    }
    // The first character that is not case-ignorable decides, whether cased or not, so the search
    // does not reach past a space or a digit to an earlier word.
    cased_before = is_cased(d.cp);
    break;
  }
  if (!cased_before) return false;
  for (size_t j = end; j < n;) {
    const Decoded d = decode(p + j, n - j);
    // Malformed bytes after the sigma end the word just as the end of the text does.
    if (d.len <= 0) return true;
    if (is_case_ignorable(d.cp)) {
      j += d.len;
      continue;
    }
    return !is_cased(d.cp);
  }
  return true;
}

// ---- the fold table ----

struct FoldRule {
  // Must not be empty: an empty entry in kFoldTable means that the character has no rule.
  std::string_view to;
  std::u32string_view from;  // characters after lower-casing
};

constexpr FoldRule kFoldRules[] = {
    {"a", U"\u00E0\u00E1\u00E2\u00E3\u00E4\u00E5\u0101\u0103\u0105"},
    {"ae", U"\u00E6"},
    {"c", U"\u00E7\u0107\u010D"},
    {"d", U"\u00F0\u010F"},
    {"e", U"\u00E8\u00E9\u00EA\u00EB\u0113\u0115\u0117\u0119\u011B"},
    {"i", U"\u00EC\u00ED\u00EE\u00EF\u012B\u012D\u012F\u0131"},
    {"l", U"\u0142"},
    {"n", U"\u00F1\u0144\u0148"},
    {"o", U"\u00F2\u00F3\u00F4\u00F5\u00F6\u00F8\u014D\u0151"},
    {"oe", U"\u0153"},
    {"r", U"\u0159"},
    {"s", U"\u015B\u015F\u0161"},
    {"ss", U"\u00DF"},
    {"t", U"\u0163\u0165"},
    {"th", U"\u00FE"},
    {"u", U"\u00F9\u00FA\u00FB\u00FC\u016B\u016F\u0171"},
    {"y", U"\u00FD\u00FF"},
    {"z", U"\u017A\u017C\u017E"},
};

// The bounds of kFoldTable, which make it 0x17E - 0xDF + 1 = 160 entries. A rule for a character
// outside them needs the bounds widened first; until then the table's constant evaluation indexes
// out of range and the build fails.
constexpr char32_t kFoldFirst = 0x00DF;
constexpr char32_t kFoldLast = 0x017E;

constexpr auto kFoldTable = [] {
  // Indexed by code point minus kFoldFirst. The views point into the string literals of
  // kFoldRules, so they stay valid for the life of the program.
  std::array<std::string_view, kFoldLast - kFoldFirst + 1> t{};
  for (const auto& rule : kFoldRules)
    for (char32_t c : rule.from) t[c - kFoldFirst] = rule.to;
  return t;
}();

// ---- the one lower-casing loop ----

// Unicode's full lower-case mapping of a string: per character the full mapping (only U+0130 maps to
// more than one character), and a capital sigma in the Final_Sigma context becomes final sigma. The
// language-specific rules (Turkish, Lithuanian) are not applied. With the fold table, every lowered
// character the table lists is replaced by its letters.
template <bool kFold>
void lower_into(std::string_view text, std::string& out) {
  // `out` is emptied before `text` is read, so `text` must not be a view into `out`. Clearing
  // keeps the capacity, which lets a caller reuse one buffer over many calls.
  out.clear();
  out.reserve(text.size() + 8);
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const size_t n = text.size();
  size_t i = 0;
  while (i < n) {
    const size_t run = ascii_prefix(p + i, n - i);
    // kAsciiLower has 128 entries, so this lookup relies on the run holding only bytes below 0x80.
    for (size_t k = 0; k < run; ++k) out.push_back(kAsciiLower[p[i + k]]);
    i += run;
    if (i >= n) break;
    const Decoded d = decode(p + i, n - i);
    // Advancing a single byte lets decoding pick up again at the very next position, so one bad
    // byte does not swallow valid text after it.
    if (d.len <= 0) {  // not UTF-8: keep the byte
      out.push_back(static_cast<char>(p[i]));
      ++i;
      continue;
    }
    // The sigma test needs both ends of the character, so its start is saved before `i` moves past
    // it.
    const size_t start = i;
    i += d.len;
    // utf8proc_tolower returns a single code point and so cannot give this two-character mapping;
    // the case has to be caught before that call.
    if (d.cp == kCapitalIWithDot) {
      out += kLowerIWithDot;
      continue;
    }
    // Must come before the general mapping, which knows no context and would turn each capital
    // sigma into the ordinary small one, U+03C3.
    if (d.cp == kCapitalSigma && is_final_sigma(p, n, start, i)) {
      append_utf8(out, kFinalSigma);
      continue;
    }
    const auto lower = static_cast<char32_t>(utf8proc_tolower(static_cast<utf8proc_int32_t>(d.cp)));
    if constexpr (kFold) {
      // The range test guards the table index and has to stay first. "É" (U+00C9) is lowered to
      // U+00E9, which lies in the range and is written as "e"; a character in the range without a
      // rule falls through and is written in its lowered form.
      if (lower >= kFoldFirst && lower <= kFoldLast && !kFoldTable[lower - kFoldFirst].empty()) {
        out += kFoldTable[lower - kFoldFirst];
        continue;
      }
    }
    append_utf8(out, lower);
  }
}

// ---- the look-alike map ----

constexpr auto kLookAlike = [] {
  std::array<char, 128> t{};
  // Starts as the identity, so characters in none of the groups below map to themselves. Capitals
  // are among those, which is why the input has to be lower-cased first.
  for (int c = 0; c < 128; ++c) t[c] = static_cast<char>(c);
  for (char c : std::string_view("0doq")) t[static_cast<unsigned char>(c)] = '0';
  for (char c : std::string_view("!1il|")) t[static_cast<unsigned char>(c)] = '1';
  for (char c : std::string_view("2z")) t[static_cast<unsigned char>(c)] = '2';
  for (char c : std::string_view("$5s")) t[static_cast<unsigned char>(c)] = '5';
  for (char c : std::string_view("69g")) t[static_cast<unsigned char>(c)] = '6';
  for (char c : std::string_view("8b")) t[static_cast<unsigned char>(c)] = '8';
  for (char c : std::string_view("([c{")) t[static_cast<unsigned char>(c)] = 'c';
  for (char c : std::string_view("ef")) t[static_cast<unsigned char>(c)] = 'e';
  for (char c : std::string_view("+t")) t[static_cast<unsigned char>(c)] = 't';
  for (char c : std::string_view("uv")) t[static_cast<unsigned char>(c)] = 'u';
  return t;
}();

// The pair replacements rn -> m, vv -> w, cl -> d and the look-alike map in one left-to-right pass.
// This equals running them one after another: the three pairs share no letter, and their results
// (m, w, d) start no later pair, so no match of one step can overlap or create a match of another.
// The d of cl is mapped on to 0 as the map requires. Every byte of a multi-byte character is >= 0x80
// and is copied unchanged.
void look_alike_into(std::string_view lowered, std::string& out) {
  // As in lower_into, `out` is emptied first, so `lowered` must not view it. The result is never
  // longer than the input, since a pair yields one byte and any other byte yields one, so the
  // reserve suffices.
  out.clear();
  out.reserve(lowered.size());
  const size_t n = lowered.size();
  for (size_t i = 0; i < n; ++i) {
    const char c = lowered[i];
    // The NUL standing in after the last byte matches none of the second letters of the pairs, so
    // a final "r", "v" or "c" is mapped alone.
    const char next = i + 1 < n ? lowered[i + 1] : '\0';
    // Pairs are tried before single letters, and the extra ++i consumes the second one. "modern"
    // becomes "m00em": o and d each turn into 0 and "rn" into m. "vvv" becomes "wu", as the third
    // v has no partner left.
    if (c == 'r' && next == 'n') {
      out.push_back('m');
      ++i;
    } else if (c == 'v' && next == 'v') {
      out.push_back('w');
      ++i;
    } else if (c == 'c' && next == 'l') {
      out.push_back(kLookAlike['d']);
      ++i;
    } else {
      const auto u = static_cast<unsigned char>(c);
      out.push_back(u < 0x80 ? kLookAlike[u] : c);
    }
  }
}

// Scratch buffers are reused per thread; one that grew for an unusually long text is released.
void trim_scratch(std::string& s) {
  // The limit is 65,536 bytes of capacity. Swapping with a temporary frees the memory, where
  // clear() would keep it for as long as the thread lives.
  if (s.capacity() > (64u << 10)) std::string().swap(s);
}

}  // namespace

void lower_text_into(std::string_view text, std::string& out) { lower_into<false>(text, out); }

std::string lower_text(std::string_view text) {
  std::string out;
  lower_text_into(text, out);
  return out;
}

void fold_text_into(std::string_view text, std::string& out) { lower_into<true>(text, out); }

std::string fold_text(std::string_view text) {
  std::string out;
  fold_text_into(text, out);
  return out;
}

void ocr_fold_into(std::string_view text, std::string& out) {
  // One buffer per thread, so calls on different threads need no lock. `text` is read completely
  // into it before `out` is touched.
  thread_local std::string lowered;
  lower_into<false>(text, lowered);
  look_alike_into(lowered, out);
  // Has to come last, because look_alike_into still reads `lowered` and trimming may discard its
  // contents.
  trim_scratch(lowered);
}

std::string ocr_fold(std::string_view text) {
  std::string out;
  ocr_fold_into(text, out);
  return out;
}

// Stops at the first bad sequence and reports its byte offset, not a character count. Empty text
// passes.
Status check_utf8(std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const size_t n = text.size();
  size_t i = 0;
  while (i < n) {
    i += ascii_prefix(p + i, n - i);
    if (i >= n) break;
    const Decoded d = decode(p + i, n - i);
    if (d.len > 0) {
      i += d.len;
      continue;
    }
    // The sign of the length selects the message: zero means the text ends within a character, a
    // negative value carries the number of invalid bytes.
    return AppError::invalid_input(d.len == 0 ? "incomplete utf-8 byte sequence from index " + std::to_string(i)
                                              : "invalid utf-8 sequence of " + std::to_string(-d.len) +
                                                    " bytes from index " + std::to_string(i));
  }
  return ok();
}

bool valid_utf8(std::string_view text) { return check_utf8(text).ok(); }

// Writes one U+FFFD per bad sequence, not per byte, which sets it apart from unicode::decode.
// Valid text comes back unchanged.
std::string utf8_lossy(std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const size_t n = text.size();
  std::string out;
  out.reserve(n);
  size_t i = 0;
  while (i < n) {
    const size_t run = ascii_prefix(p + i, n - i);
    out.append(text.data() + i, run);
    i += run;
    if (i >= n) break;
    const Decoded d = decode(p + i, n - i);
    if (d.len > 0) {
      out.append(text.data() + i, d.len);
      i += d.len;
    } else {
      append_utf8(out, 0xFFFD);
      // An incomplete sequence has no length of its own. It can only stand at the end, so the rest
      // of the text is consumed under the one replacement character and the loop ends.
      i += d.len < 0 ? static_cast<size_t>(-d.len) : n - i;
    }
  }
  return out;
}

namespace unicode {

std::u32string decode(std::string_view text) {
  std::u32string out;
  // One code point uses up at least one byte, so the byte count is an upper bound and the string
  // does not grow again.
  out.reserve(text.size());
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const size_t n = text.size();
  size_t i = 0;
  while (i < n) {
    // The qualifier is required: inside this namespace the plain name finds the function being
    // defined, which hides the byte-level decoder.
    const Decoded d = tcg::decode(p + i, n - i);
    if (d.len <= 0) {  // each byte of an invalid sequence reads as one replacement character
      out.push_back(U'\uFFFD');
      ++i;
      continue;
    }
    out.push_back(d.cp);
    i += d.len;
  }
  return out;
}

// Makes the file-local encoder available to callers elsewhere. Without the tcg:: qualifier it
// would call itself.
void append_utf8(std::string& out, char32_t cp) { tcg::append_utf8(out, cp); }

std::string encode(std::u32string_view cps) {
  std::string out;
  // Only a lower bound, exact for ASCII; other characters take two to four bytes and may make the
  // string grow.
  out.reserve(cps.size());
  for (char32_t cp : cps) tcg::append_utf8(out, cp);
  return out;
}

// The characters with Unicode's White_Space property. Zero-width characters such as U+200B are not
// among them, so trim leaves those in place.
bool is_white_space(char32_t cp) {
  switch (cp) {
    case 0x09:
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x20:
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000: return true;
    default: return cp >= 0x2000 && cp <= 0x200A;
  }
}

bool is_alphanumeric(char32_t cp) {
  // Letters and numbers of any script count, by general category. Combining marks do not, so an
  // "e" followed by a separate U+0301 holds one alphanumeric character and one that is not.
  switch (utf8proc_category(static_cast<utf8proc_int32_t>(cp))) {
    case UTF8PROC_CATEGORY_LU:
    case UTF8PROC_CATEGORY_LL:
    case UTF8PROC_CATEGORY_LT:
    case UTF8PROC_CATEGORY_LM:
    case UTF8PROC_CATEGORY_LO:
    case UTF8PROC_CATEGORY_ND:
    case UTF8PROC_CATEGORY_NL:
    case UTF8PROC_CATEGORY_NO: return true;
    default: return false;
  }
}

// Returns a view into the caller's bytes, valid only as long as they are. Text made up entirely of
// white space gives an empty view.
std::string_view trim(std::string_view text) {
  // Walks by byte offsets so the view keeps the original bytes.
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  size_t begin = 0, end = text.size();
  while (begin < end) {
    const Decoded d = tcg::decode(p + begin, end - begin);
    // Malformed bytes are not white space, so trimming stops in front of them and they stay in the
    // result.
    if (d.len <= 0 || !is_white_space(d.cp)) break;
    begin += static_cast<size_t>(d.len);
  }
  while (end > begin) {
    size_t start = end - 1;  // the start of the last character
    while (start > begin && (p[start] & 0xC0) == 0x80 && end - start < 4) --start;
    const Decoded d = tcg::decode(p + start, end - start);
    // The character must reach exactly to `end`; otherwise the last bytes are malformed and are
    // kept. The search for its start is bounded by `begin`, so the two walks cannot cross.
    if (d.len != static_cast<int>(end - start) || !is_white_space(d.cp)) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

}  // namespace unicode

namespace {

// The characters whose full upper-case mapping is more than one character (the unconditional rows of
// Unicode's special casing), by code point.
struct UpperExpansion {
  // The table is searched by binary search on this field, so rows must stay in ascending order; a
  // row out of place could make itself or others unfindable.
  char32_t cp;
  // Ready-made UTF-8 ending in a NUL, appended as it stands without passing through append_utf8.
  const char* upper;
};
constexpr UpperExpansion kUpperExpansions[] = {
    {0xDF, "\x53\x53"},
    {0x149, "\xCA\xBC\x4E"},
    {0x1F0, "\x4A\xCC\x8C"},
    {0x390, "\xCE\x99\xCC\x88\xCC\x81"},
    {0x3B0, "\xCE\xA5\xCC\x88\xCC\x81"},
    {0x587, "\xD4\xB5\xD5\x92"},
    {0x1E96, "\x48\xCC\xB1"},
    {0x1E97, "\x54\xCC\x88"},
    {0x1E98, "\x57\xCC\x8A"},
    {0x1E99, "\x59\xCC\x8A"},
    {0x1E9A, "\x41\xCA\xBE"},
    {0x1F50, "\xCE\xA5\xCC\x93"},
    {0x1F52, "\xCE\xA5\xCC\x93\xCC\x80"},
    {0x1F54, "\xCE\xA5\xCC\x93\xCC\x81"},
    {0x1F56, "\xCE\xA5\xCC\x93\xCD\x82"},
    {0x1F80, "\xE1\xBC\x88\xCE\x99"},
    {0x1F81, "\xE1\xBC\x89\xCE\x99"},
    {0x1F82, "\xE1\xBC\x8A\xCE\x99"},
    {0x1F83, "\xE1\xBC\x8B\xCE\x99"},
    {0x1F84, "\xE1\xBC\x8C\xCE\x99"},
    {0x1F85, "\xE1\xBC\x8D\xCE\x99"},
    {0x1F86, "\xE1\xBC\x8E\xCE\x99"},
    {0x1F87, "\xE1\xBC\x8F\xCE\x99"},
    {0x1F88, "\xE1\xBC\x88\xCE\x99"},
    {0x1F89, "\xE1\xBC\x89\xCE\x99"},
    {0x1F8A, "\xE1\xBC\x8A\xCE\x99"},
    {0x1F8B, "\xE1\xBC\x8B\xCE\x99"},
    {0x1F8C, "\xE1\xBC\x8C\xCE\x99"},
    {0x1F8D, "\xE1\xBC\x8D\xCE\x99"},
    {0x1F8E, "\xE1\xBC\x8E\xCE\x99"},
    {0x1F8F, "\xE1\xBC\x8F\xCE\x99"},
    {0x1F90, "\xE1\xBC\xA8\xCE\x99"},
    {0x1F91, "\xE1\xBC\xA9\xCE\x99"},
    {0x1F92, "\xE1\xBC\xAA\xCE\x99"},
    {0x1F93, "\xE1\xBC\xAB\xCE\x99"},
    {0x1F94, "\xE1\xBC\xAC\xCE\x99"},
    {0x1F95, "\xE1\xBC\xAD\xCE\x99"},
    {0x1F96, "\xE1\xBC\xAE\xCE\x99"},
    {0x1F97, "\xE1\xBC\xAF\xCE\x99"},
    {0x1F98, "\xE1\xBC\xA8\xCE\x99"},
    {0x1F99, "\xE1\xBC\xA9\xCE\x99"},
    {0x1F9A, "\xE1\xBC\xAA\xCE\x99"},
    {0x1F9B, "\xE1\xBC\xAB\xCE\x99"},
    {0x1F9C, "\xE1\xBC\xAC\xCE\x99"},
    {0x1F9D, "\xE1\xBC\xAD\xCE\x99"},
    {0x1F9E, "\xE1\xBC\xAE\xCE\x99"},
    {0x1F9F, "\xE1\xBC\xAF\xCE\x99"},
    {0x1FA0, "\xE1\xBD\xA8\xCE\x99"},
    {0x1FA1, "\xE1\xBD\xA9\xCE\x99"},
    {0x1FA2, "\xE1\xBD\xAA\xCE\x99"},
    {0x1FA3, "\xE1\xBD\xAB\xCE\x99"},
    {0x1FA4, "\xE1\xBD\xAC\xCE\x99"},
    {0x1FA5, "\xE1\xBD\xAD\xCE\x99"},
    {0x1FA6, "\xE1\xBD\xAE\xCE\x99"},
    {0x1FA7, "\xE1\xBD\xAF\xCE\x99"},
    {0x1FA8, "\xE1\xBD\xA8\xCE\x99"},
    {0x1FA9, "\xE1\xBD\xA9\xCE\x99"},
    {0x1FAA, "\xE1\xBD\xAA\xCE\x99"},
    {0x1FAB, "\xE1\xBD\xAB\xCE\x99"},
    {0x1FAC, "\xE1\xBD\xAC\xCE\x99"},
    {0x1FAD, "\xE1\xBD\xAD\xCE\x99"},
    {0x1FAE, "\xE1\xBD\xAE\xCE\x99"},
    {0x1FAF, "\xE1\xBD\xAF\xCE\x99"},
    {0x1FB2, "\xE1\xBE\xBA\xCE\x99"},
    {0x1FB3, "\xCE\x91\xCE\x99"},
    {0x1FB4, "\xCE\x86\xCE\x99"},
    {0x1FB6, "\xCE\x91\xCD\x82"},
    {0x1FB7, "\xCE\x91\xCD\x82\xCE\x99"},
    {0x1FBC, "\xCE\x91\xCE\x99"},
    {0x1FC2, "\xE1\xBF\x8A\xCE\x99"},
    {0x1FC3, "\xCE\x97\xCE\x99"},
    {0x1FC4, "\xCE\x89\xCE\x99"},
    {0x1FC6, "\xCE\x97\xCD\x82"},
    {0x1FC7, "\xCE\x97\xCD\x82\xCE\x99"},
    {0x1FCC, "\xCE\x97\xCE\x99"},
    {0x1FD2, "\xCE\x99\xCC\x88\xCC\x80"},
    {0x1FD3, "\xCE\x99\xCC\x88\xCC\x81"},
    {0x1FD6, "\xCE\x99\xCD\x82"},
    {0x1FD7, "\xCE\x99\xCC\x88\xCD\x82"},
    {0x1FE2, "\xCE\xA5\xCC\x88\xCC\x80"},
    {0x1FE3, "\xCE\xA5\xCC\x88\xCC\x81"},
    {0x1FE4, "\xCE\xA1\xCC\x93"},
    {0x1FE6, "\xCE\xA5\xCD\x82"},
    {0x1FE7, "\xCE\xA5\xCC\x88\xCD\x82"},
    {0x1FF2, "\xE1\xBF\xBA\xCE\x99"},
    {0x1FF3, "\xCE\xA9\xCE\x99"},
    {0x1FF4, "\xCE\x8F\xCE\x99"},
    {0x1FF6, "\xCE\xA9\xCD\x82"},
    {0x1FF7, "\xCE\xA9\xCD\x82\xCE\x99"},
    {0x1FFC, "\xCE\xA9\xCE\x99"},
    {0xFB00, "\x46\x46"},
    {0xFB01, "\x46\x49"},
    {0xFB02, "\x46\x4C"},
    {0xFB03, "\x46\x46\x49"},
    {0xFB04, "\x46\x46\x4C"},
    {0xFB05, "\x53\x54"},
    {0xFB06, "\x53\x54"},
    {0xFB13, "\xD5\x84\xD5\x86"},
    {0xFB14, "\xD5\x84\xD4\xB5"},
    {0xFB15, "\xD5\x84\xD4\xBB"},
    {0xFB16, "\xD5\x8E\xD5\x86"},
    {0xFB17, "\xD5\x84\xD4\xBD"},
};

}  // namespace

std::string upper_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // Malformed bytes arrive here as U+FFFD, one per byte, so unlike lower_text this does not carry
  // them through to the result.
  for (char32_t cp : unicode::decode(text)) {
    if (cp < 0x80) {
      out.push_back(cp >= 'a' && cp <= 'z' ? static_cast<char>(cp - 'a' + 'A') : static_cast<char>(cp));
      continue;
    }
    // lower_bound gives the first row not below `cp`, which may belong to a later character, hence
    // the equality check. The table goes before utf8proc_toupper because that returns a single
    // code point and cannot express an expansion.
    auto it = std::lower_bound(std::begin(kUpperExpansions), std::end(kUpperExpansions), cp,
                               [](const UpperExpansion& e, char32_t c) { return e.cp < c; });
    if (it != std::end(kUpperExpansions) && it->cp == cp) {
      out += it->upper;
      continue;
    }
    append_utf8(out, static_cast<char32_t>(utf8proc_toupper(static_cast<utf8proc_int32_t>(cp))));
  }
  return out;
}

// Accepts an optional sign followed by decimal digits and nothing else: no spaces, no point, no
// second sign. Leading zeros are fine, so "007" gives 7. An empty text, a bare sign or a value
// outside the 64-bit range gives nullopt.
std::optional<int64_t> parse_int64(std::string_view text) {
  std::string_view digits = text;
  bool negative = false;
  // The sign is taken off by hand because from_chars accepts a minus but not a plus.
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
    negative = digits.front() == '-';
    digits.remove_prefix(1);
  }
  if (digits.empty()) return std::nullopt;
  for (char c : digits)
    if (c < '0' || c > '9') return std::nullopt;
  // Read with the sign so that the smallest value, whose magnitude has no positive form, fits.
  // A char before the string, not a one-letter literal: GCC 12 warns falsely (-Wrestrict, GCC PR 105651).
  std::string signed_text = negative ? '-' + std::string(digits) : std::string(digits);
  int64_t value = 0;
  auto [end, ec] = std::from_chars(signed_text.data(), signed_text.data() + signed_text.size(), value);
  // Overflow shows up in `ec`: "-9223372036854775808" is read, while "9223372036854775808" is one
  // too large and gives nullopt.
  if (ec != std::errc() || end != signed_text.data() + signed_text.size()) return std::nullopt;
  return value;
}

// Reads the whole text as a finite decimal number with a point, whatever the locale, since
// from_chars ignores it. Surrounding spaces are not skipped and give nullopt.
std::optional<double> parse_decimal(std::string_view text) {
  std::string_view digits = text;
  if (!digits.empty() && digits.front() == '+') {
    digits.remove_prefix(1);
    // With the plus gone, from_chars would read the rest of "+-5" as -5, so that combination is
    // refused here. "++5" needs no such test, as from_chars does not take the plus that is left.
    if (!digits.empty() && digits.front() == '-') return std::nullopt;
  }
  if (digits.empty()) return std::nullopt;
  // Only decimal digits, sign, point and exponent: from_chars alone would take "inf" and "nan".
  for (char c : digits) {
    bool allowed = (c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || c == '-' || c == '+';
    if (!allowed) return std::nullopt;
  }
  double value = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value, std::chars_format::general);
  // The characters allowed above can still be in a wrong order: "1.2.3" stops after "1.2", and the
  // end check refuses it. A number too large for a double, such as "1e400", fails through `ec`.
  if (ec != std::errc() || end != digits.data() + digits.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

namespace {
// Bytes of multi-byte characters lie outside A to Z and pass unchanged, so the functions below can
// work byte by byte on UTF-8 without splitting a character or changing a length.
char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
}  // namespace

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = ascii_lower(c);
  return out;
}

bool starts_with_ignoring_ascii_case(std::string_view text, std::string_view prefix) {
  // The size test comes first so that the substring is as long as the prefix. An empty prefix
  // matches any text.
  return text.size() >= prefix.size() && equal_ignoring_ascii_case(text.substr(0, prefix.size()), prefix);
}

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
  // Comparing byte lengths is enough, because ASCII case does not alter them. Letters beyond ASCII
  // must match exactly: "É" and "é" are different here.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  return true;
}

// Returns a byte offset that can be used directly on the original `text`. The needle is compared
// afresh at each position, so the cost grows with the product of both lengths. An empty needle is
// found at 0.
size_t find_ignoring_ascii_case(std::string_view text, std::string_view needle) {
  if (needle.size() > text.size()) return std::string_view::npos;
  for (size_t i = 0; i + needle.size() <= text.size(); ++i)
    if (equal_ignoring_ascii_case(text.substr(i, needle.size()), needle)) return i;
  return std::string_view::npos;
}

std::string replace_all(std::string text, std::string_view from, std::string_view to) {
  // The search resumes behind the inserted text, so a replacement that contains `from` is not
  // replaced again: "aXa" with "a" to "aa" gives "aaXaa" and ends.
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

}  // namespace tcg
