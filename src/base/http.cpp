#include "base/http.hpp"

#include <curl/curl.h>
#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cctype>
#include <fstream>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <tuple>

#include "base/text.hpp"

namespace tcg::http {
namespace {

// libcurl is loaded on the first request instead of linked: a process that sends none (a command run
// from the command line, the loopback face until its first download) never maps it and the thirty
// libraries it stands on.
struct CurlApi {
  CURLcode (*global_init)(long);
  CURL* (*easy_init)();
  CURLcode (*easy_setopt)(CURL*, CURLoption, ...);
  CURLcode (*easy_perform)(CURL*);
  CURLcode (*easy_getinfo)(CURL*, CURLINFO, ...);
  void (*easy_cleanup)(CURL*);
  const char* (*easy_strerror)(CURLcode);
  curl_slist* (*slist_append)(curl_slist*, const char*);
  void (*slist_free_all)(curl_slist*);
  CURLU* (*url)();
  void (*url_cleanup)(CURLU*);
  CURLUcode (*url_set)(CURLU*, CURLUPart, const char*, unsigned int);
  CURLUcode (*url_get)(const CURLU*, CURLUPart, char**, unsigned int);
  void (*free)(void*);
};

// The library, initialised once; null when it cannot be loaded (every request then fails).
const CurlApi* curl_api() {
  static const CurlApi* const api = []() -> const CurlApi* {
    void* lib = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
    if (!lib) return nullptr;
    static CurlApi a;
    bool found = true;
    auto load = [&](auto& fn, const char* name) {
      fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(lib, name));
      found = found && fn != nullptr;
    };
    load(a.global_init, "curl_global_init");
    load(a.easy_init, "curl_easy_init");
    load(a.easy_setopt, "curl_easy_setopt");
    load(a.easy_perform, "curl_easy_perform");
    load(a.easy_getinfo, "curl_easy_getinfo");
    load(a.easy_cleanup, "curl_easy_cleanup");
    load(a.easy_strerror, "curl_easy_strerror");
    load(a.slist_append, "curl_slist_append");
    load(a.slist_free_all, "curl_slist_free_all");
    load(a.url, "curl_url");
    load(a.url_cleanup, "curl_url_cleanup");
    load(a.url_set, "curl_url_set");
    load(a.url_get, "curl_url_get");
    load(a.free, "curl_free");
    if (!found || a.global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) return nullptr;
    return &a;
  }();
  return api;
}

struct Transfer {
  const Request* request = nullptr;
  CURL* curl = nullptr;
  Response* response = nullptr;
  const BodySink* sink = nullptr;  // null: keep the body in memory
  const Progress* progress = nullptr;
  uint64_t received = 0;
  bool status_checked = false;
  bool to_sink = false;
  std::optional<AppError> abort;  // why a callback stopped the transfer
  bool stalled = false;           // the abort is the per-read time-out
  // For the per-read time-out: whether a connection is up (its handshakes done), and when the byte count
  // last moved or the connection came up. While curl connects (the first address's connection, or a
  // redirect's new one), connect_timeout bounds the wait instead: a TLS handshake moves no byte of the
  // transfer, and on a busy machine it can outlast a short read_timeout.
  bool connected = false;
  std::chrono::steady_clock::time_point last_activity = std::chrono::steady_clock::now();
  curl_off_t last_seen = 0;
  const std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
};

// curl calls this when it opens a socket for a new connection: the stall clock stops until it is up.
int on_socket(void* user, curl_socket_t, curlsocktype) {
  static_cast<Transfer*>(user)->connected = false;
  return CURL_SOCKOPT_OK;
}

// curl calls this once a connection is established or reused (handshakes done), before it sends the
// request: the stall clock starts from here.
int on_connected(void* user, char*, char*, int, int) {
  auto* t = static_cast<Transfer*>(user);
  t->connected = true;
  t->last_activity = std::chrono::steady_clock::now();
  return CURL_PREREQFUNC_OK;
}

// curl calls this at least once a second while a transfer is open; it ends a transfer that has not
// moved a byte in either direction for read_timeout once its connection is up (connecting is bounded
// by connect_timeout).
int on_xfer(void* user, curl_off_t, curl_off_t dlnow, curl_off_t, curl_off_t ulnow) {
  auto* t = static_cast<Transfer*>(user);
  const auto now = std::chrono::steady_clock::now();
  const curl_off_t seen = dlnow + ulnow;
  if (t->request->watch) {
    if (Status s = t->request->watch(); !s.ok()) {
      t->abort = std::move(s).error();
      return 1;
    }
  }
  if (const uint64_t rate = t->request->min_rate; rate > 0 && now - t->started > t->request->min_rate_grace) {
    const double seconds = std::chrono::duration<double>(now - t->started).count();
    if (static_cast<double>(seen) < static_cast<double>(rate) * seconds) {
      t->abort =
          AppError::network("Operation too slow: less than " + std::to_string(rate) + " bytes a second on average");
      t->stalled = true;
      return 1;
    }
  }
  if (t->request->read_timeout.count() <= 0 || !t->connected) return 0;
  if (seen != t->last_seen) {
    t->last_seen = seen;
    t->last_activity = now;
    return 0;
  }
  if (now - t->last_activity > t->request->read_timeout) {
    t->abort = AppError::network("Operation timed out: no data received for " +
                                 std::to_string(t->request->read_timeout.count()) + " milliseconds");
    t->stalled = true;
    return 1;
  }
  return 0;
}

std::string trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == '\r' || s.back() == '\n' || s.back() == ' ' || s.back() == '\t'))
    s.remove_suffix(1);
  return std::string(s);
}

