#include "shell/startup.hpp"

#include <pthread.h>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <iostream>
#include <string>

#include "app/startup_one_command.hpp"
#include "shell/shell_config.hpp"
#include "shell/updater.hpp"
#include "shell/web_assets.hpp"

namespace tcg::shell {

namespace {

constexpr size_t kContextStack = 8u * 1024 * 1024;

struct ContextJob {
  bool ok = false;
};

void* build_context(void* arg) {
  auto* job = static_cast<ContextJob*>(arg);
  // Everything the shell reads later is settled here, once: the version, the policy, the file table.
  job->ok = parse_version(kVersion).has_value() && !base_content_security_policy().empty() &&
            find_exact(embedded_assets(), "/index.html") != nullptr;
  return nullptr;
}

}  // namespace

bool build_shell_context() {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, kContextStack);
  pthread_t thread;
  ContextJob job;
  int rc = pthread_create(&thread, &attr, &build_context, &job);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    std::cerr << "unable to create thread with 8MiB stack\n";
    return false;
  }
  pthread_join(thread, nullptr);
  if (!job.ok) {
    std::cerr << "the generated application context failed during creation\n";
    return false;
  }
  return true;
}

// A face that keeps running writes a collector's listing into buffers of tens of megabytes. The C
// library maps each buffer that large afresh and unmaps it when it is freed, until its threshold has
// grown past such sizes, so the listings until then faulted every page of their buffers in anew (8,600
// page faults a call at 20,000 entries). Buffers up to 64 MiB come from the heap, and up to 128 MiB
// of freed heap stays for the next call: what the library settles on by itself after a few listings,
// from the first.
namespace {
void keep_large_buffers() {
#ifdef __GLIBC__
  mallopt(M_MMAP_THRESHOLD, 64 << 20);
  mallopt(M_TRIM_THRESHOLD, 128 << 20);
#endif
}
}  // namespace

std::optional<Core> start_core(bool one_command) {
  if (!one_command) {
    keep_large_buffers();
    if (!build_shell_context()) return std::nullopt;
  }
  auto core = one_command ? setup_app_for_one_command() : setup_app();
  if (!core.ok()) {
    std::cerr << core.error().display() << "\n";
    return std::nullopt;
  }
  return std::move(core).value();
}

}  // namespace tcg::shell
