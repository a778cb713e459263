/*
 * Reads and rewrites session descriptions as lists of lines, turns call signals into JSON and
 * back, and judges a silent peer. Description functions cut the text with split() and find media
 * sections as index ranges with sections(); those that rewrite it glue the lines together again
 * with join(). The ranges are plain indices, so an insertion or erasure shifts those behind it,
 * and edits made in place run from the last section back. Only SilenceWatch carries state from one
 * call to the next.
 */
#include "shell/call_description.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <map>

namespace tcg::shell::call {

namespace {

// A description cut into lines (without their ends), remembering the end the text used.
struct Lines {
  std::vector<std::string> lines;
  // Stays in force for a text without a single line feed.
  std::string end = "\r\n";
};

Lines split(std::string_view sdp) {
  Lines out;
  const size_t first = sdp.find('\n');
  // The first line end decides for the whole text, so a description with mixed ends comes out of
  // join() uniform.
  if (first != std::string_view::npos && (first == 0 || sdp[first - 1] != '\r')) out.end = "\n";
  size_t at = 0;
  while (at < sdp.size()) {
    size_t nl = sdp.find('\n', at);
    std::string_view line = sdp.substr(at, nl == std::string_view::npos ? std::string_view::npos : nl - at);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    out.lines.emplace_back(line);
    if (nl == std::string_view::npos) break;
    at = nl + 1;
  }
  while (!out.lines.empty() && out.lines.back().empty()) out.lines.pop_back();
  // Empty lines at the tail are gone by now, so join() writes one end after the last real line,
  // whether or not the input closed with one.
  return out;
}

std::string join(const Lines& l) {
  std::string out;
  for (const std::string& line : l.lines) out += line + l.end;
  return out;
}

bool starts(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

std::optional<Direction> direction_of(std::string_view line) {
  if (line == "a=sendrecv") return Direction::sendrecv;
  if (line == "a=sendonly") return Direction::sendonly;
  if (line == "a=recvonly") return Direction::recvonly;
  if (line == "a=inactive") return Direction::inactive;
  return std::nullopt;
}

// The line must begin with "m=", as the starts found by sections() do: "m=video 9 RTP/AVP 96"
// gives "video".
std::string kind_of(std::string_view m_line) {
  std::string_view rest = m_line.substr(2);
  return std::string(rest.substr(0, rest.find(' ')));
}

// The [begin, end) line ranges of the media sections.
std::vector<std::pair<size_t, size_t>> sections(const Lines& l) {
  std::vector<std::pair<size_t, size_t>> out;
  for (size_t i = 0; i < l.lines.size(); ++i) {
    if (!starts(l.lines[i], "m=")) continue;
    // A new "m=" line closes the section before it, and the last one runs to the end: with 10
    // lines and "m=" at 4 and 7, the ranges are [4,7) and [7,10). Lines before the first belong to
    // none.
    if (!out.empty()) out.back().second = i;
    out.emplace_back(i, l.lines.size());
  }
  return out;
}

std::optional<int> to_int(std::string_view s) {
  int v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // The number must fill the whole text: "96x", an empty text and a value too large for int all
  // give nothing.
  if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
  return v;
}

bool same_text_ignoring_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           // The casts matter: tolower() is undefined for a negative char, which a byte beyond
           // ASCII can be.
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// "a=extmap:ID[/direction] URI [attributes]" -> {id, URI}.
std::optional<std::pair<int, std::string>> extmap(std::string_view line) {
  if (!starts(line, "a=extmap:")) return std::nullopt;
  std::string_view rest = line.substr(9);
  const size_t space = rest.find(' ');
  if (space == std::string_view::npos) return std::nullopt;
  std::string_view id = rest.substr(0, space);
  // Cuts off a direction: "3/recvonly" becomes "3". Without a slash find() gives npos and the id
  // stays whole.
  id = id.substr(0, id.find('/'));
  auto n = to_int(id);
  if (!n) return std::nullopt;
  std::string_view uri = rest.substr(space + 1);
  uri = uri.substr(0, uri.find(' '));
  return std::make_pair(*n, std::string(uri));
}

}  // namespace

std::string_view direction_name(Direction d) {
  switch (d) {
    case Direction::sendrecv: return "sendrecv";
    case Direction::sendonly: return "sendonly";
    case Direction::recvonly: return "recvonly";
    case Direction::inactive: return "inactive";
  }
  // Reached only by a value outside the enumerators.
  return "sendrecv";
}

std::vector<MediaLine> media_lines(std::string_view sdp) {
  const Lines l = split(sdp);
  std::vector<MediaLine> out;
  for (auto [begin, end] : sections(l)) {
    MediaLine m;
    m.kind = kind_of(l.lines[begin]);
    for (size_t i = begin + 1; i < end; ++i) {
      if (starts(l.lines[i], "a=mid:")) m.mid = l.lines[i].substr(6);
      if (auto d = direction_of(l.lines[i])) m.direction = *d;
    }
    out.push_back(std::move(m));
  }
  return out;
}

std::string with_directions(std::string_view sdp, const std::vector<Direction>& directions) {
  Lines l = split(sdp);
  auto found = sections(l);
  // From the last section back, so inserted lines leave the earlier ranges in place.
  for (size_t s = std::min(found.size(), directions.size()); s-- > 0;) {
    auto [begin, end] = found[s];
    if (kind_of(l.lines[begin]) == "application") continue;
    const std::string wanted = "a=" + std::string(direction_name(directions[s]));
    bool replaced = false;
    // Runs on after a match, so a section with several direction attributes does not keep an old
    // one that contradicts the new.
    for (size_t i = begin + 1; i < end; ++i) {
      if (!direction_of(l.lines[i])) continue;
      l.lines[i] = wanted;
      replaced = true;
    }
    if (!replaced) {
      // After the section's c=, b= and the first attributes: where SDP writers put it, before the codecs.
      size_t at = begin + 1;
      while (at < end && !starts(l.lines[at], "a=")) ++at;
      l.lines.insert(l.lines.begin() + static_cast<std::ptrdiff_t>(at), wanted);
    }
  }
  return join(l);
}

std::string all_sendrecv(std::string_view sdp) {
  // The list is as long as the number of sections, so no line is left beyond its end.
  return with_directions(sdp, std::vector<Direction>(media_lines(sdp).size(), Direction::sendrecv));
}

Direction offer_direction(bool sending) { return sending ? Direction::sendrecv : Direction::recvonly; }

// Each side's sending needs the other's receiving. Offered sendonly, the answer is recvonly even
// with media to send; offered recvonly with nothing to send, it is inactive.
Direction answer_direction(Direction offered, bool sending) {
  const bool peer_sends = offered == Direction::sendrecv || offered == Direction::sendonly;
  const bool peer_receives = offered == Direction::sendrecv || offered == Direction::recvonly;
  const bool send = sending && peer_receives;
  if (send && peer_sends) return Direction::sendrecv;
  if (send) return Direction::sendonly;
  if (peer_sends) return Direction::recvonly;
  return Direction::inactive;
}

// Any other kind counts as not sending. A data line thus gets an entry too, which keeps the lists
// in step with the section indices; with_directions() passes over it.
bool Sends::on(std::string_view kind) const { return (kind == "video" && video) || (kind == "audio" && audio); }

std::vector<Direction> offer_directions(std::string_view offer, Sends sends) {
  std::vector<Direction> out;
  for (const auto& line : media_lines(offer)) out.push_back(offer_direction(sends.on(line.kind)));
  return out;
}

std::vector<Direction> answer_directions(std::string_view offer, Sends sends) {
  std::vector<Direction> out;
  for (const auto& line : media_lines(offer)) out.push_back(answer_direction(line.direction, sends.on(line.kind)));
  return out;
}

// Collects URI-to-id maps per offer section, then copies the answer line by line into a new list.
// The answer's own list stays unchanged meanwhile, so its section ranges hold throughout. Sections
// are paired by position, not by mid.
std::string with_offer_extension_ids(std::string_view answer, std::string_view offer) {
  const Lines o = split(offer);
  std::vector<std::map<std::string, int>> offered;
  for (auto [begin, end] : sections(o)) {
    std::map<std::string, int> ids;
    // When a section offers one URI twice, emplace() keeps the first id.
    for (size_t i = begin + 1; i < end; ++i)
      if (auto e = extmap(o.lines[i])) ids.emplace(e->second, e->first);
    offered.push_back(std::move(ids));
  }
  Lines a = split(answer);
  auto found = sections(a);
  std::vector<std::string> kept;
  kept.reserve(a.lines.size());
  size_t section = 0;
  for (size_t i = 0; i < a.lines.size(); ++i) {
    while (section < found.size() && i >= found[section].second) ++section;
    // Extension lines ahead of the first section are not inside any, and are kept as they stand.
    const bool inside = section < found.size() && i > found[section].first;
    auto e = inside ? extmap(a.lines[i]) : std::nullopt;
    if (!e) {
      kept.push_back(a.lines[i]);
      continue;
    }
    // An answer section with no counterpart in the offer loses all its extension lines.
    if (section >= offered.size()) continue;
    auto id = offered[section].find(e->second);
    if (id == offered[section].end()) continue;
    // Only the number changes: "a=extmap:" ID rest-of-line, where the id may carry "/direction".
    const std::string& line = a.lines[i];
    // The search starts behind the 9 characters of "a=extmap:". It always finds something, since
    // extmap() accepts only a line with a space after the id. With 5 offered, "a=extmap:3/recvonly
    // URI" becomes "a=extmap:5/recvonly URI".
    const size_t number_end = line.find_first_of("/ ", 9);
    kept.push_back("a=extmap:" + std::to_string(id->second) + line.substr(number_end));
  }
  a.lines = std::move(kept);
  return join(a);
}

std::string with_one_stream(std::string_view sdp, std::string_view stream) {
  Lines l = split(sdp);
  auto found = sections(l);
  // From the last section back, so changed line counts leave the earlier ranges in place.
  for (size_t s = found.size(); s-- > 0;) {
    auto [begin, end] = found[s];
    const std::string kind = kind_of(l.lines[begin]);
    if (kind != "video" && kind != "audio") continue;
    // The name used when the section has no mid: kind and section index, such as "video1".
    std::string track = kind + std::to_string(s);
    // Walks backwards so that an erasure moves only lines already visited.
    for (size_t i = end; i-- > begin + 1;) {
      const std::string& line = l.lines[i];
      if (starts(line, "a=mid:")) track = line.substr(6);
      // Other a=ssrc lines, such as those with a cname, stay.
      const bool ssrc_msid = starts(line, "a=ssrc:") && line.find(" msid:") != std::string::npos;
      if (starts(line, "a=msid:") || ssrc_msid) {
        // This ends the use of `line`, a reference into the list; the track name was copied out
        // before.
        l.lines.erase(l.lines.begin() + static_cast<std::ptrdiff_t>(i));
        // Keeps `end` on the section's true end, where the new msid line goes in below.
        --end;
      }
    }
    l.lines.insert(l.lines.begin() + static_cast<std::ptrdiff_t>(end), "a=msid:" + std::string(stream) + " " + track);
  }
  return join(l);
}

std::optional<int> payload_type(std::string_view sdp, int index, std::string_view encoding) {
  const Lines l = split(sdp);
  auto found = sections(l);
  if (index < 0 || static_cast<size_t>(index) >= found.size()) return std::nullopt;
  auto [begin, end] = found[static_cast<size_t>(index)];
  for (size_t i = begin + 1; i < end; ++i) {
    std::string_view line = l.lines[i];
    if (!starts(line, "a=rtpmap:")) continue;
    std::string_view rest = line.substr(9);
    const size_t space = rest.find(' ');
    if (space == std::string_view::npos) continue;
    std::string_view name = rest.substr(space + 1);
    name = name.substr(0, name.find('/'));
    // The first matching codec decides: "a=rtpmap:96 VP8/90000" gives 96 for "vp8". If its number
    // cannot be read the result is nothing, and later lines are not tried.
    if (same_text_ignoring_case(name, encoding)) return to_int(rest.substr(0, space));
  }
  return std::nullopt;
}

std::optional<int> mline_index_for(std::string_view sdp, const Json& candidate) {
  if (!candidate.is_object()) return std::nullopt;
  const int count = static_cast<int>(media_lines(sdp).size());
  if (auto it = candidate.find("sdpMLineIndex"); it != candidate.end() && it->is_number_integer()) {
    // Compared as long long before narrowing, so a huge index cannot wrap into the valid range.
    // One out of range falls through to the mid.
    const auto index = it->get<long long>();
    if (index >= 0 && index < count) return static_cast<int>(index);
  }
  if (auto it = candidate.find("sdpMid"); it != candidate.end() && it->is_string()) {
    const std::string mid = it->get<std::string>();
    const auto lines = media_lines(sdp);
    // An empty mid must not match, or it would pick the first line that has none.
    for (size_t i = 0; i < lines.size(); ++i)
      if (!mid.empty() && lines[i].mid == mid) return static_cast<int>(i);
  }
  return std::nullopt;
}

std::optional<std::string> mid_for_mline(std::string_view sdp, int index) {
  const auto lines = media_lines(sdp);
  if (index < 0 || static_cast<size_t>(index) >= lines.size() || lines[static_cast<size_t>(index)].mid.empty())
    return std::nullopt;
  return lines[static_cast<size_t>(index)].mid;
}

std::optional<Signal> read_signal(std::string_view payload) {
  auto parsed = parse_json(payload);
  if (!parsed || !parsed->is_object()) return std::nullopt;
  const Json& v = *parsed;
  auto kind = v.find("kind");
  if (kind == v.end() || !kind->is_string()) return std::nullopt;
  const std::string k = kind->get<std::string>();
  Signal s;
  if (k == "offer" || k == "answer") {
    s.kind = k == "offer" ? SignalKind::offer : SignalKind::answer;
    auto d = v.find("sdp");
    if (d == v.end() || !d->is_object()) return std::nullopt;
    auto type = d->find("type");
    auto text = d->find("sdp");
    // The inner type has to repeat the outer kind; an "offer" wrapping an "answer" is dropped.
    if (type == d->end() || !type->is_string() || type->get<std::string>() != k) return std::nullopt;
    if (text == d->end() || !text->is_string()) return std::nullopt;
    s.sdp = text->get<std::string>();
    return s;
  }
  if (k == "ice") {
    auto c = v.find("candidate");
    if (c == v.end() || !c->is_object()) return std::nullopt;
    s.kind = SignalKind::ice;
    // Taken over as it came: its fields are not checked here, and mline_index_for() tests those it
    // reads.
    s.candidate = *c;
    return s;
  }
  // A fresh Signal already has this kind.
  if (k == "renegotiate") return s;
  return std::nullopt;
}

std::string description_signal(SignalKind kind, std::string_view sdp) {
  // Any kind but offer is written as "answer", so pass only those two.
  const char* type = kind == SignalKind::offer ? "offer" : "answer";
  return json_text(Json{{"kind", type}, {"sdp", Json{{"type", type}, {"sdp", std::string(sdp)}}}});
}

std::optional<std::string> candidate_signal(std::string_view candidate, int mline_index, std::string_view sdp) {
  if (candidate.empty()) return std::nullopt;
  Json c{{"candidate", std::string(candidate)}};
  if (auto mid = mid_for_mline(sdp, mline_index)) c["sdpMid"] = *mid;
  else c["sdpMid"] = nullptr;
  c["sdpMLineIndex"] = mline_index;
  return json_text(Json{{"kind", "ice"}, {"candidate", std::move(c)}});
}

std::string renegotiate_signal() { return json_text(Json{{"kind", "renegotiate"}}); }

SilenceWatch::Verdict SilenceWatch::look(Clock::time_point now, bool expecting, bool heard) {
  if (failed_) return Verdict::failed;
  // The first look, anything heard, or nothing expected restarts the silence at `now`.
  if (!expecting || heard || !last_) {
    last_ = now;
    return Verdict::connected;
  }
  const auto silent = now - *last_;
  // Tested before the quiet limit, which so long a silence would normally pass as well. With the
  // defaults, 4 s of silence is connected, 5 s disconnected and 15 s failed, for good.
  if (silent >= gone_) {
    failed_ = true;
    return Verdict::failed;
  }
  return silent >= quiet_ ? Verdict::disconnected : Verdict::connected;
}

}  // namespace tcg::shell::call
