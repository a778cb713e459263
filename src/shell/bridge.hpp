#pragma once
// The one bridge between a transport (window, loopback server, command line) and the core: it routes
// "plugin:" names to the shell operations and every other name to the command dispatcher, and is the
// core's AppHandle (events to the page, work on the pool).
//
// Threads: synchronous commands run one at a time, in arrival order, on the bridge's own command
// thread; asynchronous ones are started from there and run on the worker pool. The commands the table
// marks read-only (CommandTable::read) are handed from the command thread, in the same order, to reader threads,
// each with a query-only connection of its own (WAL lets them read beside the writer): a slow read
// never holds up the calls behind it, and every call that came before it has finished writing when it
// starts. Shell operations run on the caller's thread. Replies and events arrive on any of these
// threads: the transport marshals them to the page.
#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <functional>
#include <mutex>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "core/app_handle.hpp"
#include "app/registry.hpp"
#include "base/json.hpp"
#include "dispatch/command_table.hpp"
#include "shell/chosen_files.hpp"
#include "shell/shell_ops.hpp"
#include "shell/updater.hpp"
#include "shell/worker_pool.hpp"
#include "core/state.hpp"

namespace tcg {
class NetplaySession;
}

namespace tcg::shell {

// A message whose last member is a reply's value: `head` (an object, not empty) with "value" appended;
// a text value is spliced into the message's text, not parsed.
ReplyValue with_value(Json head, ReplyValue value);

// The script that calls the page's global function `function` with a message (its JSON text): the call
// alone, each character beyond ASCII written as a \u escape (a byte of an invalid sequence as U+FFFD).
// WebKit takes such a script for a call with a JSON argument and reads it as JSON instead of compiling
// it, and keeps an ASCII script in one byte a character: a collector's listing of 19 MB reaches the
// page several times sooner than in any other statement.
std::string page_call_script(std::string_view function, std::string_view message);

// One call of the page: {"cmd": name, "args": {...}}; the window's messages add "id" first. Members are
// moved out of the parsed text, never copied.
struct PageCall {
  Json id;  // null when absent; for text that cannot be read, the integer after a leading {"id":
  std::string cmd;
  Json args = Json::object();
  // Arguments that name a member twice (see Payload::doubled).
  std::vector<std::pair<std::string, std::string>> doubled;
  // Why the text is no call (the reader's error, or the expected form); only `id` is set then.
  std::optional<std::string> fault;
};
PageCall read_call(std::string_view text);
// The doubled keys of a parsed arguments object (or of a whole call when `in_args` names its member
// "args") as Payload::doubled lists them.
std::vector<std::pair<std::string, std::string>> doubled_arguments(const std::vector<DoubledKey>& doubled,
                                                                   const char* in_args = nullptr);

// Who sends a call: the page (window or --serve: commands take only the files its ChosenFiles allow)
// or the user's own command line (any file).
enum class Origin { page, command_line };
// Receives every event the core emits; called on any thread.
using EventSink = std::function<void(const std::string& event, const Json& payload)>;

class Bridge final : public AppHandle {
 public:
  static constexpr std::size_t kWorkers = 4;
  static constexpr std::size_t kReaders = 3;

  // `test` is non-null only under --test-shell: it then replaces `ops` and answers "plugin:test|...".
  // `table` is the program's command table and `updates` the build's updater settings unless a test
  // gives its own.
  Bridge(AppState* state, NetplaySession* net, ShellOps& ops, TestShellOps* test, EventSink sink,
         const CommandTable& table = command_table(), UpdaterSettings updates = default_updater_settings());
  ~Bridge() override;
  Bridge(const Bridge&) = delete;
  Bridge& operator=(const Bridge&) = delete;

  // Answers the call `name` with `args` exactly once through `reply` (after stop(): a refusal).
  void invoke(std::string name, Json args, Reply reply, Origin origin = Origin::page,
              std::vector<std::pair<std::string, std::string>> doubled = {});
  // The files the page has been granted.
  ChosenFiles& chosen_files() { return chosen_; }
  // Runs one message of the page (see PageCall) and hands its answer, {"id", "ok", "value"}, to
  // `deliver` exactly once; a message that is no call is answered "malformed call: …".
  void invoke_message(std::string_view text, std::function<void(ReplyValue answer)> deliver);

  // Ends the command thread after its current command and joins the pool (running work finishes,
  // queued work is dropped unanswered). Events emitted after this are dropped.
  void stop();

  void emit(std::string_view event, const Json& payload) override;
  void spawn(std::function<void()> work) override;

  // The shell operations this shell provides ("plugin:dialog|open" ...) with their argument keys in
  // order, as the command table lists commands. The permission table decides which the page may call.
  static std::vector<std::pair<std::string, std::vector<std::string>>> shell_operations();

 private:
  // One shell operation: its argument keys, and its handler, which reads them by key and type with the
  // command table's reader (and so its refusal texts) and answers through the Reply exactly once.
  struct Operation {
    std::vector<std::string> keys;
    std::function<void(Bridge&, const Payload&, const Reply&)> run;
  };
  using OperationTable = std::map<std::string, Operation, std::less<>>;
  static const OperationTable& operation_table();
  template <class Body, class... A>
  static std::pair<std::string, Operation> operation(std::string key, Body body, ArgSpec<A>... specs);

  struct Call {
    std::string name;
    Json args;
    Reply reply;
    Origin origin;
    std::vector<std::pair<std::string, std::string>> doubled;
  };
  struct ReadLane;
  void shell_operation(const std::string& name, const Json& args, const Reply& reply);
  void command_loop();
  // Runs `call` on this thread.
  void run_call(Call& call);
  // Hands a read-only call to a reader thread; false when the bridge has no database state.
  bool start_read(Call& call);
  void run_read(Call call);

  AppState* state_;
  NetplaySession* net_;
  ShellOps& ops_;
  TestShellOps* test_;
  EventSink sink_;
  const CommandTable& table_;
  Updater updater_;
  ChosenFiles chosen_;
  WorkerPool pool_;
  // Lanes not in use; there are as many as reader threads, so a started read always finds one.
  std::mutex lanes_mutex_;
  std::vector<std::unique_ptr<ReadLane>> free_lanes_;
  WorkerPool readers_;

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Call> calls_;
  bool stopping_ = false;
  std::atomic<bool> warmed_up_{false};  // the command table's warm-ups run once, after the first page
  std::thread command_thread_;
};

}  // namespace tcg::shell
