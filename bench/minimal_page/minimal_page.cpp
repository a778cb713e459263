// The yardstick of the window's start: the least a WebKitGTK program does to paint one page of its own.
// A window of the program's size holding a web view whose web context serves one small page from a
// custom scheme; the page reports its first painted frame through a script message, and the program
// prints "Page ready: minimal" on its standard output (as the program does with TALLOWMERE_REPORT_READY).
// No core, no database, no bridge. With a folder argument the web view keeps its data there, as the
// program keeps its web profile (else nothing is stored).
//   minimal-page [profile-folder]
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

void serve(WebKitURISchemeRequest* request, gpointer) {
  GInputStream* stream = g_memory_input_stream_new_from_data(kPage, static_cast<gssize>(std::strlen(kPage)), nullptr);
  webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(std::strlen(kPage)), "text/html");
  g_object_unref(stream);
}

void on_ready(WebKitUserContentManager*, WebKitJavascriptResult*, gpointer) {
  std::printf("Page ready: minimal\n");
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  WebKitWebContext* context = nullptr;
  if (argc > 1) {
    const std::string profile = argv[1];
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
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1440, 900);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  webkit_web_view_load_uri(view, "bench://page/");
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
