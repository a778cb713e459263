/*
 * Translates between the relay's JSON text messages and the typed frames that RelayTask works
 * with. Outgoing frames become one JSON object each. Incoming text is parsed strictly, its kind is
 * looked up in a shared table, and that table also says which single text member to extract.
 * Errors carry a reason as far as read_server_frame; parse_server_frame reduces them to an absent
 * value.
 */
#include "netplay/relay_frames.hpp"

#include <array>

#include "base/json.hpp"

namespace tcg {

namespace {

struct KindName {
  std::string_view t;
  ServerFrameKind kind;
  const char* field;  // the kind's one text member, or nullptr
};
constexpr std::array<KindName, 6> kServerKinds = {{
    {"hosting", ServerFrameKind::Hosting, "code"},
    {"joined", ServerFrameKind::Joined, nullptr},
    {"peer_joined", ServerFrameKind::PeerJoined, nullptr},
    {"peer_left", ServerFrameKind::PeerLeft, nullptr},
    {"data", ServerFrameKind::Data, "payload"},
    {"error", ServerFrameKind::Error, "message"},
}};

// Gives nullptr for a tag that is not a string as well as for an unknown one, so callers can pass
// any JSON value unchecked.
const KindName* find_kind(const Json& t) {
  if (!t.is_string()) return nullptr;
  for (const auto& k : kServerKinds)
    if (k.t == t.get_ref<const std::string&>()) return &k;
  return nullptr;
}

}  // namespace

std::string write_client_frame(const ClientFrame& frame) {
  Json j = Json::object();
  std::visit(
      [&](const auto& f) {
        using F = std::decay_t<decltype(f)>;
        if constexpr (std::is_same_v<F, relay::Host>) {
          j["t"] = "host";
          j["v"] = kRelayProtocolVersion;
          j["token"] = f.token;
        } else if constexpr (std::is_same_v<F, relay::Join>) {
          j["t"] = "join";
          j["v"] = kRelayProtocolVersion;
          j["token"] = f.token;
          j["code"] = f.code;
        } else if constexpr (std::is_same_v<F, relay::Data>) {
          j["t"] = "data";
          // The payload is already serialized JSON and travels as a string, so the receiver parses
          // twice: the frame first, then its text.
          j["payload"] = f.payload;
        } else {
          // This branch takes whatever alternative is left, now just relay::Bye; a new frame type
          // needs its own branch above or it would go out as a bye.
          j["t"] = "bye";
        }
      },
      frame);
  return json_text(j);
}

Result<ServerFrame> read_server_frame(std::string_view text) {
  // Duplicate members are refused by the strict parse: "t" or the kind's member given twice.
  TCG_ASSIGN(Json v, parse_json_strict(text));
  if (v.is_array()) {
    if (v.empty()) return AppError::invalid_input("empty frame array");
    const KindName* kind = find_kind(v[0]);
    if (!kind) return AppError::invalid_input("unknown frame kind");
    ServerFrame frame{kind->kind, {}};
    // For example, ["data","x"] gives Data with text "x", ["joined"] is complete alone, and
    // ["data"] fails; elements beyond those needed are ignored.
    if (kind->field) {
      if (v.size() < 2 || !v[1].is_string()) return AppError::invalid_input(std::string("missing ") + kind->field);
      frame.text = v[1].get<std::string>();
    }
    return frame;
  }
  if (!v.is_object()) return AppError::invalid_input("frame is not an object");
  auto t = v.find("t");
  if (t == v.end()) return AppError::invalid_input("missing field `t`");
  const KindName* kind = find_kind(*t);
  if (!kind) return AppError::invalid_input("unknown frame kind");
  ServerFrame frame{kind->kind, {}};
  if (kind->field) TCG_TRY(read_member(v, kind->field, frame.text));
  return frame;
}

// RelayTask::on_read skips an absent frame and reads on, so an unknown kind or malformed text does
// not end the connection.
std::optional<ServerFrame> parse_server_frame(const WsMessage& message) {
  if (!message.is_text) return std::nullopt;
  auto frame = read_server_frame(message.data);
  if (!frame.ok()) return std::nullopt;
  return std::move(frame).value();
}

}  // namespace tcg
