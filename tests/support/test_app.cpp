#include "support/test_app.hpp"

#include "app/registry.hpp"
#include "db/sqlite.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <future>
#include <memory>
#include <stdexcept>

namespace tcg::test {

namespace fs = std::filesystem;

ScopedEnv::ScopedEnv(const char* name, const char* value) : name_(name) {
  if (const char* v = std::getenv(name)) old_ = v;
  if (value) ::setenv(name, value, 1);
  else ::unsetenv(name);
}
ScopedEnv::~ScopedEnv() {
  if (old_) ::setenv(name_.c_str(), old_->c_str(), 1);
  else ::unsetenv(name_.c_str());
}

RecordingHandle::~RecordingHandle() { join(); }
void RecordingHandle::emit(std::string_view event, const Json& payload) {
  std::lock_guard lock(mutex_);
  events_.emplace_back(std::string(event), payload);
}
void RecordingHandle::spawn(std::function<void()> work) {
  std::lock_guard lock(mutex_);
  threads_.emplace_back(std::move(work));
}
std::vector<std::pair<std::string, Json>> RecordingHandle::events() const {
  std::lock_guard lock(mutex_);
  return events_;
}
void RecordingHandle::join() {
  // Work may spawn work (a queued command starts the next one as it ends): joined until none is left.
  for (;;) {
    std::vector<std::thread> threads;
    {
      std::lock_guard lock(mutex_);
      threads.swap(threads_);
    }
    if (threads.empty()) return;
    for (auto& t : threads) t.join();
  }
}

TestApp::TestApp() {
  ScopedEnv data("TALLOWMERE_DATA_DIR", dir_.path().c_str());
  // Secrets are sealed with a per-user key; keep the test's key out of the real configuration folder.
  ::setenv("XDG_CONFIG_HOME", config_.path().c_str(), 1);
  auto core = setup_app();
  if (!core.ok()) {
    ADD_FAILURE() << core.error().display();
    return;
  }
  core_ = std::move(core).value();
}

TestApp::~TestApp() {
  // Remote-play workers emit through the handle: they end before it does.
  if (core_.net) core_.net->shutdown();
  handle_.join();
}

Reply TestApp::call(const std::string& name, Json args) {
  // The responder may still be finishing on a worker thread when get() returns, so it owns what it
  // touches rather than borrowing this frame.
  auto promise = std::make_shared<std::promise<Reply>>();
  auto once = std::make_shared<std::once_flag>();
  auto future = promise->get_future();
  Context ctx{core_.state.get(), core_.net.get(), &handle_};
  bool handled = command_table().dispatch(ctx, name, Payload{std::move(args), false}, [promise, once](bool ok, Json v) {
    std::call_once(*once, [&] { promise->set_value(Reply{ok, std::move(v)}); });
  });
  if (!handled) return Reply{false, Json(CommandTable::unknown_command_text(name))};
  return future.get();
}

Json TestApp::ok(const std::string& name, Json args) {
  Reply r = call(name, args);
  EXPECT_TRUE(r.ok) << name << " " << args.dump() << " failed: " << r.value.dump();
  return r.value;
}

void TestApp::exec(const std::string& sql) {
  auto db = state().db.lock();
  ASSERT_TRUE(db.ok());
  auto s = (*db)->exec(sql);
  ASSERT_TRUE(s.ok()) << sql << ": " << s.error().display();
}

int64_t TestApp::count(const std::string& sql) {
  auto db = state().db.lock();
  auto v = db::query_int(**db, sql);
  EXPECT_TRUE(v.ok()) << sql << ": " << (v.ok() ? "" : v.error().display());
  return v.ok() ? *v : -1;
}

std::optional<std::string> TestApp::text(const std::string& sql) {
  auto db = state().db.lock();
  auto v = db::query_opt_text(**db, sql);
  EXPECT_TRUE(v.ok()) << sql;
  return v.ok() ? *v : std::nullopt;
}

std::string TestApp::fails(const std::string& name, Json args) {
  Reply r = call(name, args);
  EXPECT_FALSE(r.ok) << name << " " << args.dump() << " unexpectedly gave " << r.value.dump();
  return r.value.is_string() ? r.value.get<std::string>() : r.value.dump();
}

void TestApp::refuses(std::span<const Refusal> refusals) {
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.command + " " + r.args.dump());
    EXPECT_EQ(fails(r.command, r.args), r.error);
  }
}

}  // namespace tcg::test
