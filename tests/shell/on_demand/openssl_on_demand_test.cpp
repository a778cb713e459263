// The programs' OpenSSL entries (shell/openssl_on_demand.S), linked here the way the programs link
// them, without OpenSSL itself: the library is mapped at the first call, not before, and every call
// reaches the real function with its arguments, also when threads make their first calls at once.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

bool ssl_mapped() {
  void* handle = dlopen(TALLOWMERE_OPENSSL_SSL_SONAME, RTLD_NOW | RTLD_NOLOAD);
  if (handle) dlclose(handle);
  return handle != nullptr;
}

TEST(OpenSslOnDemand, LoadsAtTheFirstCallAndPassesEveryArgument) {
  ASSERT_FALSE(ssl_mapped());
  SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
  ASSERT_NE(ctx, nullptr);
  EXPECT_TRUE(ssl_mapped());

  int marker = 0;
  ASSERT_EQ(SSL_CTX_set_ex_data(ctx, 0, &marker), 1);
  EXPECT_EQ(SSL_CTX_get_ex_data(ctx, 0), &marker);
  SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
  SSL* ssl = SSL_new(ctx);
  ASSERT_NE(ssl, nullptr);
  EXPECT_EQ(SSL_get_verify_mode(ssl), SSL_VERIFY_PEER);
  EXPECT_EQ(SSL_set_tlsext_host_name(ssl, "relay.example"), 1);  // SSL_ctrl with a pointer argument
  SSL_free(ssl);

  // A failing call leaves its error for ERR_get_error.
  ERR_clear_error();
  EXPECT_EQ(SSL_CTX_load_verify_locations(ctx, "/nonexistent/tallowmere-ca.pem", nullptr), 0);
  EXPECT_NE(ERR_get_error(), 0u);
  SSL_CTX_free(ctx);
}

TEST(OpenSslOnDemand, ThreadsResolvingTheSameEntryAtOnceAllReachIt) {
  constexpr int kThreads = 8;
  std::atomic<int> ready{0};
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&] {
      ++ready;
      while (ready.load() < kThreads) {
      }
      // Entries no other test calls: each thread's first call may be the one that resolves them.
      if (X509_check_ip_asc(nullptr, "not an address", 0) != -2) ++failures;
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(failures.load(), 0);
}

}  // namespace
