#pragma once
// The interface's built files, compiled into the program as Brotli streams, and how a request path is
// answered from them. The table is constant data; every request decompresses its file anew.
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tcg::shell {

struct WebAsset {
  std::string_view key;  // "/"-rooted URL path, "/" separators
  const unsigned char* data;
  std::size_t size;  // bytes of the stored Brotli stream
};

// The hashes of one HTML page's inline scripts (hash-source form "'sha256-…'").
struct PageHashes {
  std::string_view page;
  std::span<const std::string_view> hashes;
};

struct WebAssetTable {
  std::span<const WebAsset> files;                  // ordered by key, byte order
  std::span<const std::string_view> script_hashes;  // one per script file, "'sha256-<base64>'"
  std::span<const PageHashes> page_hashes;
};

// The table generated from the interface's build output at build time.
const WebAssetTable& embedded_assets();

// One exact key match.
const WebAsset* find_exact(const WebAssetTable& table, std::string_view key);
// The file that answers `path` (already percent-decoded, without query): the key itself, then key +
// ".html", key + "/index.html", and finally "/index.html", so any route of the interface shows it.
// Null only when the table has no "/index.html".
const WebAsset* lookup(const WebAssetTable& table, std::string_view path);

// The plain bytes of a stored file; nullopt when the stream is damaged (a build defect).
std::optional<std::string> decompress(const WebAsset& asset);

std::string_view mime_type_for(std::string_view path);
bool is_html(std::string_view key);

// The content security policy sent with an HTML page: the configured policy with the global script
// hashes and the page's own inline-script hashes added to "script-src".
std::string page_policy(const WebAssetTable& table, std::string_view page_key);

struct ServedFile {
  std::string key;
  std::string body;
  std::string mime;
  std::string policy;  // empty unless the file is an HTML page
};
// Answers a GET of `path` from the table (lookup order above). nullopt: nothing to serve.
std::optional<ServedFile> serve_embedded(const WebAssetTable& table, std::string_view path);

// Decodes %XX escapes; nullopt for a malformed escape or an encoded NUL.
std::optional<std::string> percent_decode(std::string_view text);

}  // namespace tcg::shell
