/*
 * Holds the live state of a remote-play session: it runs the worker threads, turns messages from
 * the other side into state changes and reports the outcome as status events. begin_connecting
 * hands out a generation number, and on_peer_message changes the fields only while that number is
 * still current. Fields change under their one lock, while sending and closing use a transport
 * pointer taken out of it first. emit_status goes through StatusPacer, which sends at once or
 * leaves a single pending event to its own thread. shutdown leaves the session, then aborts and
 * joins the workers, and stops the pacer last.
 */
#include "netplay/session.hpp"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

#include "core/config.hpp"

namespace tcg {

void to_json(Json& j, const NetLogEntry& e) {
  write_record(j, "from", e.from, "text", e.text, "system", e.system, "mine", e.mine);
}

std::string_view session_state_text(SessionState s) {
  switch (s) {
    case SessionState::Idle: return "idle";
    case SessionState::Listening: return "listening";
    case SessionState::Connecting: return "connecting";
    case SessionState::Connected: return "connected";
    case SessionState::Disconnected: return "disconnected";
  }
  // Reached only with a value outside the enumerators; without it such a call would run off the
  // end of the function.
  return "idle";
}

void to_json(Json& j, const NetplayStatus& s) {
  write_record(j, "role", s.role ? Json(*s.role == NetRole::Host ? "host" : "guest") : Json(nullptr), "status",
               std::string(session_state_text(s.status)), "room_code", s.room_code, "address", s.address, "player",
               s.player, "peer_name", s.peer_name, "peer_deck_name", s.peer_deck_name, "local_deck_name",
               s.local_deck_name, "transport", s.transport, "log", s.log, "peer_board", s.peer_board);
}

// ---- LAN listener ----

LanListener::~LanListener() { close_socket(); }

// Does not close the descriptor itself. The shutdown call runs under the mutex, so close_socket
// cannot release the descriptor between the check and the call, when its number might already
// belong to another file.
void LanListener::stop(std::chrono::milliseconds wait) {
  std::unique_lock lock(mutex_);
  if (closed_) return;
  // Wakes the blocked accept (EINVAL); the host thread then closes the socket.
  ::shutdown(fd_, SHUT_RDWR);
  // Waiting releases the mutex, which close_socket needs to set closed_. If nobody closes the
  // socket within `wait`, this returns with it still open.
  closed_cv_.wait_for(lock, wait, [&] { return closed_; });
}

// May be called repeatedly, by the host thread and again by the destructor. closed_ lets only the
// first call through, because a second close could hit an unrelated file that was given the same
// descriptor number.
void LanListener::close_socket() {
  std::lock_guard lock(mutex_);
  if (closed_) return;
  ::close(fd_);
  closed_ = true;
  closed_cv_.notify_all();
}

// ---- options and workers ----

NetplayOptions NetplayOptions::from_build() {
  // Only the two addresses and the token come from the build; the port and the time limits keep
  // the defaults of the struct.
  NetplayOptions o;
  o.lan_probe_address = config::kLanProbeAddress;
  o.builtin_relay = config::kDefaultRelay;
  o.relay_token = config::kRelayToken;
  return o;
}

NetplaySession::NetplaySession() : NetplaySession(NetplayOptions::from_build()) {}
NetplaySession::NetplaySession(NetplayOptions options) : options_(std::move(options)) {}
NetplaySession::~NetplaySession() { shutdown(); }

// Returns a copy made under the lock, so a caller keeps a consistent set even if set_options runs
// meanwhile.
NetplayOptions NetplaySession::options() const {
  std::lock_guard lock(options_mutex_);
  return options_;
}
void NetplaySession::set_options(NetplayOptions options) {
  std::lock_guard lock(options_mutex_);
  options_ = std::move(options);
}

// Needs workers_mutex_. Only workers whose done flag is set are joined, so the join waits at most
// for a thread's last steps, never for a running body.
void NetplaySession::reap_locked() {
  for (auto it = workers_.begin(); it != workers_.end();) {
    if (it->done->load()) {
      it->thread.join();
      it = workers_.erase(it);
    } else {
      ++it;
    }
  }
}

Status NetplaySession::start_worker(std::function<void()> body, std::function<void()> abort) {
  std::lock_guard lock(workers_mutex_);
  reap_locked();
  // Shared by the thread and its list entry. The flag is set after the body has returned, which is
  // what lets reap_locked join without a long wait. A body must not let an exception escape, as
  // that would terminate the program.
  auto done = std::make_shared<std::atomic<bool>>(false);
  try {
    std::thread t([body = std::move(body), done] {
      body();
      done->store(true);
    });
    workers_.push_back(Worker{std::move(t), std::move(abort), done});
  } catch (const std::system_error& e) {
    return AppError::invalid_input(std::string("could not start a worker thread: ") + e.what());
  }
  return ok();
}

// Joins ended threads first, so that the count leaves out workers whose body has already returned.
size_t NetplaySession::running_workers() {
  std::lock_guard lock(workers_mutex_);
  reap_locked();
  return workers_.size();
}

void NetplaySession::shutdown() {
  ignore_failure(leave_session(*this), "the program is ending; a poisoned session has nothing to close");
  // A worker may start another before it ends (the host thread starts the reader): go on until none is left.
  for (;;) {
    std::list<Worker> workers;
    {
      // The list is swapped out and the mutex released before joining: a worker that calls
      // start_worker needs this mutex, and joining it with the mutex held would deadlock. What it
      // adds lands in the emptied list and is taken by the next round.
      std::lock_guard lock(workers_mutex_);
      workers.swap(workers_);
    }
    if (workers.empty()) break;
    // All are aborted before the first join, so they wind down side by side and no join waits for
    // a worker that was not yet told to end.
    for (auto& w : workers)
      if (w.abort) w.abort();
    for (auto& w : workers) w.thread.join();
  }
  // Comes after the joins because a worker can still emit a status until it ends, and that could
  // start the pacer's thread again.
  pacer_.stop();
}

// ---- status and log ----

NetplayStatus snapshot_status(const SessionFields& f) {
  NetplayStatus s;
  s.role = f.role;
  s.status = f.state;
  s.room_code = f.room_code;
  s.address = f.address;
  s.player = f.player;
  s.peer_name = f.peer_name;
  if (f.peer_deck) s.peer_deck_name = f.peer_deck->name;
  if (f.local_deck) s.local_deck_name = f.local_deck->name;
  if (f.transport) s.transport = std::string(f.transport->kind());
  s.log.assign(f.log.begin(), f.log.end());
  s.peer_board = f.peer_board;
  return s;
}

namespace {
// Emits the snapshot under the session's lock (so events follow the order of the changes) and returns
// the event's size in bytes; 0 when nothing was emitted.
size_t send_status(AppHandle& app, NetplaySession& session) {
  Json payload;
  {
    auto lock = session.fields().lock();
    if (!lock.ok()) return 0;
    payload = Json(snapshot_status(**lock));
    app.emit("netplay://status", payload);
  }
  // The size is taken from the JSON text after the lock is released, so other threads do not wait
  // while a long log is written out.
  return json_text(payload).size();
}
}  // namespace

void emit_status(AppHandle& app, NetplaySession& session) { session.status_pacer().emit(app, session); }

// ---- status pacing ----

void StatusPacer::refill_locked(Clock::time_point now) {
  // Credits the time since the last refill, capped at the burst sizes, so a long quiet spell saves
  // up no more than 1 MiB and 20 events. The byte budget may be negative; it then climbs back
  // through zero.
  const double seconds = std::chrono::duration<double>(now - refilled_).count();
  refilled_ = now;
  if (seconds <= 0) return;
  bytes_ = std::min(kStatusBurstBytes, bytes_ + seconds * kStatusBytesPerSecond);
  events_ = std::min(kStatusBurstEvents, events_ + seconds * kStatusEventsPerSecond);
}

StatusPacer::Clock::duration StatusPacer::wait_locked() const {
  // An event needs one event of budget and no byte debt; its own size is paid after it was sent.
  const double seconds = std::max({0.0, (1.0 - events_) / kStatusEventsPerSecond, -bytes_ / kStatusBytesPerSecond});
  return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

void StatusPacer::spend_locked(size_t bytes) {
  // Refills before subtracting, so the time the send took is credited against the balance from
  // before it.
  refill_locked(Clock::now());
  events_ -= 1;
  bytes_ -= static_cast<double>(bytes);
}

void StatusPacer::emit(AppHandle& app, NetplaySession& session) {
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return;  // the session is ending; nobody listens any more
    app_ = &app;
    refill_locked(Clock::now());
    // One send runs at a time: a change that arrives during a send, behind a pending event or
    // without budget only sets due_. However many changes do so, one event follows, with the
    // snapshot of its own moment.
    if (sending_ || due_ || wait_locked() > Clock::duration::zero()) {
      due_ = true;
      // The thread is started by the first event that has to wait and then kept until stop().
      if (!thread_.joinable()) {
        try {
          thread_ = std::thread([this, &session] { run(session); });
        } catch (const std::system_error&) {
          // Without a thread to send it later, the event goes now, unpaced, rather than never.
          due_ = false;
        }
      }
      if (due_) {
        cv_.notify_all();
        return;
      }
    }
    sending_ = true;
  }
  const size_t bytes = send_status(app, session);
  std::lock_guard lock(mutex_);
  sending_ = false;
  spend_locked(bytes);
  // While sending_ is set, run() waits without a timeout, so it must be woken here or the pending
  // event would stay unsent.
  if (due_) cv_.notify_all();
}

// Body of the pacer's thread. Each wake-up goes back to the loop's start and checks stopping_,
// due_ and the budgets again, so spurious or early wake-ups do no harm.
void StatusPacer::run(NetplaySession& session) {
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    if (!due_ || sending_) {
      cv_.wait(lock);
      continue;
    }
    refill_locked(Clock::now());
    if (const auto wait = wait_locked(); wait > Clock::duration::zero()) {
      cv_.wait_for(lock, wait);
      continue;
    }
    // Cleared before the snapshot is taken: a change made during the send sets it again and gets
    // an event of its own, instead of being lost.
    due_ = false;
    sending_ = true;
    AppHandle* app = app_;
    // The mutex is released for the send, which takes the session's lock and calls the
    // application, so emit() on other threads can return meanwhile.
    lock.unlock();
    const size_t bytes = send_status(*app, session);
    lock.lock();
    sending_ = false;
    spend_locked(bytes);
  }
}

