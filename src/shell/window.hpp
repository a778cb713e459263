#pragma once
// The desktop window (GTK 3 + WebKitGTK): one window "main" showing the embedded interface from the
// tallowmere:// scheme, with the bridge reached through a script message handler.

namespace tcg::shell {

// Start-up, then the window's event loop until it closes, exits or restarts the program.
int run_window(bool test_shell);

}  // namespace tcg::shell
