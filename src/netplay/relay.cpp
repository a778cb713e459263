#include "netplay/relay.hpp"

#include <openssl/ssl.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <condition_variable>
#include <deque>
#include <mutex>

#include "base/text.hpp"
#include "core/settings.hpp"
#include "netplay/relay_frames.hpp"

namespace tcg {

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using error_code = boost::system::error_code;

const std::string kAddressRefused =
    "the relay address must start with ws:// or wss:// \u2014 set it in Settings \u2192 Remote play";
const std::string kNoAnswer = "couldn't reach the relay in time \u2014 the other player's network may be blocking it";

struct RelayUrl {
  bool tls = false;
  std::string host;
  std::string port;
  std::string target;
};

std::optional<RelayUrl> parse_relay_url(std::string_view address) {
  RelayUrl url;
  if (address.rfind("wss://", 0) == 0) {
    url.tls = true;
    address.remove_prefix(6);
  } else if (address.rfind("ws://", 0) == 0) {
    address.remove_prefix(5);
  } else {
    return std::nullopt;
  }
  const size_t slash = address.find_first_of("/?");
  std::string_view authority = address.substr(0, slash);
  url.target = slash == std::string_view::npos ? "/" : std::string(address.substr(slash));
  if (url.target[0] == '?') url.target.insert(0, "/");
  if (authority.find('@') != std::string_view::npos) return std::nullopt;
  if (!authority.empty() && authority[0] == '[') {
    const size_t close = authority.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    url.host = std::string(authority.substr(1, close - 1));
    authority.remove_prefix(close + 1);
    if (!authority.empty() && authority[0] != ':') return std::nullopt;
  } else {
    const size_t colon = authority.find(':');
    url.host = std::string(authority.substr(0, colon));
    authority.remove_prefix(colon == std::string_view::npos ? authority.size() : colon);
  }
  url.port = authority.empty() ? (url.tls ? "443" : "80") : std::string(authority.substr(1));
  if (url.host.empty() || url.port.empty()) return std::nullopt;
  return url;
}

// ---- the outgoing queue and the answer channel ----

// Program to task: frames already written, at most kMaxRelayQueuedFrames of them and kMaxRelayQueuedBytes
// together. A frame past either bound is refused and overflows the queue: every later push is refused
// too, what was queued is dropped and the task ends the connection. An item without a frame is a close
// request (never refused while the task runs).
class OutgoingQueue {
 public:
  struct Item {
    std::optional<std::string> frame;
  };
  // False when the task has ended or the queue overflowed.
  bool push(Item item) {
    std::function<void()> wake;
    bool accepted = true;
    {
      std::lock_guard lock(mutex_);
      if (!receiver_open_ || overflowed_) return false;
      const size_t size = item.frame ? item.frame->size() : 0;
      if (item.frame && (items_.size() >= kMaxRelayQueuedFrames || bytes_ + size > kMaxRelayQueuedBytes)) {
        overflowed_ = true;
        accepted = false;
        items_.clear();
        bytes_ = 0;
      } else {
        bytes_ += size;
        items_.push_back(std::move(item));
      }
      wake = wake_;
    }
    if (wake) wake();
    return accepted;
  }
  bool overflowed() {
    std::lock_guard lock(mutex_);
    return overflowed_;
  }
  void release_sender() {
    std::function<void()> wake;
    {
      std::lock_guard lock(mutex_);
      sender_open_ = false;
      wake = wake_;
    }
    if (wake) wake();
  }
  // The next item; nothing when the queue is empty. `closed` tells whether the sender has gone.
  std::optional<Item> pop(bool& closed) {
    std::lock_guard lock(mutex_);
    closed = !sender_open_;
    if (items_.empty()) return std::nullopt;
    Item item = std::move(items_.front());
    items_.pop_front();
    if (item.frame) bytes_ -= item.frame->size();
    return item;
  }
  bool sender_open() {
    std::lock_guard lock(mutex_);
    return sender_open_;
  }
  // A release or an item that came before the task started listening wakes it at once: the command may
  // give up while the task's thread is still setting up (the TLS context reads the system's
  // certificates), and a missed release would leave the task opening until its own limit.
  void set_wake(std::function<void()> wake) {
    bool due = false;
    {
      std::lock_guard lock(mutex_);
      wake_ = wake;
      due = !sender_open_ || !items_.empty();
    }
    if (due && wake) wake();
  }
  void release_receiver() {
    std::lock_guard lock(mutex_);
    receiver_open_ = false;
    items_.clear();
    bytes_ = 0;
    wake_ = nullptr;
  }

