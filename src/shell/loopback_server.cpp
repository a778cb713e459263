#include "shell/loopback_server.hpp"

#include <httplib.h>
#include <sodium.h>

#include <chrono>
#include <csignal>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <iostream>
#include <list>
#include <mutex>

#include "shell/asset_scope.hpp"
#include "shell/startup.hpp"

namespace tcg::shell {

namespace {
constexpr auto kKeepAlive = std::chrono::seconds(15);
constexpr const char* kCookieName = "tallowmere_token";

void refuse(httplib::Response& res, const char* text) {
  res.status = 403;
  res.set_content(text, "text/plain; charset=utf-8");
}

bool same_token(const std::string& given, const std::string& token) {
  return given.size() == token.size() && sodium_memcmp(given.data(), token.data(), token.size()) == 0;
}

std::string cookie_value(const std::string& header, const std::string& name) {
  size_t pos = 0;
  while (pos < header.size()) {
    size_t end = header.find(';', pos);
    if (end == std::string::npos) end = header.size();
    std::string part = header.substr(pos, end - pos);
    size_t a = part.find_first_not_of(' ');
    if (a != std::string::npos) part.erase(0, a);
    if (part.compare(0, name.size() + 1, name + "=") == 0) return part.substr(name.size() + 1);
    pos = end + 1;
  }
  return {};
}
}  // namespace

// Open event streams; each gets every event emitted after it subscribed.
class EventHub {
 public:
  struct Subscriber {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::string> chunks;
    bool closed = false;
  };

  std::shared_ptr<Subscriber> subscribe() {
    auto s = std::make_shared<Subscriber>();
    std::lock_guard lock(mutex_);
    if (closed_) s->closed = true;
    subscribers_.push_back(s);
    return s;
  }
  void unsubscribe(const std::shared_ptr<Subscriber>& s) {
    std::lock_guard lock(mutex_);
    subscribers_.remove(s);
  }
  void publish(const std::string& event, const Json& payload) {
    std::string chunk = "data: " + wire_text(Json{{"event", event}, {"payload", payload}}) + "\n\n";
    std::lock_guard lock(mutex_);
    for (auto& s : subscribers_) {
      std::lock_guard sl(s->mutex);
      s->chunks.push_back(chunk);
      s->wake.notify_one();
    }
  }
  void close_all() {
    std::lock_guard lock(mutex_);
    closed_ = true;
    for (auto& s : subscribers_) {
      std::lock_guard sl(s->mutex);
      s->closed = true;
      s->wake.notify_one();
    }
  }
  // The next chunk to send: an event, a keep-alive comment after a quiet spell, or nullopt once closed.
  static std::optional<std::string> next(Subscriber& s) {
    std::unique_lock lock(s.mutex);
    s.wake.wait_for(lock, kKeepAlive, [&] { return s.closed || !s.chunks.empty(); });
    if (s.closed) return std::nullopt;
    if (s.chunks.empty()) return std::string(": keep-alive\n\n");
    std::string c = std::move(s.chunks.front());
    s.chunks.pop_front();
    return c;
  }

