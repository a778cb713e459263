#include "cloud/rest_client.hpp"

#include <chrono>
#include <set>

#include "base/http.hpp"
#include "base/text.hpp"

namespace tcg::cloud {

namespace {

constexpr std::chrono::milliseconds kRequestTimeout{60000};
constexpr std::chrono::milliseconds kCountTimeout{30000};

bool is_loopback_http(std::string_view base) {
  for (std::string_view host : {"http://127.0.0.1", "http://localhost", "http://[::1]"}) {
    if (base.size() >= host.size() && equal_ignoring_ascii_case(base.substr(0, host.size()), host)) {
      std::string_view rest = base.substr(host.size());
      if (rest.empty() || rest.front() == ':' || rest.front() == '/') return true;
    }
  }
  return false;
}

Status cancelled(const std::atomic<bool>* cancel) {
  if (cancel && cancel->load()) return AppError::message(std::string(kSyncCancelled));
  return ok();
}

// "30 minutes", "2 seconds", "250 ms": a limit as its error names it.
std::string limit_text(std::chrono::milliseconds limit) {
  const auto ms = limit.count();
  if (ms % 60000 == 0) return std::to_string(ms / 60000) + (ms == 60000 ? " minute" : " minutes");
  if (ms % 1000 == 0) return std::to_string(ms / 1000) + (ms == 1000 ? " second" : " seconds");
  return std::to_string(ms) + " ms";
}

// "8 KiB", "300 bytes".
std::string rate_text(uint64_t bytes) {
  if (bytes >= 1024 && bytes % 1024 == 0) return std::to_string(bytes / 1024) + " KiB";
  return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
}

http::Request request(const CloudAccess& access, std::string method, std::string path,
                      std::chrono::milliseconds timeout = kRequestTimeout) {
  http::Request r;
  r.url = access.base + path;
  r.method = std::move(method);
  r.headers = {{"apikey", access.anon_key}, {"Authorization", "Bearer " + access.access_token}};
  r.total_timeout = timeout;
  r.read_timeout = timeout;
  r.connect_timeout = timeout;
  if (access.cancel) r.watch = [cancel = access.cancel]() { return cancelled(cancel); };
  return r;
}

// The response, or Message transport_prefix + the client's text.
Result<http::Response> send(const http::Request& r, std::string_view transport_prefix) {
  auto response = http::fetch(r);
  if (!response.ok()) {
    // A cancel (a Message from the request's watch) is said as such.
    if (response.error().kind() == AppError::Kind::Message) return std::move(response).error();
    return AppError::message(std::string(transport_prefix) + response.error().detail());
  }
  return std::move(response).value();
}

AppError rejection(std::string_view text_before, const http::Response& response, size_t n) {
  return AppError::message(std::string(text_before) + " (" + status_text(response.status) +
                           "): " + first_chars(response.body, n));
}

std::string user_filter(const CloudAccess& access) { return "user_id=eq." + query_value(access.user_id); }

// A value inside a filter expression of the REST face, quoted so that its own commas, dots, colons and
// parentheses are not read as the expression's.
std::string filter_value(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + '"';
}

Status require_member(const Json& obj, const char* key, std::string& out) {
  auto it = obj.find(key);
  if (it == obj.end()) return AppError::serialization(std::string("missing field `") + key + "`");
  if (!it->is_string()) return AppError::serialization(type_mismatch(*it, "a string").detail());
  out = it->get<std::string>();
  return ok();
}

}  // namespace

Result<std::string> checked_base_address(std::string_view base) {
  while (!base.empty() && base.back() == '/') base.remove_suffix(1);
  if (base.empty()) return AppError::message("cloud sync is not configured for this build");
  const bool https = base.size() > 8 && equal_ignoring_ascii_case(base.substr(0, 8), "https://");
  if (!https && !is_loopback_http(base)) {
    return AppError::message("the cloud service address must use https: " + std::string(base));
  }
  return std::string(base);
}

std::string query_value(std::string_view text) { return http::encode_path_segment(text); }

Json row_data(const RemoteRow& row) {
  auto value = parse_json(row.data);
  return value.ok() ? std::move(value).value() : Json();
}

std::string remote_rows_text(const std::vector<const RemoteRow*>& rows) {
  std::string out = "[";
  for (const RemoteRow* r : rows) {
    const RemoteRow& row = *r;
    if (out.size() > 1) out += ',';
    Json envelope;
    write_record(envelope, "table_name", row.table_name, "uid", row.uid, "updated_at", row.updated_at, "synced_at",
                 row.synced_at, "deleted_at", row.deleted_at);
    std::string text = json_text(envelope);
    text.pop_back();  // the closing brace: the data text goes in as it is
    out += text;
    out += ",\"data\":";
    out += row.data;
    out += '}';
  }
  return out + "]";
}

namespace {

bool json_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Hands the text of every element of the top-level array in `body` to `each`, finding where one element
// ends by its brackets and strings alone; `each` parses it. A body that is no array is parsed whole, so
// its fault reads as the reader's.
template <class F>
Status for_each_element(std::string_view body, F&& each) {
  size_t i = 0;
  while (i < body.size() && json_space(body[i])) ++i;
  if (i == body.size() || body[i] != '[') {
    auto doc = parse_json_strict(body);
    if (!doc.ok()) return AppError::serialization(doc.error().detail());
    return AppError::serialization(type_mismatch(*doc, "a sequence").detail());
  }
  ++i;
  while (i < body.size() && json_space(body[i])) ++i;
  bool closed = i < body.size() && body[i] == ']';
  if (closed) ++i;
  while (!closed) {
    const size_t start = i;
    int depth = 0;
    bool in_string = false;
    for (; i < body.size(); ++i) {
      const char c = body[i];
      if (in_string) {
        if (c == '\\') ++i;
        else if (c == '"') in_string = false;
      } else if (c == '"') {
        in_string = true;
      } else if (c == '[' || c == '{') {
        ++depth;
      } else if (c == ']' || c == '}') {
        if (depth == 0) break;
        --depth;
      } else if (c == ',' && depth == 0) {
        break;
      }
    }
    if (i >= body.size()) return AppError::serialization("EOF while parsing a list");
    if (body[i] == '}') return AppError::serialization("unexpected `}` in a list");
    TCG_TRY(each(body.substr(start, i - start)));
    closed = body[i] == ']';
    ++i;
  }
  while (i < body.size() && json_space(body[i])) ++i;
  if (i != body.size()) return AppError::serialization("trailing characters after the list");
  return ok();
}

}  // namespace

Result<std::vector<RemoteRow>> read_remote_page(std::string_view body) {
  std::vector<RemoteRow> rows;
  TCG_TRY(for_each_element(body, [&](std::string_view text) -> Status {
    auto item = parse_json_strict(text);
    if (!item.ok()) return AppError::serialization(item.error().detail());
    if (!item->is_object()) return AppError::serialization(type_mismatch(*item, "struct RemoteRow").detail());
    RemoteRow row;
    TCG_TRY(require_member(*item, "table_name", row.table_name));
    TCG_TRY(require_member(*item, "uid", row.uid));
    TCG_TRY(require_member(*item, "updated_at", row.updated_at));
    TCG_TRY(require_member(*item, "synced_at", row.synced_at));
    if (auto d = item->find("deleted_at"); d != item->end() && !d->is_null()) {
      if (!d->is_string()) return AppError::serialization(type_mismatch(*d, "a string").detail());
      row.deleted_at = d->get<std::string>();
    }
    if (auto d = item->find("data"); d != item->end()) {
      row.data = json_text(*d);
      row.data.shrink_to_fit();  // the text grew by doubling: many rows would keep a third more
    }
    rows.push_back(std::move(row));
    return ok();
  }));
  return rows;
}

std::string_view reason_phrase(long status) {
  switch (status) {
    case 100: return "Continue";
    case 101: return "Switching Protocols";
    case 200: return "OK";
    case 201: return "Created";
    case 202: return "Accepted";
    case 203: return "Non Authoritative Information";
    case 204: return "No Content";
    case 205: return "Reset Content";
    case 206: return "Partial Content";
    case 300: return "Multiple Choices";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 402: return "Payment Required";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 406: return "Not Acceptable";
    case 407: return "Proxy Authentication Required";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 410: return "Gone";
    case 411: return "Length Required";
    case 412: return "Precondition Failed";
    case 413: return "Payload Too Large";
    case 414: return "URI Too Long";
    case 415: return "Unsupported Media Type";
    case 416: return "Range Not Satisfiable";
    case 417: return "Expectation Failed";
    case 418: return "I'm a teapot";
    case 421: return "Misdirected Request";
    case 422: return "Unprocessable Entity";
    case 423: return "Locked";
    case 424: return "Failed Dependency";
    case 426: return "Upgrade Required";
    case 428: return "Precondition Required";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 451: return "Unavailable For Legal Reasons";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    case 505: return "HTTP Version Not Supported";
    case 506: return "Variant Also Negotiates";
    case 507: return "Insufficient Storage";
    case 508: return "Loop Detected";
    case 510: return "Not Extended";
    case 511: return "Network Authentication Required";
    default: return "<unknown status code>";
  }
}

std::string status_text(long status) { return std::to_string(status) + " " + std::string(reason_phrase(status)); }

std::string first_chars(std::string_view text, size_t n) {
  std::u32string cps = unicode::decode(text);
  if (cps.size() > n) cps.resize(n);
  return unicode::encode(cps);
}

namespace {

// "192 MiB", "200,000": the bounds as the errors name them.
std::string mebibytes(uint64_t bytes) { return std::to_string(bytes >> 20) + " MiB"; }
std::string grouped(uint64_t n) {
  std::string digits = std::to_string(n), out;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

// Refuses rows that do not come after every row received before them: a service that sends a page
// again, or ignores where the next page starts, would otherwise keep the download going for ever. The
// times are compared as the service writes them (one fixed form, so text order is time order); rows of
// one time are told apart by their uids, whose order is the service's own collation, so only a uid
// received twice within one time is a fault.
class DownloadOrder {
 public:
  Status admit(const RemoteRow& row) {
    if (row.synced_at < time_) return refusal(row);
    if (row.synced_at > time_) {
      time_ = row.synced_at;
      uids_.clear();
    }
    if (!uids_.insert(row.uid).second) return refusal(row);
    return ok();
  }

 private:
  Status refusal(const RemoteRow& row) const {
    return AppError::message("unexpected sync response: a page does not move past the rows before it (the row " +
                             first_chars(row.uid, 64) + " of " + first_chars(row.synced_at, 64) + " after rows of " +
                             first_chars(time_, 64) + ")");
  }
  std::string time_;
  std::set<std::string> uids_;
};

}  // namespace

Result<std::vector<RemoteRow>> fetch_remote_rows(const CloudAccess& access, std::string_view since) {
  std::vector<RemoteRow> all;
  DownloadOrder order;
  uint64_t received = 0;
  const std::string first = "/rest/v1/sync_rows?" + user_filter(access) + "&synced_at=gt." + query_value(since);
  const std::string rest = "&order=synced_at.asc,uid.asc&limit=" + std::to_string(kPageSize);
  const AppError too_much =
      AppError::message("the cloud holds more for this pull than one pull takes (at most " + grouped(kMaxDownloadRows) +
                        " rows, " + mebibytes(kMaxDownloadBytes) + "); nothing was changed");
  std::string after;  // the filter of the rows that follow the last one received, in the same order
  const DownloadLimits& limits = access.limits;
  const auto started = std::chrono::steady_clock::now();
  uint64_t arrived = 0;  // every byte of every answer so far, for the least rate
  // Asked between pages, at every piece of a page and about once a second while a page is open.
  auto within_limits = [&]() -> Status {
    TCG_TRY(cancelled(access.cancel));
    const auto elapsed = std::chrono::steady_clock::now() - started;
    if (elapsed > limits.deadline) {
      return AppError::message("sync pull stopped: it took longer than its limit of " + limit_text(limits.deadline) +
                               "; nothing was changed");
    }
    if (limits.min_rate > 0 && elapsed > limits.min_rate_grace) {
      const double seconds = std::chrono::duration<double>(elapsed).count();
      if (static_cast<double>(arrived) < static_cast<double>(limits.min_rate) * seconds) {
        return AppError::message("sync pull stopped: the cloud sent less than " + rate_text(limits.min_rate) +
                                 " a second on average; nothing was changed");
      }
    }
    return ok();
  };
  for (;;) {
    TCG_TRY(within_limits());
    auto r = request(access, "GET", first + after + rest);
    r.max_body = 0;              // the sink below keeps the bounds of a good answer
    r.max_error_body = 1 << 20;  // a refusal is shown by its first 300 characters
    r.watch = within_limits;
    std::string body;
    std::optional<AppError> bound;
    auto sink = [&](std::string_view piece) -> Status {
      arrived += piece.size();
      if (body.size() + piece.size() > kMaxPageBytes) {
        bound = AppError::message("unexpected sync response: a page larger than " + mebibytes(kMaxPageBytes));
      } else if (received + body.size() + piece.size() > kMaxDownloadBytes) {
        bound = too_much;
      } else {
        body.append(piece);
        return ok();
      }
      return *bound;
    };
    auto response = http::fetch_streamed(r, sink);
    if (bound) return *bound;
    if (!response.ok()) {
      // A stop of the watch above (a Message; the client's own failures are Network) is its own text,
      // not a failure to reach the server.
      if (response.error().kind() == AppError::Kind::Message) return std::move(response).error();
      return AppError::message("sync pull could not reach the server: " + response.error().detail());
    }
    if (!response->success()) return rejection("sync pull rejected", *response, 300);
    received += body.size();
    auto page = read_remote_page(body);
    if (!page.ok()) return AppError::message("unexpected sync response: " + page.error().detail());
    const size_t count = page->size();
    if (count > kPageSize) {
      return AppError::message("unexpected sync response: a page of " + std::to_string(count) +
                               " rows, where at most " + std::to_string(kPageSize) + " were asked for");
    }
    if (all.size() + count > kMaxDownloadRows) return too_much;
    for (auto& row : *page) {
      TCG_TRY(order.admit(row));
      all.push_back(std::move(row));
    }
    if (count < kPageSize) return all;
    // The next page starts after this page's last row, not at a count of rows: a row another device
    // writes meanwhile moves to the end of the order, and counting would skip the row that took its
    // place. The server's own text of the time is sent back, so no fraction of a second is lost.
    const std::string time = query_value(filter_value(all.back().synced_at));
    after = "&or=(synced_at.gt." + time + ",and(synced_at.eq." + time + ",uid.gt." +
            query_value(filter_value(all.back().uid)) + "))";
  }
}

Status upsert_rows(const CloudAccess& access, const std::vector<PushRow>& rows, size_t begin, size_t end) {
  Json body = Json::array();
  for (size_t i = begin; i < end; ++i) {
    const PushRow& row = rows[i];
    Json item;
    write_record(item, "user_id", access.user_id, "table_name", row.table_name, "uid", row.uid, "updated_at",
                 row.updated_at, "deleted_at", row.deleted_at, "data", row.data ? Json(*row.data) : Json(nullptr));
    body.push_back(std::move(item));
  }
  auto r = request(access, "POST", "/rest/v1/sync_rows?on_conflict=user_id,table_name,uid");
  r.headers.emplace_back("Content-Type", "application/json");
  r.headers.emplace_back("Prefer", "resolution=merge-duplicates,return=minimal");
  r.body = json_text(body);
  TCG_ASSIGN(auto response, send(r, "sync push failed to reach the server: "));
  if (!response.success()) return rejection("sync push rejected", response, 300);
  return ok();
}

Status delete_cloud_rows(const CloudAccess& access) {
  auto r = request(access, "DELETE", "/rest/v1/sync_rows?" + user_filter(access));
  r.headers.emplace_back("Prefer", "return=minimal");
  TCG_ASSIGN(auto response, send(r, "could not reach the server: "));
  if (!response.success()) return rejection("server refused to clear the cloud copy", response, 200);
  return ok();
}

std::optional<uint64_t> content_range_total(std::string_view value) {
  for (char c : value) {
    const auto u = static_cast<unsigned char>(c);
    if (!(c == '\t' || (u >= 0x20 && u < 0x7f))) return std::nullopt;
  }
  auto slash = value.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  std::string_view total = value.substr(slash + 1);
  while (!total.empty() && (total.front() == ' ' || total.front() == '\t')) total.remove_prefix(1);
  while (!total.empty() && (total.back() == ' ' || total.back() == '\t')) total.remove_suffix(1);
  if (!total.empty() && total.front() == '+') total.remove_prefix(1);
  if (total.empty() || total.size() > 20) return std::nullopt;
  uint64_t n = 0;
  for (char c : total) {
    if (c < '0' || c > '9') return std::nullopt;
    const uint64_t digit = static_cast<uint64_t>(c - '0');
    if (n > (UINT64_MAX - digit) / 10) return std::nullopt;
    n = n * 10 + digit;
  }
  return n;
}

Result<uint64_t> count_cloud_rows(const CloudAccess& access) {
  auto r = request(access, "GET", "/rest/v1/sync_rows?" + user_filter(access) + "&select=uid&limit=1", kCountTimeout);
  r.headers.emplace_back("Prefer", "count=exact");
  TCG_ASSIGN(auto response, send(r, "could not reach the server: "));
  if (!response.success()) {
    return AppError::message("server rejected the first-sync check (" + status_text(response.status) + ")");
  }
  auto header = response.header("content-range");
  std::optional<uint64_t> total = header ? content_range_total(*header) : std::nullopt;
  // Taking an unreadable count for an empty cloud would skip the first-sync question and pair every
  // row twice; the check fails instead.
  if (!total) return AppError::message("the server answered the first-sync check without a row count");
  return *total;
}

Status call_delete_own_account(const CloudAccess& access) {
  auto r = request(access, "POST", "/rest/v1/rpc/delete_own_account");
  r.headers.emplace_back("Content-Type", "application/json");
  r.body = "{}";
  TCG_ASSIGN(auto response, send(r, "could not reach the server: "));
  if (response.success()) return ok();
  if (response.status == 404) {
    return AppError::message(
        "This project has no delete_own_account function yet. See docs/ACCOUNTS.md for the SQL to run once "
        "in Supabase.");
  }
  return AppError::message("the account could not be deleted (" + status_text(response.status) +
                           "): " + first_chars(response.body, 200));
}

}  // namespace tcg::cloud