 private:
  std::mutex mutex_;
  std::deque<Item> items_;
  size_t bytes_ = 0;
  bool sender_open_ = true;
  bool receiver_open_ = true;
  bool overflowed_ = false;
  std::function<void()> wake_;
};

// The sending end: the queue counts as closed once this is released.
class QueueSender {
 public:
  explicit QueueSender(std::shared_ptr<OutgoingQueue> queue) : queue_(std::move(queue)) {}
  ~QueueSender() { queue_->release_sender(); }
  OutgoingQueue& queue() { return *queue_; }

 private:
  std::shared_ptr<OutgoingQueue> queue_;
};

class RelayTransport : public Transport {
 public:
  explicit RelayTransport(std::unique_ptr<QueueSender> sender) : sender_(std::move(sender)) {}
  // The frame is written here, on the sender's thread; the task only sends it.
  Status send(const NetMessage& message) override {
    if (!sender_->queue().push({write_client_frame(relay::Data{write_net_message(message)})}))
      return AppError::invalid_input("relay connection is closed");
    return ok();
  }
  void close() override { sender_->queue().push({std::nullopt}); }
  std::string_view kind() const override { return "relay"; }

 private:
  std::unique_ptr<QueueSender> sender_;
};

// At most one answer from the task to open_relay_room: the relay's text, or a failure text. The channel
// also holds the connection's transport until the session takes it: a task that answers success hands
// it over (installs it) under the channel's lock, before it reads the relay's next message, so nothing
// the relay sends after its answer meets a session without its connection; a command that stops waiting
// takes it back, and releasing it tells the task that nobody wants the connection.
class AnswerChannel {
 public:
  explicit AnswerChannel(std::shared_ptr<Transport> transport) : transport_(std::move(transport)) {}
  // Delivers the answer unless one was given, the task ended or the command stopped waiting (false
  // then). A success first calls `install` with the transport.
  bool answer(Result<std::string> a, const std::function<void(std::shared_ptr<Transport>)>& install = {}) {
    std::lock_guard lock(mutex_);
    if (answer_ || ended_ || abandoned_) return false;
    if (a.ok() && install) install(std::move(transport_));
    answer_ = std::move(a);
    cv_.notify_all();
    return true;
  }
  void end() {
    std::lock_guard lock(mutex_);
    ended_ = true;
    cv_.notify_all();
  }
  // The answer, or nothing when the limit passed or the task ended without answering. Later answers
  // are refused; `left` receives the transport when no success took it.
  std::optional<Result<std::string>> wait(std::chrono::milliseconds limit, std::shared_ptr<Transport>& left) {
    std::unique_lock lock(mutex_);
    cv_.wait_for(lock, limit, [&] { return answer_.has_value() || ended_; });
    abandoned_ = true;
    left = std::move(transport_);
    return answer_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  std::optional<Result<std::string>> answer_;
  std::shared_ptr<Transport> transport_;
  bool ended_ = false;
  bool abandoned_ = false;
};

// ---- the task ----

struct TaskSetup {
  AppHandle* app;
  NetplaySession* session;
  RelayUrl url;
  std::optional<std::string> code;
  std::string token;
  uint64_t generation;
  std::shared_ptr<OutgoingQueue> queue;
  std::shared_ptr<AnswerChannel> answer;
  std::chrono::milliseconds open_limit;
  std::chrono::milliseconds close_limit;
  std::chrono::milliseconds write_limit;
  std::string ca_file;
  std::optional<NetMessage> hello;  // a guest's, queued as soon as the relay confirms the join
};

class RelayTaskBase {
 public:
  virtual ~RelayTaskBase() = default;
  virtual void run() = 0;
  virtual void abort() = 0;
};

template <bool Tls>
class RelayTask : public RelayTaskBase, public std::enable_shared_from_this<RelayTask<Tls>> {
  using Stream = std::conditional_t<Tls, beast::ssl_stream<beast::tcp_stream>, beast::tcp_stream>;
  using Ws = websocket::stream<Stream>;
  // Parting: the session has moved on (leave_session, a new host or join). leave_session moves the
  // generation on before it queues its farewell, so the task may notice the move first: it then reads
  // nothing more, writes what was queued up to the close request (the farewell among it) and drops the
  // connection without the bye frame.
  enum class Phase { Opening, Waiting, Serving, Parting, Closing, Done };

