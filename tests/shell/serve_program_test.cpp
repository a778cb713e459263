// `tallowmere --serve` as a process, the way a user starts and stops it: a stop by a signal empties the
// transfers folder and ends the program cleanly; the port is kept for the data folder from one start to
// the next.
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "base/json.hpp"
#include "support/child_process.hpp"
#include "support/fixture_server.hpp"
#include "support/temp_dir.hpp"

namespace tcg::shell {
namespace {

namespace fs = std::filesystem;

class ServeProgram : public ::testing::Test {
 protected:
  std::map<std::string, std::string> env() const {
    return {{"TALLOWMERE_DATA_DIR", data_dir().string()}, {"XDG_CONFIG_HOME", (dir_ / "config").string()}};
  }
  fs::path data_dir() const { return dir_ / "data"; }
  std::unique_ptr<test::ServingChild> start(std::vector<std::string> args = {"--serve"}) {
    return std::make_unique<test::ServingChild>(TALLOWMERE_FIXTURE_PROGRAM, args, env());
  }
  // The files waiting in the transfers folder.
  size_t transfers() const {
    size_t n = 0;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(data_dir() / "transfers", ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
      n += it->is_regular_file() ? 1 : 0;
    return n;
  }

  test::TempDir dir_;
};

Json call(const test::ServingChild& program, const std::string& cmd, const Json& args = Json::object()) {
  httplib::Client client("127.0.0.1", program.port());
  client.set_read_timeout(60, 0);
  auto res = client.Post("/ipc/invoke", httplib::Headers{{"X-Tallowmere-Token", program.token()}},
                         Json{{"cmd", cmd}, {"args", args}}.dump(), "application/json");
  if (!res) return nullptr;
  auto parsed = parse_json(res->body);
  return parsed.ok() ? parsed.value() : Json();
}

// Each signal a user's terminal or session sends: an upload not yet taken and an exported backup (a
// whole copy of the database) are in the transfers folder when it comes; none is left after.
TEST_F(ServeProgram, EachStopSignalEmptiesTheTransfersFolder) {
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(signal));
    auto program = start({"--serve", "--port", "0"});
    httplib::Client client("127.0.0.1", program->port());
    auto uploaded = client.Post("/ipc/upload?for=import_collection_csv&name=mine.csv",
                                httplib::Headers{{"X-Tallowmere-Token", program->token()}}, "Name,Quantity\n",
                                "application/octet-stream");
    ASSERT_TRUE(uploaded);
    ASSERT_EQ(uploaded->status, 200) << uploaded->body;
    const Json offered = call(*program, "plugin:dialog|save", {{"options", {{"defaultPath", "tallowmere-backup.db"}}}});
    ASSERT_EQ(offered["ok"], true) << offered;
    const Json exported = call(*program, "export_backup", {{"dest", offered["value"]}});
    ASSERT_EQ(exported["ok"], true) << exported;
    ASSERT_EQ(transfers(), 2u);
    EXPECT_EQ(program->stop(signal), 0);
    EXPECT_EQ(transfers(), 0u);
    EXPECT_FALSE(fs::exists(data_dir() / "transfers"));
  }
}

// Holds a port on 127.0.0.1 as another program would.
class PortHolder {
 public:
  explicit PortHolder(int port) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(static_cast<uint16_t>(port));
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // As a server does, so that the connections of the run before, still closing, do not stand in its way.
    const int on = 1;
    ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    held_ = ::bind(fd_, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0 && ::listen(fd_, 1) == 0;
  }
  ~PortHolder() { ::close(fd_); }
  bool held() const { return held_; }

 private:
  int fd_;
  bool held_ = false;
};

// Without --port the page's origin stays the same from one start to the next (the browser keeps the
// page's preferences by origin), while the token is new each time; a port taken meanwhile gives way to
// another, which is then kept; --port still wins.
TEST_F(ServeProgram, ThePortIsKeptForTheDataFolder) {
  int first = 0;
  std::string first_token;
  {
    auto program = start();
    first = program->port();
    first_token = program->token();
    EXPECT_EQ(call(*program, "plugin:app|version")["ok"], true);
  }
  EXPECT_EQ(test::read_file(data_dir() / "serve-port"), std::to_string(first) + "\n");
  int second = 0;
  {
    auto program = start();
    EXPECT_EQ(program->port(), first);
    EXPECT_NE(program->token(), first_token);
    // The token of the run before admits nothing.
    httplib::Client client("127.0.0.1", program->port());
    auto old = client.Get("/ipc/hello", {{"X-Tallowmere-Token", first_token}});
    ASSERT_TRUE(old);
    EXPECT_EQ(old->status, 403);
  }
  {
    PortHolder other(first);
    ASSERT_TRUE(other.held());
    auto program = start();
    second = program->port();
    EXPECT_NE(second, first);
  }
  {
    auto program = start();
    EXPECT_EQ(program->port(), second);
  }
  // A run on a port of its own leaves the kept one alone.
  start({"--serve", "--port", "0"});
  EXPECT_EQ(test::read_file(data_dir() / "serve-port"), std::to_string(second) + "\n");
  // A kept file that names no port is replaced by a port that works.
  for (const char* text : {"", "http\n", "70000\n", "0\n", "-5\n"}) {
    std::ofstream(data_dir() / "serve-port", std::ios::binary | std::ios::trunc) << text;
    auto program = start();
    EXPECT_GT(program->port(), 0) << text;
    EXPECT_EQ(test::read_file(data_dir() / "serve-port"), std::to_string(program->port()) + "\n") << text;
  }
}

}  // namespace
}  // namespace tcg::shell
