/*
 * Converts between bytes and Base64 text in groups of three bytes and four symbols, each group
 * packed into the low 24 bits of one integer. Encoding cuts that integer into 6-bit indexes for
 * the alphabet; decoding maps symbols back through the inverse lookup and checks each group before
 * its bytes are added. A decoding fault ends the call with an error, so no partial output reaches
 * the caller.
 */
#include "base/base64.hpp"

namespace tcg {

namespace {
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int value_of(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}
}  // namespace

std::string base64_encode(const uint8_t* d, size_t n) {
  std::string out;
  out.reserve((n + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 3 <= n; i += 3) {
    uint32_t v = (d[i] << 16) | (d[i + 1] << 8) | d[i + 2];
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  }
  // A lone byte fills one symbol and two bits of the next: 0x4D gives indexes 19 and 16, so
  // "TQ==".
  if (n - i == 1) {
    uint32_t v = d[i] << 16;
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += "==";
  } else if (n - i == 2) {
    uint32_t v = (d[i] << 16) | (d[i + 1] << 8);
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += '=';
  }
  return out;
}

Result<std::vector<uint8_t>> base64_decode(std::string_view s) {
  std::vector<uint8_t> out;
  if (s.size() % 4 != 0) {
    return AppError::invalid_input("Invalid padding: the length " + std::to_string(s.size()) +
                                   " is not a multiple of 4");
  }
  out.reserve(s.size() / 4 * 3);
  for (size_t i = 0; i < s.size(); i += 4) {
    const bool last = i + 4 == s.size();
    int v[4];
    int pad = 0;
    for (int k = 0; k < 4; ++k) {
      unsigned char c = static_cast<unsigned char>(s[i + k]);
      // A '=' anywhere else falls through to value_of, which has no value for it, and is reported
      // as an invalid symbol.
      if (c == '=' && last && k >= 2) {
        // Padding only at the very end, and nothing but padding after it.
        if (k == 2 && s[i + 3] != '=') {
          return AppError::invalid_input("Invalid symbol 61, offset " + std::to_string(i + k) + ".");
        }
        v[k] = 0;
        ++pad;
        continue;
      }
      if (pad > 0 || (v[k] = value_of(c)) < 0) {
        return AppError::invalid_input("Invalid symbol " + std::to_string(c) + ", offset " + std::to_string(i + k) +
                                       ".");
      }
    }
    uint32_t bits = (v[0] << 18) | (v[1] << 12) | (v[2] << 6) | v[3];
    // Bits past the last whole byte must be zero, so each byte string has one accepted spelling:
    // "TR==" leaves 0x1000 in the low 16 bits and fails at offset 1.
    if ((pad == 1 && (bits & 0xff)) || (pad == 2 && (bits & 0xffff))) {
      size_t at = i + 3 - pad;
      return AppError::invalid_input("Invalid last symbol " + std::to_string(static_cast<unsigned char>(s[at])) +
                                     ", offset " + std::to_string(at) + ".");
    }
    out.push_back(static_cast<uint8_t>(bits >> 16));
    if (pad < 2) out.push_back(static_cast<uint8_t>(bits >> 8));
    if (pad < 1) out.push_back(static_cast<uint8_t>(bits));
  }
  return out;
}

}  // namespace tcg