 public:
  explicit RelayTask(TaskSetup setup) : s_(std::move(setup)) {}

  void run() override {
    if constexpr (Tls) {
      error_code ignored;
      if (s_.ca_file.empty()) ssl_.set_default_verify_paths(ignored);
      else ssl_.load_verify_file(s_.ca_file, ignored);
      ssl_.set_verify_mode(asio::ssl::verify_peer);
      ws_ = std::make_unique<Ws>(ioc_, ssl_);
    } else {
      ws_ = std::make_unique<Ws>(ioc_);
    }
    ws_->read_message_max(kMaxRelayMessageBytes);
    std::weak_ptr<RelayTask> weak = this->shared_from_this();
    s_.queue->set_wake([this, weak] {
      if (auto self = weak.lock())
        asio::post(ioc_, [weak] {
          if (auto self = weak.lock()) self->pump();
        });
    });
    open_timer_.expires_after(s_.open_limit);
    open_timer_.async_wait([weak](error_code ec) {
      auto self = weak.lock();
      if (self && !ec && self->phase_ == Phase::Opening) self->fail("timed out reaching the relay");
    });
    resolver_.async_resolve(s_.url.host, s_.url.port, [weak](error_code ec, tcp::resolver::results_type results) {
      if (auto self = weak.lock()) self->on_resolve(ec, std::move(results));
    });
    ioc_.run();
    s_.queue->release_receiver();
    s_.answer->end();
  }

  void abort() override {
    std::weak_ptr<RelayTask> weak = this->shared_from_this();
    asio::post(ioc_, [weak] {
      if (auto self = weak.lock()) self->finish();
    });
  }

 private:
  // A completion handler that calls `f` while the task lives and has not finished.
  template <class... Args>
  auto guard(void (RelayTask::*f)(Args...)) {
    return [weak = std::weak_ptr<RelayTask>(this->shared_from_this()), f](Args... args) {
      auto self = weak.lock();
      if (!self || self->phase_ == Phase::Done) return;
      (self.get()->*f)(args...);
    };
  }

  void on_resolve(error_code ec, tcp::resolver::results_type results) {
    if (phase_ != Phase::Opening) return;
    if (ec) return fail("could not reach the relay: " + ec.message());
    beast::get_lowest_layer(*ws_).async_connect(results, guard(&RelayTask::on_connect));
  }

  void on_connect(error_code ec, tcp::endpoint) {
    if (phase_ != Phase::Opening) return;
    if (ec) return fail("could not reach the relay: " + ec.message());
    // Messages leave at once: a board would otherwise wait for the relay's delayed acknowledgement.
    error_code ignored;
    beast::get_lowest_layer(*ws_).socket().set_option(tcp::no_delay(true), ignored);
    if constexpr (Tls) {
      auto& tls = ws_->next_layer();
      if (!SSL_set_tlsext_host_name(tls.native_handle(), s_.url.host.c_str())) {
        return fail("could not reach the relay: the host name cannot be sent");
      }
      tls.set_verify_callback(asio::ssl::host_name_verification(s_.url.host));
      tls.async_handshake(asio::ssl::stream_base::client, guard(&RelayTask::on_tls));
    } else {
      on_tls(error_code());
    }
  }

  void on_tls(error_code ec) {
    if (phase_ != Phase::Opening) return;
    if (ec) return fail("could not reach the relay: " + ec.message());
    beast::get_lowest_layer(*ws_).expires_never();
    ws_->set_option(websocket::stream_base::timeout::suggested(beast::role_type::client));
    const bool default_port = s_.url.port == (Tls ? "443" : "80");
    ws_->async_handshake(default_port ? s_.url.host : s_.url.host + ":" + s_.url.port, s_.url.target,
                         guard(&RelayTask::on_open));
  }