void StatusPacer::stop() {
  std::thread thread;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    // The thread is moved out under the mutex but joined outside it, since run() must take the
    // mutex again before it can see stopping_ and return.
    thread.swap(thread_);
  }
  cv_.notify_all();
  if (thread.joinable()) thread.join();
  std::lock_guard lock(mutex_);
  // Reset once the thread has ended, so that a later emit() works again and may start a new
  // thread.
  stopping_ = false;
  due_ = false;
}

void append_log(SessionFields& f, NetLogEntry entry) {
  f.log.push_back(std::move(entry));
  while (f.log.size() > kMaxLogEntries) f.log.pop_front();
}

void append_system_log(SessionFields& f, std::string text) {
  append_log(f, NetLogEntry{"system", std::move(text), true});
}

Result<uint64_t> begin_connecting(NetplaySession& session, NetRole role, const std::string& player,
                                  std::optional<NetDeck> deck, std::optional<std::string> room_code,
                                  std::optional<std::string> address, std::string log_line) {
  TCG_ASSIGN(auto lock, session.fields().lock());
  SessionFields& f = *lock;
  f.role = role;
  f.state = SessionState::Connecting;
  f.player = player;
  f.local_deck = std::move(deck);
  f.peer_name.reset();
  f.peer_deck.reset();
  f.room_code = std::move(room_code);
  f.address = std::move(address);
  append_system_log(f, std::move(log_line));
  // Raising the number makes workers of earlier attempts stale: if it goes from 4 to 5, the caller
  // gets 5 and a worker still holding 4 no longer passes the generation check.
  return ++f.generation;
}

