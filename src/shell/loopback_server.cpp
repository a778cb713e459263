#include "shell/loopback_server.hpp"

#include <sodium.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/string.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/http/file_body.hpp>
#include <csignal>
#include <cstdio>
#include <deque>
#include <iostream>
#include <limits>
#include <optional>
#include <vector>

#include "base/fs.hpp"
#include "base/text.hpp"
#include "shell/asset_scope.hpp"
#include "shell/browser_files.hpp"
#include "shell/startup.hpp"

namespace tcg::shell {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using boost::system::error_code;

namespace {
constexpr auto kEventKeepAlive = std::chrono::seconds(15);
// After a refusal the rest of the request is read and dropped for this long, so the client sees the
// answer instead of a reset.
constexpr auto kLinger = std::chrono::seconds(2);
constexpr std::uint32_t kMaxHeader = 64 * 1024;
// Threads that parse request bodies and read files, off the network thread.
constexpr std::size_t kWorkThreads = 2;
// The file in the data folder that keeps the port of the last run, so that the page's origin (and
// with it what the browser keeps for it) stays the same from one start to the next.
constexpr const char* kPortFile = "serve-port";
constexpr const char* kPlainText = "text/plain; charset=utf-8";
const char* const kStoppedText = "the program is shutting down";

bool same_token(std::string_view given, const std::string& token) {
  return given.size() == token.size() && sodium_memcmp(given.data(), token.data(), token.size()) == 0;
}

// The first parameter `name` of a query string, decoded as a form value ("+" is a blank); nullopt when
// absent or badly escaped.
std::optional<std::string> query_param(std::string_view query, std::string_view name) {
  size_t pos = 0;
  while (pos < query.size()) {
    size_t end = query.find('&', pos);
    if (end == std::string_view::npos) end = query.size();
    std::string_view part = query.substr(pos, end - pos);
    size_t eq = part.find('=');
    if (part.substr(0, eq) == name) {
      std::string value(eq == std::string_view::npos ? std::string_view{} : part.substr(eq + 1));
      std::replace(value.begin(), value.end(), '+', ' ');
      return percent_decode(value);
    }
    pos = end + 1;
  }
  return std::nullopt;
}

// A reply as the work threads produce it; the network thread makes the HTTP message.
struct Answer {
  http::status status = http::status::ok;
  std::string body = {};
  std::string mime = kPlainText;
  std::string policy = {};  // Content-Security-Policy of an HTML page
  bool close = false;       // end the connection after it
};

// What every reply carries: no page of another origin may frame it (clickjacking), load it into one of
// its own pages as a picture or script, or have it read as another type than the one sent.
void guard(http::fields& fields) {
  fields.set("X-Frame-Options", "DENY");
  fields.set("Cross-Origin-Resource-Policy", "same-origin");
  fields.set("X-Content-Type-Options", "nosniff");
}

// The frame kinds of the Sec-Fetch-Dest header: this program's pages never frame anything of their own.
bool frame_destination(std::string_view dest) {
  return dest == "iframe" || dest == "frame" || dest == "fencedframe" || dest == "embed" || dest == "object";
}

Answer json_answer(std::string body) { return {.body = std::move(body), .mime = "application/json"}; }
Answer plain(http::status status, std::string text) { return {.status = status, .body = std::move(text)}; }

// A reply's JSON text spelled in ASCII, as the window's script spells it (append_ascii_json): the
// same value, which the browser keeps in one byte a character. One character beyond ASCII would make
// it two bytes a character, and decoding a collector's listing of 19 MB into them takes several times
// as long.
std::string ascii_text(std::string_view json) {
  std::string out;
  out.reserve(json.size() + json.size() / 16);
  append_ascii_json(out, json);
  return out;
}

// The Content-Disposition of a download saved as `name`: a plain ASCII form for old clients and the
// exact name in RFC 5987 form.
std::string attachment(const std::string& name) {
  std::string plain_name, exact;
  for (unsigned char c : name) {
    const bool safe =
        (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '_';
    plain_name += safe || c == ' ' ? static_cast<char>(c) : '_';
    if (safe) {
      exact += static_cast<char>(c);
    } else {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", c);
      exact += hex;
    }
  }
  return "attachment; filename=\"" + plain_name + "\"; filename*=UTF-8''" + exact;
}

class Session;
}  // namespace

struct LoopbackServer::Impl {
  Impl(AppState* state, NetplaySession* net, const WebAssetTable& assets, bool test_shell, LoopbackLimits limits);

