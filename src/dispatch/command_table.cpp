/*
 * Keeps the registered commands and runs each call on the calling thread or on the worker pool, as
 * its lane says. dispatch finds the entry and passes its handler to run_guarded, which turns an
 * exception into a failure reply and lets one reply through at most. Queued commands share one
 * JobQueue, where each finished job starts the next. Only that queue is guarded by a mutex; the
 * entries are not, so registration has to be over before several threads call in.
 */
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
std::string file_not_granted(const std::string& path, FileUse use) {
  switch (use) {
    case FileUse::read: return path + " was not chosen in an open dialog of this run";
    case FileUse::write: return path + " was not chosen in a save dialog of this run";
    case FileUse::folder: return path + " was not chosen in a folder dialog of this run";
  }
  return path + " was not chosen in a dialog of this run";
}
std::optional<std::string> doubled_refusal(const Payload& p, const std::vector<const char*>& keys,
                                           const std::string& command) {
  // The outer loop follows the command's own keys, so the refusal names the first doubled argument
  // in table order, and a doubled key the command does not take is ignored.
  for (const char* key : keys)
    for (const auto& [arg, member] : p.doubled)
      if (arg == key) return invalid_args(key, command, "duplicate field `" + member + "`");
  return std::nullopt;
}
}  // namespace cmd_detail

const char* file_use_name(FileUse use) {
  switch (use) {
    case FileUse::read: return "read";
    case FileUse::write: return "write";
    case FileUse::folder: return "folder";
  }
  return "read";
}

CommandTable::Registered CommandTable::add(std::string name, Lane lane, std::vector<Key> keys, Handler handler) {
  assert(!entries_.count(name) && "command registered twice");
  const auto at = entries_.emplace(std::move(name), Entry{lane, std::move(keys), std::move(handler)}).first;
  at->second.stores_nothing = lane == Lane::read;
  // A std::map entry keeps its address while others are added, so the mark stays valid for as long
  // as the entry exists.
  return Registered(&at->second.stores_nothing);
}

void CommandTable::warm_up(std::string name, Json args) {
  assert(entries_.count(name) && "a warm-up of a command not registered");
  warm_ups_.emplace_back(std::move(name), std::move(args));
}

bool CommandTable::is_async(const std::string& name) const {
  // This tells how the command was registered, not where a given call runs: without an app,
  // dispatch runs it on the calling thread.
  auto it = entries_.find(name);
  return it != entries_.end() && (it->second.lane == Lane::pool || it->second.lane == Lane::queue);
}

bool CommandTable::is_queued(const std::string& name) const {
  auto it = entries_.find(name);
  return it != entries_.end() && it->second.lane == Lane::queue;
}

size_t CommandTable::queued_waiting() const {
  // Pool tasks take jobs from this deque, so even reading its size needs the lock. The running job
  // is not counted, as it has already left the deque.
  std::lock_guard lock(queue_->mutex);
  return queue_->waiting.size();
}

// Runs one job as a pool task, then starts the next waiting one. The caller must have set
// `running` first, and it stays true along the whole chain until a task finds nothing waiting.
void CommandTable::start_queued(AppHandle* app, std::shared_ptr<JobQueue> queue, std::function<void()> job) {
  app->spawn([app, queue = std::move(queue), job = std::move(job)] {
    // run_guarded catches what a handler throws, so a failed command still lets the next one
    // start.
    job();
    std::function<void()> next;
    {
      // The empty test and the clearing of `running` share one lock. Otherwise dispatch could add
      // a job between them, and it would wait with no task left to start it.
      std::lock_guard lock(queue->mutex);
      if (queue->waiting.empty()) {
        queue->running = false;
        return;
      }
      next = std::move(queue->waiting.front());
      queue->waiting.pop_front();
    }
    // A task of its own: the pool's other waiting work is not held behind the whole queue.
    start_queued(app, queue, std::move(next));
  });
}

