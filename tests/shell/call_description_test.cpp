// The window's own call: direction lines, header-extension ids, payload types, candidate lines and the
// signal payloads, over descriptions shaped like the ones a browser and the media engine write.
#include <gtest/gtest.h>

#include "shell/call_description.hpp"

namespace tcg::shell::call {
namespace {

// A browser's offer: video with two header extensions, audio recvonly, then a data line.
const std::string kOffer =
    "v=0\r\n"
    "o=- 1 2 IN IP4 127.0.0.1\r\n"
    "s=-\r\n"
    "t=0 0\r\n"
    "a=group:BUNDLE 0 1 2\r\n"
    "m=video 9 UDP/TLS/RTP/SAVPF 96 97\r\n"
    "c=IN IP4 0.0.0.0\r\n"
    "a=mid:0\r\n"
    "a=extmap:3 http://www.ietf.org/id/draft-holmer-rmcat-transport-wide-cc-extensions-01\r\n"
    "a=extmap:9/sendrecv urn:ietf:params:rtp-hdrext:sdes:mid\r\n"
    "a=sendrecv\r\n"
    "a=rtpmap:96 VP8/90000\r\n"
    "a=rtpmap:97 rtx/90000\r\n"
    "m=audio 9 UDP/TLS/RTP/SAVPF 111\r\n"
    "c=IN IP4 0.0.0.0\r\n"
    "a=mid:1\r\n"
    "a=extmap:9 urn:ietf:params:rtp-hdrext:sdes:mid\r\n"
    "a=recvonly\r\n"
    "a=rtpmap:111 opus/48000/2\r\n"
    "m=application 9 UDP/DTLS/SCTP webrtc-datachannel\r\n"
    "a=mid:2\r\n";

// kOffer exercises the three ways a line can state its direction: sendrecv written out on video,
// recvonly on audio, and nothing at all on the data line. Lines come back in the order they stand
// in the text, and that order is the index the other functions take.
TEST(CallDescription, ReadsEachMediaLine) {
  auto lines = media_lines(kOffer);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].kind, "video");
  EXPECT_EQ(lines[0].mid, "0");
  EXPECT_EQ(lines[0].direction, Direction::sendrecv);
  EXPECT_EQ(lines[1].kind, "audio");
  EXPECT_EQ(lines[1].direction, Direction::recvonly);
  EXPECT_EQ(lines[2].kind, "application");
  // A line without a direction attribute is sendrecv; a description with LF ends reads the same.
  auto lf = media_lines("v=0\nm=video 9 RTP/AVP 96\na=rtpmap:96 VP8/90000\n");
  // The session part before the first m= line (here just v=0) yields no entry, so one m= line
  // gives exactly one result.
  ASSERT_EQ(lf.size(), 1u);
  EXPECT_EQ(lf[0].direction, Direction::sendrecv);
  // A line without a=mid reads as an empty mid, not as an error. mid_for_mline reports the same
  // situation as nullopt.
  EXPECT_EQ(lf[0].mid, "");
}

TEST(CallDescription, SetsDirectionsPerLineAndKeepsEverythingElse) {
  struct Case {
    const char* name;
    std::vector<Direction> directions;
    std::vector<Direction> expected;  // what the result reads as, line by line (the data line is sendrecv)
  };
  const Case cases[] = {
      {"both sendrecv",
       {Direction::sendrecv, Direction::sendrecv},
       {Direction::sendrecv, Direction::sendrecv, Direction::sendrecv}},
      {"video receive only",
       {Direction::recvonly, Direction::recvonly},
       {Direction::recvonly, Direction::recvonly, Direction::sendrecv}},
      {"send video, no audio",
       {Direction::sendonly, Direction::inactive},
       {Direction::sendonly, Direction::inactive, Direction::sendrecv}},
      {"a short list leaves the rest",
       {Direction::inactive},
       {Direction::inactive, Direction::recvonly, Direction::sendrecv}},
  };
  for (const Case& c : cases) {
    const std::string out = with_directions(kOffer, c.directions);
    // The result is judged by reading it back with media_lines, so the table checks what a
    // receiver of the text would understand, not how the text was edited.
    auto lines = media_lines(out);
    ASSERT_EQ(lines.size(), 3u) << c.name;
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(lines[i].direction, c.expected[i]) << c.name << " line " << i;
    // One direction attribute per media line, no data line given one, codecs and ids untouched.
    EXPECT_EQ(out.find("a=sendrecv\r\na=sendrecv"), std::string::npos) << c.name;
    EXPECT_NE(out.find("a=rtpmap:96 VP8/90000\r\n"), std::string::npos) << c.name;
    EXPECT_NE(out.find("a=extmap:9/sendrecv urn:ietf:params:rtp-hdrext:sdes:mid\r\n"), std::string::npos) << c.name;
    // The data section is the last in kOffer, so the substring from its m= line to the end is the
    // whole section. An exact comparison therefore catches a direction attribute added anywhere in
    // it, which the sendrecv default would hide from the loop above.
    EXPECT_EQ(out.substr(out.find("m=application")), "m=application 9 UDP/DTLS/SCTP webrtc-datachannel\r\na=mid:2\r\n")
        << c.name;
  }
}

