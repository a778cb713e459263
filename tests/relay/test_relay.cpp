/*
 * Runs a websocket server on one io_context thread that pairs a host and a guest by room code and
 * forwards payloads between them. Each accepted socket becomes a Connection that reads one message
 * at a time, records it for the tests and then acts on it: the first frame settles its behaviour
 * and role, later ones are forwarded or end the session. Rooms and connections belong to the
 * relay's thread, so send_raw, drop and open_connections post their work there and wait. The
 * recorded frames, the mode and the error message cross threads under one mutex.
 */
#include "relay/test_relay.hpp"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

namespace tcg::test {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using error_code = boost::system::error_code;
using nlohmann::json;

namespace {
class Connection;
}

class TestRelay::Impl : public std::enable_shared_from_this<TestRelay::Impl> {
 public:
  Impl(uint16_t port, std::string token)
      : token(std::move(token)), acceptor(ioc, tcp::endpoint(asio::ip::make_address("127.0.0.1"), port)) {}

  void start();
  void stop();
  void accept();

  struct Room {
    // Weak, because a connection is kept alive by its own pending handlers; a side that has gone
    // simply fails to lock.
    std::weak_ptr<Connection> host, guest;
  };

  std::string token;
  asio::io_context ioc;
  tcp::acceptor acceptor;
  std::thread thread;
  int next_connection = 0;
  int next_room = 0;
  std::map<std::string, Room> rooms;  // only touched on the relay's thread
  std::vector<std::weak_ptr<Connection>> connections;

  // Guards frames, mode and error_message, which test threads and the relay's thread share.
  mutable std::mutex mutex;
  mutable std::condition_variable changed;
  std::vector<Frame> frames;
  Mode mode = Mode::Normal;
  std::string error_message = "room not found";

  void record(int id, bool text, std::string data) {
    std::lock_guard lock(mutex);
    frames.push_back(Frame{id, text, std::move(data)});
    changed.notify_all();
  }
  // Copies the message under the same lock as the mode, so the two come from one set_mode call.
  Mode current_mode(std::string& message) {
    std::lock_guard lock(mutex);
    message = error_message;
    return mode;
  }
};

namespace {

std::string frame(json j) { return j.dump(); }

class Connection : public std::enable_shared_from_this<Connection> {
 public:
  Connection(TestRelay::Impl& relay, tcp::socket socket, int id) : relay_(relay), ws_(std::move(socket)), id_(id) {}

  void start() {
    ws_.read_message_max(16 * 1024 * 1024);
    ws_.async_accept([self = shared_from_this()](error_code ec) {
      if (!ec) self->read();
    });
  }

  // A websocket stream allows one async_write at a time, so only the send that finds the queue
  // empty starts writing; the completion handler takes the rest in order. The entry stays in the
  // deque until its write ends because the write reads from that string.
  void send(std::string data, bool binary = false) {
    writes_.emplace_back(binary, std::move(data));
    if (writes_.size() == 1) write_next();
  }

  // With writes still queued this only sets the flag; write_next calls it again once the queue is
  // empty, so an answer sent just before is not cut off.
  void close_handshake() {
    closing_ = true;
    if (writes_.empty()) ws_.async_close(websocket::close_code::normal, [self = shared_from_this()](error_code) {});
  }

  void drop() {
    error_code ignored;
    beast::get_lowest_layer(ws_).socket().close(ignored);
  }

  bool open() const { return open_; }
  std::string room;
  bool is_host = false;

 private:
  void write_next() {
    ws_.binary(writes_.front().first);
    ws_.async_write(asio::buffer(writes_.front().second), [self = shared_from_this()](error_code ec, size_t) {
      self->writes_.pop_front();
      if (ec) return;
      // Refilling the queue each time it empties keeps one ping in flight, so the flood's pace is
      // set by how fast TCP accepts data.
      if (self->writes_.empty() && self->flooding_)
        self->writes_.emplace_back(false, frame({{"t", "data"}, {"payload", R"({"type":"ping"})"}}));
      // Uncorking and closing wait for an empty queue; doing either earlier would split the corked
      // group or overtake queued frames.
      if (!self->writes_.empty()) self->write_next();
      else if (self->corked_) self->cork(false);
      else if (self->closing_) self->close_handshake();
    });
  }

  // While TCP_CORK is set the kernel holds back partial segments; clearing it sends what has
  // gathered.
  void cork(bool on) {
    corked_ = on;
    const int value = on ? 1 : 0;
    ::setsockopt(beast::get_lowest_layer(ws_).socket().native_handle(), IPPROTO_TCP, TCP_CORK, &value, sizeof value);
  }

  void read() {
    ws_.async_read(buffer_, [self = shared_from_this()](error_code ec, size_t) {
      if (ec) return self->gone();
      const bool text = self->ws_.got_text();
      std::string data = beast::buffers_to_string(self->buffer_.data());
      // async_read appends to the buffer, so without this the next message would start with the
      // bytes of this one.
      self->buffer_.consume(self->buffer_.size());
      // Recording first wakes waiting tests, yet a send_raw they then make is posted behind this
      // handler, so it already finds the room that handle makes.
      self->relay_.record(self->id_, text, data);
      self->handle(text, data);
      if (self->open_ && self->reading_) self->read();
    });
  }

