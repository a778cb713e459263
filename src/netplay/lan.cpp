/*
 * Runs remote play over a direct TCP connection that carries one message per line. A host listens
 * and its worker accepts a single guest, while a guest connects from the calling thread; both
 * sides meet in start_lan_peer, which puts a LanTransport for sending into the session and starts
 * a worker for reading. The session's generation ties this together: each hosting or joining
 * attempt gets its own number, and a worker whose number is no longer current leaves the session's
 * fields alone. Socket waits happen outside the session lock.
 */
#include "netplay/lan.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/text.hpp"

namespace tcg {

namespace {

using SteadyClock = std::chrono::steady_clock;

std::string os_error(int err) { return std::strerror(err); }

// Never negative, because poll takes a negative timeout as waiting without end. The cast drops
// fractions, so 0.9 ms left counts as 0, which write_all treats as timed out.
int remaining_ms(SteadyClock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now()).count();
  return left < 0 ? 0 : static_cast<int>(left);
}

// Writes all bytes before `deadline`; the error text on failure.
std::optional<std::string> write_all(int fd, std::string_view data, SteadyClock::time_point deadline) {
  while (!data.empty()) {
    // The socket itself is in blocking mode, so MSG_DONTWAIT is what makes a full send buffer
    // return EAGAIN and lets the deadline apply. MSG_NOSIGNAL turns a closed connection into an
    // error where SIGPIPE could end the process.
    ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      // A send may take only part: if 60 of 100 bytes are accepted, the loop goes on with the last
      // 40.
      data.remove_prefix(static_cast<size_t>(n));
      continue;
    }
    if (n == 0) return std::string("the connection accepted no bytes");
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return os_error(errno);
    // The deadline is looked at only when the buffer is full, so data that fits at once is sent
    // even with no time left.
    const int wait = remaining_ms(deadline);
    if (wait == 0) return std::string("timed out (the other side is not reading)");
    pollfd p{fd, POLLOUT, 0};
    // A timeout and a ready socket both lead back to send, which finds out whether there is room;
    // an expired deadline is then caught above.
    if (::poll(&p, 1, wait) < 0 && errno != EINTR) return os_error(errno);
  }
  return std::nullopt;
}

sockaddr_in socket_address(const std::array<uint8_t, 4>& ip, uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  std::memcpy(&a.sin_addr.s_addr, ip.data(), 4);
  return a;
}

std::string peer_text(const sockaddr_in& a) {
  std::array<uint8_t, 4> ip{};
  std::memcpy(ip.data(), &a.sin_addr.s_addr, 4);
  return ipv4_text(ip) + ":" + std::to_string(ntohs(a.sin_port));
}

// A listening socket on 0.0.0.0:port, or the error text.
Result<int> listen_on(uint16_t port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return AppError::message(os_error(errno));
  // SO_REUSEADDR lets the port be bound again while earlier connections on it linger in TIME_WAIT,
  // as when hosting twice in a row.
  int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in a = socket_address({0, 0, 0, 0}, port);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) < 0 || ::listen(fd, 1) < 0) {
    // Saved first, because close may overwrite errno.
    const int err = errno;
    ::close(fd);
    return AppError::message(os_error(err));
  }
  return fd;
}

// A TCP connection to the target within `limit`, or the error text.
Result<int> connect_within(const JoinTarget& target, std::chrono::milliseconds limit) {
  // Non-blocking, so that connect returns at once with EINPROGRESS and poll can bound the wait; a
  // blocking connect would keep to the system's own timeout.
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return AppError::message(os_error(errno));
  sockaddr_in a = socket_address(target.ip, target.port);
  // The callers build the error text before this closes the socket, so the close cannot change the
  // errno they report.
  auto fail = [&](std::string text) -> Result<int> {
    ::close(fd);
    return AppError::message(std::move(text));
  };
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) < 0) {
    if (errno != EINPROGRESS) return fail(os_error(errno));
    const auto deadline = SteadyClock::now() + limit;
    for (;;) {
      pollfd p{fd, POLLOUT, 0};
      const int r = ::poll(&p, 1, remaining_ms(deadline));
      // The next round computes the time left from the same deadline, so signals do not lengthen
      // the wait.
      if (r < 0 && errno == EINTR) continue;
      if (r < 0) return fail(os_error(errno));
      if (r == 0) return fail("connection timed out");
      break;
    }
    // A writable socket only says that the attempt has ended. SO_ERROR tells how, for example with
    // ECONNREFUSED when nothing listens on that port.
    int err = 0;
    socklen_t len = sizeof err;
    ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len);
    if (err != 0) return fail(os_error(err));
  }
  // Reads block from here on; writes poll with their own limit.
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