// The copied pointer keeps the transport alive during the send even if leave_session takes it out
// of the fields at the same moment.
Status send_to_peer(NetplaySession& session, const NetMessage& message) {
  std::shared_ptr<Transport> transport;
  {
    TCG_ASSIGN(auto lock, session.fields().lock());
    transport = lock->transport;
  }
  if (!transport) return AppError::invalid_input("not connected");
  return transport->send(message);
}

Status leave_session(NetplaySession& session) {
  std::shared_ptr<Transport> transport;
  std::shared_ptr<LanListener> listener;
  {
    TCG_ASSIGN(auto lock, session.fields().lock());
    SessionFields& f = *lock;
    // Moved on first and under the same lock as the clearing, so a message from the old connection
    // cannot fill the cleared fields again.
    ++f.generation;
    transport = std::move(f.transport);
    f.transport.reset();
    listener = std::move(f.listener);
    f.listener.reset();
    f.state = SessionState::Idle;
    f.peer_name.reset();
    f.peer_deck.reset();
    f.peer_board.reset();
    f.room_code.reset();
    f.address.reset();
  }
  // A host that nobody joined stops listening now: its port is free for the next host.
  if (listener) listener->stop(std::chrono::milliseconds(2000));
  // Only the call that took the transport out of the fields gets here with it, so two calls at
  // once do not both say goodbye on it.
  if (transport) {
    ignore_failure(transport->send_parting(net::Bye{"left the session"}), "the farewell is best-effort");
    transport->close();
  }
  return ok();
}

// ---- messages of the other side ----

