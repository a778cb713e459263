#pragma once
// Standard Base64 (RFC 4648 alphabet with "+" and "/"), padding required, strict: no line breaks or
// other characters, and the unused trailing bits must be zero.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace tcg {

std::string base64_encode(const uint8_t* data, size_t size);
inline std::string base64_encode(std::string_view s) {
  return base64_encode(reinterpret_cast<const uint8_t*>(s.data()), s.size());
}
// The decoded bytes. Fails with InvalidInput whose detail describes the first fault ("Invalid symbol 32,
// offset 1.", "Invalid padding: …").
Result<std::vector<uint8_t>> base64_decode(std::string_view text);

}  // namespace tcg