// Worker of host_lan_game. It blocks in accept until a guest arrives or accept fails, and it holds
// a share of the listener so that the object outlives the wait even if the session drops it.
void direct_host_thread(AppHandle& app, NetplaySession& session, std::shared_ptr<LanListener> listener,
                        uint64_t generation) {
  sockaddr_in peer{};
  socklen_t len = sizeof peer;
  int fd;
  do {
    fd = ::accept4(listener->fd(), reinterpret_cast<sockaddr*>(&peer), &len, SOCK_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  // Taken before close_socket, which may overwrite errno; it is meaningful only when fd is
  // negative.
  const int err = errno;
  // One guest only: nothing listens any more.
  listener->close_socket();
  // Carries the generation check out of the lock, so that emit_status and the socket work below
  // run without it.
  bool current = false;
  {
    auto lock = session.fields().lock();
    if (lock.ok() && (*lock)->generation == generation) {
      current = true;
      // The session may hold another listener, so only this worker's own is removed.
      if ((*lock)->listener == listener) (*lock)->listener.reset();
      if (fd < 0) {
        (*lock)->state = SessionState::Disconnected;
        append_system_log(**lock, "Stopped listening: " + os_error(err));
      }
    }
  }
  if (fd < 0) {
    if (current) emit_status(app, session);
    return;
  }
  // The session moved on while accept was waiting. The new socket belongs to nobody, so it is
  // closed here without a log line.
  if (!current) {
    ::close(fd);
    return;
  }
  accept_lan_guest(app, session, fd, peer_text(peer), generation);
}

// Worker of start_lan_peer. read_peer_lines returns when the connection is over and has closed fd
// by then, so what remains is to take the transport out of a session that is still this
// generation's.
void direct_peer_thread(AppHandle& app, NetplaySession& session, int fd, uint64_t generation) {
  read_peer_lines(fd, app, session, generation);
  // Declared outside the lock's block, so that if this is the last reference, the transport's
  // destructor runs after the lock is released.
  std::shared_ptr<Transport> released;
  {
    auto lock = session.fields().lock();
    if (lock.ok() && (*lock)->generation == generation) {
      (*lock)->state = SessionState::Disconnected;
      released = std::move((*lock)->transport);
      (*lock)->transport.reset();
      append_system_log(**lock, "Peer disconnected.");
    }
  }
  emit_status(app, session);
}

}  // namespace

void to_json(Json& j, const HostInfo& h) { write_record(j, "room_code", h.room_code, "address", h.address); }

// ---- LanTransport ----

LanTransport::~LanTransport() { ::close(fd_); }

Status LanTransport::send(const NetMessage& message) { return send_within(message, session_.options().send_timeout); }
Status LanTransport::send_parting(const NetMessage& message) {
  return send_within(message, session_.options().parting_timeout);
}

// The newline marks the end of a message for read_peer_lines. The mutex keeps the lines of two
// senders from mixing, and the deadline is computed once it is held, so waiting for another sender
// does not use up the limit.
Status LanTransport::send_within(const NetMessage& message, std::chrono::milliseconds limit) {
  std::string line = write_net_message(message);
  line.push_back('\n');
  std::lock_guard lock(mutex_);
  if (auto failure = write_all(fd_, line, SteadyClock::now() + limit)) {
    // Part of the line may have left: the stream cannot carry another message.
    ::shutdown(fd_, SHUT_RDWR);
    return AppError::invalid_input("send failed: " + *failure);
  }
  return ok();
}

// Shuts the connection down and leaves the descriptor open until the destructor, so its number
// cannot be reused while someone still holds the transport. The shutdown also ends a read blocked
// on the duplicate handle. It waits for the mutex, and so for a send in progress.
void LanTransport::close() {
  std::lock_guard lock(mutex_);
  ::shutdown(fd_, SHUT_RDWR);
}

// ---- address, host, join ----

std::optional<std::array<uint8_t, 4>> detect_lan_address(const std::string& probe) {
  in_addr probe_ip{};
  // Only a numeric IPv4 address passes; a host name gives no result.
  if (::inet_pton(AF_INET, probe.c_str(), &probe_ip) != 1) return std::nullopt;
  // Connecting a datagram socket sends no packet. It makes the kernel choose a route to the probe
  // address, and getsockname then tells which local address that route uses.
  int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return std::nullopt;
  sockaddr_in local = socket_address({0, 0, 0, 0}, 0);
  sockaddr_in remote{};
  remote.sin_family = AF_INET;
  remote.sin_port = htons(80);
  remote.sin_addr = probe_ip;
  std::optional<std::array<uint8_t, 4>> out;
  socklen_t len = sizeof local;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0 &&
      ::connect(fd, reinterpret_cast<sockaddr*>(&remote), sizeof remote) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &len) == 0 && local.sin_family == AF_INET) {
    std::array<uint8_t, 4> ip{};
    std::memcpy(ip.data(), &local.sin_addr.s_addr, 4);
    out = ip;
  }
  ::close(fd);
  return out;
}