TEST(CallDescription, AddsAMissingDirectionBeforeTheCodecs) {
  // This description has no direction attribute, so with_directions has to insert a line instead
  // of replacing one. It also uses bare LF ends, which the result must keep.
  const std::string bare = "v=0\nm=video 9 RTP/AVP 96\nc=IN IP4 0.0.0.0\na=mid:v\na=rtpmap:96 VP8/90000\n";
  const std::string out = with_directions(bare, {Direction::recvonly});
  // The new attribute goes directly after the c= line and before the first a= line of the section.
  // The m= and c= lines have to stay ahead of the attributes, as SDP fixes that order within a
  // media section.
  EXPECT_EQ(out, "v=0\nm=video 9 RTP/AVP 96\nc=IN IP4 0.0.0.0\na=recvonly\na=mid:v\na=rtpmap:96 VP8/90000\n");
  // Starting from the recvonly text just made, the existing attribute is replaced where it stands.
  // A second one beside it would leave the line with two contradicting directions.
  EXPECT_EQ(all_sendrecv(out),
            "v=0\nm=video 9 RTP/AVP 96\nc=IN IP4 0.0.0.0\na=sendrecv\na=mid:v\na=rtpmap:96 VP8/90000\n");
}

TEST(CallDescription, EngineCopyIsAlwaysSendrecv) {
  // kOffer's audio line is recvonly, so it is the one that has to change here. Video already says
  // sendrecv, and the data line reads so by default.
  for (const auto& line : media_lines(all_sendrecv(kOffer))) EXPECT_EQ(line.direction, Direction::sendrecv);
}

TEST(CallDescription, DirectionsFollowWhoSendsAndWhoReceives) {
  // An offer always leaves room to receive: sending adds the send half, and not sending gives
  // recvonly, never inactive.
  EXPECT_EQ(offer_direction(true), Direction::sendrecv);
  EXPECT_EQ(offer_direction(false), Direction::recvonly);
  struct Case {
    Direction offered;
    bool sending;
    Direction answer;
  };
  // An answer may send only if the offerer receives, and receives only if the offerer sends.
  // Offered recvonly, a sending side answers sendonly and a silent one inactive. Offered sendonly,
  // the answer is recvonly whether or not this side has something to send, and inactive stays
  // inactive.
  const Case cases[] = {
      {Direction::sendrecv, true, Direction::sendrecv}, {Direction::sendrecv, false, Direction::recvonly},
      {Direction::recvonly, true, Direction::sendonly}, {Direction::recvonly, false, Direction::inactive},
      {Direction::sendonly, true, Direction::recvonly}, {Direction::sendonly, false, Direction::recvonly},
      {Direction::inactive, true, Direction::inactive}, {Direction::inactive, false, Direction::inactive},
  };
  for (const Case& c : cases)
    EXPECT_EQ(answer_direction(c.offered, c.sending), c.answer)
        << direction_name(c.offered) << (c.sending ? " sending" : " not sending");
}