  void on_open(error_code ec) {
    if (phase_ != Phase::Opening) return;
    if (ec) return fail("could not reach the relay: " + ec.message());
    open_timer_.cancel();
    phase_ = Phase::Waiting;
    ws_->text(true);
    ClientFrame first = s_.code ? ClientFrame(relay::Join{s_.token, *s_.code}) : ClientFrame(relay::Host{s_.token});
    outgoing_ = write_client_frame(first);
    start_write(guard(&RelayTask::on_first_written));
  }

  // Every write has the session's send limit: past it the socket is closed, so the write fails as a
  // broken connection would. A relay that stops reading cannot hold frames (and the queue behind them)
  // without end.
  template <class Handler>
  void start_write(Handler handler) {
    writing_ = true;
    const uint64_t write = ++writes_;
    write_timer_.expires_after(s_.write_limit);
    write_timer_.async_wait([weak = std::weak_ptr<RelayTask>(this->shared_from_this()), write](error_code ec) {
      auto self = weak.lock();
      if (!self || ec || self->phase_ == Phase::Done || !self->writing_ || self->writes_ != write) return;
      error_code ignored;
      beast::get_lowest_layer(*self->ws_).socket().close(ignored);
    });
    ws_->async_write(asio::buffer(outgoing_), std::move(handler));
  }
  void write_done() {
    writing_ = false;
    write_timer_.cancel();
  }

  void on_first_written(error_code ec, size_t) {
    write_done();
    if (phase_ != Phase::Waiting) return;
    if (ec) return fail("failed to send to the relay");
    read_next();
    pump();
  }

  void read_next() { ws_->async_read(buffer_, guard(&RelayTask::on_read)); }

  void on_read(error_code ec, size_t) {
    if (phase_ == Phase::Closing || phase_ == Phase::Parting) return;
    const bool ended = ec == websocket::error::closed || ec == asio::error::eof;
    if (phase_ == Phase::Waiting) {
      if (ended) return fail("the relay closed the connection");
      if (ec) return fail("relay connection failed: " + ec.message());
    } else if (ec) {
      return end_serving();
    }
    WsMessage message{ws_->got_text(), beast::buffers_to_string(buffer_.data())};
    buffer_.consume(buffer_.size());
    std::optional<ServerFrame> frame = parse_server_frame(message);
    if (phase_ == Phase::Waiting) {
      // The session takes the connection before the next message is read: a relay may send peer_joined
      // and the guest's hello right behind its answer.
      if (frame && frame->kind == ServerFrameKind::Hosting) {
        const std::string code = clip_chars(frame->text, kMaxRelayTextChars);
        s_.answer->answer(code, [&](std::shared_ptr<Transport> transport) {
          change([&](SessionFields& f) {
            f.transport = std::move(transport);
            f.room_code = code;
            f.state = SessionState::Listening;
            append_system_log(f, "Internet room open \u2014 share code " + code);
          });
        });
        phase_ = Phase::Serving;
      } else if (frame && frame->kind == ServerFrameKind::Joined) {
        s_.answer->answer(std::string(), [&](std::shared_ptr<Transport> transport) {
          const bool installed = change([&](SessionFields& f) {
            f.transport = transport;
            f.state = SessionState::Connected;
          });
          if (installed && s_.hello) {
            ignore_failure(transport->send(*s_.hello), "a lost hello shows as a session that never connects");
          }
        });
        phase_ = Phase::Serving;
      } else if (frame && frame->kind == ServerFrameKind::Error) {
        return fail(clip_chars(frame->text, kMaxRelayTextChars));
      }
      read_next();
      if (phase_ == Phase::Serving) pump();
      return;
    }
    if (frame) {
      switch (frame->kind) {
        case ServerFrameKind::PeerJoined:
          if (change([](SessionFields& f) {
                f.state = SessionState::Connected;
                append_system_log(f, "Opponent joined the room.");
              }))
            emit_status(*s_.app, *s_.session);
          break;
        case ServerFrameKind::PeerLeft: {
          std::shared_ptr<Transport> dropped;
          change([&](SessionFields& f) {
            f.state = SessionState::Disconnected;
            dropped = std::move(f.transport);
            f.transport.reset();
            append_system_log(f, "Opponent left the room.");
          });
          dropped.reset();
          emit_status(*s_.app, *s_.session);
          return end_serving();
        }
        case ServerFrameKind::Data: {
          auto read = read_net_message(frame->text);
          if (read.ok()) {
            on_peer_message(*s_.app, *s_.session, sanitize_net_message(std::move(read).value()), s_.generation);
          }
          break;
        }
        case ServerFrameKind::Error: {
          const std::string text = "Relay error: " + clip_chars(frame->text, kMaxRelayTextChars);
          if (change([&](SessionFields& f) { append_system_log(f, text); })) emit_status(*s_.app, *s_.session);
          break;
        }
        default: break;
      }
    }
    if (phase_ != Phase::Serving) return;
    if (!current()) {
      phase_ = Phase::Parting;
      return pump();
    }
    read_next();
  }

