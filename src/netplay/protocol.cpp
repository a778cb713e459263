/*
 * Turns peer messages into JSON text and back, bounds what a peer may send, and converts LAN
 * addresses to and from room codes. Outgoing messages pass through write_net_message. An incoming
 * line goes through read_net_message, which checks shape and types, and then needs
 * sanitize_net_message, since reading alone applies no length or range limits. Both directions
 * depend on one tag table whose order mirrors the NetMessage variant. The room code functions pack
 * an address and port into 48 bits and unpack them with the same alphabet. Nothing here keeps
 * state between calls.
 */
#include "netplay/protocol.hpp"

#include <algorithm>

#include "base/text.hpp"
#include "core/deck_limits.hpp"

namespace tcg {

namespace {

// Counted in levels as nesting() counts them, so a value exactly 128 levels deep still passes.
constexpr int kMaxMessageDepth = 128;
constexpr std::string_view kAlphabet = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";
// Position is meaning here: net_message_type indexes this table with the variant's index, and the
// switch in read_net_message uses the same positions as case numbers. A new kind must take the
// same place in all three, or messages go out under another kind's tag.
constexpr std::array<std::string_view, 8> kTags = {"hello",  "welcome", "chat", "board",
                                                   "signal", "ping",    "pong", "bye"};

// A member whose absence keeps the default in `out`; a present member must read (null included).
template <class T>
Status read_defaulted(const Json& obj, const char* key, T& out) {
  auto it = obj.find(key);
  if (it == obj.end()) return ok();
  return read_json(*it, out);
}

// The levels of arrays and objects of a parsed value (the parser has bounded them already).
int nesting(const Json& v) {
  if (!v.is_structured()) return 0;
  int deepest = 0;
  for (const auto& e : v) deepest = std::max(deepest, nesting(e));
  return deepest + 1;
}

// A missing deck is written as an explicit null, so the "deck" key is present in each greeting.
Json deck_json(const std::optional<NetDeck>& deck) { return deck ? Json(*deck) : Json(nullptr); }

template <class Greeting>
Status read_greeting(const Json& obj, Greeting& out) {
  TCG_TRY(read_members(obj, "protocol", out.protocol, "player", out.player));
  return read_member(obj, "deck", out.deck);
}

int64_t clamp(int64_t v, int64_t lo, int64_t hi) { return std::min(std::max(v, lo), hi); }

}  // namespace

std::string_view net_message_type(const NetMessage& message) { return kTags[message.index()]; }

void to_json(Json& j, const NetCard& c) {
  write_record(j, "id", c.id, "name", c.name, "qty", c.qty, "category", c.category);
}
void to_json(Json& j, const NetDeck& d) { write_record(j, "name", d.name, "format", d.format, "cards", d.cards); }
void to_json(Json& j, const PublicCard& c) {
  write_record(j, "id", c.id, "name", c.name, "tapped", c.tapped, "face_down", c.face_down, "counters", c.counters);
}
void to_json(Json& j, const PublicBoard& b) {
  write_record(j, "life", b.life, "hand_count", b.hand_count, "library_count", b.library_count, "battlefield",
               b.battlefield, "graveyard", b.graveyard, "exile", b.exile, "command", b.command);
}

Status read_json(const Json& v, NetCard& out) {
  return read_record(v, "NetCard", "id", out.id, "name", out.name, "qty", out.qty, "category", out.category);
}
Status read_json(const Json& v, NetDeck& out) {
  return read_record(v, "NetDeck", "name", out.name, "format", out.format, "cards", out.cards);
}
Status read_json(const Json& v, PublicCard& out) {
  // Only the two texts are required. The other three keep what `out` already holds when their key
  // is absent, so a fresh PublicCard stays untapped, face up and without counters.
  TCG_TRY(read_record(v, "PublicCard", "id", out.id, "name", out.name));
  TCG_TRY(read_defaulted(v, "tapped", out.tapped));
  TCG_TRY(read_defaulted(v, "face_down", out.face_down));
  return read_defaulted(v, "counters", out.counters);
}
Status read_json(const Json& v, PublicBoard& out) {
  return read_record(v, "PublicBoard", "life", out.life, "hand_count", out.hand_count, "library_count",
                     out.library_count, "battlefield", out.battlefield, "graveyard", out.graveyard, "exile", out.exile,
                     "command", out.command);
}

std::string write_net_message(const NetMessage& message) {
  Json j = Json::object();
  j["type"] = std::string(net_message_type(message));
  std::visit(
      [&](const auto& m) {
        using M = std::decay_t<decltype(m)>;
        // Ping and Pong match no branch and go out with their "type" alone. A new kind that
        // carries data needs its own branch, as the compiler does not report a missing one.
        if constexpr (std::is_same_v<M, net::Hello> || std::is_same_v<M, net::Welcome>) {
          j["protocol"] = m.protocol;
          j["player"] = m.player;
          j["deck"] = deck_json(m.deck);
        } else if constexpr (std::is_same_v<M, net::Chat>) {
          j["text"] = m.text;
        } else if constexpr (std::is_same_v<M, net::Board>) {
          j["board"] = m.board;
        } else if constexpr (std::is_same_v<M, net::Signal>) {
          j["payload"] = m.payload;
        } else if constexpr (std::is_same_v<M, net::Bye>) {
          j["reason"] = m.reason;
        }
      },
      message);
  return json_text(j);
}

Result<NetMessage> read_net_message(std::string_view text) {
  TCG_ASSIGN(Json v, parse_json_strict(text));
  if (nesting(v) > kMaxMessageDepth) return AppError::invalid_input("nesting deeper than 128 levels");
  if (!v.is_object()) return type_mismatch(v, "a message object");
  auto tag = v.find("type");
  if (tag == v.end()) return AppError::invalid_input("missing field `type`");
  if (!tag->is_string()) return type_mismatch(*tag, "a message type");
  const std::string& type = tag->get_ref<const std::string&>();
  auto known = std::find(kTags.begin(), kTags.end(), type);
  if (known == kTags.end()) return AppError::invalid_input("unknown message type " + json_text(*tag));
  // The case numbers are positions in kTags. The unknown tag has already been refused, so default
  // can only be position 7, "bye".
  switch (known - kTags.begin()) {
    case 0: {
      net::Hello m;
      TCG_TRY(read_greeting(v, m));
      return NetMessage(std::move(m));
    }
    case 1: {
      net::Welcome m;
      TCG_TRY(read_greeting(v, m));
      return NetMessage(std::move(m));
    }
    case 2: {
      net::Chat m;
      TCG_TRY(read_member(v, "text", m.text));
      return NetMessage(std::move(m));
    }
    case 3: {
      net::Board m;
      TCG_TRY(read_member(v, "board", m.board));
      return NetMessage(std::move(m));
    }
    case 4: {
      net::Signal m;
      TCG_TRY(read_member(v, "payload", m.payload));
      return NetMessage(std::move(m));
    }
    case 5: return NetMessage(net::Ping{});
    case 6: return NetMessage(net::Pong{});
    default: {
      net::Bye m;
      TCG_TRY(read_member(v, "reason", m.reason));
      return NetMessage(std::move(m));
    }
  }
}

// ---- incoming limits ----

std::string clip_chars(std::string_view text, size_t max) {
  // The cut happens at the start of the first character beyond the limit, so the continuation
  // bytes of the last kept one stay with it. With max 1, the bytes C3 A9 31 are cut at index 2,
  // which keeps C3 A9 whole.
  size_t chars = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    // A character starts at every byte that is not a UTF-8 continuation byte.
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
      if (chars == max) return std::string(text.substr(0, i));
      ++chars;
    }
  }
  return std::string(text);
}

