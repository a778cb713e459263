#pragma once
// The direct LAN connection: the host listens on TCP (port 47777, or any free port) and shows a room code
// of its LAN address and port; the guest connects and both exchange one compact JSON message per line.
//
// The link has no authentication: whoever reaches the port first with the room code's address becomes
// the guest. Every line is bounded (1,048,576 bytes), only one connection is accepted, and the guest's
// address is logged.
#include <array>
#include <memory>
#include <optional>
#include <string>

#include "core/app_handle.hpp"
#include "core/state.hpp"
#include "netplay/protocol.hpp"
#include "netplay/session.hpp"

namespace tcg {

inline constexpr size_t kMaxLineBytes = 1048576;  // one line, its "\n" included

struct HostInfo {
  std::string room_code;
  std::string address;
};
void to_json(Json& j, const HostInfo& h);

// One TCP connection's writing end. Each message and its "\n" go out together under the transport's lock,
// within the session's send limit; a write never raises SIGPIPE. A failed or timed-out write shuts the
// connection down (the peer would otherwise see half a line).
class LanTransport : public Transport {
 public:
  LanTransport(int fd, NetplaySession& session) : fd_(fd), session_(session) {}
  ~LanTransport() override;
  Status send(const NetMessage& message) override;
  Status send_parting(const NetMessage& message) override;
  void close() override;
  std::string_view kind() const override { return "lan"; }

 private:
  Status send_within(const NetMessage& message, std::chrono::milliseconds limit);
  int fd_;
  NetplaySession& session_;
  std::mutex mutex_;
};

// This machine's outgoing IPv4 address, learnt by connecting a UDP socket to `probe` port 80.
std::optional<std::array<uint8_t, 4>> detect_lan_address(const std::string& probe);

Result<HostInfo> host_lan_game(AppHandle& app, NetplaySession& session, const std::string& player,
                               std::optional<NetDeck> deck);
Status join_lan_game(AppHandle& app, NetplaySession& session, const std::string& code, const std::string& player,
                     std::optional<NetDeck> deck);

// Installs a connected stream as the session's transport (when `generation` is still current: a
// superseded connection is closed instead) and starts its reader thread. Takes ownership of `fd`.
Result<std::shared_ptr<LanTransport>> start_lan_peer(AppHandle& app, NetplaySession& session, int fd,
                                                     uint64_t generation);
// What the host thread does with its one accepted guest: log "Peer connected from {peer}.", start the
// peer; a failure to start leaves the session "disconnected" with a log line. Takes ownership of `fd`.
void accept_lan_guest(AppHandle& app, NetplaySession& session, int fd, const std::string& peer, uint64_t generation);
// Reads lines until the stream ends or fails, or a line is too long; each line that reads goes through
// the limits to on_peer_message. Closes `fd`.
void read_peer_lines(int fd, AppHandle& app, NetplaySession& session, uint64_t generation);

}  // namespace tcg
