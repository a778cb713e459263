#pragma once
// Makes minisign keys and signatures at test time (never a stored key): a fresh Ed25519 key pair with
// a random key id, and signature files in the updater's Base64 form, with hooks to damage their parts.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace tcg::test {

class MinisignSigner {
 public:
  MinisignSigner();
  ~MinisignSigner();
  MinisignSigner(const MinisignSigner&) = delete;
  MinisignSigner& operator=(const MinisignSigner&) = delete;

  // Base64 of the public-key file ("untrusted comment: ..." and the key line).
  std::string public_key() const;

  struct Parts {
    std::string algorithm = "ED";  // "ED" prehashed; "Ed" the legacy whole-file form
    std::string trusted_comment = "timestamp:1767225600\tfile:package\thashed";
    // When set, the signature line carries this key id instead of the signer's.
    const std::array<uint8_t, 8>* key_id = nullptr;
    // When set, the file says this trusted comment, while the global signature covers the one above.
    const char* shown_comment = nullptr;
  };
  // Base64 of the signature file of `data`.
  std::string sign(std::string_view data, const Parts& parts) const;
  std::string sign(std::string_view data) const { return sign(data, Parts{}); }

  const std::array<uint8_t, 8>& key_id() const { return key_id_; }

 private:
  std::array<uint8_t, 8> key_id_{};
  std::array<uint8_t, 32> public_key_{};
  std::array<uint8_t, 64> secret_key_{};
};

}  // namespace tcg::test
