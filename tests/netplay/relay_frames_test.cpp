// Relay frames: the exact bytes the program sends and what it takes from the relay.
#include <gtest/gtest.h>

#include "netplay/protocol.hpp"
#include "netplay/relay_frames.hpp"

namespace tcg {
namespace {

// Checks both directions of the relay's JSON frames: client frames against exact text, and server
// frames against the kind and single text they parse to, or nothing when refused. A peer message
// travels as a string inside a data frame's payload, which is why its quotes appear escaped.
TEST(RelayFrames, ClientFramesExactBytes) {
  const std::string token(48, 'a');
  EXPECT_EQ(write_client_frame(relay::Host{token}), R"({"t":"host","v":1,"token":")" + token + R"("})");
  EXPECT_EQ(write_client_frame(relay::Join{token, "ABCDE-FGHIJ"}),
            R"({"t":"join","v":1,"token":")" + token + R"(","code":"ABCDE-FGHIJ"})");
  EXPECT_EQ(write_client_frame(relay::Data{write_net_message(net::Chat{"hi"})}),
            R"({"t":"data","payload":"{\"type\":\"chat\",\"text\":\"hi\"}"})");
  EXPECT_EQ(write_client_frame(relay::Bye{}), R"({"t":"bye"})");
}

TEST(RelayFrames, ServerFrames) {
  using K = ServerFrameKind;
  struct Case {
    std::string text;
    std::optional<ServerFrame> expected;
  };
  // A frame may be an object keyed by "t" or an array whose first element is the kind and whose
  // second is its text. Extra keys are ignored, and kinds without a text give "". A missing,
  // repeated or non-string text refuses the frame, as does a kind in the wrong case.
  const Case cases[] = {
      {R"({"t":"hosting","code":"R-1"})", ServerFrame{K::Hosting, "R-1"}},
      {R"({"code":"R-2","extra":true,"t":"hosting"})", ServerFrame{K::Hosting, "R-2"}},
      {R"({"t":"joined","room":"x","n":1})", ServerFrame{K::Joined, ""}},
      {R"({"t":"peer_joined"})", ServerFrame{K::PeerJoined, ""}},
      {R"({"t":"peer_left"})", ServerFrame{K::PeerLeft, ""}},
      {R"({"t":"data","payload":"{}"})", ServerFrame{K::Data, "{}"}},
      {R"({"t":"error","message":"room not found"})", ServerFrame{K::Error, "room not found"}},
      {R"(["hosting","R-3"])", ServerFrame{K::Hosting, "R-3"}},
      {R"(["joined"])", ServerFrame{K::Joined, ""}},
      {R"(["error","nope"])", ServerFrame{K::Error, "nope"}},
      {R"(["hosting"])", std::nullopt},
      {R"(["data",5])", std::nullopt},
      {R"([])", std::nullopt},
      {R"({"t":"hosting"})", std::nullopt},
      {R"({"t":"data","payload":{}})", std::nullopt},
      {R"({"t":"Joined"})", std::nullopt},
      {R"({"t":3})", std::nullopt},
      {R"({"t":"joined","t":"joined"})", std::nullopt},
      {R"({"t":"error","message":"a","message":"b"})", std::nullopt},
      {R"({"code":"x"})", std::nullopt},
      {"not json", std::nullopt},
      {R"({"t":"joined"} {})", std::nullopt},
  };
  for (const auto& c : cases) {
    auto frame = parse_server_frame(WsMessage{true, c.text});
    EXPECT_EQ(frame, c.expected) << c.text;
  }
  // The content would parse, but a message whose flag is false is refused regardless of what it
  // holds.
  EXPECT_EQ(parse_server_frame(WsMessage{false, R"({"t":"joined"})"}), std::nullopt);
}

}  // namespace
}  // namespace tcg