// Leaves the old session, opens the port and works out the address before the session's fields
// change, so a failure on the way leaves no half-made host behind. The fields are set before the
// worker starts, because the worker compares its generation with them.
Result<HostInfo> host_lan_game(AppHandle& app, NetplaySession& session, const std::string& player,
                               std::optional<NetDeck> deck) {
  TCG_TRY(leave_session(session));
  const NetplayOptions options = session.options();
  auto listening = listen_on(options.lan_port);
  // Port 0 lets the system pick a free port when the configured one cannot be opened. The real
  // number is therefore read back with getsockname below and goes into the room code.
  if (!listening.ok()) listening = listen_on(0);
  if (!listening.ok()) return AppError::invalid_input("could not open a listening port: " + listening.error().detail());
  auto listener = std::make_shared<LanListener>(*listening);
  sockaddr_in bound{};
  socklen_t len = sizeof bound;
  if (::getsockname(listener->fd(), reinterpret_cast<sockaddr*>(&bound), &len) < 0) {
    return AppError::invalid_input("no local address: " + os_error(errno));
  }
  const uint16_t port = ntohs(bound.sin_port);
  auto lan = detect_lan_address(options.lan_probe_address);
  if (!lan) return AppError::invalid_input("could not determine this machine's LAN address");
  HostInfo info{encode_room_code(*lan, port), ipv4_text(*lan) + ":" + std::to_string(port)};
  uint64_t generation = 0;
  {
    TCG_ASSIGN(auto lock, session.fields().lock());
    SessionFields& f = *lock;
    // From here on, workers of earlier sessions see that they are out of date.
    generation = ++f.generation;
    f.role = NetRole::Host;
    f.state = SessionState::Listening;
    f.player = player;
    f.local_deck = std::move(deck);
    f.peer_name.reset();
    f.peer_deck.reset();
    f.room_code = info.room_code;
    f.address = info.address;
    f.listener = listener;
    append_system_log(f, "Hosting on " + info.address + " \u2014 share code " + info.room_code);
  }
  emit_status(app, session);
  Status started = session.start_worker(
      [&app, &session, listener, generation] { direct_host_thread(app, session, listener, generation); },
      [listener] { listener->stop(std::chrono::milliseconds(0)); });
  // The fields already say Listening, so they have to be undone when no worker will ever accept a
  // guest.
  if (!started.ok()) {
    ignore_failure(leave_session(session), "the listener is closed either way");
    return started.error();
  }
  return info;
}