NetDeck sanitize_net_deck(NetDeck deck) {
  deck.name = clip_chars(deck.name, kMaxNameChars);
  deck.format = clip_chars(deck.format, kMaxNameChars);
  // The size test matters: resize on a shorter list would pad it with empty cards.
  if (deck.cards.size() > kMaxDeckCards) deck.cards.resize(kMaxDeckCards);
  for (auto& card : deck.cards) {
    card.name = clip_chars(card.name, kMaxNameChars);
    // A negative quantity becomes 0; the entry itself stays in the list.
    card.qty = clamp(card.qty, 0, kMaxDeckEntryCopies);
  }
  return deck;
}

void sanitize_board_zone(std::vector<PublicCard>& zone) {
  if (zone.size() > kMaxZoneCards) zone.resize(kMaxZoneCards);
  for (auto& card : zone) {
    card.name = clip_chars(card.name, kMaxNameChars);
    card.id = clip_chars(card.id, kMaxNameChars);
    card.counters = clamp(card.counters, -999, 999);
  }
}

NetMessage sanitize_net_message(NetMessage message) {
  std::visit(
      [](auto& m) {
        using M = std::decay_t<decltype(m)>;
        if constexpr (std::is_same_v<M, net::Hello> || std::is_same_v<M, net::Welcome>) {
          m.player = clip_chars(m.player, kMaxPlayerChars);
          // The deck is moved out and the bounded one assigned back, which avoids copying up to
          // the full card list.
          if (m.deck) m.deck = sanitize_net_deck(std::move(*m.deck));
        } else if constexpr (std::is_same_v<M, net::Chat>) {
          m.text = clip_chars(m.text, kMaxChatChars);
        } else if constexpr (std::is_same_v<M, net::Board>) {
          // Life may be negative, while the two counts below stop at 0.
          m.board.life = clamp(m.board.life, -9999, 9999);
          m.board.hand_count = clamp(m.board.hand_count, 0, 400);
          m.board.library_count = clamp(m.board.library_count, 0, 1000);
          sanitize_board_zone(m.board.battlefield);
          sanitize_board_zone(m.board.graveyard);
          sanitize_board_zone(m.board.exile);
          sanitize_board_zone(m.board.command);
        } else if constexpr (std::is_same_v<M, net::Signal>) {
          // Measured in bytes, unlike the character limits of the other texts. A payload of
          // exactly 131072 bytes passes unchanged.
          if (m.payload.size() > kMaxSignalBytes) m.payload.clear();
        } else if constexpr (std::is_same_v<M, net::Bye>) {
          m.reason = clip_chars(m.reason, kMaxNameChars);
        }
      },
      message);
  return message;
}

