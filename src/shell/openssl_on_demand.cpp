// The loader behind the entries of openssl_on_demand.S: the first call of any of them loads the
// library (and, through it, libcrypto) and fills that entry's slot.
#include <dlfcn.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#if defined(__x86_64__)

extern "C" {
extern void* tallowmere_openssl_slots[];
extern const char tallowmere_openssl_names[];
extern const unsigned tallowmere_openssl_count;
void* tallowmere_openssl_resolve(unsigned long index);
}

namespace {

void* library() {
  static void* handle = nullptr;
  static std::once_flag once;
  std::call_once(once, [] {
    handle = dlopen(TALLOWMERE_OPENSSL_SSL_SONAME, RTLD_NOW | RTLD_LOCAL);
    // As when the system's loader cannot find a library the program needs.
    if (!handle) {
      std::fprintf(stderr, "cannot load %s: %s\n", TALLOWMERE_OPENSSL_SSL_SONAME, dlerror());
      std::abort();
    }
  });
  return handle;
}

// The index-th name of the packed list.
const char* name_at(unsigned long index) {
  const char* name = tallowmere_openssl_names;
  for (unsigned long i = 0; i < index; ++i)
    while (*name++) {
    }
  return name;
}

}  // namespace

void* tallowmere_openssl_resolve(unsigned long index) {
  if (index >= tallowmere_openssl_count) std::abort();
  const char* name = name_at(index);
  void* function = dlsym(library(), name);
  if (!function) {
    std::fprintf(stderr, "%s has no %s\n", TALLOWMERE_OPENSSL_SSL_SONAME, name);
    std::abort();
  }
  // Threads racing on the first call store the same address.
  std::atomic_ref<void*>(tallowmere_openssl_slots[index]).store(function, std::memory_order_release);
  return function;
}

#endif
