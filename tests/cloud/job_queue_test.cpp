// The cloud jobs through the program's real bridge (its command thread and its pool of four workers)
// against a service address of the test's own, served by the loopback fixture server: a pull whose download the
// service holds keeps one worker, the jobs queued behind it keep none, every other command of the pool
// still answers, and the cloud panel's cancel stops the running pull.
#include <gtest/gtest.h>

#include <condition_variable>
#include <map>
#include <mutex>

#include "app/registry.hpp"
#include "cloud/jobs.hpp"
#include "cloud/rest_client.hpp"
#include "netplay/netplay_test_support.hpp"
#include "shell/bridge.hpp"
#include "shell/shell_ops.hpp"
#include "support/bridge_replies.hpp"
#include "netplay/commands/netplay.hpp"
#include "support/fixture_server.hpp"

namespace tcg {
namespace {

using namespace test;

TEST(CloudJobQueue, EveryCloudJobGoesThroughTheQueueAndTheCancelAnswersAtOnce) {
  const CommandTable& table = command_table();
  for (const char* name : {"account_delete", "sync_erase_cloud", "sync_first_sync_check", "sync_merge", "sync_pull",
                           "sync_push", "sync_use_cloud_copy", "sync_use_this_device"}) {
    EXPECT_TRUE(table.is_queued(name)) << name;
    EXPECT_TRUE(table.is_async(name)) << name;
  }
  for (const char* name : {"sync_cancel", "sync_pending", "sync_keep_both", "netplay_join"}) {
    EXPECT_FALSE(table.is_queued(name)) << name;
  }
  EXPECT_FALSE(table.is_async("sync_cancel"));
}

// The cloud commands as the program registers them, against the test's own service address (this test
// program is built without one), beside the program's remote-play commands.
std::string service_base;
cloud::CloudSettings service() { return {service_base, "anon"}; }
Result<cloud::SyncSummary> pull_body(AppState& state, std::string token, std::string user) {
  return cloud::run_pull(state, service(), token, user);
}
Result<cloud::PushSummary> push_body(AppState& state, std::string token, std::string user) {
  return cloud::run_push(state, service(), token, user);
}
Result<bool> cancel_body(AppState&) { return cloud::cancel_cloud_job(); }

const CommandTable& queue_table() {
  static const CommandTable table = [] {
    CommandTable t;
    const auto token = arg<std::string>("accessToken");
    const auto user = arg<std::string>("userId");
    t.queued("sync_pull", &pull_body, token, user);
    t.queued("sync_push", &push_body, token, user);
    t.sync("sync_cancel", &cancel_body);
    register_netplay_commands(t);
    return t;
  }();
  return table;
}

TEST(CloudJobQueue, WaitingJobsHoldNoWorkerAndACancelStopsTheRunningPull) {
  const std::string rows = "/rest/v1/sync_rows";
  FixtureServer server;
  service_base = server.base_url();
  server.serve(rows, FixtureReply::json("[]"));
  server.hold(rows);
  NetApp app;
  app.ok("sync_keep_both");  // no first-sync question: the pull goes straight to its download

  shell::TestShellOps ops;
  const CommandTable& table = queue_table();
  shell::Bridge bridge(
      &app.state(), &app.net(), ops, nullptr, [](const std::string&, const Json&) {}, table);
  BridgeReplies replies;
  const Json signed_in = {{"accessToken", "token"}, {"userId", "0b6f1a52-7d3e-4b1c-9c55-2f7e0e1d9a10"}};
  bridge.invoke("sync_pull", signed_in, replies.slot("pull"));
  server.wait_for_requests(rows, 1);  // the pull is inside its download, which the service holds

  // As many waiting jobs as the pool has workers beside the pull's: none of them takes one.
  for (size_t i = 0; i < shell::Bridge::kWorkers - 1; ++i) {
    bridge.invoke("sync_push", signed_in, replies.slot("push " + std::to_string(i)));
  }
  ASSERT_TRUE(eventually([&] { return table.queued_waiting() == shell::Bridge::kWorkers - 1; }));

  // A join to a port nothing listens on answers (with its failure) while the cloud jobs wait.
  uint16_t closed_port = 0;
  ::close(loopback_listener(1, closed_port));
  bridge.invoke("netplay_join", {{"code", "127.0.0.1:" + std::to_string(closed_port)}, {"player", "Bo"}},
                replies.slot("join"));
  ASSERT_TRUE(replies.wait("join").has_value()) << "the join waited behind the cloud jobs";
  EXPECT_EQ(replies.order(), std::vector<std::string>{"join"});
  EXPECT_EQ(table.queued_waiting(), shell::Bridge::kWorkers - 1);

  // The panel's cancel answers from the command thread and stops the pull; the queued jobs then run.
  bridge.invoke("sync_cancel", Json::object(), replies.slot("cancel"));
  auto cancel = replies.wait("cancel");
  ASSERT_TRUE(cancel.has_value());
  EXPECT_EQ(cancel->value, true);
  auto pull = replies.wait("pull");
  ASSERT_TRUE(pull.has_value());
  EXPECT_FALSE(pull->ok);
  EXPECT_EQ(pull->value, cloud::kSyncCancelled);
  server.release(rows);
  for (size_t i = 0; i < shell::Bridge::kWorkers - 1; ++i) {
    auto push = replies.wait("push " + std::to_string(i));
    ASSERT_TRUE(push.has_value()) << i;
    EXPECT_TRUE(push->ok) << push->value;
  }
  // The cancel's own reply may come just before or after the pull's; the queued jobs come after both.
  std::vector<std::string> order = replies.order();
  std::erase(order, "cancel");
  EXPECT_EQ(order, (std::vector<std::string>{"join", "pull", "push 0", "push 1", "push 2"}));
  EXPECT_EQ(table.queued_waiting(), 0u);

  // With nothing running, the cancel says so.
  bridge.invoke("sync_cancel", Json::object(), replies.slot("idle cancel"));
  auto idle = replies.wait("idle cancel");
  ASSERT_TRUE(idle.has_value());
  EXPECT_EQ(idle->value, false);
  bridge.stop();
}

}  // namespace
}  // namespace tcg