// The camera goes on video lines and the microphone on audio lines, each on its own: a microphone without a
// camera must not claim video, nor a camera claim sound.
TEST(CallDescription, EachLineSaysWhatThisSideSendsOnIt) {
  using D = Direction;
  // One set of sends is tried in both roles, because the same camera and microphone give different
  // directions when offering and when answering.
  struct Case {
    Sends sends;
    std::vector<D> offer;   // this side's offer of kOffer's lines
    std::vector<D> answer;  // this side's answer to kOffer (video sendrecv, audio recvonly)
  };
  // Take the microphone-only row. As an offer, video is recvonly and audio sendrecv. As an answer,
  // video was offered sendrecv and no camera sends, so it is recvonly; audio was offered recvonly
  // and the microphone sends, so it is sendonly.
  const Case cases[] = {
      {{false, false}, {D::recvonly, D::recvonly}, {D::recvonly, D::inactive}},
      {{true, false}, {D::sendrecv, D::recvonly}, {D::sendrecv, D::inactive}},
      {{false, true}, {D::recvonly, D::sendrecv}, {D::recvonly, D::sendonly}},
      {{true, true}, {D::sendrecv, D::sendrecv}, {D::sendrecv, D::sendonly}},
  };
  for (const Case& c : cases) {
    const std::string name =
        std::string(c.sends.video ? "camera" : "no camera") + (c.sends.audio ? ", microphone" : "");
    // Both roles go through the same checks. std::pair deduces value types here, so each pair
    // holds its own copies of the vectors and the references bound in the loop stay valid for its
    // body.
    for (const auto& [directions, expected] : {std::pair{offer_directions(kOffer, c.sends), c.offer},
                                               std::pair{answer_directions(kOffer, c.sends), c.answer}}) {
      // The directions are written into kOffer and read back, so the check covers the text that
      // results. A list that came out too short would leave a line with kOffer's own direction,
      // which most rows would show as a mismatch.
      const auto lines = media_lines(with_directions(kOffer, directions));
      ASSERT_EQ(lines.size(), 3u) << name;
      EXPECT_EQ(lines[0].direction, expected[0]) << name << ": video";
      EXPECT_EQ(lines[1].direction, expected[1]) << name << ": audio";
    }
  }
}

TEST(CallDescription, AnswerTakesTheOffersExtensionIds) {
  // The engine numbered the same extensions its own way and added one the offer lacks.
  const std::string answer =
      "v=0\r\n"
      "m=video 9 UDP/TLS/RTP/SAVPF 96\r\n"
      "a=mid:0\r\n"
      "a=extmap:1 urn:ietf:params:rtp-hdrext:sdes:mid\r\n"
      "a=extmap:2/recvonly http://www.ietf.org/id/draft-holmer-rmcat-transport-wide-cc-extensions-01\r\n"
      "a=extmap:4 urn:ietf:params:rtp-hdrext:toffset\r\n"
      "a=rtpmap:96 VP8/90000\r\n"
      "m=audio 9 UDP/TLS/RTP/SAVPF 111\r\n"
      "a=mid:1\r\n"
      "a=extmap:5 urn:ietf:params:rtp-hdrext:sdes:mid\r\n"
      "a=extmap:3 http://www.ietf.org/id/draft-holmer-rmcat-transport-wide-cc-extensions-01\r\n";
  // Extensions are matched by URI, line by line. On video the mid extension goes from 1 to 9, the
  // transport-wide one from 2 to 3 with its /recvonly suffix kept, and toffset is dropped because
  // the offer lacks it. On audio 5 becomes 9, and the transport-wide entry is dropped although the
  // offer has it on video, since the offer's audio line does not list it.
  const std::string out = with_offer_extension_ids(answer, kOffer);
  EXPECT_EQ(out,
            "v=0\r\n"
            "m=video 9 UDP/TLS/RTP/SAVPF 96\r\n"
            "a=mid:0\r\n"
            "a=extmap:9 urn:ietf:params:rtp-hdrext:sdes:mid\r\n"
            "a=extmap:3/recvonly http://www.ietf.org/id/draft-holmer-rmcat-transport-wide-cc-extensions-01\r\n"
            "a=rtpmap:96 VP8/90000\r\n"
            "m=audio 9 UDP/TLS/RTP/SAVPF 111\r\n"
            "a=mid:1\r\n"
            "a=extmap:9 urn:ietf:params:rtp-hdrext:sdes:mid\r\n");
  // An answer without extensions is unchanged.
  const std::string plain = "v=0\r\nm=video 9 RTP/AVP 96\r\na=rtpmap:96 VP8/90000\r\n";
  // The offer's extensions are not added to an answer that names none: ids are only renumbered or
  // removed.
  EXPECT_EQ(with_offer_extension_ids(plain, kOffer), plain);
}

