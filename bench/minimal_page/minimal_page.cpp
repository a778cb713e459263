// The yardstick of the window's start and of its rest: the least a WebKitGTK program does to paint one page
// of its own. A window of the program's size holding a web view whose web context serves one small page from
// a custom scheme; the page reports its first painted frame through a script message, and the program
// prints "Page ready: minimal" on its standard output (as the program does with TALLOWMERE_REPORT_READY).
// No core, no database, no bridge. With a folder argument the web view keeps its data there, as the
// program keeps its web profile (else nothing is stored). With --page the page is that HTML file instead
// (bench/idle's page of the background's animations alone); "bench://page/NAME" then serves the file NAME
// beside it. The page is expected to post its own "ready" message. With --no-compositor the view paints
// without WebKit's compositor, as the program's window does on a machine without a GPU.
//   minimal-page [--no-compositor] [--page FILE.html] [profile-folder]
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr const char* kPage =
    "<!doctype html><html><head><meta charset=utf-8><title>minimal</title>"
    "<style>body{background:#0d0f14;color:#e8e6e3;font:14px sans-serif}</style></head>"
    "<body><h1>Minimal page</h1><p>One page from a custom scheme.</p><script>"
    "requestAnimationFrame(() => requestAnimationFrame(() => "
    "window.webkit.messageHandlers.ready.postMessage('painted')));"
    "</script></body></html>";

std::string page_file;  // empty: kPage

const char* mime_of(const std::string& name) {
  if (name.ends_with(".png")) return "image/png";
  if (name.ends_with(".css")) return "text/css";
  return "text/html";
}

void serve(WebKitURISchemeRequest* request, gpointer) {
  if (page_file.empty()) {
    GInputStream* stream = g_memory_input_stream_new_from_data(kPage, static_cast<gssize>(std::strlen(kPage)), nullptr);
    webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(std::strlen(kPage)), "text/html");
    g_object_unref(stream);
    return;
  }
  // "/" is the page; "/NAME" a file beside it (a plain name: no folders, nothing above).
  const std::string path = webkit_uri_scheme_request_get_path(request);
  std::string file = page_file;
  if (path.size() > 1) {
    const std::string name = path.substr(1);
    if (name.find('/') != std::string::npos || name.starts_with(".")) {
      GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found");
      webkit_uri_scheme_request_finish_error(request, error);
      g_error_free(error);
      return;
    }
    gchar* folder = g_path_get_dirname(page_file.c_str());
    file = std::string(folder) + "/" + name;
    g_free(folder);
  }
  gchar* bytes = nullptr;
  gsize length = 0;
  GError* error = nullptr;
  if (!g_file_get_contents(file.c_str(), &bytes, &length, &error)) {
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  GInputStream* stream = g_memory_input_stream_new_from_data(bytes, static_cast<gssize>(length), g_free);
  webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(length), mime_of(file));
  g_object_unref(stream);
}

void on_ready(WebKitUserContentManager*, WebKitJavascriptResult*, gpointer) {
  std::printf("Page ready: minimal\n");
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  int next = 1;
  bool no_compositor = false;
  if (argc > next && std::strcmp(argv[next], "--no-compositor") == 0) {
    no_compositor = true;
    ++next;
  }
  if (argc > next + 1 && std::strcmp(argv[next], "--page") == 0) {
    page_file = argv[next + 1];
    next += 2;
  }
  WebKitWebContext* context = nullptr;
  if (argc > next) {
    const std::string profile = argv[next];
    WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
        "base-data-directory", profile.c_str(), "base-cache-directory", (profile + "/cache").c_str(), nullptr);
    context = webkit_web_context_new_with_website_data_manager(data);
    g_object_unref(data);
  } else {
    context = webkit_web_context_new_ephemeral();
  }
  webkit_security_manager_register_uri_scheme_as_secure(webkit_web_context_get_security_manager(context), "bench");
  webkit_web_context_register_uri_scheme(context, "bench", serve, nullptr, nullptr);
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  g_signal_connect(content, "script-message-received::ready", G_CALLBACK(on_ready), nullptr);
  webkit_user_content_manager_register_script_message_handler(content, "ready");
  auto* view = WEBKIT_WEB_VIEW(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content, nullptr));
  if (no_compositor)
    webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(view),
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1440, 900);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  webkit_web_view_load_uri(view, "bench://page/");
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
