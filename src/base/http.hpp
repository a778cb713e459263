#pragma once
// The one HTTP client of the program (libcurl underneath; curl.h stays out of this header).
// Every outside request of every service goes through here. Contract:
//  - only http and https, for the first address and for every redirect (other schemes fail);
//  - redirects are followed (at most 10), by default only within the first address's origin (and from
//    http to https on the same host); a redirect elsewhere, or from https to http, fails the request;
//  - no Accept-Encoding is sent, so bodies arrive as the server stores them;
//  - a transport failure, a time-out, a refused scheme or a body over the cap is AppError::network with
//    curl's own message; an HTTP status is never an error here: the caller judges it.
// Blocking; safe to call from any thread (one easy handle per request).
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.hpp"

namespace tcg::http {

enum class Redirects {
  same_origin,  // only to the first address's origin (or its https form)
  any,          // any http or https address
};

struct Request {
  std::string url;
  std::string user_agent;
  std::string method = "GET";
  std::vector<std::pair<std::string, std::string>> headers;
  // Sent as the request body when set (POST, PATCH ...).
  std::optional<std::string> body;
  std::chrono::milliseconds connect_timeout{15000};
  // Cap on the whole exchange; zero means none (large downloads rely on read_timeout instead).
  std::chrono::milliseconds total_timeout{0};
  // A transfer that moves no byte for this long fails the request (a stall limit, not a cap on the
  // whole exchange; checked about once a second). Its clock runs once the connection is up: connecting,
  // TLS handshake included, is bounded by connect_timeout. Zero disables it.
  std::chrono::milliseconds read_timeout{30000};
  // Largest body accepted; a longer one fails the request. Zero means no cap.
  uint64_t max_body = 64ull << 20;
  // Of a streamed request: largest non-2xx body, which is kept in memory to describe the failure. It is
  // capped even when the 2xx body is not (max_body zero); the smaller of the two caps applies. Zero
  // leaves it to max_body.
  uint64_t max_error_body = 64ull << 20;
  Redirects redirects = Redirects::same_origin;
  // A transfer whose average rate since its start falls below this many bytes a second, once
  // min_rate_grace has passed, fails the request (a slow drip never ends otherwise). Zero disables it.
  uint64_t min_rate = 0;
  std::chrono::milliseconds min_rate_grace{30000};
  // Asked about once a second while the request is open (connecting included) and at every piece of
  // the body: an error stops the transfer, and the request fails with that error as it is (a caller's
  // own deadline across several requests, a cancel). Unset: nothing is asked.
  std::function<Status()> watch;
  // The certificates an https address must chain to; empty: the system's store. For tests that serve
  // https on loopback with a certificate of their own.
  std::filesystem::path ca_file;
};

struct Response {
  long status = 0;
  // In arrival order, names as sent; the last response's headers when redirects were followed.
  std::vector<std::pair<std::string, std::string>> headers;
  // The body (for a streamed request: only a non-2xx answer's body, the 2xx body went to the sink).
  std::string body;
  // The address that answered, after redirects.
  std::string final_url;

  bool success() const { return status >= 200 && status < 300; }
  // First header of that name, compared without case.
  std::optional<std::string> header(std::string_view name) const;
};

// Receives one piece of a 2xx body. An error stops the transfer and is returned by the request as is.
using BodySink = std::function<Status(std::string_view chunk)>;
// Bytes received so far and the announced length (nullopt when the server sent none).
using Progress = std::function<void(uint64_t received, std::optional<uint64_t> total)>;

// Why a request got no response, for callers that word the failure themselves. A time-out is reported
// as such even when it happened while connecting.
enum class FailureKind { TimedOut, CouldNotConnect, Other };

// Runs the request and keeps the body in memory. On failure, `failure` (when given) says why.
Result<Response> fetch(const Request& request, FailureKind* failure = nullptr);

// Runs the request; a 2xx body goes piece by piece to `sink` (never held whole), any other status's
// body is kept in the response (capped by max_body) so the caller can describe it.
Result<Response> fetch_streamed(const Request& request, const BodySink& sink, const Progress& progress = {});

// Streams a 2xx body into `path` (created or truncated). On any failure, and on a non-2xx status, the
// file is removed, so a partial download is never left looking complete.
Result<Response> download_to_file(const Request& request, const std::filesystem::path& path,
                                  const Progress& progress = {});

// "HTTP status 503 for url (https://…)": the description of an answer with an error status, for the
// callers that turn such an answer into a failure.
std::string http_status_text(const Response& response, std::string_view url);

// Percent-encodes one path segment: everything but unreserved characters (A-Z a-z 0-9 - . _ ~),
// so "/", "?", "#" and "%" in outside values cannot change the address's shape.
std::string encode_path_segment(std::string_view segment);

// True when the address starts with http:// or https:// (case-insensitive scheme).
bool is_http_url(std::string_view url);

}  // namespace tcg::http
