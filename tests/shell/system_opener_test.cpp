// The system opener as the window and the command line run it: a real `xdg-open` (a script first on
// PATH) that exits with a status, is ended by a signal, is missing, or keeps running; each run is
// answered once, without a shell between, and reaped; and through the bridge, where the answer is what
// the page shows.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "shell/bridge.hpp"
#include "shell/shell_ops.hpp"
#include "support/bridge_replies.hpp"
#include "support/temp_dir.hpp"

namespace tcg::shell {
namespace {

using test::BridgeReplies;
using test::TempDir;

// A folder first on PATH holding an `xdg-open` script of the test's making; PATH is put back at the end.
class FakeOpener {
 public:
  FakeOpener() {
    std::filesystem::create_directory(dir_ / "bin");
    const char* path = std::getenv("PATH");
    old_path_ = path ? std::optional<std::string>(path) : std::nullopt;
    setenv("PATH", ((dir_ / "bin").string() + ":" + old_path_.value_or("/usr/bin:/bin")).c_str(), 1);
  }
  ~FakeOpener() {
    if (old_path_) setenv("PATH", old_path_->c_str(), 1);
    else unsetenv("PATH");
  }
  // The opener runs `body` as a POSIX shell script; "$DIR" in it names a folder it may write to.
  void script(const std::string& body) {
    const auto file = dir_ / "bin" / "xdg-open";
    std::ofstream(file) << "#!/bin/sh\nDIR='" << dir_.path().string() << "'\n" << body << "\n";
    std::filesystem::permissions(file, std::filesystem::perms::owner_all);
  }
  std::string read(const std::string& name) const {
    std::ifstream in(dir_ / name);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  std::filesystem::path operator/(const std::string& name) const { return dir_ / name; }

 private:
  TempDir dir_;
  std::optional<std::string> old_path_;
};

// Polls `done` (a state outside this process: a file written, a process gone) until it holds, for
// at most half a minute.
template <class F>
bool eventually(F done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// The pid an opener wrote to $DIR/pid before it went on running.
pid_t written_pid(const FakeOpener& opener) {
  pid_t pid = 0;
  eventually([&] {
    std::istringstream(opener.read("pid")) >> pid;
    return pid > 0;
  });
  return pid;
}

bool gone(pid_t pid) { return kill(pid, 0) < 0 && errno == ESRCH; }

const std::string kFailed = "the system opener xdg-open ";

TEST(SystemOpener, EachRunIsAnsweredByHowItsOpenerEnded) {
  FakeOpener fake;
  // The address's last segment says how the run ends; every run records its arguments.
  fake.script(
      R"(printf '%s\n' "$#" "$1" > "$DIR/args-${1##*/}"
case "$1" in *signal) kill -TERM $$ ;; esac
exit "${1##*/}")");
  struct Case {
    std::string ending;
    bool ok;
    std::string text;
  };
  const Case cases[] = {
      {"0", true, ""},
      {"1", false, kFailed + "failed with exit status 1 (it did not understand its arguments)"},
      {"2", false, kFailed + "failed with exit status 2 (the address was not found)"},
      {"3", false, kFailed + "failed with exit status 3 (no program to open the address with was found)"},
      {"4", false, kFailed + "failed with exit status 4 (the program it chose could not open the address)"},
      {"9", false, kFailed + "failed with exit status 9"},
      {"signal", false, kFailed + "was ended by signal 15 (Terminated)"},
  };
  // Characters a shell would act on reach the opener as they are, as its one argument.
  const std::string address = "https://example.com/a b?q='x'&c=$(touch \"$DIR/ran\")`id`;/";
  BridgeReplies replies;
  SystemOpener opener;
  // All at once: each run is watched and answered on its own.
  for (const Case& c : cases) opener.open(address + c.ending, replies.slot(c.ending));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ending);
    auto reply = replies.wait(c.ending);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->ok, c.ok);
    EXPECT_EQ(reply->value, c.ok ? Json(nullptr) : Json(c.text));
    EXPECT_EQ(fake.read("args-" + c.ending), "1\n" + address + c.ending + "\n");
  }
  EXPECT_FALSE(std::filesystem::exists(fake / "ran"));
  EXPECT_EQ(replies.order().size(), std::size(cases));
}

TEST(SystemOpener, AMissingOpenerIsAnsweredAtOnce) {
  FakeOpener fake;  // no script: PATH holds no opener at all
  setenv("PATH", (fake / "bin").c_str(), 1);
  BridgeReplies replies;
  SystemOpener opener;
  opener.open("https://example.com/", replies.slot("open"));
  // On the caller's thread, before open() returns.
  ASSERT_EQ(replies.order(), std::vector<std::string>{"open"});
  auto reply = replies.wait("open");
  EXPECT_FALSE(reply->ok);
  EXPECT_EQ(reply->value, kFailed + "could not be started: No such file or directory");
}

