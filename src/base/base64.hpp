#pragma once
// Standard Base64 (RFC 4648 alphabet with "+" and "/"), padding required, strict: no line breaks or
// other characters, and the unused trailing bits must be zero.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tcg {

std::string base64_encode(const uint8_t* data, size_t size);
inline std::string base64_encode(std::string_view s) {
  return base64_encode(reinterpret_cast<const uint8_t*>(s.data()), s.size());
}
// Decodes into `out`; on failure returns false and describes the fault in `error`.
bool base64_decode(std::string_view text, std::vector<uint8_t>& out, std::string& error);

}  // namespace tcg
