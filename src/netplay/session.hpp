#pragma once
// The one shared remote-play session. Created idle at start-up.
#include <mutex>
#include <string>

namespace tcg {

class NetplaySession {
 public:
  NetplaySession() = default;
  NetplaySession(const NetplaySession&) = delete;
  NetplaySession& operator=(const NetplaySession&) = delete;

  std::string status() const {
    std::lock_guard lock(mutex_);
    return status_;
  }

 private:
  mutable std::mutex mutex_;
  std::string status_ = "idle";
};

}  // namespace tcg
