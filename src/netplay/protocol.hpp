#pragma once
// The peer protocol of remote play: the messages two copies of the program exchange (one compact JSON
// object each, tagged by "type"), the bounds put on every message that arrives, and the room codes of
// LAN games. Everything here is pure and thread-safe.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/json.hpp"
#include "base/result.hpp"

namespace tcg {

inline constexpr uint32_t kProtocolVersion = 1;

struct NetCard {
  std::string id;  // printing id
  std::string name;
  int64_t qty = 0;
  std::string category;
  bool operator==(const NetCard&) const = default;
};

struct NetDeck {
  std::string name;
  std::string format;
  std::vector<NetCard> cards;
  bool operator==(const NetDeck&) const = default;
};

struct PublicCard {
  std::string id;  // empty for a face-down card
  std::string name;
  bool tapped = false;
  bool face_down = false;
  int64_t counters = 0;
  bool operator==(const PublicCard&) const = default;
};

struct PublicBoard {
  int64_t life = 0;
  int64_t hand_count = 0;
  int64_t library_count = 0;
  std::vector<PublicCard> battlefield;
  std::vector<PublicCard> graveyard;
  std::vector<PublicCard> exile;
  std::vector<PublicCard> command;
  bool operator==(const PublicBoard&) const = default;
};

namespace net {
struct Hello {
  uint32_t protocol = kProtocolVersion;
  std::string player;
  std::optional<NetDeck> deck;
  bool operator==(const Hello&) const = default;
};
struct Welcome {
  uint32_t protocol = kProtocolVersion;
  std::string player;
  std::optional<NetDeck> deck;
  bool operator==(const Welcome&) const = default;
};
struct Chat {
  std::string text;
  bool operator==(const Chat&) const = default;
};
struct Board {
  PublicBoard board;
  bool operator==(const Board&) const = default;
};
struct Signal {
  std::string payload;
  bool operator==(const Signal&) const = default;
};
struct Ping {
  bool operator==(const Ping&) const = default;
};
struct Pong {
  bool operator==(const Pong&) const = default;
};
struct Bye {
  std::string reason;
  bool operator==(const Bye&) const = default;
};
}  // namespace net

// One peer message; the variants in the order of their tags.
using NetMessage =
    std::variant<net::Hello, net::Welcome, net::Chat, net::Board, net::Signal, net::Ping, net::Pong, net::Bye>;

// The "type" value of a message ("hello", "board" ...).
std::string_view net_message_type(const NetMessage& message);

// The compact JSON text of a message: "type" first, then the kind's keys in their fixed order; optional
// card members always written; texts escaped the standard way (so the text never holds a raw line break).
std::string write_net_message(const NetMessage& message);
// Reads one message. The whole text must be one object (white space may follow), at most 128 levels
// deep, with no key given twice; unknown keys are ignored at every level; a default applies only to a
// key that is absent. Any fault fails the whole message (Serialization or InvalidInput; the wording is
// shown to nobody).
Result<NetMessage> read_net_message(std::string_view text);

// The record readers and writers, also used for the board argument of netplay_send_board and the peer
// board of the status.
Status read_json(const Json& v, PublicCard& out);
Status read_json(const Json& v, PublicBoard& out);
Status read_json(const Json& v, NetCard& out);
Status read_json(const Json& v, NetDeck& out);
void to_json(Json& j, const PublicCard& c);
void to_json(Json& j, const PublicBoard& b);
void to_json(Json& j, const NetCard& c);
void to_json(Json& j, const NetDeck& d);

// ---- incoming limits ----

inline constexpr size_t kMaxPlayerChars = 64;
inline constexpr size_t kMaxNameChars = 64;
inline constexpr size_t kMaxDeckCards = 1000;
inline constexpr size_t kMaxChatChars = 2000;
inline constexpr size_t kMaxZoneCards = 400;
inline constexpr size_t kMaxSignalBytes = 131072;

// At most `max` Unicode scalar values of the text, cut between characters.
std::string clip_chars(std::string_view text, size_t max);
NetDeck sanitize_net_deck(NetDeck deck);
void sanitize_board_zone(std::vector<PublicCard>& zone);
// Bounds a message that has just arrived: texts clipped, lists cut, numbers clamped, an over-long signal
// emptied. Never refuses a message and keeps its kind.
NetMessage sanitize_net_message(NetMessage message);

// ---- room codes ----

struct JoinTarget {
  std::array<uint8_t, 4> ip{};
  uint16_t port = 0;
  bool operator==(const JoinTarget&) const = default;
};
// "a.b.c.d"
std::string ipv4_text(const std::array<uint8_t, 4>& ip);
// "a.b.c.d:port"
std::string join_target_text(const JoinTarget& target);

// The address and port in ten symbols of "0123456789ABCDEFGHJKMNPQRSTVWXYZ", five, "-", five.
std::string encode_room_code(const std::array<uint8_t, 4>& ip, uint16_t port);
// The ASCII letters (upper-cased) and digits of the text, in order.
std::string room_code_chars(std::string_view text);
// "ip:port" (strict dotted decimal, port 0..65535) or a room code; nothing for anything else and for a
// room code whose port is 0.
std::optional<JoinTarget> parse_join_target(std::string_view text);

}  // namespace tcg