namespace {

// Runs `change` under the lock when `generation` is still current; false otherwise (or when the lock is
// unusable).
template <class F>
bool change_if_current(NetplaySession& session, uint64_t generation, F&& change) {
  // Comparing and changing happen under one lock; a check made earlier, with the lock released in
  // between, could be out of date by now.
  auto lock = session.fields().lock();
  if (!lock.ok() || (*lock)->generation != generation) return false;
  change(**lock);
  return true;
}

template <class Greeting>
void take_greeting(SessionFields& f, const Greeting& m) {
  f.peer_name = m.player;
  f.peer_deck = m.deck;
  f.state = SessionState::Connected;
}

}  // namespace

void on_peer_message(AppHandle& app, NetplaySession& session, NetMessage message, uint64_t generation) {
  {
    // Turns stale messages away early, which matters for signals and pings, as they do not go
    // through change_if_current. The lock is released at the end of this block because the steps
    // below take it again.
    auto lock = session.fields().lock();
    // With an unusable lock the generation cannot be compared; the steps that need no lock still run.
    if (lock.ok() && (*lock)->generation != generation) return;
  }
  const std::string ours = std::to_string(kProtocolVersion);
  std::visit(
      [&](auto& m) {
        using M = std::decay_t<decltype(m)>;
        if constexpr (std::is_same_v<M, net::Hello>) {
          const std::string theirs = std::to_string(m.protocol);
          if (m.protocol == kProtocolVersion) {
            // Copied out under the lock, because the welcome is sent without it and send_to_peer
            // locks the fields itself.
            std::string player;
            std::optional<NetDeck> deck;
            change_if_current(session, generation, [&](SessionFields& f) {
              take_greeting(f, m);
              append_system_log(f, m.player + " joined.");
              player = f.player;
              deck = f.local_deck;
            });
            ignore_failure(send_to_peer(session, net::Welcome{kProtocolVersion, player, deck}),
                           "the guest notices a missing welcome by itself");
          } else {
            ignore_failure(
                send_to_peer(session, net::Bye{"protocol mismatch (theirs " + theirs + ", ours " + ours + ")"}),
                "the refusal is best-effort");
            change_if_current(session, generation, [&](SessionFields& f) {
              append_system_log(f, "Rejected peer: incompatible version " + theirs + " (this build speaks " + ours +
                                       "). Both players need the same app version.");
              f.state = SessionState::Disconnected;
            });
          }
          emit_status(app, session);
        } else if constexpr (std::is_same_v<M, net::Welcome>) {
          const std::string theirs = std::to_string(m.protocol);
          change_if_current(session, generation, [&](SessionFields& f) {
            if (m.protocol == kProtocolVersion) {
              take_greeting(f, m);
              append_system_log(f, "Connected to " + m.player + ".");
            } else {
              append_system_log(f, "Host speaks protocol " + theirs + ", this build speaks " + ours +
                                       ". Both players need the same app version.");
              f.state = SessionState::Disconnected;
            }
          });
          emit_status(app, session);
        } else if constexpr (std::is_same_v<M, net::Chat>) {
          change_if_current(session, generation, [&](SessionFields& f) {
            // A chat line that arrives before any greeting has no name to show and is logged as
            // coming from "peer".
            append_log(f, NetLogEntry{f.peer_name.value_or("peer"), m.text, false});
          });
          emit_status(app, session);
        } else if constexpr (std::is_same_v<M, net::Board>) {
          change_if_current(session, generation, [&](SessionFields& f) { f.peer_board = std::move(m.board); });
          emit_status(app, session);
        } else if constexpr (std::is_same_v<M, net::Signal>) {
          // Handed straight to the page as an event of its own; it changes no field, so no status
          // follows.
          if (!m.payload.empty()) app.emit("netplay://signal", Json(m.payload));
        } else if constexpr (std::is_same_v<M, net::Ping>) {
          ignore_failure(send_to_peer(session, net::Pong{}), "a lost pong only delays the peer's check");
        } else if constexpr (std::is_same_v<M, net::Bye>) {
          // Taken out under the lock and closed after it, since closing must not hold up other
          // users of the fields.
          std::shared_ptr<Transport> transport;
          change_if_current(session, generation, [&](SessionFields& f) {
            append_system_log(f, "Peer left: " + m.reason);
            f.state = SessionState::Disconnected;
            transport = std::move(f.transport);
            f.transport.reset();
          });
          // A peer that said bye cannot go on feeding the session: its connection ends here.
          if (transport) transport->close();
          emit_status(app, session);
        }
      },
      message);
}

}  // namespace tcg