struct UrlDeleter {
  void operator()(CURLU* u) const { curl_api()->url_cleanup(u); }
};

// The origin of an address: lower-case scheme and host, and the port (the scheme's default when none
// is written). Nothing for an address curl cannot read.
struct Origin {
  std::string scheme, host, port;
};
std::optional<Origin> origin_of(const std::string& url, const std::string* base = nullptr) {
  const CurlApi* api = curl_api();
  if (!api) return std::nullopt;
  std::unique_ptr<CURLU, UrlDeleter> u(api->url());
  if (!u) return std::nullopt;
  if (base && api->url_set(u.get(), CURLUPART_URL, base->c_str(), 0) != CURLUE_OK) return std::nullopt;
  if (api->url_set(u.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return std::nullopt;
  Origin o;
  for (auto [part, out, flags] : {std::tuple{CURLUPART_SCHEME, &o.scheme, 0u}, std::tuple{CURLUPART_HOST, &o.host, 0u},
                                  std::tuple{CURLUPART_PORT, &o.port, static_cast<unsigned>(CURLU_DEFAULT_PORT)}}) {
    char* text = nullptr;
    if (api->url_get(u.get(), part, &text, flags) != CURLUE_OK || !text) return std::nullopt;
    *out = lower_text(text);
    api->free(text);
  }
  return o;
}

// Whether a redirect from the service at `from` may go to `to`: the same origin, or the same host moving
// from http to https; never from https to http.
bool redirect_allowed(const Origin& from, const Origin& to) {
  if (from.host != to.host) return false;
  if (from.scheme == to.scheme) return from.port == to.port;
  return from.scheme == "http" && to.scheme == "https" && from.port == "80" && to.port == "443";
}

size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  std::string_view line(data, size * count);
  // A status line starts a new response (after a redirect or a 100 Continue): keep only the last.
  if (line.rfind("HTTP/", 0) == 0) {
    t->response->headers.clear();
  } else if (auto colon = line.find(':'); colon != std::string_view::npos) {
    std::string name = trim(line.substr(0, colon)), value = trim(line.substr(colon + 1));
    long status = 0;
    curl_api()->easy_getinfo(t->curl, CURLINFO_RESPONSE_CODE, &status);
    if (t->request->redirects == Redirects::same_origin && status >= 300 && status < 400 &&
        equal_ignoring_ascii_case(name, "location")) {
      // Checked before curl follows it, against the service's own origin (the first address), so a chain
      // of redirects cannot wander off either.
      char* current = nullptr;
      curl_api()->easy_getinfo(t->curl, CURLINFO_EFFECTIVE_URL, &current);
      const std::string here = current ? current : t->request->url;
      const auto from = origin_of(t->request->url);
      const auto to = origin_of(value, &here);
      if (!from || !to || !redirect_allowed(*from, *to)) {
        t->abort = AppError::network("redirect refused: it leaves " + t->request->url + " for " + value);
        return 0;
      }
    }
    t->response->headers.emplace_back(std::move(name), std::move(value));
  }
  return size * count;
}

// The cap of the body now arriving (0: none): a streamed error body is always capped.
uint64_t body_cap(const Transfer& t) {
  const uint64_t cap = t.request->max_body;
  if (t.sink == nullptr || t.to_sink) return cap;
  const uint64_t error_cap = t.request->max_error_body;
  if (error_cap == 0) return cap;
  return cap == 0 ? error_cap : std::min(cap, error_cap);
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const size_t n = size * count;
  if (!t->status_checked) {
    long status = 0;
    curl_api()->easy_getinfo(t->curl, CURLINFO_RESPONSE_CODE, &status);
    t->to_sink = t->sink != nullptr && status >= 200 && status < 300;
    t->status_checked = true;
  }
  t->received += n;
  if (t->request->watch) {
    if (Status s = t->request->watch(); !s.ok()) {
      t->abort = std::move(s).error();
      return 0;
    }
  }
  const uint64_t cap = body_cap(*t);
  if (cap != 0 && t->received > cap) {
    t->abort = AppError::network("response body exceeds " + std::to_string(cap) + " bytes");
    return 0;
  }
  if (t->to_sink) {
    if (Status s = (*t->sink)(std::string_view(data, n)); !s.ok()) {
      t->abort = std::move(s).error();
      return 0;
    }
  } else {
    // An exception must not cross curl's C frames.
    try {
      t->response->body.append(data, n);
    } catch (const std::bad_alloc&) {
      t->abort = AppError::network("response body of " + std::to_string(t->received) + " bytes does not fit in memory");
      return 0;
    }
  }
  if (t->progress && *t->progress && t->to_sink) {
    curl_off_t length = -1;
    curl_api()->easy_getinfo(t->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    (*t->progress)(t->received, length >= 0 ? std::optional<uint64_t>(static_cast<uint64_t>(length)) : std::nullopt);
  }
  return n;
}

struct CurlDeleter {
  void operator()(CURL* c) const { curl_api()->easy_cleanup(c); }
};
struct SlistDeleter {
  void operator()(curl_slist* l) const { curl_api()->slist_free_all(l); }
};

FailureKind failure_kind(CURLcode rc) {
  switch (rc) {
    case CURLE_OPERATION_TIMEDOUT: return FailureKind::TimedOut;
    case CURLE_COULDNT_CONNECT:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY: return FailureKind::CouldNotConnect;
    default: return FailureKind::Other;
  }
}

Result<Response> perform(const Request& request, const BodySink* sink, const Progress* progress, FailureKind* failure) {
  if (failure) *failure = FailureKind::Other;
  if (!is_http_url(request.url)) {
    return AppError::network("unsupported address (only http and https): " + request.url);
  }
  if (!curl_api()) return AppError::network("could not load libcurl.so.4");
  std::unique_ptr<CURL, CurlDeleter> curl(curl_api()->easy_init());
  if (!curl) return AppError::network("could not start an HTTP request");
  CURL* c = curl.get();

  Response response;
  Transfer t;
  t.request = &request;
  t.curl = c;
  t.response = &response;
  t.sink = sink;
  t.progress = progress;
  char errbuf[CURL_ERROR_SIZE] = {0};

  curl_api()->easy_setopt(c, CURLOPT_URL, request.url.c_str());
  curl_api()->easy_setopt(c, CURLOPT_ERRORBUFFER, errbuf);
  curl_api()->easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_api()->easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_api()->easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_api()->easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl_api()->easy_setopt(c, CURLOPT_MAXREDIRS, 10L);
  if (!request.user_agent.empty()) curl_api()->easy_setopt(c, CURLOPT_USERAGENT, request.user_agent.c_str());
  if (!request.ca_file.empty()) curl_api()->easy_setopt(c, CURLOPT_CAINFO, request.ca_file.c_str());
  curl_api()->easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.connect_timeout.count()));
  if (request.total_timeout.count() > 0) {
    curl_api()->easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(request.total_timeout.count()));
  }
  if (request.read_timeout.count() > 0 || request.min_rate > 0 || request.watch) {
    curl_api()->easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &on_xfer);
    curl_api()->easy_setopt(c, CURLOPT_XFERINFODATA, &t);
    curl_api()->easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    // A libcurl without the connected callback (before 7.80) runs the stall clock from the start.
    if (curl_api()->easy_setopt(c, CURLOPT_PREREQFUNCTION, &on_connected) == CURLE_OK) {
      curl_api()->easy_setopt(c, CURLOPT_PREREQDATA, &t);
      curl_api()->easy_setopt(c, CURLOPT_SOCKOPTFUNCTION, &on_socket);
      curl_api()->easy_setopt(c, CURLOPT_SOCKOPTDATA, &t);
    } else {
      t.connected = true;
    }
  }
  if (request.method != "GET") curl_api()->easy_setopt(c, CURLOPT_CUSTOMREQUEST, request.method.c_str());
  if (request.body) {
    curl_api()->easy_setopt(c, CURLOPT_POSTFIELDS, request.body->data());
    curl_api()->easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body->size()));
  }
  std::unique_ptr<curl_slist, SlistDeleter> headers;
  for (const auto& [name, value] : request.headers) {
    std::string line = name + ": " + value;
    curl_slist* next = curl_api()->slist_append(headers.get(), line.c_str());
    if (!next) return AppError::network("could not build request headers");
    headers.release();
    headers.reset(next);
  }
  if (headers) curl_api()->easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
  curl_api()->easy_setopt(c, CURLOPT_HEADERFUNCTION, &on_header);
  curl_api()->easy_setopt(c, CURLOPT_HEADERDATA, &t);
  // Streamed bodies arrive in pieces of up to 64 KiB, so a large download reports per 64 KiB, not 16.
  if (sink) curl_api()->easy_setopt(c, CURLOPT_BUFFERSIZE, 65536L);
  curl_api()->easy_setopt(c, CURLOPT_WRITEFUNCTION, &on_body);
  curl_api()->easy_setopt(c, CURLOPT_WRITEDATA, &t);

  CURLcode rc = curl_api()->easy_perform(c);
  if (t.abort) {
    if (failure && t.stalled) *failure = FailureKind::TimedOut;
    return std::move(*t.abort);
  }
  if (rc != CURLE_OK) {
    if (failure) *failure = failure_kind(rc);
    std::string text = errbuf[0] ? std::string(errbuf) : std::string(curl_api()->easy_strerror(rc));
    return AppError::network(text);
  }
  curl_api()->easy_getinfo(c, CURLINFO_RESPONSE_CODE, &response.status);
  char* final_url = nullptr;
  curl_api()->easy_getinfo(c, CURLINFO_EFFECTIVE_URL, &final_url);
  if (final_url) response.final_url = final_url;
  return response;
}

}  // namespace