  // Serves the next queue item when no write is under way.
  void pump() {
    // open_relay_room stopped waiting before the websocket was open: nothing to say goodbye on.
    if (phase_ == Phase::Opening && !s_.queue->sender_open()) return finish();
    if (phase_ == Phase::Waiting) {
      // open_relay_room gave up: this connection belongs to nobody.
      if (!s_.queue->sender_open() && !writing_) begin_close(false);
      return;
    }
    const bool serving = phase_ == Phase::Serving || phase_ == Phase::Parting;
    // The program queues frames faster than the relay takes them: the connection is lost.
    if (serving && s_.queue->overflowed()) return end_serving();
    if (!serving || writing_) return;
    bool closed = false;
    std::optional<OutgoingQueue::Item> item = s_.queue->pop(closed);
    if (item && item->frame) {
      outgoing_ = std::move(*item->frame);
      start_write(guard(&RelayTask::on_written));
    } else if (item || closed) {
      if (phase_ == Phase::Parting) return end_serving();
      begin_close(true);
    }
  }

  void on_written(error_code ec, size_t) {
    write_done();
    if (phase_ != Phase::Serving && phase_ != Phase::Parting) return;
    if (ec) return end_serving();
    if (phase_ == Phase::Serving && !current()) phase_ = Phase::Parting;
    pump();
  }

  // The bye frame, then the closing handshake (bounded by the close limit), then the end.
  void begin_close(bool record) {
    phase_ = Phase::Closing;
    record_on_close_ = record;
    outgoing_ = write_client_frame(relay::Bye{});
    open_timer_.expires_after(s_.close_limit);
    open_timer_.async_wait(guard(&RelayTask::on_close_timeout));
    start_write(guard(&RelayTask::on_bye_written));
  }
  void on_bye_written(error_code ec, size_t) {
    write_done();
    if (ec) return closed(error_code());
    ws_->async_close(websocket::close_code::normal, guard(&RelayTask::closed));
  }
  void on_close_timeout(error_code ec) {
    if (!ec) closed(error_code());
  }
  void closed(error_code) {
    if (record_on_close_) record_end();
    finish();
  }

  void end_serving() {
    record_end();
    finish();
  }

  // "Disconnected from the relay." when the session is still this connection's; the status either way.
  void record_end() {
    std::shared_ptr<Transport> dropped;
    change([&](SessionFields& f) {
      f.state = SessionState::Disconnected;
      dropped = std::move(f.transport);
      f.transport.reset();
      append_system_log(f, "Disconnected from the relay.");
    });
    dropped.reset();
    emit_status(*s_.app, *s_.session);
  }

  // A failure of the first two phases: answered, and the session is left to open_relay_room.
  void fail(std::string text) {
    s_.answer->answer(AppError::invalid_input(std::move(text)));
    finish();
  }

  void finish() {
    if (phase_ == Phase::Done) return;
    phase_ = Phase::Done;
    open_timer_.cancel();
    write_timer_.cancel();
    resolver_.cancel();
    error_code ignored;
    if (ws_) beast::get_lowest_layer(*ws_).socket().close(ignored);
    s_.queue->release_receiver();
    s_.answer->end();
    // Nothing is left to do, but the websocket's own handshake timer (30 s) would keep the loop, and so
    // this thread, alive after a silent relay: the loop ends here.
    ioc_.stop();
  }

  template <class F>
  bool change(F&& f) {
    auto lock = s_.session->fields().lock();
    if (!lock.ok() || (*lock)->generation != s_.generation) return false;
    f(**lock);
    return true;
  }
  bool current() {
    auto lock = s_.session->fields().lock();
    return lock.ok() && (*lock)->generation == s_.generation;
  }