  // Any thread.
  void request_stop();
  void publish(const std::string& event, const Json& payload);

  // Network thread.
  void accept();
  void shut_down();
  // Why a request may not be served; null when it may.
  const char* admit(const http::request_header<>& h) const;

  AppState* state;
  const WebAssetTable& assets;
  const LoopbackLimits limits;
  const std::string token = random_token();
  int port = 0;
  std::atomic<bool> restart{false};
  std::atomic<int> exit_code{0};

  // Declared before the bridge: a call it drops at its stop may still hold a connection of this context.
  asio::io_context ioc;
  tcp::acceptor acceptor{ioc};
  // The signals that stop serving (stop_on_signals()); none in tests.
  std::optional<asio::signal_set> signals;
  asio::steady_timer accept_retry{ioc};
  asio::thread_pool work{kWorkThreads};
  // Every connection; expired entries are dropped on each accept (network thread only).
  std::vector<std::weak_ptr<Session>> sessions;
  bool stopping = false;  // network thread only

  // The browser's counterpart of the file dialogs; the scripted test shell answers dialogs instead.
  BrowserFiles files;
  std::unique_ptr<ShellOps> ops;
  std::unique_ptr<TestShellOps> test_ops;
  std::unique_ptr<Bridge> bridge;
};

namespace {

// One connection: requests one after another, or, after GET /ipc/events, an event stream. Its
// handlers run on the network thread; answer() may be called from any thread.
class Session : public std::enable_shared_from_this<Session> {
 public:
  Session(LoopbackServer::Impl& server, tcp::socket socket)
      : server_(server), stream_(std::move(socket)), ticker_(server.ioc) {}

  void start() { read_header(); }
  // The server stops: idle connections end, waiting calls are answered 503, streams end.
  void stop();
  bool streaming() const { return phase_ == Phase::Streaming; }
  void push_event(std::shared_ptr<const std::string> chunk);

  // Answers the request being worked on; dropped when the connection has moved on (a stop).
  static void answer(std::shared_ptr<Session> self, Answer a) {
    auto& ioc = self->server_.ioc;
    asio::post(ioc, [self = std::move(self), a = std::move(a)]() mutable {
      if (self->phase_ == Phase::Working) self->write(std::move(a));
    });
  }

 private:
  enum class Phase { Reading, Working, Writing, Streaming, Lingering, Closed };

  void read_header();
  void on_header(error_code ec);
  void on_body(error_code ec);
  void route(http::request<http::string_body> req);
  void invoke(std::string body);
  // POST /ipc/upload?for=command&name=file: the body goes straight into a transfer file.
  void start_upload(std::string_view query);
  void on_upload(error_code ec);
  // GET /ipc/download?path=: an offered file, once.
  void download(std::string_view query);
  void write(Answer a);
  void refuse(http::status status, std::string text) {
    write({.status = status, .body = std::move(text), .close = true});
  }
  void linger();
  void close();

  void start_stream();
  void write_next_event();
  void tick();

  LoopbackServer::Impl& server_;
  beast::tcp_stream stream_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
  Phase phase_ = Phase::Reading;
  unsigned version_ = 11;
  bool keep_alive_ = false;
  std::unique_ptr<http::response<http::string_body>> reply_;
  std::optional<http::request_parser<http::file_body>> upload_;
  std::filesystem::path upload_path_;
  std::unique_ptr<http::response<http::file_body>> file_reply_;
  std::unique_ptr<std::array<char, 16384>> scratch_;