bool CommandTable::is_read_lane(const std::string& name) const {
  auto it = entries_.find(name);
  return it != entries_.end() && it->second.lane == Lane::read;
}

bool CommandTable::stores_nothing(const std::string& name) const {
  auto it = entries_.find(name);
  return it != entries_.end() && it->second.stores_nothing;
}

std::vector<std::string> CommandTable::arg_keys(const std::string& name) const {
  std::vector<std::string> out;
  if (auto it = entries_.find(name); it != entries_.end())
    for (const Key& k : it->second.keys) out.push_back(k.key);
  return out;
}

std::vector<std::pair<std::string, FileUse>> CommandTable::file_args(const std::string& name) const {
  std::vector<std::pair<std::string, FileUse>> out;
  if (auto it = entries_.find(name); it != entries_.end())
    for (const Key& k : it->second.keys)
      if (k.file) out.emplace_back(k.key, *k.file);
  return out;
}

// emplace keeps the first value for a name, so a command with two upload arguments is listed with
// the first in table order.
std::map<std::string, Upload, std::less<>> CommandTable::uploads() const {
  std::map<std::string, Upload, std::less<>> out;
  for (const auto& [name, entry] : entries_)
    for (const Key& k : entry.keys)
      if (k.upload) out.emplace(name, *k.upload);
  return out;
}

std::vector<std::string> CommandTable::names() const {
  std::vector<std::string> out;
  for (const auto& [k, _] : entries_) out.push_back(k);
  return out;
}

// Copies the tree, or parses the text anew on each call, and leaves the value intact.
Json ReplyValue::json() const& {
  if (!text_) return json_;
  return Json::parse(*text_);
}

Json ReplyValue::json() && {
  if (!text_) return std::move(json_);
  return Json::parse(*text_);
}

std::string ReplyValue::wire() && {
  if (text_) return std::move(*text_);
  return json_text(json_);
}

namespace {
// A body that throws has ended abnormally: any lock it held is poisoned by its guard, and the call is
// still answered once.
void run_guarded(const CommandTable::Handler& h, const Context& ctx, const Payload& p, const Responder& r) {
  // `once` refers to this local, so a handler must reply before it returns and must not keep the
  // responder for later.
  bool answered = false;
  Responder once = [&](bool ok, ReplyValue v) {
    if (answered) return;
    answered = true;
    r(ok, std::move(v));
  };
  try {
    h(ctx, p, once);
  } catch (const std::exception& e) {
    // Dropped by `once` if the handler had already replied before it threw.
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
  // Without an app there is no pool, so pool and queue commands also run here, to their end,
  // before dispatch returns. A read-lane command runs on whichever thread called.
  if ((e.lane != Lane::pool && e.lane != Lane::queue) || ctx.app == nullptr) {
    run_guarded(e.handler, ctx, args, respond);
    return true;
  }
  if (e.lane == Lane::queue) {
    // The job owns its handler and arguments because dispatch returns before it runs. The pointers
    // in ctx and args.files are copied as pointers, so their objects must outlive the job.
    std::function<void()> job = [handler = e.handler, ctx, args = std::move(args), respond = std::move(respond)] {
      run_guarded(handler, ctx, args, respond);
    };
    {
      std::lock_guard lock(queue_->mutex);
      // Test and set happen under one lock, so two callers cannot both start a chain. Of three
      // quick calls the first starts and the other two wait, and queued_waiting() gives 2.
      if (queue_->running) {
        queue_->waiting.push_back(std::move(job));
        return true;
      }
      queue_->running = true;
    }
    // Called after the lock is released, since the task takes the same mutex once its job ends.
    start_queued(ctx.app, queue_, std::move(job));
    return true;
  }
  // Pool commands start without regard to each other, so they may overlap and answer in another
  // order than they were called.
  ctx.app->spawn([handler = e.handler, ctx, args = std::move(args), respond = std::move(respond)] {
    run_guarded(handler, ctx, args, respond);
  });
  return true;
}

}  // namespace tcg
