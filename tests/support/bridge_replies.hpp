#pragma once
// The replies a shell::Bridge gives its callers, by slot name and in the order they came, for tests that
// call through the program's real bridge and wait for the answers.
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "shell/bridge.hpp"
#include "support/test_app.hpp"

namespace tcg::test {

class BridgeReplies {
 public:
  // A reply callback that keeps its answer under `name`.
  shell::Reply slot(const std::string& name) {
    return [this, name](bool ok, ReplyValue value) {
      std::lock_guard lock(mutex_);
      order_.push_back(name);
      replies_[name] = Reply{ok, std::move(value).json()};
      cv_.notify_all();
    };
  }
  // The answer kept under `name`, waiting for it up to `limit` (nothing when it has not come by then).
  std::optional<Reply> wait(const std::string& name, std::chrono::milliseconds limit = std::chrono::seconds(60)) {
    std::unique_lock lock(mutex_);
    if (!cv_.wait_for(lock, limit, [&] { return replies_.count(name) > 0; })) return std::nullopt;
    return replies_[name];
  }
  // The slots' names in the order their answers came.
  std::vector<std::string> order() {
    std::lock_guard lock(mutex_);
    return order_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<std::string> order_;
  std::map<std::string, Reply> replies_;
};

}  // namespace tcg::test