// An opener that runs a browser until the user closes it has handed the address on: after the
// patience the run is answered as a success, once, and still reaped when it ends.
TEST(SystemOpener, AnOpenerStillRunningIsTakenAsHandedOnAndReapedLater) {
  FakeOpener fake;
  fake.script(R"(echo $$ > "$DIR/pid"
exec sleep 600)");
  BridgeReplies replies;
  SystemOpener opener(std::chrono::milliseconds(50));
  opener.open("https://example.com/", replies.slot("open"));
  auto reply = replies.wait("open");
  ASSERT_TRUE(reply);
  EXPECT_TRUE(reply->ok);
  EXPECT_EQ(reply->value, nullptr);
  const pid_t pid = written_pid(fake);
  ASSERT_GT(pid, 0);
  EXPECT_FALSE(gone(pid)) << "the opener is left to run";
  ASSERT_EQ(kill(pid, SIGTERM), 0);
  // A process not reaped would stay a zombie that kill() still reaches.
  EXPECT_TRUE(eventually([&] { return gone(pid); }));
  EXPECT_EQ(replies.order(), std::vector<std::string>{"open"});
}

TEST(SystemOpener, ARunWaitingAtTheEndIsAnsweredAsHandedOnAndLeftRunning) {
  FakeOpener fake;
  fake.script(R"(echo $$ > "$DIR/pid"
exec sleep 600)");
  BridgeReplies replies;
  pid_t pid = 0;
  {
    SystemOpener opener;
    opener.open("https://example.com/", replies.slot("open"));
    pid = written_pid(fake);
    ASSERT_GT(pid, 0);
    EXPECT_TRUE(replies.order().empty());
  }
  EXPECT_EQ(replies.order(), std::vector<std::string>{"open"});
  EXPECT_TRUE(replies.wait("open")->ok);
  EXPECT_FALSE(gone(pid));
  kill(pid, SIGTERM);
  int status = 0;
  EXPECT_EQ(waitpid(pid, &status, 0), pid);
}

// Through the bridge as the page calls it: the scripted shell opens nothing until a test hands its
// links to the system opener; then the opener's failure is the call's answer, and while an opener runs
// every other call is answered.
TEST(SystemOpener, ThePageGetsTheOpenersFailureAndIsNotHeldUp) {
  FakeOpener fake;
  fake.script(R"(echo $$ > "$DIR/pid"
case "$1" in *wait) exec sleep 600 ;; esac
exit 3)");
  TestShellOps ops;
  Bridge bridge(nullptr, nullptr, ops, &ops, [](const std::string&, const Json&) {});
  BridgeReplies replies;
  auto open = [&](const std::string& slot, const std::string& url) {
    bridge.invoke("plugin:opener|open_url", Json{{"url", url}, {"with", nullptr}}, replies.slot(slot));
  };

  open("scripted", "https://example.com/scripted");
  auto scripted = replies.wait("scripted");
  ASSERT_TRUE(scripted);
  EXPECT_TRUE(scripted->ok);
  EXPECT_FALSE(std::filesystem::exists(fake / "pid")) << "the scripted shell ran the opener";

  bridge.invoke("plugin:test|use_system_opener", Json::object(), replies.slot("switch"));
  ASSERT_TRUE(replies.wait("switch")->ok);
  open("failing", "https://example.com/failing");
  auto failing = replies.wait("failing");
  ASSERT_TRUE(failing);
  EXPECT_FALSE(failing->ok);
  EXPECT_EQ(failing->value, kFailed + "failed with exit status 3 (no program to open the address with was found)");
  // An address outside the opener's scope never reaches it.
  open("refused", "file:///etc/passwd");
  EXPECT_FALSE(replies.wait("refused")->ok);

  std::filesystem::remove(fake / "pid");
  open("waiting", "https://example.com/wait");
  const pid_t pid = written_pid(fake);
  ASSERT_GT(pid, 0);
  bridge.invoke("plugin:app|version", Json::object(), replies.slot("version"));
  ASSERT_TRUE(replies.wait("version"));
  EXPECT_FALSE(replies.wait("waiting", std::chrono::milliseconds(0)));
  ASSERT_EQ(kill(pid, SIGTERM), 0);
  auto waiting = replies.wait("waiting");
  ASSERT_TRUE(waiting);
  EXPECT_EQ(waiting->value, kFailed + "was ended by signal 15 (Terminated)");
  EXPECT_EQ(ops.log()["opened"],
            (Json{"https://example.com/scripted", "https://example.com/failing", "https://example.com/wait"}));
}

}  // namespace
}  // namespace tcg::shell