TEST(CallDescription, VideoAndSoundGoInOneStream) {
  // The engine's way: a stream named per line, and only on a line that already has media.
  const std::string engine =
      "v=0\n"
      "m=video 9 UDP/TLS/RTP/SAVPF 96\n"
      "a=sendrecv\n"
      "a=rtpmap:96 VP8/90000\n"
      "a=ssrc:11 msid:user1@host-a webrtctransceiver0\n"
      "a=ssrc:11 cname:user1@host-a\n"
      "a=mid:video0\n"
      "m=audio 0 UDP/TLS/RTP/SAVPF 111\n"
      "a=msid:other track\n"
      "a=rtpmap:111 OPUS/48000/2\n"
      "a=mid:audio1\n"
      "m=application 9 UDP/DTLS/SCTP webrtc-datachannel\n"
      "a=mid:2\n";
  // Older stream names go first: the msid on the ssrc line and the a=msid line are removed, while
  // the cname on the same ssrc stays. Then each audio or video section ends with one a=msid made
  // of the shared stream name and that line's mid as the track, such as "table video0". The audio
  // line gets it even with port 0, and the data line gets none.
  EXPECT_EQ(with_one_stream(engine, "table"),
            "v=0\n"
            "m=video 9 UDP/TLS/RTP/SAVPF 96\n"
            "a=sendrecv\n"
            "a=rtpmap:96 VP8/90000\n"
            "a=ssrc:11 cname:user1@host-a\n"
            "a=mid:video0\n"
            "a=msid:table video0\n"
            "m=audio 0 UDP/TLS/RTP/SAVPF 111\n"
            "a=rtpmap:111 OPUS/48000/2\n"
            "a=mid:audio1\n"
            "a=msid:table audio1\n"
            "m=application 9 UDP/DTLS/SCTP webrtc-datachannel\n"
            "a=mid:2\n");
  // A line with no media yet gets the stream too; the same description again is unchanged.
  const std::string once = with_one_stream(kOffer, "table");
  // kOffer names no stream at all and uses CRLF ends, so these checks cover the other starting
  // point: the mid lines survive, and the added lines end in CRLF like their neighbours.
  EXPECT_NE(once.find("a=mid:0\r\n"), std::string::npos);
  EXPECT_NE(once.find("a=msid:table 0\r\n"), std::string::npos);
  EXPECT_NE(once.find("a=msid:table 1\r\n"), std::string::npos);
  // Repeating the call must not pile up a second a=msid line, so a description can pass through
  // here more than once.
  EXPECT_EQ(with_one_stream(once, "table"), once);
}

TEST(CallDescription, FindsPayloadTypesByEncoding) {
  // The second argument is the media line's index, and the number comes from that line's rtpmap:
  // "a=rtpmap:96 VP8/90000" gives 96. Encoding names compare without regard to case, so "OPUS"
  // finds "opus/48000/2".
  EXPECT_EQ(payload_type(kOffer, 0, "VP8"), 96);
  EXPECT_EQ(payload_type(kOffer, 0, "vp8"), 96);
  EXPECT_EQ(payload_type(kOffer, 1, "OPUS"), 111);
  EXPECT_EQ(payload_type(kOffer, 1, "VP8"), std::nullopt);
  EXPECT_EQ(payload_type(kOffer, 7, "VP8"), std::nullopt);
  EXPECT_EQ(payload_type(kOffer, -1, "VP8"), std::nullopt);
}

