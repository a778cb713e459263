#pragma once
// The one UTF-8 decoder, inline for the text module and the JSON writers that scan long texts byte by
// byte (a listing of tens of megabytes): one step of decoding, and the run of ASCII before the next
// character that needs it.
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace tcg::utf8 {

// Outcome of decoding at one position: len > 0 is a valid sequence of len bytes; len == 0 means the
// input ends inside a sequence that was valid so far; len < 0 is an invalid sequence of -len bytes
// (the longest prefix that could have started a valid sequence, at least 1).
struct Decoded {
  char32_t cp;
  int len;
};

inline Decoded decode(const unsigned char* p, size_t n) {
  const unsigned b0 = p[0];
  if (b0 < 0x80) return {b0, 1};
  int need;
  unsigned lo = 0x80, hi = 0xBF;  // range of the second byte; later bytes are always 80..BF
  char32_t cp;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1;
    cp = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2;
    cp = b0 & 0x0F;
    if (b0 == 0xE0) lo = 0xA0;       // no overlong forms
    else if (b0 == 0xED) hi = 0x9F;  // no surrogates
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3;
    cp = b0 & 0x07;
    if (b0 == 0xF0) lo = 0x90;       // no overlong forms
    else if (b0 == 0xF4) hi = 0x8F;  // nothing above U+10FFFF
  } else {
    return {0, -1};
  }
  for (int k = 1; k <= need; ++k) {
    if (static_cast<size_t>(k) >= n) return {0, 0};
    const unsigned b = p[k];
    if (b < lo || b > hi) return {0, -k};
    lo = 0x80;
    hi = 0xBF;
    cp = (cp << 6) | (b & 0x3F);
  }
  return {cp, need + 1};
}

// Length of the leading run of ASCII bytes, eight at a time.
inline size_t ascii_prefix(const unsigned char* p, size_t n) {
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t w;
    std::memcpy(&w, p + i, 8);
    if (w & 0x8080808080808080ull) break;
  }
  while (i < n && p[i] < 0x80) ++i;
  return i;
}

}  // namespace tcg::utf8
