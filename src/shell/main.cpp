// The program's entry: the desktop window, the loopback bridge (--serve) or one command (invoke).
//
//   tallowmere                       the window when a display is available, otherwise --serve
//   tallowmere --serve [--port N] [--test-shell]
//   tallowmere invoke NAME [JSON]
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>

#include "shell/invoke_cli.hpp"
#include "shell/loopback_server.hpp"
#include "shell/shell_ops.hpp"

#ifdef TALLOWMERE_HAVE_WINDOW
#include "shell/window.hpp"
#endif

namespace {

int usage() {
  std::cerr << "usage: tallowmere [--serve [--port N]] [--test-shell]\n"
               "       tallowmere invoke NAME [JSON]\n";
  return 2;
}

[[maybe_unused]] bool display_available() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* v = std::getenv(name);
    if (v && *v) return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  tcg::shell::remember_arguments(argc, argv);
  if (argc >= 2 && std::string(argv[1]) == "invoke") {
    if (argc < 3 || argc > 4) return usage();
    std::optional<std::string> args;
    if (argc == 4) args = argv[3];
    return tcg::shell::run_invoke(argv[2], args);
  }

  bool serve = false, test_shell = false;
  int port = 0;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--serve") {
      serve = true;
    } else if (a == "--test-shell") {
      test_shell = true;
    } else if (a == "--port" && i + 1 < argc) {
      char* end = nullptr;
      long p = std::strtol(argv[++i], &end, 10);
      if (!end || *end || p < 0 || p > 65535) return usage();
      port = static_cast<int>(p);
    } else {
      return usage();
    }
  }

#ifdef TALLOWMERE_HAVE_WINDOW
  if (!serve && display_available()) return tcg::shell::run_window(test_shell);
#else
  (void)serve;  // a build without the window always serves
#endif
  return tcg::shell::run_serve(port, test_shell);
}
