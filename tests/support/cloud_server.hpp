#pragma once
// The cloud test server (tests/cloud/server.mjs: PostgreSQL 15 + PostgREST 12 behind a gateway that
// checks the apikey), started once per run of the test program and shared by every cloud test; each
// test uses fresh user ids. A machine without PostgreSQL or PostgREST fails the tests that need them
// (scripts/setup installs both): nothing is skipped.
#include <chrono>
#include <functional>
#include <string>

#include "base/json.hpp"
#include "cloud/jobs.hpp"

namespace tcg::test {

class CloudServer {
 public:
  // The running server; throws (failing the test) when it cannot start.
  static CloudServer& get();

  const std::string& origin() const { return origin_; }
  const std::string& anon_key() const { return anon_key_; }
  cloud::CloudSettings settings() const { return {origin_, anon_key_}; }

  // A new user id (a uuid) with its account; token() signs one for it.
  std::string new_user();
  std::string token(const std::string& user, int expires_in = 3600);
  // Faults: see tests/cloud/server.mjs.
  void inject(const Json& fault);
  void clear_faults();
  // Lets the requests a hold fault keeps waiting go on.
  void release();
  std::string sql(const std::string& text);
  // The requests the gateway forwarded since the last clear: {method, path, status}.
  Json requests();
  void clear_requests();
  // Waits until a request of the log matches `predicate`; false when `limit` passed first.
  bool wait_for_request(const std::function<bool(const Json&)>& predicate,
                        std::chrono::milliseconds limit = std::chrono::seconds(30));

  ~CloudServer();

 private:
  CloudServer();
  Json control(const Json& message);
  int pid_ = -1;
  int stdin_fd_ = -1;
  std::string origin_, anon_key_, control_;
};

// The access of one user at the test server.
cloud::CloudAccess cloud_access(const std::string& user);

}  // namespace tcg::test