std::optional<std::string> Response::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (equal_ignoring_ascii_case(key, name)) return value;
  }
  return std::nullopt;
}

Result<Response> fetch(const Request& request, FailureKind* failure) {
  return perform(request, nullptr, nullptr, failure);
}

Result<Response> fetch_streamed(const Request& request, const BodySink& sink, const Progress& progress) {
  return perform(request, &sink, &progress, nullptr);
}

Result<Response> download_to_file(const Request& request, const std::filesystem::path& path, const Progress& progress) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return AppError::io("cannot write " + path.string());
  BodySink sink = [&](std::string_view chunk) -> Status {
    out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    if (!out) return AppError::io("cannot write " + path.string());
    return ok();
  };
  auto result = fetch_streamed(request, sink, progress);
  out.close();
  bool good = result.ok() && result->success() && !out.fail();
  if (!good) {
    std::error_code ec;
    std::filesystem::remove(path, ec);
    if (result.ok() && out.fail()) return AppError::io("cannot write " + path.string());
  }
  return result;
}

std::string http_status_text(const Response& response, std::string_view url) {
  return "HTTP status " + std::to_string(response.status) + " for url (" + std::string(url) + ")";
}

std::string encode_path_segment(std::string_view segment) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  out.reserve(segment.size());
  for (unsigned char ch : segment) {
    if (ascii_letter_or_digit(ch) || ch == '-' || ch == '.' || ch == '_' || ch == '~') {
      out.push_back(static_cast<char>(ch));
    } else {
      out.push_back('%');
      out.push_back(hex[ch >> 4]);
      out.push_back(hex[ch & 15]);
    }
  }
  return out;
}

bool is_http_url(std::string_view url) {
  auto starts = [&](std::string_view scheme) {
    return url.size() >= scheme.size() && equal_ignoring_ascii_case(url.substr(0, scheme.size()), scheme);
  };
  return starts("http://") || starts("https://");
}

}  // namespace tcg::http