  TaskSetup s_;
  asio::io_context ioc_;
  asio::ssl::context ssl_{asio::ssl::context::tls_client};
  tcp::resolver resolver_{ioc_};
  std::unique_ptr<Ws> ws_;
  asio::steady_timer open_timer_{ioc_};
  asio::steady_timer write_timer_{ioc_};
  beast::flat_buffer buffer_;
  std::string outgoing_;
  Phase phase_ = Phase::Opening;
  bool writing_ = false;
  uint64_t writes_ = 0;
  bool record_on_close_ = false;
};

}  // namespace

Result<std::string> relay_address(AppState& state, const std::string& builtin) {
  TCG_ASSIGN(auto db, state.db.lock());
  const std::optional<std::string> value = read_setting(*db, "relay_url");
  if (!value) return builtin;
  const std::string_view trimmed = unicode::trim(*value);
  if (trimmed.empty()) return builtin;
  return std::string(trimmed);
}

Result<std::pair<std::string, std::string>> open_relay_room(AppHandle& app, NetplaySession& session,
                                                            const std::string& address_in,
                                                            std::optional<std::string> code, const std::string& player,
                                                            std::optional<NetDeck> deck) {
  const std::string address(unicode::trim(address_in));
  if (address.rfind("ws://", 0) != 0 && address.rfind("wss://", 0) != 0)
    return AppError::invalid_input(kAddressRefused);
  TCG_TRY(leave_session(session));
  const NetplayOptions options = session.options();
  TCG_ASSIGN(const uint64_t generation,
             begin_connecting(
                 session, code ? NetRole::Guest : NetRole::Host, player, deck, code, address,
                 code ? "Connecting to room " + *code + "\u2026" : std::string("Opening an internet room\u2026")));
  emit_status(app, session);

  auto queue = std::make_shared<OutgoingQueue>();
  auto answer = std::make_shared<AnswerChannel>(std::make_shared<RelayTransport>(std::make_unique<QueueSender>(queue)));
  std::optional<RelayUrl> url = parse_relay_url(address);
  std::optional<Result<std::string>> answered;
  std::shared_ptr<Transport> unused;  // the transport, when no success installed it
  if (!url) {
    answered = Result<std::string>(AppError::invalid_input("could not reach the relay: the address has no host"));
  } else {
    std::optional<NetMessage> hello;
    if (code) hello = NetMessage(net::Hello{kProtocolVersion, player, deck});
    TaskSetup setup{&app,
                    &session,
                    *url,
                    code,
                    address == options.builtin_relay ? options.relay_token : std::string(),
                    generation,
                    queue,
                    answer,
                    options.relay_open_timeout,
                    options.parting_timeout,
                    options.send_timeout,
                    options.relay_ca_file,
                    std::move(hello)};
    std::shared_ptr<RelayTaskBase> task;
    if (url->tls) task = std::make_shared<RelayTask<true>>(std::move(setup));
    else task = std::make_shared<RelayTask<false>>(std::move(setup));
    std::weak_ptr<RelayTaskBase> weak = task;
    Status started = session.start_worker([task] { task->run(); },
                                          [weak] {
                                            if (auto t = weak.lock()) t->abort();
                                          });
    if (started.ok()) answered = answer->wait(options.relay_answer_timeout, unused);
  }

  if (!answered || !answered->ok()) {
    const AppError error = answered ? answered->error() : AppError::invalid_input(kNoAnswer);
    {
      auto lock = session.fields().lock();
      if (lock.ok() && (*lock)->generation == generation) {
        (*lock)->state = SessionState::Disconnected;
        (*lock)->transport.reset();
        append_system_log(**lock, "Could not connect: " + error.display());
      }
    }
    emit_status(app, session);
    unused.reset();  // the task sees the queue closed and ends
    return error;
  }

  // The task has installed the transport, the state and (for a host) the room code and its log line, or
  // found the session set up anew.
  const std::string text = answered->value();
  {
    TCG_ASSIGN(auto lock, session.fields().lock());
    if ((*lock).generation != generation) return AppError::invalid_input("connection superseded");
  }
  emit_status(app, session);
  return std::make_pair(text, address);
}

}  // namespace tcg