Status join_lan_game(AppHandle& app, NetplaySession& session, const std::string& code, const std::string& player,
                     std::optional<NetDeck> deck) {
  // Parsed before leave_session, so a mistyped code does not end the current session.
  auto target = parse_join_target(code);
  if (!target)
    return AppError::invalid_input("that doesn't look like a room code \u2014 expected something like ABCDE-FGHJK");
  TCG_TRY(leave_session(session));
  const std::string address = join_target_text(*target);
  // The deck is not moved here, because the Hello below still has to carry it.
  TCG_ASSIGN(const uint64_t generation, begin_connecting(session, NetRole::Guest, player, deck, code, address,
                                                         "Connecting to " + address + "\u2026"));
  emit_status(app, session);
  // No lock is held during this wait, so another command can replace the session meanwhile; the
  // generation checks afterwards notice that.
  auto connected = connect_within(*target, session.options().connect_timeout);
  if (!connected.ok()) {
    const std::string error = connected.error().detail();
    {
      auto lock = session.fields().lock();
      // If a newer session has taken over, its state and log stay as they are, and only the caller
      // hears of the failure.
      if (lock.ok() && (*lock)->generation == generation) {
        (*lock)->state = SessionState::Disconnected;
        append_system_log(**lock, "Could not reach " + address + ": " + error);
      }
    }
    emit_status(app, session);
    return AppError::invalid_input("could not reach " + address +
                                   " \u2014 check both PCs are on the same network and the host allowed the app "
                                   "through the firewall (" +
                                   error + ")");
  }
  // Hands over the socket: start_lan_peer closes it on failure too, so nothing is closed here.
  TCG_TRY(start_lan_peer(app, session, *connected, generation));
  // The guest speaks first, as accept_lan_guest sends nothing by itself. send_to_peer is given
  // only the session, so the transport must be in place before this call.
  TCG_TRY(send_to_peer(session, net::Hello{kProtocolVersion, player, std::move(deck)}));
  emit_status(app, session);
  return ok();
}

// Takes over fd whatever the outcome. The socket is split into two handles, one for the reading
// worker and one for the transport, so each side can close its own without pulling it from under
// the other, while a shutdown on either ends the connection for both.
Result<std::shared_ptr<LanTransport>> start_lan_peer(AppHandle& app, NetplaySession& session, int fd,
                                                     uint64_t generation) {
  // TCP_NODELAY sends short lines at once, where they could otherwise wait to be joined with later
  // data.
  int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  const int reader = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (reader < 0) {
    const std::string error = os_error(errno);
    ::close(fd);
    return AppError::invalid_input("could not clone socket: " + error);
  }
  const int writer = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  // Kept before fd is closed, as the close may overwrite the errno of a failed duplicate.
  const int clone_error = errno;
  ::close(fd);
  if (writer < 0) {
    ::close(reader);
    return AppError::invalid_input("could not clone socket: " + os_error(clone_error));
  }
  // The transport closes writer in its destructor, so the failure paths from here on close only
  // reader themselves.
  auto transport = std::make_shared<LanTransport>(writer, session);
  {
    auto lock = session.fields().lock();
    if (!lock.ok() || (*lock)->generation != generation) {
      // Superseded while connecting: this stream belongs to no session.
      transport->close();
      ::close(reader);
      if (!lock.ok()) return lock.error();
      return AppError::invalid_input("connection superseded");
    }
    (*lock)->transport = transport;
    (*lock)->state = SessionState::Connected;
  }
  // The second callable stops the worker by shutting the connection down, which ends its blocked
  // read. It holds a weak pointer so that the callback does not keep the transport, and with it
  // the descriptor, alive.
  Status started = session.start_worker(
      [&app, &session, reader, generation] { direct_peer_thread(app, session, reader, generation); },
      [weak = std::weak_ptr<LanTransport>(transport)] {
        if (auto t = weak.lock()) t->close();
      });
  if (!started.ok()) {
    // No reader would ever notice the end of this stream: take the transport back out.
    {
      auto lock = session.fields().lock();
      // Compares the transport and not the generation, so it takes back exactly what was stored
      // above and leaves any later transport in place.
      if (lock.ok() && (*lock)->transport == transport) {
        (*lock)->transport.reset();
        (*lock)->state = SessionState::Disconnected;
      }
    }
    transport->close();
    ::close(reader);
    return started.error();
  }
  return transport;
}