  // Null when the other side is absent or gone, and also before this connection has a room, since
  // no room has an empty code.
  std::shared_ptr<Connection> other() {
    auto it = relay_.rooms.find(room);
    if (it == relay_.rooms.end()) return nullptr;
    return (is_host ? it->second.guest : it->second.host).lock();
  }

  void handle(bool text, const std::string& data) {
    // Exceptions are off: text that is not JSON gives a discarded value, which is no object, so t
    // stays empty.
    json j = json::parse(data, nullptr, false);
    const std::string t = j.is_object() && j.contains("t") && j["t"].is_string() ? j["t"].get<std::string>() : "";
    if (!answered_) {
      // Set before any answer, refusals included: after "bad token", a second host frame on the
      // same connection falls through to the code below and is ignored.
      answered_ = true;
      std::string message;
      const TestRelay::Mode mode = relay_.current_mode(message);
      switch (mode) {
        case TestRelay::Mode::NeverAnswer: return;
        case TestRelay::Mode::CloseAfterFirstFrame: open_ = false; return close_handshake();
        case TestRelay::Mode::AnswerError: return send(frame({{"t", "error"}, {"message", message}}));
        // Breaks rather than returns, so the real answer still follows these four messages.
        case TestRelay::Mode::FramesBeforeAnswer:
          send(frame({{"t", "data"}, {"payload", R"({"type":"chat","text":"early"})"}}));
          send("garbage, not a frame");
          send(R"({"t":"joined"})", true);
          send(frame({{"t", "peer_joined"}}));
          break;
        case TestRelay::Mode::StopsReading:
        case TestRelay::Mode::FloodsPings:
          reading_ = false;
          flooding_ = mode == TestRelay::Mode::FloodsPings;
          break;
        case TestRelay::Mode::PeerJoinsAtOnce:
        case TestRelay::Mode::Normal: break;
      }
      if (!text) return send(frame({{"t", "error"}, {"message", "expected a text frame"}}));
      const std::string token =
          j.is_object() && j.contains("token") && j["token"].is_string() ? j["token"].get<std::string>() : "";
      if (!relay_.token.empty() && token != relay_.token)
        return send(frame({{"t", "error"}, {"message", "bad token"}}));
      if (t == "host") {
        room = TestRelay::room_code(++relay_.next_room);
        is_host = true;
        // operator[] creates the room here. The counter is raised first, so the first host gets
        // ROOM-1.
        relay_.rooms[room].host = shared_from_this();
        // Corked until the three are written: they leave in one segment and arrive together.
        if (mode == TestRelay::Mode::PeerJoinsAtOnce) cork(true);
        send(frame({{"t", "hosting"}, {"code", room}}));
        if (mode == TestRelay::Mode::PeerJoinsAtOnce) {
          send(frame({{"t", "peer_joined"}}));
          send(frame({{"t", "data"}, {"payload", R"({"type":"hello","protocol":1,"player":"Bo","deck":null})"}}));
        }
        return;
      }
      if (t == "join") {
        const std::string code = j.contains("code") && j["code"].is_string() ? j["code"].get<std::string>() : "";
        auto it = relay_.rooms.find(code);
        if (it == relay_.rooms.end() || !it->second.host.lock())
          return send(frame({{"t", "error"}, {"message", "room not found"}}));
        if (it->second.guest.lock()) return send(frame({{"t", "error"}, {"message", "room is full"}}));
        // Set only after both refusals, so a guest turned away has no room and its leaving
        // disturbs nobody.
        room = code;
        it->second.guest = shared_from_this();
        send(frame({{"t", "joined"}}));
        if (auto host = it->second.host.lock()) host->send(frame({{"t", "peer_joined"}}));
        return;
      }
      return send(frame({{"t", "error"}, {"message", "expected host or join"}}));
    }
    if (t == "data" && j.contains("payload") && j["payload"].is_string()) {
      // Only the payload is passed on, in a fresh frame; with no peer it is dropped.
      if (auto peer = other()) peer->send(frame({{"t", "data"}, {"payload", j["payload"]}}));
    } else if (t == "bye") {
      // Leaves here because no further read is started after a bye, so gone() will not run to do
      // it.
      leave();
      open_ = false;
      close_handshake();
    }
  }

  // The peer is told first, since other() needs the room entry. A host leaving ROOM-1 erases the
  // room, so later joins get "room not found"; a guest leaving only frees its place for another.
  // Clearing the code makes a second call do nothing.
  void leave() {
    if (room.empty()) return;
    if (auto peer = other()) peer->send(frame({{"t", "peer_left"}}));
    auto it = relay_.rooms.find(room);
    if (it != relay_.rooms.end()) {
      if (is_host) relay_.rooms.erase(it);
      else it->second.guest.reset();
    }
    room.clear();
  }

  void gone() {
    open_ = false;
    leave();
  }