 private:
  std::mutex mutex_;
  std::list<std::shared_ptr<Subscriber>> subscribers_;
  bool closed_ = false;
};

std::string random_token() {
  if (sodium_init() < 0) std::abort();  // no usable random source: nothing can be served safely
  unsigned char bytes[32];
  randombytes_buf(bytes, sizeof bytes);
  char hex[sizeof bytes * 2 + 1];
  sodium_bin2hex(hex, sizeof hex, bytes, sizeof bytes);
  return hex;
}

LoopbackServer::LoopbackServer(AppState* state, NetplaySession* net, const WebAssetTable& assets,
                               bool test_shell)
    : state_(state),
      assets_(assets),
      token_(random_token()),
      server_(std::make_unique<httplib::Server>()),
      events_(std::make_unique<EventHub>()) {
  ops_ = std::make_unique<SystemShellOps>(
      [this](int code) {
        exit_code_ = code;
        request_stop();
      },
      [this] {
        restart_ = true;
        request_stop();
      });
  if (test_shell) test_ops_ = std::make_unique<TestShellOps>();
  bridge_ = std::make_unique<Bridge>(state, net, *ops_, test_ops_.get(),
                                     [hub = events_.get()](const std::string& e, const Json& p) { hub->publish(e, p); });
  // Long commands hold their request's thread until they answer; leave room beside the event streams.
  server_->new_task_queue = [] { return new httplib::ThreadPool(32); };
  install_routes();
}

LoopbackServer::~LoopbackServer() {
  stop();
  bridge_->stop();
}

bool LoopbackServer::bind(int port) {
  if (port == 0) {
    port_ = server_->bind_to_any_port("127.0.0.1");
    return port_ > 0;
  }
  if (!server_->bind_to_port("127.0.0.1", port)) return false;
  port_ = port;
  return true;
}

std::string LoopbackServer::address() const {
  return "http://127.0.0.1:" + std::to_string(port_) + "/?token=" + token_;
}

void LoopbackServer::run() { server_->listen_after_bind(); }

void LoopbackServer::start() {
  thread_ = std::thread([this] { run(); });
}

void LoopbackServer::request_stop() {
  stopping_ = true;
  events_->close_all();
  server_->stop();
}

void LoopbackServer::stop() {
  request_stop();
  if (thread_.joinable()) thread_.join();
}

void LoopbackServer::install_routes() {
  auto& svr = *server_;

  svr.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
    const std::string port = std::to_string(port_);
    const std::string host = req.get_header_value("Host");
    if (host != "127.0.0.1:" + port && host != "localhost:" + port) {
      refuse(res, "forbidden: unexpected host");
      return httplib::Server::HandlerResponse::Handled;
    }
    if (req.has_header("Origin")) {
      const std::string origin = req.get_header_value("Origin");
      if (origin != "http://127.0.0.1:" + port && origin != "http://localhost:" + port) {
        refuse(res, "forbidden: foreign origin");
        return httplib::Server::HandlerResponse::Handled;
      }
    }
    if (req.has_param("token") && same_token(req.get_param_value("token"), token_)) {
      res.set_header("Set-Cookie", std::string(kCookieName) + "=" + token_ + "; HttpOnly; SameSite=Strict; Path=/");
      return httplib::Server::HandlerResponse::Unhandled;
    }
    if (same_token(req.get_header_value("X-Tallowmere-Token"), token_) ||
        same_token(cookie_value(req.get_header_value("Cookie"), kCookieName), token_))
      return httplib::Server::HandlerResponse::Unhandled;
    refuse(res, "forbidden: missing or wrong token");
    return httplib::Server::HandlerResponse::Handled;
  });

  svr.Get("/ipc/hello", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(Json{{"transport", "serve"}}.dump(), "application/json");
  });

  svr.Post("/ipc/invoke", [this](const httplib::Request& req, httplib::Response& res) {
    auto body = parse_json(req.body);
    if (!body.ok() || !body->is_object() || !body->contains("cmd") || !(*body)["cmd"].is_string()) {
      res.status = 400;
      res.set_content("bad request: expected {\"cmd\": name, \"args\": {...}}", "text/plain; charset=utf-8");
      return;
    }
    Json args = body->value("args", Json::object());
    struct Pending {
      std::mutex mutex;
      std::condition_variable done;
      std::optional<Json> answer;
    };
    auto pending = std::make_shared<Pending>();
    bridge_->invoke((*body)["cmd"].get<std::string>(), std::move(args), [pending](bool ok, Json value) {
      std::lock_guard lock(pending->mutex);
      pending->answer = Json{{"ok", ok}, {"value", std::move(value)}};
      pending->done.notify_one();
    });
    std::unique_lock lock(pending->mutex);
    // A call dropped at shutdown is never answered: give up when the server stops.
    while (!pending->done.wait_for(lock, std::chrono::milliseconds(200), [&] { return pending->answer.has_value(); })) {
      if (stopping_) {
        res.status = 503;
        res.set_content("the program is shutting down", "text/plain; charset=utf-8");
        return;
      }
    }
    res.set_content(wire_text(*pending->answer), "application/json");
  });

  svr.Get("/ipc/events", [this](const httplib::Request&, httplib::Response& res) {
    auto sub = events_->subscribe();
    {
      std::lock_guard lock(sub->mutex);
      sub->chunks.push_back(": connected\n\n");
    }
    res.set_header("Cache-Control", "no-cache");
    res.set_chunked_content_provider(
        "text/event-stream",
        [sub](size_t, httplib::DataSink& sink) {
          auto chunk = EventHub::next(*sub);
          if (!chunk) return false;
          return sink.write(chunk->data(), chunk->size());
        },
        [hub = events_.get(), sub](bool) { hub->unsubscribe(sub); });
  });

  svr.Get("/asset", [this](const httplib::Request& req, httplib::Response& res) {
    auto file = state_ ? resolve_asset_path(*state_, req.get_param_value("path")) : std::nullopt;
    if (!file) return refuse(res, "forbidden: path outside the asset folders");
    auto bytes = read_file_bytes(*file);
    if (!bytes) {
      res.status = 404;
      res.set_content("asset not found", "text/plain; charset=utf-8");
      return;
    }
    res.set_content(std::move(*bytes), std::string(mime_type_for(file->string())));
  });

  svr.Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
    auto file = serve_embedded(assets_, req.path);
    if (!file) {
      res.status = 404;
      res.set_content("asset not found", "text/plain; charset=utf-8");
      return;
    }
    if (!file->policy.empty()) res.set_header("Content-Security-Policy", file->policy);
    res.set_content(std::move(file->body), file->mime);
  });
}

int run_serve(int port, bool test_shell) {
  std::signal(SIGPIPE, SIG_IGN);  // a browser that goes away mid-answer must not end the program
  auto core = start_core();
  if (!core) return 1;
  bool restart = false;
  int code = 0;
  {
    LoopbackServer server(core->state.get(), core->net.get(), embedded_assets(), test_shell);
    if (!server.bind(port)) {
      std::cerr << "error while running " << kProductName << ": cannot listen on 127.0.0.1:" << port << "\n";
      return 1;
    }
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
