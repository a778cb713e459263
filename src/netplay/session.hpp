#pragma once
// The one remote-play session of the program: who this player is, who the other side is, the live
// connection (a Transport), a log of at most 500 lines and the session's state. Created idle at
// start-up and kept for the whole run.
//
// Threads: commands run on the command thread; LAN connections add a host thread and a reader thread,
// a relay connection one thread running its websocket. All of them change the session only under its
// one lock, and a worker acting for a connection changes nothing once `generation` has moved past the
// value it was given (its connection was superseded). The lock is never held while connecting,
// accepting, reading or sending, and never together with the database lock.
//
// Every worker is started through start_worker() and joined by shutdown() (or the destructor), so no
// worker outlives the session (nor does the status pacer's thread); the application handle given to the commands must outlive shutdown().
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "base/guarded.hpp"
#include "base/json.hpp"
#include "base/result.hpp"
#include "core/app_handle.hpp"
#include "netplay/protocol.hpp"

namespace tcg {

inline constexpr size_t kMaxLogEntries = 500;

struct NetLogEntry {
  std::string from;
  std::string text;
  bool system = false;
  // A chat line this side sent: both players may carry the same name.
  bool mine = false;
};
void to_json(Json& j, const NetLogEntry& e);

enum class SessionState { Idle, Listening, Connecting, Connected, Disconnected };
enum class NetRole { Host, Guest };
std::string_view session_state_text(SessionState s);

// The live connection to the other side.
class Transport {
 public:
  virtual ~Transport() = default;
  // Writes one message; fails with the connection's error. Never blocks longer than the session's send
  // limit.
  virtual Status send(const NetMessage& message) = 0;
  // The farewell of leave_session: like send, with the shorter limit.
  virtual Status send_parting(const NetMessage& message) { return send(message); }
  // Ends the connection; failures are ignored.
  virtual void close() = 0;
  // "lan" or "relay".
  virtual std::string_view kind() const = 0;
};

// The record the interface sees ("netplay://status" and netplay_status).
struct NetplayStatus {
  std::optional<NetRole> role;
  SessionState status = SessionState::Idle;
  std::optional<std::string> room_code;
  std::optional<std::string> address;
  std::string player;
  std::optional<std::string> peer_name;
  std::optional<std::string> peer_deck_name;
  std::optional<std::string> local_deck_name;
  std::optional<std::string> transport;
  std::vector<NetLogEntry> log;
  std::optional<PublicBoard> peer_board;
};
void to_json(Json& j, const NetplayStatus& s);

// The listening socket of a LAN host; stop() ends its accept at once and waits until the socket is
// closed, so its port is free when stop() returns.
class LanListener {
 public:
  explicit LanListener(int fd) : fd_(fd) {}
  ~LanListener();
  int fd() const { return fd_; }
  void stop(std::chrono::milliseconds wait);
  // Called by the host thread once its accept has returned.
  void close_socket();

 private:
  int fd_;
  std::mutex mutex_;
  std::condition_variable closed_cv_;
  bool closed_ = false;
};

// Build settings and time limits of remote play; tests shorten the limits and point the addresses at
// loopback.
struct NetplayOptions {
  uint16_t lan_port = 47777;      // preferred listening port; any free port when it is taken
  std::string lan_probe_address;  // where detect_lan_address "connects" its UDP socket (nothing is sent)
  std::string builtin_relay;      // the built-in relay endpoint
  std::string relay_token;        // sent only to the built-in relay
  std::string relay_ca_file;  // certificates a wss:// relay must chain to; empty: the system's store (tests set one)
  std::chrono::milliseconds connect_timeout{10000};       // LAN guest's TCP connect
  std::chrono::milliseconds relay_open_timeout{15000};    // opening the websocket, all steps together
  std::chrono::milliseconds relay_answer_timeout{20000};  // open_relay_room's wait for the first answer
  std::chrono::milliseconds send_timeout{5000};           // one LAN message
  std::chrono::milliseconds parting_timeout{1000};        // the bye of leave_session
  static NetplayOptions from_build();
};

// Paces the "netplay://status" events of one session. Each event carries the whole status, up to about a
// megabyte with a full log, so a peer that floods chat lines or boards must not become a flood of events.
// Events spend two budgets that refill with time, bytes (kStatusBytesPerSecond) and events
// (kStatusEventsPerSecond), each allowed a burst; a change while either is spent is folded into one
// later event, which takes its snapshot when it is sent, so the last event always shows the last state.
// A quiet session is never delayed: its few small events pass at once.
inline constexpr double kStatusBytesPerSecond = 3.0 * 1024 * 1024;
inline constexpr double kStatusBurstBytes = 1.0 * 1024 * 1024;
inline constexpr double kStatusEventsPerSecond = 60;
inline constexpr double kStatusBurstEvents = 20;

class NetplaySession;

class StatusPacer {
 public:
  StatusPacer() = default;
  ~StatusPacer() { stop(); }
  StatusPacer(const StatusPacer&) = delete;
  StatusPacer& operator=(const StatusPacer&) = delete;
  // Emits now when both budgets allow it, else makes sure that one event follows as soon as they do.
  void emit(AppHandle& app, NetplaySession& session);
  // Ends the thread that sends delayed events; an event still due is dropped. The next delayed event
  // starts it again.
  void stop();

