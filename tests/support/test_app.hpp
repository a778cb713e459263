#pragma once
// A started program for command tests: a temporary data folder (removed at the end), the real start-up
// hook, and calls through the real command table, answered as the interface would see them.
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "dispatch/command_table.hpp"
#include "app/startup.hpp"
#include "support/temp_dir.hpp"

namespace tcg::test {

// Sets an environment variable for the lifetime of the object, restoring the old value after.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value);
  ~ScopedEnv();

 private:
  std::string name_;
  std::optional<std::string> old_;
};

struct Reply {
  bool ok;
  Json value;
};

// A call the command table or the command refuses, with the refusal's text.
struct Refusal {
  std::string command;
  Json args;
  std::string error;
};

// Records events and runs spawned work on threads that are joined before the app goes away.
class RecordingHandle : public AppHandle {
 public:
  ~RecordingHandle() override;
  void emit(std::string_view event, const Json& payload) override;
  void spawn(std::function<void()> work) override;
  std::vector<std::pair<std::string, Json>> events() const;
  void join();

 private:
  mutable std::mutex mutex_;
  std::vector<std::pair<std::string, Json>> events_;
  std::vector<std::thread> threads_;
};

class TestApp {
 public:
  // Starts the program on a new temporary data folder (a staging run).
  TestApp();
  ~TestApp();

  // Calls a command by name and waits for its one reply (also for an asynchronous command).
  Reply call(const std::string& name, Json args = Json::object());
  // Fails the test unless the call succeeds; returns its value.
  Json ok(const std::string& name, Json args = Json::object());
  // Fails the test unless the call fails; returns its error text.
  std::string fails(const std::string& name, Json args = Json::object());
  // Fails the test unless each call is refused with its text.
  void refuses(std::span<const Refusal> refusals);

  // SQL on the shared connection (locked for the call); a database error fails the test.
  void exec(const std::string& sql);
  int64_t count(const std::string& sql);                    // the first column of the first row; -1 after a failure
  std::optional<std::string> text(const std::string& sql);  // NULL or no row: nullopt

  AppState& state() { return *core_.state; }
  NetplaySession& net() { return *core_.net; }
  RecordingHandle& handle() { return handle_; }
  const std::filesystem::path& data_dir() const { return dir_.path(); }

 private:
  TempDir dir_;
  TempDir config_;
  Core core_;
  RecordingHandle handle_;
};

}  // namespace tcg::test
