#pragma once
// What the shell gives the core besides the shared state: the means to push events to the page and to
// run blocking work off the command thread.
#include <functional>
#include <string_view>

#include "base/json.hpp"

namespace tcg {

class AppHandle {
 public:
  virtual ~AppHandle() = default;
  // Sends an event ("sync://progress", "netplay://status", ...) to every listener of the page.
  // Callable from any thread; the shell marshals it to the page's thread.
  virtual void emit(std::string_view event, const Json& payload) = 0;
  // Runs work on the worker pool.
  virtual void spawn(std::function<void()> work) = 0;
};

}  // namespace tcg
