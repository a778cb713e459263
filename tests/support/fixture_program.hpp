#pragma once
// The fixture program (`tallowmere-fixture`, every outside service on one loopback origin) run as a user
// runs it: `invoke NAME JSON` on a data folder and a configuration folder of its own.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "support/catalog_fixture.hpp"
#include "support/fixture_server.hpp"
#include "support/temp_dir.hpp"

namespace tcg::test {

// The origin of the fixture program's services (http://127.0.0.1:PORT) and its port.
const std::string& fixture_origin();
int fixture_origin_port();
// The part of one of the program's service addresses below the origin; throws for another address.
std::string below_origin(std::string_view address);

// One "sync://progress" event as the program writes it on stderr, written out by hand so that the key
// order and the number format are checked too.
std::string progress_line(std::string_view phase, uint64_t processed, uint64_t total, std::string_view message);

// Every outside service where the fixture program looks for it, serving the published samples: the four
// catalogue services and tcgcsv (at `tcgcsv`, the path of its base address).
struct ProgramServices {
  FixtureServer server{fixture_origin_port()};
  CatalogMounts at;
  std::string tcgcsv;
  ProgramServices();
};

struct Invocation {
  int exit_code = -1;
  std::string out;  // stdout without its last line end
  std::vector<std::string> err;
};

class FixtureProgram {
 public:
  // Runs one command; checks and drops the staging notice that starts stderr.
  Invocation invoke(const std::string& command, const std::string& args) const;
  // The reply of a command that must succeed; null (and a failed test) otherwise.
  Json reply(const std::string& command, const std::string& args = "{}") const;
  std::filesystem::path data_dir() const { return dir_ / "data"; }

 private:
  TempDir dir_;
};

}  // namespace tcg::test
