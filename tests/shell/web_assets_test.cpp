// The embedded interface files: lookup order, decompression, and the policy sent with a page.
#include <brotli/encode.h>
#include <gtest/gtest.h>
#include <sodium.h>

#include <string>
#include <vector>

#include "shell/web_assets.hpp"

namespace tcg::shell {
namespace {

// Builds a Content-Security-Policy source for the bytes: their SHA-256 digest in padded standard
// base64, wrapped in single quotes with the sha256- prefix. The encoded length counts the closing
// null, so b64 can be appended as a C string.
std::string sha256_source(const std::string& bytes) {
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  char b64[sodium_base64_ENCODED_LEN(sizeof digest, sodium_base64_VARIANT_ORIGINAL)];
  sodium_bin2base64(b64, sizeof b64, digest, sizeof digest, sodium_base64_VARIANT_ORIGINAL);
  return std::string("'sha256-") + b64 + "'";
}

std::vector<unsigned char> brotli(const std::string& plain) {
  std::vector<unsigned char> out(BrotliEncoderMaxCompressedSize(plain.size()) + 16);
  // Goes in as the buffer's capacity and comes back as the number of bytes written; without the
  // resize below, unused bytes would follow the stream.
  size_t size = out.size();
  EXPECT_TRUE(BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, plain.size(),
                                    reinterpret_cast<const uint8_t*>(plain.data()), &size, out.data()));
  out.resize(size);
  return out;
}

// A small table built the way the generator builds the real one.
struct FakeTable {
  // Kept in ascending byte order, as the last test demands of the real table. The constructor
  // erases position 3, so /index.html has to stay fourth.
  std::vector<std::string> keys = {"/about.html", "/app.js", "/guide/index.html", "/index.html", "/notes"};
  std::vector<std::vector<unsigned char>> streams;
  // Entries point into streams, and hashes views the text of hash, so those owners are filled
  // first and must not change afterwards. A copied FakeTable would still point into the one it was
  // copied from.
  std::vector<WebAsset> files;
  std::vector<std::string_view> hashes;
  std::string hash;
  std::vector<PageHashes> pages;
  WebAssetTable table;

  explicit FakeTable(bool with_index = true) {
    if (!with_index) keys.erase(keys.begin() + 3);
    for (const auto& k : keys) streams.push_back(brotli("content of " + k));
    for (size_t i = 0; i < keys.size(); ++i) files.push_back({keys[i], streams[i].data(), streams[i].size()});
    // Taken over the plain text, not the brotli stream, since the policy has to match the script
    // as it is served.
    hash = sha256_source("content of /app.js");
    hashes.push_back(hash);
    pages.push_back({"/about.html", {}});
    table = WebAssetTable{files, hashes, pages};
  }
};

TEST(WebAssets, LookupTriesKeyThenHtmlThenIndexThenStartPage) {
  FakeTable fake;
  struct Case {
    const char* path;
    const char* key;
  };
  // /App.js shows that case counts, and /app.js/ that a trailing slash is not dropped to reach a
  // file; both end at the start page.
  const Case cases[] = {
      {"/app.js", "/app.js"},
      {"/about", "/about.html"},
      {"/about.html", "/about.html"},
      {"/guide", "/guide/index.html"},
      {"/guide/", "/guide/index.html"},
      {"/notes", "/notes"},
      {"/", "/index.html"},
      {"", "/index.html"},
      {"/cards", "/index.html"},
      {"/decks/12", "/index.html"},
      {"/App.js", "/index.html"},
      {"/app.js/", "/index.html"},
  };
  for (const auto& c : cases) {
    const WebAsset* a = lookup(fake.table, c.path);
    ASSERT_NE(a, nullptr) << c.path;
    EXPECT_EQ(a->key, c.key) << c.path;
  }
  // With no start page to fall back on, an unmatched path gives null, while the .html step still
  // finds /about.
  FakeTable no_index(false);
  EXPECT_EQ(lookup(no_index.table, "/cards"), nullptr);
  EXPECT_NE(lookup(no_index.table, "/about"), nullptr);
}

TEST(WebAssets, ServesDecompressedBytesAndPolicyOnlyForPages) {
  FakeTable fake;
  auto page = serve_embedded(fake.table, "/about");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->body, "content of /about.html");
  EXPECT_EQ(page->mime, "text/html; charset=utf-8");
  // Cuts out the script-src directive up to its semicolon, so a hash standing in another directive
  // cannot satisfy the check. Should the directive be absent, substr throws and the test fails.
  auto script_src = page->policy.substr(page->policy.find("script-src "));
  script_src = script_src.substr(0, script_src.find(';'));
  EXPECT_NE(script_src.find(fake.hash), std::string::npos) << page->policy;

  auto script = serve_embedded(fake.table, "/app.js");
  ASSERT_TRUE(script);
  EXPECT_EQ(script->body, "content of /app.js");
  EXPECT_TRUE(script->policy.empty());
  EXPECT_EQ(script->mime, "text/javascript; charset=utf-8");
}

TEST(WebAssets, DamagedStreamIsNotServed) {
  const unsigned char junk[] = {0xff, 0x00, 0x13, 0x37, 0x42};
  WebAsset a{"/index.html", junk, sizeof junk};
  EXPECT_FALSE(decompress(a));
}

TEST(WebAssets, PercentDecoding) {
  EXPECT_EQ(percent_decode("/a%20b"), "/a b");
  // An encoded slash becomes a real one. Non-hex digits, a cut-off escape and an encoded null byte
  // each refuse the whole text.
  EXPECT_EQ(percent_decode("%2Fhome%2Fx.jpg"), "/home/x.jpg");
  EXPECT_FALSE(percent_decode("%zz"));
  EXPECT_FALSE(percent_decode("abc%2"));
  EXPECT_FALSE(percent_decode("a%00b"));
}

// The table compiled into this build: the start page has no policy element and no inline script, and
// the hashes in the page's policy are exactly those of the script files served.
TEST(EmbeddedAssets, StartPageAndScriptHashesAgree) {
  const WebAssetTable& t = embedded_assets();
  auto index = serve_embedded(t, "/");
  ASSERT_TRUE(index);
  EXPECT_EQ(index->key, "/index.html");
  EXPECT_EQ(index->body.find("Content-Security-Policy"), std::string::npos);
  EXPECT_EQ(index->body.find("<script>"), std::string::npos);

  std::vector<std::string> expected;
  for (const WebAsset& f : t.files) {
    std::string key(f.key);
    if (key.size() > 3 && (key.ends_with(".js") || key.ends_with(".mjs"))) {
      auto body = decompress(f);
      ASSERT_TRUE(body) << key;
      expected.push_back(sha256_source(*body));
    }
  }
  // Keeps the loop below from passing on an empty list.
  ASSERT_FALSE(expected.empty());
  // Equal counts together with every expected hash being found in the policy leave no room for a
  // stale extra hash in the table.
  EXPECT_EQ(expected.size(), t.script_hashes.size());
  for (const auto& h : expected) {
    EXPECT_NE(index->policy.find(h), std::string::npos) << h;
  }
  // Strictly ascending, so a duplicate key fails as well as a misplaced one.
  for (size_t i = 1; i < t.files.size(); ++i) EXPECT_LT(t.files[i - 1].key, t.files[i].key);
}

}  // namespace
}  // namespace tcg::shell