  TestRelay::Impl& relay_;
  websocket::stream<beast::tcp_stream> ws_;
  beast::flat_buffer buffer_;
  std::deque<std::pair<bool, std::string>> writes_;
  int id_;
  bool answered_ = false;
  bool open_ = true;
  bool reading_ = true;
  bool corked_ = false;
  bool flooding_ = false;
  bool closing_ = false;
};

}  // namespace

void TestRelay::Impl::start() {
  accept();
  thread = std::thread([this] { ioc.run(); });
}

void TestRelay::Impl::accept() {
  acceptor.async_accept([this](error_code ec, tcp::socket socket) {
    // Closing the acceptor in stop() ends the loop here, as accept() is not called again.
    if (ec) return;
    error_code ignored;
    // Small frames leave at once instead of waiting for earlier data to be acknowledged.
    socket.set_option(tcp::no_delay(true), ignored);
    auto c = std::make_shared<Connection>(*this, std::move(socket), ++next_connection);
    connections.push_back(c);
    c->start();
    accept();
  });
}

void TestRelay::Impl::stop() {
  // Posted because the acceptor and the sockets are in use on the relay's thread.
  asio::post(ioc, [this] {
    error_code ignored;
    acceptor.close(ignored);
    for (auto& weak : connections)
      if (auto c = weak.lock()) c->drop();
  });
  // With the acceptor and every socket closed, the thread runs out of work and ends.
  if (thread.joinable()) thread.join();
}

TestRelay::TestRelay(uint16_t port, std::string token) : impl_(std::make_shared<Impl>(port, std::move(token))) {
  impl_->start();
}
TestRelay::~TestRelay() { impl_->stop(); }

uint16_t TestRelay::port() const { return impl_->acceptor.local_endpoint().port(); }
std::string TestRelay::address() const { return "ws://127.0.0.1:" + std::to_string(port()) + "/relay"; }
std::string TestRelay::room_code(int n) { return "ROOM-" + std::to_string(n); }

std::vector<TestRelay::Frame> TestRelay::frames() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->frames;
}

bool TestRelay::wait_for_frames(size_t count, std::chrono::milliseconds limit) const {
  std::unique_lock lock(impl_->mutex);
  // Counts every message since the relay started: with three already recorded, waiting for two
  // returns at once.
  return impl_->changed.wait_for(lock, limit, [&] { return impl_->frames.size() >= count; });
}

bool TestRelay::wait_until(const std::function<bool(const std::vector<Frame>&)>& predicate,
                           std::chrono::milliseconds limit) const {
  std::unique_lock lock(impl_->mutex);
  // The predicate runs with the mutex held, so it must use the vector it is given; calling
  // frames() inside it would lock the same mutex twice.
  return impl_->changed.wait_for(lock, limit, [&] { return predicate(impl_->frames); });
}

namespace {
template <class F>
void on_relay_thread(TestRelay::Impl& impl, F f) {
  std::promise<void> done;
  // Capturing by reference works because the caller blocks until f has run. Called on the relay's
  // own thread it would wait forever, as the posted work could never start.
  asio::post(impl.ioc, [&] {
    f();
    done.set_value();
  });
  done.get_future().wait();
}
}  // namespace

void TestRelay::set_mode(Mode mode, std::string error_message) {
  {
    // Released before on_relay_thread below: the relay's thread may be waiting for this mutex in
    // record(), and holding it while waiting for that thread would deadlock.
    std::lock_guard lock(impl_->mutex);
    impl_->mode = mode;
    impl_->error_message = std::move(error_message);
  }
  if (mode == Mode::StopsReading || mode == Mode::FloodsPings) {
    // A small window from the first packet on (a window shrunk later stalls TCP itself): a client's
    // writes stall after a few kilobytes once the relay stops reading.
    on_relay_thread(*impl_, [&] {
      error_code ignored;
      // Accepted sockets inherit the size from the listening one, so set this mode before the
      // client connects. The mode itself is read at a connection's first frame.
      impl_->acceptor.set_option(asio::socket_base::receive_buffer_size(4096), ignored);
    });
  }
}

// Returns once the message is queued, not once it is written. An unknown code or an absent side
// does nothing.
void TestRelay::send_raw(const std::string& code, bool to_host, std::string data, bool binary) {
  on_relay_thread(*impl_, [&] {
    auto it = impl_->rooms.find(code);
    if (it == impl_->rooms.end()) return;
    if (auto c = (to_host ? it->second.host : it->second.guest).lock()) c->send(std::move(data), binary);
  });
}

void TestRelay::drop(const std::string& code, bool to_host) {
  on_relay_thread(*impl_, [&] {
    auto it = impl_->rooms.find(code);
    if (it == impl_->rooms.end()) return;
    if (auto c = (to_host ? it->second.host : it->second.guest).lock()) c->drop();
  });
}

// A connection counts from its accept, before the websocket handshake, until a bye or a failed
// read. Just after drop() it may still be counted, because the failed read is handled later.
size_t TestRelay::open_connections() const {
  size_t n = 0;
  on_relay_thread(*impl_, [&] {
    for (auto& weak : impl_->connections)
      if (auto c = weak.lock(); c && c->open()) ++n;
  });
  return n;
}

}  // namespace tcg::test
