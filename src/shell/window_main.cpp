// The window program: the desktop window alone (GTK 3 + WebKitGTK). `tallowmere` starts it in its own
// place when a display is available; it can be started directly too.
//
//   tallowmere-window [--test-shell]
#include <iostream>
#include <string>

#include "shell/shell_ops.hpp"
#include "shell/window.hpp"

int main(int argc, char** argv) {
  tcg::shell::remember_arguments(argc, argv);
  bool test_shell = false;
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) != "--test-shell") {
      std::cerr << "usage: tallowmere-window [--test-shell]\n";
      return 2;
    }
    test_shell = true;
  }
  return tcg::shell::run_window(test_shell);
}
