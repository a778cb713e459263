#include "dispatch/command_table.hpp"

#include <cassert>
#include <exception>

namespace tcg {

namespace cmd_detail {
std::string missing_object(const char* field, const std::string& command) {
  return std::string("state not managed for field `") + field + "` on command `" + command +
         "`. You must call `.manage()` before using this command";
}
std::string invalid_args(const char* key, const std::string& command, const std::string& error) {
  return std::string("invalid args `") + key + "` for command `" + command + "`: " + error;
}
}  // namespace cmd_detail

void CommandTable::add(std::string name, bool async, std::vector<std::string> keys, Handler handler) {
  assert(!entries_.count(name) && "command registered twice");
  entries_.emplace(std::move(name), Entry{async, std::move(keys), std::move(handler)});
}

bool CommandTable::is_async(const std::string& name) const {
  auto it = entries_.find(name);
  return it != entries_.end() && it->second.async;
}

std::vector<std::string> CommandTable::arg_keys(const std::string& name) const {
  auto it = entries_.find(name);
  return it == entries_.end() ? std::vector<std::string>{} : it->second.keys;
}

std::vector<std::string> CommandTable::names() const {
  std::vector<std::string> out;
  for (const auto& [k, _] : entries_) out.push_back(k);
  return out;
}

namespace {
// A body that throws has ended abnormally: any lock it held is poisoned by its guard, and the call is
// still answered once.
void run_guarded(const CommandTable::Handler& h, const Context& ctx, const Payload& p, const Responder& r) {
  bool answered = false;
  Responder once = [&](bool ok, Json v) {
    if (answered) return;
    answered = true;
    r(ok, std::move(v));
  };
  try {
    h(ctx, p, once);
  } catch (const std::exception& e) {
    once(false, Json(std::string("command failed: ") + e.what()));
  } catch (...) {
    once(false, Json("command failed"));
  }
}
}  // namespace

bool CommandTable::dispatch(const Context& ctx, const std::string& name, Payload args, Responder respond) const {
  auto it = entries_.find(name);
  if (it == entries_.end()) return false;
  const Entry& e = it->second;
  if (!e.async || ctx.app == nullptr) {
    run_guarded(e.handler, ctx, args, respond);
    return true;
  }
  ctx.app->spawn([handler = e.handler, ctx, args = std::move(args), respond = std::move(respond)] {
    run_guarded(handler, ctx, args, respond);
  });
  return true;
}

}  // namespace tcg
