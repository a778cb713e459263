#pragma once
// The frames of the relay protocol: what the program sends to the relay (host, join, data, bye) and what
// the relay sends back (hosting, joined, peer_joined, peer_left, data, error). One websocket text
// message holds one frame, a JSON object tagged by "t". Pure and thread-safe.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "base/result.hpp"

namespace tcg {

inline constexpr uint32_t kRelayProtocolVersion = 1;

namespace relay {
struct Host {
  std::string token;
};
struct Join {
  std::string token;
  std::string code;
};
struct Data {
  std::string payload;
};
struct Bye {};
}  // namespace relay
using ClientFrame = std::variant<relay::Host, relay::Join, relay::Data, relay::Bye>;

enum class ServerFrameKind { Hosting, Joined, PeerJoined, PeerLeft, Data, Error };
struct ServerFrame {
  ServerFrameKind kind;
  // The code of Hosting, the payload of Data, the message of Error; empty for the others.
  std::string text;
  bool operator==(const ServerFrame&) const = default;
};

// One websocket message as received: a text message, or any other kind (binary, ping, pong, close).
struct WsMessage {
  bool is_text = true;
  std::string data;
};

// Compact JSON, keys in fixed order: {"t":"host","v":1,"token":…}, {"t":"join","v":1,"token":…,"code":…},
// {"t":"data","payload":…}, {"t":"bye"}.
std::string write_client_frame(const ClientFrame& frame);
// An object with its members in any order ("t" exactly once, the kind's one text member exactly once,
// other members ignored), or the array form [t] / [t, text]. Anything else fails.
Result<ServerFrame> read_server_frame(std::string_view text);
// read_server_frame for a text message, absent for a read error and for every other kind of message.
std::optional<ServerFrame> parse_server_frame(const WsMessage& message);

}  // namespace tcg