TEST(CallDescription, MapsCandidatesBetweenMidAndLineIndex) {
  struct Case {
    const char* name;
    Json candidate;
    std::optional<int> index;
  };
  // A usable sdpMLineIndex wins over the mid: index 1 with mid "0" gives 1. A missing, null or
  // out-of-range index falls back to looking up the mid, and if that is unknown, empty or absent
  // there is no answer. A candidate that is not a JSON object also gives nullopt.
  const Case cases[] = {
      {"index given", Json{{"candidate", "candidate:1"}, {"sdpMLineIndex", 1}, {"sdpMid", "0"}}, 1},
      {"mid only", Json{{"candidate", "candidate:1"}, {"sdpMid", "1"}}, 1},
      {"null index, mid", Json{{"candidate", "candidate:1"}, {"sdpMLineIndex", nullptr}, {"sdpMid", "2"}}, 2},
      {"index out of range falls back to mid", Json{{"sdpMLineIndex", 9}, {"sdpMid", "0"}}, 0},
      {"unknown mid", Json{{"candidate", "candidate:1"}, {"sdpMid", "video"}}, std::nullopt},
      {"empty mid", Json{{"candidate", "candidate:1"}, {"sdpMid", ""}}, std::nullopt},
      {"neither", Json{{"candidate", "candidate:1"}}, std::nullopt},
      {"not an object", Json("candidate:1"), std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(mline_index_for(kOffer, c.candidate), c.index) << c.name;
  // The opposite lookup, from index to mid. Index 3 is one past kOffer's last line, and a line
  // that has no a=mid gives nullopt, not an empty string.
  EXPECT_EQ(mid_for_mline(kOffer, 1), "1");
  EXPECT_EQ(mid_for_mline(kOffer, 3), std::nullopt);
  EXPECT_EQ(mid_for_mline("v=0\r\nm=video 9 RTP/AVP 96\r\n", 0), std::nullopt);
}

TEST(CallSignals, ReadsTheFourKindsAndDropsTheRest) {
  struct Case {
    const char* payload;
    std::optional<SignalKind> kind;
  };
  // The kind alone is not enough. An offer or answer needs an sdp object whose type agrees with
  // the kind and which carries the text, and ice needs a candidate object. Only renegotiate stands
  // without a body.
  const Case cases[] = {
      {R"({"kind":"offer","sdp":{"type":"offer","sdp":"v=0\r\n"}})", SignalKind::offer},
      {R"({"kind":"answer","sdp":{"type":"answer","sdp":"v=0\r\n"}})", SignalKind::answer},
      {R"({"kind":"ice","candidate":{"candidate":"candidate:1","sdpMid":"0"}})", SignalKind::ice},
      {R"({"kind":"renegotiate"})", SignalKind::renegotiate},
      {"", std::nullopt},
      {"not json", std::nullopt},
      {"[1,2]", std::nullopt},
      {R"({"kind":"hello"})", std::nullopt},
      {R"({"kind":7})", std::nullopt},
      {R"({"kind":"offer","sdp":{"type":"answer","sdp":"v=0"}})", std::nullopt},
      {R"({"kind":"answer","sdp":{"type":"answer"}})", std::nullopt},
      {R"({"kind":"offer","sdp":"v=0"})", std::nullopt},
      {R"({"kind":"ice","candidate":"candidate:1"})", std::nullopt},
      {R"({"kind":"ice"})", std::nullopt},
  };
  for (const Case& c : cases) {
    auto s = read_signal(c.payload);
    // ASSERT leaves the test on a mismatch, so past this point c.kind holds a value whenever s
    // does and the dereference below is sound.
    ASSERT_EQ(s.has_value(), c.kind.has_value()) << c.payload;
    if (s) {
      EXPECT_EQ(s->kind, *c.kind) << c.payload;
    }
  }
  // Inside the raw literal \r\n is still a JSON escape. The parser turns it into real line ends,
  // so the sdp compares equal to an ordinary string with CR and LF.
  EXPECT_EQ(read_signal(R"({"kind":"offer","sdp":{"type":"offer","sdp":"v=0\r\n"}})")->sdp, "v=0\r\n");
}

TEST(CallSignals, WritesWhatThePeersPageReads) {
  // These are comparisons of whole strings, so key order and the absence of spaces count too, not
  // just the content.
  EXPECT_EQ(description_signal(SignalKind::offer, "v=0\r\n"),
            R"({"kind":"offer","sdp":{"type":"offer","sdp":"v=0\r\n"}})");
  EXPECT_EQ(description_signal(SignalKind::answer, "v=0\r\n"),
            R"({"kind":"answer","sdp":{"type":"answer","sdp":"v=0\r\n"}})");
  EXPECT_EQ(renegotiate_signal(), R"({"kind":"renegotiate"})");
  EXPECT_EQ(
      candidate_signal("candidate:1 1 UDP 1 127.0.0.1 5000 typ host", 1, kOffer),
      R"({"kind":"ice","candidate":{"candidate":"candidate:1 1 UDP 1 127.0.0.1 5000 typ host","sdpMid":"1","sdpMLineIndex":1}})");
  // Index 5 has no line in kOffer. The candidate is still written, with its index kept and a null
  // sdpMid, whereas an empty candidate text gives no signal at all.
  EXPECT_EQ(candidate_signal("candidate:2", 5, kOffer),
            R"({"kind":"ice","candidate":{"candidate":"candidate:2","sdpMid":null,"sdpMLineIndex":5}})");
  EXPECT_EQ(candidate_signal("", 0, kOffer), std::nullopt);
  // What is written reads back as the same signal.
  auto back = read_signal(*candidate_signal("candidate:1", 0, kOffer));
  // ASSERT rather than EXPECT, because the next line dereferences the result.
  ASSERT_TRUE(back);
  EXPECT_EQ(mline_index_for(kOffer, back->candidate), 0);
}

// A silent peer: each step is one look, `at` seconds after the first, with what flowed and was heard.
TEST(CallSilence, AVanishedPeerIsDisconnectedThenFailed) {
  using V = SilenceWatch::Verdict;
  // expecting says whether media should be arriving at this look, and heard whether any did. The
  // verdict depends on the earlier steps too, so the order of steps matters.
  struct Step {
    double at;
    bool expecting;
    bool heard;
    V verdict;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
  };
  // Silence counts from the last look that heard something, or from the first look if none did. At
  // 4.9 s the verdict is still connected, at 5 s disconnected, at 15 s failed. Being heard clears
  // disconnected and restarts the count: heard at 9, the look at 13 is only 4 s on. Failed is
  // final, even if sound returns at 16. A look that expects nothing restarts the count as well, so
  // after 60 the limit falls at 65.
  const Case cases[] = {
      {"heard every second",
       {{0, true, true, V::connected}, {1, true, true, V::connected}, {30, true, true, V::connected}}},
      {"silent, then back",
       {{0, true, true, V::connected},
        {4.9, true, false, V::connected},
        {5, true, false, V::disconnected},
        {9, true, true, V::connected},
        {13, true, false, V::connected}}},
      {"silent until gone, and gone for good",
       {{0, true, true, V::connected},
        {6, true, false, V::disconnected},
        {15, true, false, V::failed},
        {16, true, true, V::failed}}},
      // Both cameras off: nothing is expected, and the silence counts from when a picture flows again.
      {"nothing flows",
       {{0, true, true, V::connected},
        {1, false, false, V::connected},
        {60, false, false, V::connected},
        {64, true, false, V::connected},
        {65, true, false, V::disconnected}}},
      {"silent from the first look", {{0, true, false, V::connected}, {15, true, false, V::failed}}},
  };
  for (const Case& c : cases) {
    // The watch remembers earlier looks and never leaves failed, so each case needs a new one.
    SilenceWatch watch;
    const auto start = SilenceWatch::Clock::time_point{} + std::chrono::hours(1);
    for (const Step& step : c.steps) {
      // Fractional seconds do not convert implicitly to a clock duration counted in whole ticks,
      // hence the explicit cast. It rounds toward zero, so 4.9 s stays below the 5 s limit.
      const auto now =
          start + std::chrono::duration_cast<SilenceWatch::Clock::duration>(std::chrono::duration<double>(step.at));
      EXPECT_EQ(watch.look(now, step.expecting, step.heard), step.verdict) << c.name << " at " << step.at << " s";
    }
  }
}

}  // namespace
}  // namespace tcg::shell::call
