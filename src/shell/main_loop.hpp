// The window program's GTK main loop, reached from any thread.
#pragma once

#include <glib.h>

#include <functional>

namespace tcg::shell {

// Runs `work` on the main loop (now, when already there).
inline void on_main(std::function<void()> work) {
  auto* boxed = new std::function<void()>(std::move(work));
  g_main_context_invoke_full(
      nullptr, G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      boxed, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

}  // namespace tcg::shell