 private:
  using Clock = std::chrono::steady_clock;
  void run(NetplaySession& session);
  void refill_locked(Clock::time_point now);
  Clock::duration wait_locked() const;
  void spend_locked(size_t bytes);

  std::mutex mutex_;
  std::condition_variable cv_;
  std::thread thread_;
  AppHandle* app_ = nullptr;  // the handle of the latest emit, for delayed events
  bool due_ = false;
  bool sending_ = false;
  bool stopping_ = false;
  double bytes_ = kStatusBurstBytes;
  double events_ = kStatusBurstEvents;
  Clock::time_point refilled_ = Clock::now();
};

struct SessionFields {
  std::string player;
  std::deque<NetLogEntry> log;
  std::optional<std::string> room_code;
  std::optional<std::string> address;
  std::optional<std::string> peer_name;
  std::optional<NetDeck> local_deck;
  std::optional<NetDeck> peer_deck;
  std::optional<PublicBoard> peer_board;
  std::shared_ptr<Transport> transport;
  std::shared_ptr<LanListener> listener;  // a LAN host still waiting for its guest
  uint64_t generation = 0;
  std::optional<NetRole> role;
  SessionState state = SessionState::Idle;
};

class NetplaySession {
 public:
  NetplaySession();
  explicit NetplaySession(NetplayOptions options);
  ~NetplaySession();
  NetplaySession(const NetplaySession&) = delete;
  NetplaySession& operator=(const NetplaySession&) = delete;

  Guarded<SessionFields>& fields() { return fields_; }
  NetplayOptions options() const;
  void set_options(NetplayOptions options);

  // Runs `body` on a thread of its own; `abort` makes a running body return soon (shutdown calls it).
  // Threads that have ended are joined on the next start.
  Status start_worker(std::function<void()> body, std::function<void()> abort);
  // Ends the session (generation moved on, connection closed, listener stopped), aborts every worker
  // and joins them. Later commands may start new ones.
  void shutdown();
  // The number of workers still running (for tests).
  size_t running_workers();
  StatusPacer& status_pacer() { return pacer_; }

 private:
  struct Worker {
    std::thread thread;
    std::function<void()> abort;
    std::shared_ptr<std::atomic<bool>> done;
  };
  void reap_locked();

  Guarded<SessionFields> fields_;
  mutable std::mutex options_mutex_;
  NetplayOptions options_;
  std::mutex workers_mutex_;
  std::list<Worker> workers_;
  StatusPacer pacer_;
};

// The status of the session's fields (called with the lock held).
NetplayStatus snapshot_status(const SessionFields& f);
// Emits "netplay://status" with the snapshot, under the lock; nothing when the lock is unusable. Paced by
// the session's StatusPacer: during a flood of changes the event may follow a little later, holding the
// state of that moment.
void emit_status(AppHandle& app, NetplaySession& session);
// Appends a log line and keeps the last 500.
void append_log(SessionFields& f, NetLogEntry entry);
void append_system_log(SessionFields& f, std::string text);
// Starts a new connection attempt in the fields: the next generation, the role, "connecting", the player
// and deck, the peer's fields cleared, the room code and address, and `log_line` in the log. Returns the
// new generation; the caller emits the status once it has released nothing else.
Result<uint64_t> begin_connecting(NetplaySession& session, NetRole role, const std::string& player,
                                  std::optional<NetDeck> deck, std::optional<std::string> room_code,
                                  std::optional<std::string> address, std::string log_line);
// Sends through the live connection, outside the lock: InvalidInput "not connected" without one.
Status send_to_peer(NetplaySession& session, const NetMessage& message);
// Ends the current connection: generation moved on, transport taken out (sent bye "left the session"
// and closed), listener stopped, state idle, the peer's fields cleared. No log line, no event.
Status leave_session(NetplaySession& session);
// Where a message of the other side takes effect (already read and bounded); `generation` is the
// value the calling worker was given.
void on_peer_message(AppHandle& app, NetplaySession& session, NetMessage message, uint64_t generation);

}  // namespace tcg
