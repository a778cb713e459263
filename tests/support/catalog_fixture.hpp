#pragma once
// What the catalogue-sync tests share: a started program, a loopback server standing in for all four
// catalogue services, a fixed clock, and the progress events as comparable lines.
#include <chrono>
#include <string>
#include <vector>

#include "commands/sync.hpp"
#include "support/fixture_server.hpp"
#include "support/test_app.hpp"

namespace tcg::test {

// 2025-03-04T05:06:07.250+00:00
inline std::chrono::system_clock::time_point fixed_now() {
  using namespace std::chrono;
  return system_clock::time_point(seconds(1741064767) + milliseconds(250));
}
inline constexpr const char* kFixedNowText = "2025-03-04T05:06:07.250+00:00";

struct CatalogFixture {
  TestApp app;
  FixtureServer server;

  CatalogSources sources() const {
    return {server.base_url(), server.base_url(), server.base_url(), server.base_url()};
  }
  static Clock clock() {
    return [] { return fixed_now(); };
  }
  Result<ImportSummary> sync(const std::string& game) {
    return run_game_sync(app.state(), app.handle(), game, sources(), clock());
  }
  // "phase processed/total message" of every "sync://progress" event so far; clears the record.
  std::vector<std::string> progress();
  int64_t count(const std::string& sql);
  std::optional<std::string> text(const std::string& sql);
  void exec(const std::string& sql);

 private:
  size_t seen_ = 0;
};

}  // namespace tcg::test
