#pragma once
// The table camera's call as the window's shell makes it: the session descriptions and signals it
// exchanges with the other player's page, as pure functions over their texts (no GStreamer here, so the
// tests link it).
//
// The shell's media engine always runs every media line as sendrecv and cannot change a line's direction
// later; what the other side must know (whether this side sends, whether it wants to receive) is written
// into the copy of each description the peer gets, and the engine's copy of every description is made
// sendrecv. Descriptions are SDP texts with CRLF or LF line ends; the functions keep the line end they find.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"

namespace tcg::shell::call {

enum class Direction { sendrecv, sendonly, recvonly, inactive };

std::string_view direction_name(Direction d);

// One "m=" section: its kind ("video", "audio", "application"), its a=mid (empty when it has none), its
// direction attribute (sendrecv when it has none, as SDP defines).
struct MediaLine {
  std::string kind;
  std::string mid;
  Direction direction = Direction::sendrecv;
};

std::vector<MediaLine> media_lines(std::string_view sdp);

// The description with the direction of media line i set to directions[i] (the attribute replaced, or added
// after the m= line's own attributes when missing); lines beyond the list keep theirs. A data line
// ("application") has no direction and is left alone.
std::string with_directions(std::string_view sdp, const std::vector<Direction>& directions);

// Every media line sendrecv: the engine's copy of a description.
std::string all_sendrecv(std::string_view sdp);

// What this side says on a line of its own offer: it always wants to receive, and sends when it has media.
Direction offer_direction(bool sending);
// What this side answers on a line the peer offered with `offered`.
Direction answer_direction(Direction offered, bool sending);

// What this side has to send: the page's camera goes on video lines, its microphone on audio lines.
struct Sends {
  bool video = false;
  bool audio = false;
  bool on(std::string_view kind) const;
};
// The direction of each media line of this side's offer, and of its answer to the peer's `offer`.
std::vector<Direction> offer_directions(std::string_view offer, Sends sends);
std::vector<Direction> answer_directions(std::string_view offer, Sends sends);

// The answer with each header extension given the id the offer gave the same extension URI, and extensions
// the offer lacks dropped, media line by media line (an answer may not invent or renumber them).
std::string with_offer_extension_ids(std::string_view answer, std::string_view offer);

// The description with its video and audio lines in one media stream, `stream`, as a browser's page adds
// its camera's tracks: each line's msid (a=msid and a=ssrc msid, which the engine writes only once a line
// has media, each stream of its own) replaced by "a=msid:<stream> <the line's mid>". The peer's page shows
// the first stream of a track as the picture, so its video and sound must share one.
std::string with_one_stream(std::string_view sdp, std::string_view stream);

// The payload type the description gives `encoding` (case-insensitive, "VP8") on media line `index`.
std::optional<int> payload_type(std::string_view sdp, int index, std::string_view encoding);

// ICE candidates: the peer's page names a candidate's media line by its mid (and perhaps its index); the
// engine takes the index. An index given by the peer wins; a mid the description lacks gives nothing.
std::optional<int> mline_index_for(std::string_view sdp, const Json& candidate);
// The mid of media line `index` of the description, or nothing when it has no such line or mid.
std::optional<std::string> mid_for_mline(std::string_view sdp, int index);

// ---- a peer that has gone ----

// The engine notices a peer that vanished (its program killed, its network gone) only after minutes, so the
// call watches what reaches it. While a picture flows either way the peer sends something every second or
// so: its picture, or its receiver's reports on ours. Silent for `quiet` it is "disconnected" (and connected
// again when something arrives); silent for `gone` the call has failed. While nothing flows either way
// nothing is expected, and the silence counts from when a picture flows again.
class SilenceWatch {
 public:
  using Clock = std::chrono::steady_clock;
  enum class Verdict { connected, disconnected, failed };
  static constexpr Clock::duration kQuiet = std::chrono::seconds(5);
  static constexpr Clock::duration kGone = std::chrono::seconds(15);

  explicit SilenceWatch(Clock::duration quiet = kQuiet, Clock::duration gone = kGone) : quiet_(quiet), gone_(gone) {}
  // One look at `now`: `expecting` when a picture flows in either direction, `heard` when something came
  // from the peer since the last look. A failed watch stays failed.
  Verdict look(Clock::time_point now, bool expecting, bool heard);

 private:
  Clock::duration quiet_;
  Clock::duration gone_;
  std::optional<Clock::time_point> last_;
  bool failed_ = false;
};

// ---- the signals the two pages exchange through the core ----

enum class SignalKind { offer, answer, ice, renegotiate };

struct Signal {
  SignalKind kind = SignalKind::renegotiate;
  std::string sdp;  // offer, answer: the description's text
  Json candidate;   // ice: {candidate, sdpMid, sdpMLineIndex, usernameFragment}
};

// A payload from the peer, or nothing when it is to be dropped: not JSON, not an object of a known kind,
// a description whose type is not its kind, an ice signal without a candidate object.
std::optional<Signal> read_signal(std::string_view payload);

std::string description_signal(SignalKind kind, std::string_view sdp);
// A locally gathered candidate as the peer's page takes it. An empty candidate text (the end of gathering)
// gives nothing: the page's own peer connection sends none either.
std::optional<std::string> candidate_signal(std::string_view candidate, int mline_index, std::string_view sdp);
std::string renegotiate_signal();

}  // namespace tcg::shell::call
