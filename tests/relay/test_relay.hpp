#pragma once
// A relay for the tests: a websocket server on 127.0.0.1 that speaks the relay frames (host, join, data,
// bye in; hosting, joined, peer_joined, peer_left, data, error out), pairs one host and one guest per room,
// records every message it receives, and misbehaves on request. One thread runs all its connections.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tcg::test {

class TestRelay {
 public:
  enum class Mode {
    Normal,
    NeverAnswer,           // reads the first frame and answers nothing
    CloseAfterFirstFrame,  // closes the websocket after the first frame
    AnswerError,           // answers the first frame with error {error_message}
    FramesBeforeAnswer,    // sends a data frame, garbage, a binary message and peer_joined before the answer
    PeerJoinsAtOnce,       // answers a host with hosting, peer_joined and a guest's hello ("Bo") back to back
    StopsReading,          // answers the first frame, then never reads that connection again
    FloodsPings,           // as StopsReading, and sends data frames holding a ping as fast as TCP takes them
  };
  struct Frame {
    int connection;  // numbered from 1 in order of arrival
    bool text;
    std::string data;
  };

  // `port` 0 takes a free port. `token`: the token hosts and guests must send; empty accepts any.
  explicit TestRelay(uint16_t port = 0, std::string token = "");
  ~TestRelay();
  TestRelay(const TestRelay&) = delete;
  TestRelay& operator=(const TestRelay&) = delete;

  uint16_t port() const;
  // "ws://127.0.0.1:PORT/relay"
  std::string address() const;

  void set_mode(Mode mode, std::string error_message = "room not found");
  std::vector<Frame> frames() const;
  // Waits until at least `count` messages were received; false when the limit passed first.
  bool wait_for_frames(size_t count, std::chrono::milliseconds limit = std::chrono::seconds(5)) const;
  // Waits until `predicate(frames())` holds.
  bool wait_until(const std::function<bool(const std::vector<Frame>&)>& predicate,
                  std::chrono::milliseconds limit = std::chrono::seconds(5)) const;
  // Sends a raw message to the host (or guest) of room `code`.
  void send_raw(const std::string& code, bool to_host, std::string data, bool binary = false);
  // Drops the host's (or guest's) TCP connection without a closing handshake.
  void drop(const std::string& code, bool to_host);
  // The room code of the n-th hosted room (from 1), as the relay answered it.
  static std::string room_code(int n);
  size_t open_connections() const;

  class Impl;

 private:
  std::shared_ptr<Impl> impl_;
};

}  // namespace tcg::test
