// Room codes of LAN games and the join texts a guest may type.
#include <gtest/gtest.h>

#include "netplay/protocol.hpp"

namespace tcg {
namespace {

const JoinTarget kExample{{192, 0, 2, 10}, 47777};

TEST(RoomCode, Encode) {
  // Address and port make 48 bits and ten characters hold 50, five each, so the first character
  // stays at 7 or below. Here c000020a and baa1 split into 6 0 0 0 1 0 21 14 21 1, with 14 written
  // E and 21 written N.
  EXPECT_EQ(encode_room_code({192, 0, 2, 10}, 47777), "60001-0NEN1");
  EXPECT_EQ(encode_room_code({0, 0, 0, 0}, 1), "00000-00001");
  EXPECT_EQ(encode_room_code({255, 255, 255, 255}, 65535), "7ZZZZ-ZZZZZ");
}

TEST(RoomCode, ParseJoinTarget) {
  struct Case {
    std::string text;
    std::optional<JoinTarget> expected;
  };
  // A leading Z (31) keeps only its low three bits and reads as 7. Port 0 is refused in a code but
  // accepted after a dotted address, and abc is no port, so that text is read as a code.
  const Case cases[] = {
      {"60001-0NEN1", kExample},
      {"60001-0nen1", kExample},
      {"600010NEN1", kExample},
      {"  60001-0NEN1 \t", kExample},
      {"60001 0NEN1", kExample},
      {"Z0001-0NEN1", parse_join_target("70001-0NEN1")},
      {"192.0.2.10:47777", kExample},
      {" 192.0.2.10 : +47777 ", kExample},
      {"192.0.2.10:047777", kExample},
      {"192.0.2.10:0", JoinTarget{{192, 0, 2, 10}, 0}},
      {"192.0.2.10:abc", parse_join_target("19202-10ABC")},
      {"00000-00000", std::nullopt},
      {"60001-0M000", std::nullopt},
      {"192.0.2.010:47777", std::nullopt},
      {"192.0.2.10:65536", std::nullopt},
      {"192.0.2.10:-1", std::nullopt},
      {"localhost:47777", std::nullopt},
      {"60001-0NEO1", std::nullopt},
      {"6000I-0NEN1", std::nullopt},
      {"code 60001-0NEN1", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_join_target(c.text), c.expected) << c.text;
  // Two empty results would compare equal, so the abc case above needs this to prove anything.
  ASSERT_TRUE(parse_join_target("192.0.2.10:abc"));
  EXPECT_EQ(room_code_chars("192.0.2.10:abc"), "1920210ABC");
  EXPECT_EQ(room_code_chars("a-b é 9"), "AB9");
  EXPECT_EQ(join_target_text(kExample), "192.0.2.10:47777");
}

}  // namespace
}  // namespace tcg
