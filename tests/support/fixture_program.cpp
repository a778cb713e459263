/*
 * Runs a program as a child against sample services on a local fixture server and checks what it
 * prints. ProgramServices turns the compile-time service addresses into paths below one shared
 * origin and serves the samples there. FixtureProgram::invoke runs a single command on the
 * object's own folders, and reply() builds on it for commands that must succeed and print JSON.
 */
#include "support/fixture_program.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

#include "support/child_process.hpp"

namespace tcg::test {

const std::string& fixture_origin() {
  static const std::string origin = TALLOWMERE_FIXTURE_ORIGIN;
  return origin;
}

int fixture_origin_port() { return std::stoi(fixture_origin().substr(fixture_origin().rfind(':') + 1)); }

std::string below_origin(std::string_view address) {
  const std::string& origin = fixture_origin();
  if (address.substr(0, origin.size()) != origin) {
    throw std::runtime_error("service address " + std::string(address) + " is not below " + origin);
  }
  return std::string(address.substr(origin.size()));
}

// The texts are inserted without JSON escaping, so phase and message must be passed already
// escaped.
std::string progress_line(std::string_view phase, uint64_t processed, uint64_t total, std::string_view message) {
  return std::string(R"({"event":"sync://progress","payload":{"phase":")") + std::string(phase) + R"(","processed":)" +
         std::to_string(processed) + R"(,"total":)" + std::to_string(total) + R"(,"message":")" + std::string(message) +
         R"("}})";
}

ProgramServices::ProgramServices()
    : at{below_origin(TALLOWMERE_FIXTURE_SCRYFALL_API), below_origin(TALLOWMERE_FIXTURE_YGOPRODECK_API),
         below_origin(TALLOWMERE_FIXTURE_LORCAST_API), below_origin(TALLOWMERE_FIXTURE_POKEMON_DATA_CDN)},
      tcgcsv(below_origin(TALLOWMERE_FIXTURE_TCGCSV_API)) {
  // The program's addresses are fixed, so a server on another port would never receive its
  // requests.
  EXPECT_EQ(server.base_url(), fixture_origin());
  serve_catalog_samples(server, at);
  serve_tcgcsv_samples(server, tcgcsv);
}

Invocation FixtureProgram::invoke(const std::string& command, const std::string& args) const {
  auto child =
      run_child(TALLOWMERE_FIXTURE_PROGRAM, {"invoke", command, args},
                {{"TALLOWMERE_DATA_DIR", data_dir().string()}, {"XDG_CONFIG_HOME", (dir_ / "config").string()}});
  Invocation result{child.exit_code, child.out, text_lines(child.err)};
  // A run on a data folder named by the environment says so first.
  const std::string staging = "[tallowmere] STAGING data dir: " + data_dir().string();
  EXPECT_TRUE(!result.err.empty() && result.err.front() == staging) << child.err;
  // Removed so that err holds only what the command itself reported; reply() relies on this when
  // it expects err to be empty.
  if (!result.err.empty() && result.err.front() == staging) result.err.erase(result.err.begin());
  if (!result.out.empty() && result.out.back() == '\n') result.out.pop_back();
  return result;
}

Json FixtureProgram::reply(const std::string& command, const std::string& args) const {
  Invocation run = invoke(command, args);
  EXPECT_EQ(run.exit_code, 0) << command << " " << args << ": " << testing::PrintToString(run.err);
  EXPECT_TRUE(run.err.empty()) << command << ": " << testing::PrintToString(run.err);
  auto parsed = parse_json(run.out);
  EXPECT_TRUE(parsed.ok()) << command << " printed " << run.out;
  // Unreadable output fails the test but returns null instead of throwing, so the test goes on.
  return parsed.ok() ? *parsed : Json(nullptr);
}

}  // namespace tcg::test
