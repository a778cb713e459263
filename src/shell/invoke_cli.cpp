/*
 * Runs a single command without a window and turns its asynchronous reply into output and an exit
 * status. The arguments are parsed before the core starts, so bad JSON fails early. The calling
 * thread then waits on a future that the bridge's callback fills.
 */
#include "shell/invoke_cli.hpp"

#include <future>
#include <iostream>
#include <mutex>

#include "shell/bridge.hpp"
#include "shell/startup.hpp"

namespace tcg::shell {

int run_invoke(const std::string& name, const std::optional<std::string>& args_json) {
  Json args = Json::object();
  std::vector<DoubledKey> doubled;
  if (args_json) {
    auto parsed = parse_json_noting_doubles(*args_json, doubled);
    if (!parsed.ok()) {
      std::cerr << "invalid JSON arguments: " << parsed.error().display() << "\n";
      return 1;
    }
    args = std::move(parsed).value();
  }
  auto core = start_core(/*one_command=*/true);
  if (!core) return 1;

  // Keeps event lines and the final output from mixing.
  std::mutex err_mutex;
  SystemShellOps ops([](int) {}, [] {});
  Bridge bridge(core->state.get(), core->net.get(), ops, nullptr, [&](const std::string& event, const Json& payload) {
    std::lock_guard lock(err_mutex);
    std::cerr << json_text(Json{{"event", event}, {"payload", payload}}) << std::endl;
  });

  std::promise<std::pair<bool, ReplyValue>> answer;
  auto reply = answer.get_future();
  // The user's own command line: any file may be named.
  bridge.invoke(
      name, std::move(args),
      [&answer, once = std::make_shared<std::once_flag>()](bool ok, ReplyValue value) {
        // A promise takes one value and throws on a second, so later replies are ignored. The flag
        // is shared because a once_flag cannot be copied or moved with the callback.
        std::call_once(*once, [&] { answer.set_value({ok, std::move(value)}); });
      },
      Origin::command_line, doubled_arguments(doubled));
  auto [ok, value] = reply.get();
  bridge.stop();

  std::lock_guard lock(err_mutex);
  if (ok) {
    std::cout << std::move(value).wire() << std::endl;
    return 0;
  }
  // Failures are trees: the error's text.
  const Json failure = std::move(value).json();
  // A plain string is printed without JSON quotes.
  std::cerr << (failure.is_string() ? failure.get<std::string>() : json_text(failure)) << std::endl;
  return 1;
}

}  // namespace tcg::shell
