/*
 * Answers a request path from the embedded file table in one pass: lookup picks the entry,
 * decompress unpacks it, and the entry's key then decides the MIME type and whether a content
 * security policy is built. The functions keep no state between calls and only read the table.
 * Failures travel up as null or nullopt, so a caller gets a complete file or nothing.
 * Percent-decoding is separate and must come first, since lookup compares keys byte for byte.
 */
#include "shell/web_assets.hpp"

#include <brotli/decode.h>

#include <algorithm>
#include <cctype>

#include "base/text.hpp"
#include "shell/shell_config.hpp"

namespace tcg::shell {

const WebAsset* find_exact(const WebAssetTable& table, std::string_view key) {
  // The binary search relies on the table's byte order; an entry out of order could be missed. The
  // returned pointer refers into the table's own storage.
  auto it = std::lower_bound(table.files.begin(), table.files.end(), key,
                             [](const WebAsset& a, std::string_view k) { return a.key < k; });
  if (it == table.files.end() || it->key != key) return nullptr;
  return &*it;
}

const WebAsset* lookup(const WebAssetTable& table, std::string_view path) {
  std::string key(path);
  if (key.empty() || key.front() != '/') key.insert(key.begin(), '/');
  if (const WebAsset* a = find_exact(table, key)) return a;
  // Trailing slashes go only after the exact match failed: "/decks/" gives the stem "/decks",
  // which tries "/decks.html", then "/decks/index.html".
  std::string stem = key;
  while (stem.size() > 1 && stem.back() == '/') stem.pop_back();
  if (stem != "/") {
    if (const WebAsset* a = find_exact(table, stem + ".html")) return a;
    if (const WebAsset* a = find_exact(table, stem + "/index.html")) return a;
  }
  return find_exact(table, "/index.html");
}

std::optional<std::string> decompress(const WebAsset& asset) {
  BrotliDecoderState* st = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
  if (!st) return std::nullopt;
  std::string out;
  const uint8_t* next_in = asset.data;
  size_t avail_in = asset.size;
  char buf[1 << 16];
  BrotliDecoderResult r;
  do {
    uint8_t* next_out = reinterpret_cast<uint8_t*>(buf);
    size_t avail_out = sizeof buf;
    r = BrotliDecoderDecompressStream(st, &avail_in, &next_in, &avail_out, &next_out, nullptr);
    out.append(buf, sizeof buf - avail_out);
  } while (r == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT);
  BrotliDecoderDestroyInstance(st);
  // All input is handed over at once, so a truncated stream ends the loop asking for more input
  // and fails here. Bytes left after the stream's end are refused too.
  if (r != BROTLI_DECODER_RESULT_SUCCESS || avail_in != 0) return std::nullopt;
  return out;
}

namespace {
std::string lower_extension(std::string_view path) {
  size_t slash = path.rfind('/');
  size_t dot = path.rfind('.');
  // A dot before the last slash belongs to a folder: "/v1.2/readme" has no extension.
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return {};
  return ascii_lower(path.substr(dot + 1));
}
}  // namespace

std::string_view mime_type_for(std::string_view path) {
  static const std::pair<std::string_view, std::string_view> kTypes[] = {
      {"html", "text/html; charset=utf-8"},
      {"js", "text/javascript; charset=utf-8"},
      {"mjs", "text/javascript; charset=utf-8"},
      {"css", "text/css; charset=utf-8"},
      {"json", "application/json"},
      {"wasm", "application/wasm"},
      {"woff2", "font/woff2"},
      {"woff", "font/woff"},
      {"ttf", "font/ttf"},
      {"png", "image/png"},
      {"jpg", "image/jpeg"},
      {"jpeg", "image/jpeg"},
      {"webp", "image/webp"},
      {"gif", "image/gif"},
      {"svg", "image/svg+xml"},
      {"ico", "image/x-icon"},
      {"gz", "application/gzip"},
      {"txt", "text/plain; charset=utf-8"},
      {"map", "application/json"},
  };
  std::string ext = lower_extension(path);
  for (const auto& [e, type] : kTypes)
    if (e == ext) return type;
  return "application/octet-stream";
}

bool is_html(std::string_view key) {
  std::string ext = lower_extension(key);
  return ext == "html" || ext == "htm";
}

std::string page_policy(const WebAssetTable& table, std::string_view page_key) {
  std::string extra;
  for (std::string_view h : table.script_hashes) (extra += ' ') += h;
  for (const PageHashes& p : table.page_hashes)
    if (p.page == page_key)
      for (std::string_view h : p.hashes) (extra += ' ') += h;
  std::string policy = base_content_security_policy();
  // The trailing space keeps a longer name such as "script-src-elem" from matching.
  const std::string_view directive = "script-src ";
  size_t at = policy.find(directive);
  if (at == std::string::npos) return policy;
  size_t end = policy.find(';', at);
  // Each hash brings its own leading space, so inserting before the ";" extends this directive's
  // source list, or the policy's end when it comes last.
  policy.insert(end == std::string::npos ? policy.size() : end, extra);
  return policy;
}

std::optional<ServedFile> serve_embedded(const WebAssetTable& table, std::string_view path) {
  const WebAsset* a = lookup(table, path);
  if (!a) return std::nullopt;
  auto body = decompress(*a);
  if (!body) return std::nullopt;
  // Type and policy follow the key found, not the path asked: "/decks/9001" may fall back to
  // "/index.html" and must go out as HTML.
  ServedFile f{std::string(a->key), std::move(*body), std::string(mime_type_for(a->key)), {}};
  if (is_html(a->key)) f.policy = page_policy(table, a->key);
  return f;
}

std::optional<std::string> percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    // Both digits must exist: "%4" has size 2, and 0 + 2 >= 2 fails it.
    if (i + 2 >= text.size()) return std::nullopt;
    int hi = hex(text[i + 1]), lo = hex(text[i + 2]);
    if (hi < 0 || lo < 0) return std::nullopt;
    // "%2F" gives 2 * 16 + 15 = 47, a slash. Output is not decoded again, so "%2541" becomes
    // "%41".
    char c = static_cast<char>(hi * 16 + lo);
    if (c == '\0') return std::nullopt;
    out += c;
    i += 2;
  }
  return out;
}

}  // namespace tcg::shell