// ---- room codes ----

std::string ipv4_text(const std::array<uint8_t, 4>& ip) {
  return std::to_string(ip[0]) + "." + std::to_string(ip[1]) + "." + std::to_string(ip[2]) + "." +
         std::to_string(ip[3]);
}

std::string join_target_text(const JoinTarget& target) {
  return ipv4_text(target.ip) + ":" + std::to_string(target.port);
}

std::string encode_room_code(const std::array<uint8_t, 4>& ip, uint16_t port) {
  uint64_t value = 0;
  for (uint8_t octet : ip) value = (value << 8) | octet;
  value = (value << 16) | port;
  std::string code;
  for (int i = 0; i < 10; ++i) {
    if (i == 5) code.push_back('-');
    // Takes five bits at a time from the top. Ten symbols hold 50 bits, so the two highest are
    // zero and the first symbol is at most 7. The value above becomes "60N00-GBEN1".
    code.push_back(kAlphabet[(value >> (5 * (9 - i))) & 31]);
  }
  return code;
}

std::string room_code_chars(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c >= 'a' && c <= 'z') out.push_back(static_cast<char>(c - 'a' + 'A'));
    else if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) out.push_back(c);
  }
  return out;
}

namespace {

std::optional<std::array<uint8_t, 4>> parse_ipv4(std::string_view text) {
  std::array<uint8_t, 4> ip{};
  size_t pos = 0;
  for (int part = 0; part < 4; ++part) {
    if (part > 0) {
      if (pos >= text.size() || text[pos] != '.') return std::nullopt;
      ++pos;
    }
    // The scan may take a fourth digit so that an over-long part is seen as such and refused
    // below.
    const size_t start = pos;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9' && pos - start < 4) ++pos;
    const size_t digits = pos - start;
    // One to three digits guarantee that stoi neither throws nor overflows. A lone "0" is
    // accepted, "01" is not.
    if (digits == 0 || digits > 3 || (digits > 1 && text[start] == '0')) return std::nullopt;
    const int value = std::stoi(std::string(text.substr(start, digits)));
    if (value > 255) return std::nullopt;
    ip[part] = static_cast<uint8_t>(value);
  }
  // Refuses anything after the fourth part, as in "1.2.3.4.5".
  if (pos != text.size()) return std::nullopt;
  return ip;
}

// One leading plus and leading zeros are accepted, so "+080" reads as 80, while "+" alone gives
// nothing.
std::optional<uint16_t> parse_port(std::string_view text) {
  if (!text.empty() && text[0] == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  uint32_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<uint32_t>(c - '0');
    // Tested after each digit, so the value never exceeds 65535 before the next multiplication and
    // cannot wrap, however long the text is.
    if (value > 65535) return std::nullopt;
  }
  return static_cast<uint16_t>(value);
}

}  // namespace

std::optional<JoinTarget> parse_join_target(std::string_view text) {
  const std::string_view trimmed = unicode::trim(text);
  if (auto colon = trimmed.find(':'); colon != std::string_view::npos) {
    auto ip = parse_ipv4(unicode::trim(trimmed.substr(0, colon)));
    auto port = parse_port(unicode::trim(trimmed.substr(colon + 1)));
    if (ip && port) return JoinTarget{*ip, *port};
  }
  const std::string chars = room_code_chars(trimmed);
  // Exactly ten symbols of five bits keep the value below within 50 bits, well inside its 64.
  if (chars.size() != 10) return std::nullopt;
  uint64_t value = 0;
  for (char c : chars) {
    const size_t digit = kAlphabet.find(c);
    if (digit == std::string_view::npos) return std::nullopt;
    value = value * 32 + digit;
  }
  JoinTarget target;
  target.port = static_cast<uint16_t>(value & 0xFFFF);
  // Undoes the packing of encode_room_code: octet 0 comes from bits 40 to 47 and octet 3 from bits
  // 16 to 23. Any change to one layout must be made in the other.
  for (int i = 0; i < 4; ++i) target.ip[i] = static_cast<uint8_t>((value >> (16 + 8 * (3 - i))) & 0xFF);
  if (target.port == 0) return std::nullopt;
  return target;
}

}  // namespace tcg