  // Event stream: the chunks not yet sent, the one being written, whether anything went out since
  // the last tick, and whether the stream is to end once drained.
  std::deque<std::shared_ptr<const std::string>> events_;
  std::string chunk_head_;
  bool event_writing_ = false;
  bool event_sent_ = false;
  bool ending_ = false;
  asio::steady_timer ticker_;
};

void Session::read_header() {
  phase_ = Phase::Reading;
  parser_.emplace();
  parser_->header_limit(kMaxHeader);
  // The body's size is checked once the request is admitted, so that a stranger gets 403 either way.
  parser_->body_limit(std::numeric_limits<std::uint64_t>::max());
  stream_.expires_after(server_.limits.header_deadline);
  http::async_read_header(stream_, buffer_, *parser_,
                          [self = shared_from_this()](error_code ec, std::size_t) { self->on_header(ec); });
}

void Session::on_header(error_code ec) {
  if (phase_ != Phase::Reading) return;
  if (ec == http::error::header_limit)
    return refuse(http::status::request_header_fields_too_large, "request headers too large");
  if (ec && ec.category() == http::make_error_code(http::error::bad_target).category() &&
      ec != http::error::end_of_stream && ec != http::error::partial_message)
    return refuse(http::status::bad_request, "bad request");
  // Gone, silent past the deadline, or stopped.
  if (ec) return close();

  const auto& header = parser_->get();
  version_ = header.version();
  keep_alive_ = header.keep_alive();
  if (const char* refusal = server_.admit(header)) return refuse(http::status::forbidden, refusal);
  if (const std::string_view target = header.target();
      header.method() == http::verb::post && target.substr(0, target.find('?')) == "/ipc/upload") {
    const size_t mark = target.find('?');
    return start_upload(mark == std::string_view::npos ? std::string_view{} : target.substr(mark + 1));
  }
  if (auto length = parser_->content_length(); length && *length > server_.limits.max_body)
    return refuse(http::status::payload_too_large, "request body too large");
  if (parser_->is_done()) return on_body({});
  parser_->body_limit(server_.limits.max_body);

  auto read_body = [self = shared_from_this()] {
    self->stream_.expires_after(self->server_.limits.body_deadline);
    http::async_read(self->stream_, self->buffer_, *self->parser_,
                     [self](error_code ec, std::size_t) { self->on_body(ec); });
  };
  if (beast::iequals(header[http::field::expect], "100-continue")) {
    static constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
    asio::async_write(stream_, asio::buffer(kContinue.data(), kContinue.size()),
                      [self = shared_from_this(), read_body](error_code ec, std::size_t) {
                        if (self->phase_ != Phase::Reading) return;
                        if (ec) return self->close();
                        read_body();
                      });
    return;
  }
  read_body();
}

void Session::on_body(error_code ec) {
  if (phase_ != Phase::Reading) return;
  if (ec == http::error::body_limit) return refuse(http::status::payload_too_large, "request body too large");
  if (ec) return close();
  stream_.expires_never();
  phase_ = Phase::Working;
  route(parser_->release());
}

void Session::route(http::request<http::string_body> req) {
  const std::string_view target = req.target();
  const size_t mark = target.find('?');
  const std::string_view path = target.substr(0, mark);
  const std::string_view query = mark == std::string_view::npos ? std::string_view{} : target.substr(mark + 1);

  if (req.method() == http::verb::post && path == "/ipc/invoke") return invoke(std::move(req.body()));
  if (req.method() != http::verb::get) return write(plain(http::status::method_not_allowed, "method not allowed"));
  if (path == "/ipc/hello") {
    Json hello{{"transport", "serve"}};
    // Without the scripted dialogs the page chooses and saves files through the browser.
    if (!server_.test_ops) hello.update(Json{{"files", "browser"}, {"uploadLimits", BrowserFiles::limits()}});
    return write(json_answer(json_text(hello)));
  }
  if (path == "/ipc/download") return download(query);
  if (path == "/ipc/events") return start_stream();

  auto self = shared_from_this();
  if (path == "/asset") {
    asio::post(server_.work, [self, requested = query_param(query, "path").value_or("")] {
      AppState* state = self->server_.state;
      auto file = state ? resolve_asset_path(*state, requested) : std::nullopt;
      if (!file) return answer(self, plain(http::status::forbidden, "forbidden: path outside the asset folders"));
      auto bytes = read_file_bytes(*file);
      if (!bytes) return answer(self, plain(http::status::not_found, "asset not found"));
      answer(self, {.body = std::move(*bytes), .mime = std::string(mime_type_for(file->string()))});
    });
    return;
  }
  asio::post(server_.work, [self, decoded = percent_decode(path)] {
    auto file = decoded ? serve_embedded(self->server_.assets, *decoded) : std::nullopt;
    if (!file) return answer(self, plain(http::status::not_found, "asset not found"));
    // In the browser a page of another site could frame it; the window has no such neighbours.
    if (!file->policy.empty()) file->policy += "; frame-ancestors 'none'";
    answer(self, {.body = std::move(file->body), .mime = std::move(file->mime), .policy = std::move(file->policy)});
  });
}

void Session::invoke(std::string body) {
  asio::post(server_.work, [self = shared_from_this(), body = std::move(body)]() mutable {
    PageCall call = read_call(body);
    body = std::string();
    if (call.fault) return answer(self, plain(http::status::bad_request, "bad request: " + *call.fault));
    // An uploaded file serves the one call that names it and goes once that call is answered.
    std::vector<std::string> named;
    if (call.args.is_object())
      for (const auto& [key, use] : command_table().file_args(call.cmd))
        if (auto it = call.args.find(key); it != call.args.end() && it->is_string()) named.push_back(*it);
    auto claimed = self->server_.files.claim_uploads(call.cmd, named);
    Bridge& bridge = *self->server_.bridge;
    bridge.invoke(
        std::move(call.cmd), std::move(call.args),
        [self = std::move(self), claimed = std::move(claimed)](bool ok, ReplyValue value) mutable {
          for (const auto& path : claimed) self->server_.files.forget(path);
          Json head = Json::object();
          head["ok"] = ok;
          answer(std::move(self), json_answer(ascii_text(with_value(std::move(head), std::move(value)).wire())));
        },
        Origin::page, std::move(call.doubled));
  });
}

void Session::start_upload(std::string_view query) {
  const auto length = parser_->content_length();
  if (!length) return refuse(http::status::length_required, "an upload must state its length");
  auto target = server_.files.upload_target(query_param(query, "for").value_or(""),
                                            query_param(query, "name").value_or(""), *length);
  if (!target.ok())
    return refuse(
        target.error().kind() == AppError::Kind::TooLarge ? http::status::payload_too_large : http::status::bad_request,
        target.error().display());
  TransferFile file = std::move(target).value();
  upload_path_ = file.path;
  upload_.emplace(std::move(*parser_));
  parser_.reset();
  upload_->body_limit(*length);
  beast::file opened;
  opened.native_handle(file.fd.release());
  error_code ec;
  upload_->get().body().reset(std::move(opened), ec);
  if (ec) {
    server_.files.upload_done(upload_path_, false);
    upload_.reset();
    return refuse(http::status::internal_server_error, "cannot write the upload: " + ec.message());
  }
  auto read_body = [self = shared_from_this()] {
    self->stream_.expires_after(self->server_.limits.body_deadline);
    http::async_read(self->stream_, self->buffer_, *self->upload_,
                     [self](error_code ec, std::size_t) { self->on_upload(ec); });
  };
  if (beast::iequals(upload_->get()[http::field::expect], "100-continue")) {
    static constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
    asio::async_write(stream_, asio::buffer(kContinue.data(), kContinue.size()),
                      [self = shared_from_this(), read_body](error_code ec, std::size_t) {
                        if (self->phase_ != Phase::Reading) return;
                        if (ec) return self->on_upload(ec);
                        read_body();
                      });
    return;
  }
  read_body();
}

void Session::on_upload(error_code ec) {
  if (phase_ != Phase::Reading || !upload_) return;
  error_code closed;
  upload_->get().body().file().close(closed);
  upload_.reset();
  const bool whole = !ec && !closed;
  server_.files.upload_done(upload_path_, whole);
  if (!whole) return close();
  stream_.expires_never();
  phase_ = Phase::Working;
  // What the user chose becomes a file the page may name in its next call, as an open dialog's answer.
  server_.bridge->chosen_files().grant(Json(upload_path_.string()), FileUse::read);
  Json reply{{"ok", true}, {"value", upload_path_.string()}};
  write(json_answer(ascii_text(json_text(reply))));
}

void Session::download(std::string_view query) {
  auto offered = server_.files.take_download(query_param(query, "path").value_or(""));
  if (!offered) return write(plain(http::status::not_found, "nothing was offered for download at that path"));
  const std::filesystem::path path = offered->path;
  auto res = std::make_unique<http::response<http::file_body>>(http::status::ok, version_);
  beast::file opened;
  opened.native_handle(offered->fd.release());
  error_code ec;
  res->body().reset(std::move(opened), ec);
  if (ec) {
    server_.files.forget(path);
    return write(plain(http::status::not_found, "nothing was offered for download at that path"));
  }
  res->set(http::field::content_type, "application/octet-stream");
  res->set(http::field::content_disposition, attachment(offered->name));
  res->set(http::field::cache_control, "no-store");
  guard(*res);
  res->keep_alive(keep_alive_ && !server_.stopping);
  res->prepare_payload();
  phase_ = Phase::Writing;
  stream_.expires_after(server_.limits.write_deadline);
  auto& message = *res;
  file_reply_ = std::move(res);
  http::async_write(stream_, message, [self = shared_from_this(), path = path](error_code ec, std::size_t) {
    const bool keep = self->file_reply_->keep_alive();
    self->file_reply_.reset();
    // Served once, whole or not: the page asks for each file one time.
    self->server_.files.forget(path);
    if (self->phase_ != Phase::Writing) return;
    if (ec || self->server_.stopping) return self->close();
    if (!keep) return self->linger();
    self->read_header();
  });
}

void Session::write(Answer a) {
  auto res = std::make_unique<http::response<http::string_body>>(a.status, version_);
  res->set(http::field::content_type, a.mime);
  if (!a.policy.empty()) res->set("Content-Security-Policy", a.policy);
  guard(*res);
  res->body() = std::move(a.body);
  res->keep_alive(keep_alive_ && !a.close && !server_.stopping);
  res->prepare_payload();
  phase_ = Phase::Writing;
  stream_.expires_after(server_.limits.write_deadline);
  // Header and body leave in one write; the socket has no send delay (TCP_NODELAY).
  auto& message = *res;
  reply_ = std::move(res);
  http::async_write(stream_, message, [self = shared_from_this(), refused = a.close](error_code ec, std::size_t) {
    const bool keep = self->reply_->keep_alive();
    self->reply_.reset();
    if (self->phase_ != Phase::Writing) return;
    if (ec || self->server_.stopping) return self->close();
    if (refused || !keep) return self->linger();
    self->read_header();
  });
}

// Ends a connection after its last reply. Its request may be partly unread: nothing more is sent, and
// what the client still sends is read and dropped until it closes or the time is up, so it gets the
// reply rather than a reset.
void Session::linger() {
  if (phase_ != Phase::Lingering) {
    phase_ = Phase::Lingering;
    error_code ignored;
    stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
    scratch_ = std::make_unique<std::array<char, 16384>>();
    stream_.expires_after(kLinger);
  }
  stream_.async_read_some(asio::buffer(*scratch_), [self = shared_from_this()](error_code ec, std::size_t) {
    if (self->phase_ != Phase::Lingering) return;
    if (ec) return self->close();
    self->linger();
  });
}

void Session::close() {
  phase_ = Phase::Closed;
  ticker_.cancel();
  error_code ignored;
  stream_.socket().close(ignored);
}

void Session::stop() {
  switch (phase_) {
    case Phase::Reading:
    case Phase::Lingering: return close();
    case Phase::Working:
      return write({.status = http::status::service_unavailable, .body = kStoppedText, .close = true});
    case Phase::Streaming: ending_ = true; return write_next_event();
    case Phase::Writing:  // closes once written
    case Phase::Closed: return;
  }
}

void Session::start_stream() {
  phase_ = Phase::Streaming;
  std::string head =
      "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nCache-Control: no-cache\r\n"
      "Transfer-Encoding: chunked\r\nX-Frame-Options: DENY\r\n"
      "Cross-Origin-Resource-Policy: same-origin\r\nX-Content-Type-Options: nosniff\r\n\r\n";
  events_.push_back(std::make_shared<const std::string>(": connected\n\n"));
  event_writing_ = true;
  stream_.expires_after(server_.limits.write_deadline);
  auto text = std::make_shared<std::string>(std::move(head));
  asio::async_write(stream_, asio::buffer(*text), [self = shared_from_this(), text](error_code ec, std::size_t) {
    self->event_writing_ = false;
    if (self->phase_ != Phase::Streaming) return;
    if (ec) return self->close();
    self->write_next_event();
  });
  tick();
}

void Session::push_event(std::shared_ptr<const std::string> chunk) {
  if (phase_ != Phase::Streaming || ending_) return;
  events_.push_back(std::move(chunk));
  write_next_event();
}

void Session::write_next_event() {
  if (event_writing_ || phase_ != Phase::Streaming) return;
  stream_.expires_after(server_.limits.write_deadline);
  if (events_.empty()) {
    if (!ending_) return;
    static constexpr std::string_view kLastChunk = "0\r\n\r\n";
    event_writing_ = true;
    asio::async_write(stream_, asio::buffer(kLastChunk.data(), kLastChunk.size()),
                      [self = shared_from_this()](error_code, std::size_t) { self->close(); });
    return;
  }
  event_writing_ = true;
  const std::string& data = *events_.front();
  char size[20];
  std::snprintf(size, sizeof size, "%zx\r\n", data.size());
  chunk_head_ = size;
  static constexpr std::string_view kCrlf = "\r\n";
  std::array<asio::const_buffer, 3> buffers{asio::buffer(chunk_head_), asio::buffer(data),
                                            asio::buffer(kCrlf.data(), kCrlf.size())};
  asio::async_write(stream_, buffers, [self = shared_from_this()](error_code ec, std::size_t) {
    self->event_writing_ = false;
    if (self->phase_ != Phase::Streaming) return;
    if (ec) return self->close();
    self->events_.pop_front();
    self->event_sent_ = true;
    self->write_next_event();
  });
}

// A comment after a quiet spell keeps proxies and the browser from giving the stream up.
void Session::tick() {
  ticker_.expires_after(kEventKeepAlive);
  ticker_.async_wait([self = shared_from_this()](error_code ec) {
    if (ec || self->phase_ != Phase::Streaming || self->ending_) return;
    if (!self->event_sent_ && self->events_.empty()) {
      static const auto kKeepAliveComment = std::make_shared<const std::string>(": keep-alive\n\n");
      self->push_event(kKeepAliveComment);
    }
    self->event_sent_ = false;
    self->tick();
  });
}

}  // namespace

LoopbackServer::Impl::Impl(AppState* state, NetplaySession* net, const WebAssetTable& assets, bool test_shell,
                           LoopbackLimits limits)
    : state(state), assets(assets), limits(limits), files(state ? state->data_dir : std::filesystem::path()) {
  ops = std::make_unique<BrowserShellOps>(
      files,
      [this](int code) {
        exit_code = code;
        request_stop();
      },
      [this] {
        restart = true;
        request_stop();
      });
  if (test_shell) test_ops = std::make_unique<TestShellOps>();
  bridge = std::make_unique<Bridge>(state, net, *ops, test_ops.get(),
                                    [this](const std::string& e, const Json& p) { publish(e, p); });
}

void LoopbackServer::Impl::request_stop() {
  asio::post(ioc, [this] { shut_down(); });
}

void LoopbackServer::Impl::shut_down() {
  if (stopping) return;
  stopping = true;
  error_code ignored;
  if (signals) {
    // From here a signal takes its default action: a stop held up by a job can still be ended.
    signals->clear(ignored);
    signals->cancel(ignored);
  }
  acceptor.close(ignored);
  accept_retry.cancel();
  for (auto& weak : sessions)
    if (auto s = weak.lock()) s->stop();
}

void LoopbackServer::Impl::publish(const std::string& event, const Json& payload) {
  auto chunk =
      std::make_shared<const std::string>("data: " + json_text(Json{{"event", event}, {"payload", payload}}) + "\n\n");
  asio::post(ioc, [this, chunk] {
    for (auto& weak : sessions)
      if (auto s = weak.lock(); s && s->streaming()) s->push_event(chunk);
  });
}

void LoopbackServer::Impl::accept() {
  acceptor.async_accept([this](error_code ec, tcp::socket socket) {
    if (stopping) return;
    if (ec) {
      // Out of descriptors and the like: try again shortly instead of spinning.
      accept_retry.expires_after(std::chrono::milliseconds(100));
      accept_retry.async_wait([this](error_code e) {
        if (!e && !stopping) accept();
      });
      return;
    }
    error_code ignored;
    socket.set_option(tcp::no_delay(true), ignored);
    auto session = std::make_shared<Session>(*this, std::move(socket));
    std::erase_if(sessions, [](const std::weak_ptr<Session>& w) { return w.expired(); });
    sessions.push_back(session);
    session->start();
    accept();
  });
}

// The interface's own files (every path outside /ipc/ and /asset) hold no data: they are the build
// this program carries, and the page they make reaches nothing without the token. So they are served
// without it, which lets the page load again (its token kept in the tab) after its address has dropped
// it. Everything else needs the token in the X-Tallowmere-Token header, which a page of another origin
// cannot send here (a browser asks first, and that question is refused) and which the browser never
// sends by itself; what the browser loads by itself (the event stream, pictures, downloads) carries its
// link's own key instead. Nothing is kept in a cookie: cookies are not kept apart by port, and would go
// with every request another program on this host has a browser make.
const char* LoopbackServer::Impl::admit(const http::request_header<>& h) const {
  const std::string own = std::to_string(port);
  const std::string_view host = h[http::field::host];
  if (host != "127.0.0.1:" + own && host != "localhost:" + own) return "forbidden: unexpected host";
  if (auto origin = h.find(http::field::origin); origin != h.end()) {
    const std::string_view o = origin->value();
    if (o != "http://127.0.0.1:" + own && o != "http://localhost:" + own) return "forbidden: foreign origin";
  }
  const std::string_view target = h.target();
  const size_t mark = target.find('?');
  const std::string_view path = target.substr(0, mark);
  const std::string_view query = mark == std::string_view::npos ? std::string_view{} : target.substr(mark + 1);
  const bool interface_file = path.substr(0, 5) != "/ipc/" && path != "/asset";
  const auto query_token = query_param(query, "token");

  // What the browser says of a request's source (Fetch Metadata): a frame is refused from anyone, and
  // anything from another site (another port of this host is the same site) is refused but the first
  // navigation to the address with the token, the user following it from wherever it was shown.
  const std::string_view dest = h["Sec-Fetch-Dest"];
  if (frame_destination(dest)) return "forbidden: this program's pages are never shown in a frame";
  if (const std::string_view site = h["Sec-Fetch-Site"]; site == "same-site" || site == "cross-site") {
    const bool first_navigation = interface_file && h["Sec-Fetch-Mode"] == "navigate" && dest == "document" &&
                                  query_token && same_token(*query_token, token);
    if (!first_navigation) return "forbidden: a request from another site";
  }

  if (interface_file) {
    // An address with another run's token says so rather than show a page that can do nothing.
    if (query_token && !same_token(*query_token, token)) return "forbidden: missing or wrong token";
    return nullptr;
  }
  if (same_token(h["X-Tallowmere-Token"], token)) return nullptr;
  if (h.method() == http::verb::get && (path == "/ipc/events" || path == "/asset" || path == "/ipc/download")) {
    const auto key = query_param(query, "key");
    const std::string subject = path == "/ipc/events" ? std::string() : query_param(query, "path").value_or("");
    if (key && same_token(*key, shell::link_key(token, path, subject))) return nullptr;
  }
  return "forbidden: missing or wrong token";
}

std::string link_key(std::string_view token, std::string_view route, std::string_view subject) {
  if (sodium_init() < 0) std::abort();
  std::string message;
  message.reserve(route.size() + 1 + subject.size());
  message.append(route).append("\n").append(subject);
  crypto_auth_hmacsha256_state state;
  crypto_auth_hmacsha256_init(&state, reinterpret_cast<const unsigned char*>(token.data()), token.size());
  crypto_auth_hmacsha256_update(&state, reinterpret_cast<const unsigned char*>(message.data()), message.size());
  unsigned char mac[crypto_auth_hmacsha256_BYTES];
  crypto_auth_hmacsha256_final(&state, mac);
  char hex[sizeof mac * 2 + 1];
  sodium_bin2hex(hex, sizeof hex, mac, sizeof mac);
  return hex;
}

std::string random_token() {
  if (sodium_init() < 0) std::abort();  // no usable random source: nothing can be served safely
  unsigned char bytes[32];
  randombytes_buf(bytes, sizeof bytes);
  char hex[sizeof bytes * 2 + 1];
  sodium_bin2hex(hex, sizeof hex, bytes, sizeof bytes);
  return hex;
}

LoopbackServer::LoopbackServer(AppState* state, NetplaySession* net, const WebAssetTable& assets, bool test_shell,
                               LoopbackLimits limits)
    : impl_(std::make_unique<Impl>(state, net, assets, test_shell, limits)) {}

LoopbackServer::~LoopbackServer() {
  stop();
  impl_->bridge->stop();
}

bool LoopbackServer::bind(int port) {
  error_code ec;
  const tcp::endpoint at(asio::ip::make_address_v4("127.0.0.1"), static_cast<unsigned short>(port));
  auto& acceptor = impl_->acceptor;
  acceptor.open(at.protocol(), ec);
  if (!ec) acceptor.set_option(tcp::acceptor::reuse_address(true), ec);
  if (!ec) acceptor.bind(at, ec);
  if (!ec) acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (!ec) impl_->port = acceptor.local_endpoint(ec).port();
  if (ec) {
    error_code ignored;
    acceptor.close(ignored);
    return false;
  }
  return true;
}

int LoopbackServer::port() const { return impl_->port; }
const std::string& LoopbackServer::token() const { return impl_->token; }
bool LoopbackServer::restart_requested() const { return impl_->restart.load(); }
int LoopbackServer::exit_code() const { return impl_->exit_code.load(); }
Bridge& LoopbackServer::bridge() { return *impl_->bridge; }

std::string LoopbackServer::address() const {
  return "http://127.0.0.1:" + std::to_string(impl_->port) + "/?token=" + impl_->token;
}

void LoopbackServer::run() {
  impl_->accept();
  impl_->ioc.run();
}

void LoopbackServer::stop_on_signals() {
  Impl& impl = *impl_;
  impl.signals.emplace(impl.ioc, SIGINT, SIGTERM, SIGHUP);
  impl.signals->async_wait([&impl](error_code ec, int) {
    if (!ec) impl.shut_down();
  });
}

std::string LoopbackServer::link_key(std::string_view route, std::string_view subject) const {
  return shell::link_key(impl_->token, route, subject);
}

void LoopbackServer::start() {
  thread_ = std::thread([this] { run(); });
}

void LoopbackServer::stop() {
  impl_->request_stop();
  if (thread_.joinable()) thread_.join();
}

namespace {

// The port kept in `data_dir`; nullopt when none is (or the file holds no port).
std::optional<int> kept_port(const std::filesystem::path& data_dir) {
  auto text = read_file_capped(data_dir / kPortFile, 16);
  if (!text.ok()) return std::nullopt;
  std::string_view digits = text.value();
  while (!digits.empty() && (digits.back() == '\n' || digits.back() == '\r')) digits.remove_suffix(1);
  if (digits.empty() || digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string_view::npos)
    return std::nullopt;
  const int port = std::stoi(std::string(digits));
  if (port < 1 || port > 65535) return std::nullopt;
  return port;
}

// The first port tried for a data folder without one kept: one of 20000-29999 picked by the folder's
// path, below the range Linux hands out to outgoing connections (32768 and up), so that it is seldom
// taken and two data folders seldom meet.
int first_port(const std::filesystem::path& data_dir) {
  if (sodium_init() < 0) std::abort();
  const std::string& text = data_dir.native();
  unsigned char hash[8];
  crypto_generichash(hash, sizeof hash, reinterpret_cast<const unsigned char*>(text.data()), text.size(), nullptr, 0);
  std::uint64_t value = 0;
  for (unsigned char b : hash) value = (value << 8) | b;
  return 20000 + static_cast<int>(value % 10000);
}

}  // namespace

int run_serve(std::optional<int> port, bool test_shell) {
  std::signal(SIGPIPE, SIG_IGN);  // a browser that goes away mid-answer must not end the program
  auto core = start_core();
  if (!core) return 1;
  bool restart = false;
  int code = 0;
  {
    const std::filesystem::path& data_dir = core->state->data_dir;
    LoopbackServer server(core->state.get(), core->net.get(), embedded_assets(), test_shell);
    if (port) {
      if (!server.bind(*port)) {
        std::cerr << "error while running " << kProductName << ": cannot listen on 127.0.0.1:" << *port << "\n";
        return 1;
      }
    } else {
      // The port of the last start, or another when that one is taken now; kept for the next start.
      const std::optional<int> kept = kept_port(data_dir);
      const int wanted = kept.value_or(first_port(data_dir));
      if (!server.bind(wanted) && !server.bind(0)) {
        std::cerr << "error while running " << kProductName << ": cannot listen on 127.0.0.1\n";
        return 1;
      }
      if (server.port() != kept) {
        if (auto saved = write_file_replacing(data_dir / kPortFile, std::to_string(server.port()) + "\n"); !saved.ok())
          std::cerr << kProductName << ": the port " << server.port()
                    << " is not kept for the next start: " << saved.error().display() << "\n";
      }
    }
    server.stop_on_signals();
    std::cout << "Serving on " << server.address() << std::endl;
    server.run();
    server.bridge().stop();
    restart = server.restart_requested();
    code = server.exit_code();
  }
  if (restart) {
    core.reset();
    reexec_self();
    std::cerr << "error while running " << kProductName << ": restart failed\n";
    return 1;
  }
  return code;
}

}  // namespace tcg::shell