void accept_lan_guest(AppHandle& app, NetplaySession& session, int fd, const std::string& peer, uint64_t generation) {
  {
    auto lock = session.fields().lock();
    if (!lock.ok() || (*lock)->generation != generation) {
      ::close(fd);
      return;
    }
    append_system_log(**lock, "Peer connected from " + peer + ".");
  }
  // fd now belongs to start_lan_peer, so the failure branch below only records the error and does
  // not close it.
  auto started = start_lan_peer(app, session, fd, generation);
  if (!started.ok()) {
    auto lock = session.fields().lock();
    if (lock.ok() && (*lock)->generation == generation) {
      (*lock)->state = SessionState::Disconnected;
      append_system_log(**lock, "Could not start the connection: " + started.error().display());
    }
  }
  emit_status(app, session);
}

// Reads until the stream ends, a read fails or a line grows too long, and closes fd on each of
// these paths. Messages are handled on this thread one after another, in the order they arrived.
void read_peer_lines(int fd, AppHandle& app, NetplaySession& session, uint64_t generation) {
  char buffer[8192];
  // These outlive a single line, since one read may bring several lines or part of one. After
  // reading "ab\ncd", the first line takes 3 bytes and the next begins with the "cd" still in the
  // buffer.
  size_t start = 0, end = 0;  // unread bytes of buffer
  std::string line;
  bool eof = false;
  // Invalid UTF-8 is replaced before parsing, and trimming removes the line ending. A message
  // passes through sanitize_net_message before the session sees it.
  auto handle = [&](std::string_view bytes) {
    const std::string text = utf8_lossy(bytes);
    const std::string_view trimmed = unicode::trim(text);
    if (trimmed.empty()) return;
    auto message = read_net_message(trimmed);
    if (!message.ok()) return;  // unreadable lines are skipped silently
    on_peer_message(app, session, sanitize_net_message(std::move(message).value()), generation);
  };
  while (!eof) {
    // One line: bytes up to and including "\n", never more than kMaxLineBytes + 1.
    line.clear();
    bool complete = false;
    while (!complete) {
      if (start == end) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
          // A last line without a newline is still handled below, since only the inner loop ends
          // here.
          eof = true;
          break;
        }
        start = 0;
        end = static_cast<size_t>(n);
      }
      const char* nl = static_cast<const char*>(std::memchr(buffer + start, '\n', end - start));
      // The newline is included, so a blank line has length 1 and is not mistaken for the end of
      // the stream.
      const size_t take = nl ? static_cast<size_t>(nl - (buffer + start)) + 1 : end - start;
      line.append(buffer + start, take);
      start += take;
      complete = nl != nullptr;
      // An over-long line ends the connection, whether or not its newline has arrived, and is not
      // handled. This bounds the memory a peer can make the line use.
      if (line.size() > kMaxLineBytes) {
        ::shutdown(fd, SHUT_RDWR);
        ::close(fd);
        return;
      }
    }
    // Empty only when the stream ended with no bytes left over.
    if (line.empty()) break;
    handle(line);
  }
  // The stream is over for both directions, whoever else still holds a handle of it.
  ::shutdown(fd, SHUT_RDWR);
  ::close(fd);
}

}  // namespace tcg
