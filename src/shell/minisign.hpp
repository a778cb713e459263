#pragma once
// Checks minisign signatures of downloaded files (Ed25519 over the BLAKE2b-512 hash of the file, with a
// signed trusted comment). Both texts come as the updater carries them: the Base64 encoding of a
// minisign public-key file, and of a signature file.
#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace tcg::shell {

struct MinisignKey {
  std::array<uint8_t, 8> key_id{};
  std::array<uint8_t, 32> public_key{};
};

struct MinisignSignature {
  std::array<uint8_t, 8> key_id{};
  std::array<uint8_t, 64> signature{};
  std::string trusted_comment;
  std::array<uint8_t, 64> global_signature{};
};

using Blake2b512 = std::array<uint8_t, 64>;

// The key of a public-key file ("untrusted comment: ..." then the key line). A bare key line is taken
// as well. Fails with a Message naming the fault.
Result<MinisignKey> parse_minisign_key(std::string_view base64_file);
// The four lines of a signature file. Only the prehashed algorithm ("ED") is accepted.
Result<MinisignSignature> parse_minisign_signature(std::string_view base64_file);

Blake2b512 blake2b512(std::string_view bytes);
// Hashes the file as it is read; Io when it cannot be read.
Result<Blake2b512> blake2b512_file(const std::filesystem::path& path);

// Accepts the signature when it carries the key's id, signs `hash` under the key, and its global
// signature covers the signature and the trusted comment unchanged.
Status verify_minisign(const MinisignKey& key, const MinisignSignature& sig, const Blake2b512& hash);

}  // namespace tcg::shell
