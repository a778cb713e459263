// The status events under a flood: a peer sending chat lines as fast as it can costs the page a bounded
// number of bytes a second, and the last event still shows the last state.
#include <gtest/gtest.h>

#include <mutex>

#include "netplay/lan.hpp"
#include "netplay/netplay_test_support.hpp"

namespace tcg {
namespace {

using namespace test;
using Clock = std::chrono::steady_clock;

// Measures the status events it is given (their JSON size) and keeps the last one.
class EventMeter : public AppHandle {
 public:
  void emit(std::string_view event, const Json& payload) override {
    if (event != "netplay://status") return;
    const size_t size = payload.dump(-1, ' ', false, Json::error_handler_t::replace).size();
    std::lock_guard lock(mutex_);
    bytes_ += size;
    ++events_;
    last_ = payload;
    last_at_ = Clock::now();
  }
  void spawn(std::function<void()> work) override { work(); }
  Json last() {
    std::lock_guard lock(mutex_);
    return last_;
  }
  size_t bytes() {
    std::lock_guard lock(mutex_);
    return bytes_;
  }
  size_t events() {
    std::lock_guard lock(mutex_);
    return events_;
  }
  Clock::time_point last_at() {
    std::lock_guard lock(mutex_);
    return last_at_;
  }

 private:
  std::mutex mutex_;
  size_t bytes_ = 0;
  size_t events_ = 0;
  Json last_;
  Clock::time_point last_at_;
};

TEST(NetplayStatusEvents, AChatFloodCostsThePageABoundedRate) {
  EventMeter meter;  // outlives the session's threads, which emit through it
  NetApp ann;
  auto hosted = host_lan_game(meter, ann.net(), "Ann", std::nullopt);
  ASSERT_TRUE(hosted.ok()) << hosted.error().display();
  RawPeer bo = RawPeer::connect_to(port_of(hosted->address));
  ASSERT_TRUE(bo.connected());
  bo.send(R"({"type":"hello","protocol":1,"player":"Bo","deck":null})"
          "\n");
  ASSERT_TRUE(bo.read_line().has_value());  // the welcome

  constexpr int kLines = 1500;
  const std::string text(1900, 'x');
  std::string flood;
  for (int i = 0; i < kLines; ++i) flood += R"({"type":"chat","text":")" + text + std::to_string(i) + "\"}\n";
  const size_t bytes_before = meter.bytes(), events_before = meter.events();
  const auto start = Clock::now();
  bo.send(flood);
  const std::string last_line = text + std::to_string(kLines - 1);
  ASSERT_TRUE(eventually(
      [&] {
        const Json last = meter.last();
        return last["log"].size() == kMaxLogEntries && last["log"].back()["text"] == last_line;
      },
      60000ms));

  const double seconds = std::chrono::duration<double>(meter.last_at() - start).count();
  const double bytes = static_cast<double>(meter.bytes() - bytes_before);
  const double events = static_cast<double>(meter.events() - events_before);
  // At most 5 MB a second, beside one burst.
  EXPECT_LE(bytes, 2.0 * 1024 * 1024 + 5.0 * 1024 * 1024 * seconds) << events << " events in " << seconds << " s";
  EXPECT_LE(events, kStatusBurstEvents + 1 + kStatusEventsPerSecond * seconds) << seconds << " s";
  // Nothing more is due: the last event stays the last.
  Json s = ann.status();
  EXPECT_EQ(s["log"], meter.last()["log"]);
  EXPECT_EQ(s["status"], "connected");
}

}  // namespace
}  // namespace tcg
