/*
 * Runs scripts from standard input in the page and prints their results. A watch on the main loop
 * calls on_line for each line, which starts the script and returns at once; finished prints the
 * outcome later, so answers can come in another order than the requests, and the id pairs them.
 */
#include "shell/window_test_eval.hpp"

#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>

#include "base/json.hpp"
#include "core/config.hpp"

namespace tcg::shell {

namespace {

struct Pending {
  std::string id;
};

// Takes back ownership of the Pending that on_line allocated, so it is freed on every return path.
void finished(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
  if (!value) {
    std::cout << "Eval " << pending->id << " error " << (error ? error->message : "no result") << std::endl;
    if (error) g_error_free(error);
    return;
  }
  std::string text = "null";
  // A script that returns nothing yields undefined, which has no JSON form, so it is printed as
  // null.
  if (!jsc_value_is_undefined(value)) {
    gchar* json = jsc_value_to_json(value, 0);
    if (json) text = json;
    g_free(json);
  }
  g_object_unref(value);
  std::cout << "Eval " << pending->id << " ok " << text << std::endl;
}

gboolean on_line(GIOChannel* channel, GIOCondition condition, gpointer data) {
  auto* view = static_cast<WebKitWebView*>(data);
  gchar* line = nullptr;
  gsize length = 0;
  const GIOStatus status = g_io_channel_read_line(channel, &line, &length, nullptr, nullptr);
  // End of input or a hang-up removes the watch; blank or malformed lines only skip to the next
  // one.
  if (status == G_IO_STATUS_EOF || (condition & (G_IO_HUP | G_IO_ERR))) {
    g_free(line);
    return G_SOURCE_REMOVE;
  }
  if (status != G_IO_STATUS_NORMAL || !line) return G_SOURCE_CONTINUE;
  auto request = parse_json(line);
  g_free(line);
  if (!request || !request->is_object()) return G_SOURCE_CONTINUE;
  // The id is kept as JSON text: 7 prints as 7, "a" prints with its quotes, and a missing id
  // prints as 0.
  auto* pending = new Pending{request->value("id", Json(0)).dump()};
  const std::string script = request->value("script", std::string());
  webkit_web_view_call_async_javascript_function(view, script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                                 nullptr, nullptr, nullptr, &finished, pending);
  return G_SOURCE_CONTINUE;
}

}  // namespace

void watch_test_scripts(WebKitWebView* view) {
  const char* wanted = config::kTestBuild ? std::getenv("TALLOWMERE_TEST_EVAL") : nullptr;
  if (!wanted || std::string(wanted) != "1") return;
  GIOChannel* channel = g_io_channel_unix_new(0);
  g_io_add_watch(channel, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR), &on_line, view);
  g_io_channel_unref(channel);
}

}  // namespace tcg::shell
