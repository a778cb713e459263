// The program's entry: the desktop window, the loopback bridge (--serve) or one command (invoke).
//
//   tallowmere                       the window when a display is available, otherwise --serve
//   tallowmere --serve [--port N] [--test-shell]   without --port, the port the data folder keeps
//   tallowmere invoke NAME [JSON]
//   tallowmere --version
//
// This program never loads the window's libraries (GTK, WebKit): the window is its own program beside
// it, <this program>-window, which it replaces itself with. A build without that program serves.
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "core/paths.hpp"
#include "shell/invoke_cli.hpp"
#include "shell/loopback_server.hpp"
#include "shell/shell_config.hpp"
#include "shell/shell_ops.hpp"

namespace {

int usage() {
  std::cerr << "usage: tallowmere [--serve [--port N]] [--test-shell]\n"
               "       tallowmere invoke NAME [JSON]\n"
               "       tallowmere --version\n";
  return 2;
}

bool display_available() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* v = std::getenv(name);
    if (v && *v) return true;
  }
  return false;
}

// The window program beside this one, when it exists.
std::optional<std::filesystem::path> window_program() {
  std::error_code ec;
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return std::nullopt;
  std::filesystem::path window = self;
  window += "-window";
  if (!std::filesystem::is_regular_file(window, ec)) return std::nullopt;
  return window;
}

// Replaces this process with the window program; returns only when that fails.
int exec_window(const std::filesystem::path& program, bool test_shell) {
  std::vector<std::string> args = {program.string()};
  if (test_shell) args.emplace_back("--test-shell");
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  execv(program.c_str(), argv.data());
  std::cerr << "error while running " << tcg::kProductName << ": cannot start " << program.string() << ": "
            << std::strerror(errno) << "\n";
  return 1;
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

  if (argc == 2 && std::string(argv[1]) == "--version") {
    std::cout << "tallowmere " << tcg::shell::kVersion << "\n";
    return 0;
  }

  bool serve = false, test_shell = false;
  std::optional<int> port;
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

  if (!serve && display_available()) {
    if (auto window = window_program()) return exec_window(*window, test_shell);
  }
  return tcg::shell::run_serve(port, test_shell);
}
