#include "shell/window.hpp"

#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/json.hpp"
#include "base/text.hpp"
#include "core/config.hpp"
#include "shell/asset_scope.hpp"
#include "shell/bridge.hpp"
#include "shell/main_loop.hpp"
#include "shell/permissions.hpp"
#include "shell/shell_config.hpp"
#include "shell/startup.hpp"
#include "shell/web_assets.hpp"
#include "shell/window_call.hpp"
#include "shell/window_test_eval.hpp"
#include "shell/window_icons.hpp"

namespace tcg::shell {

namespace {

const std::string kPagePrefix = std::string(kAppOrigin) + "/";
const std::string kAssetPrefix = std::string(kAssetScheme) + "://localhost/";

// Defines the transport marker for the interface's bridge (the page carries the rest of the bridge), and
// whether the page is painted without a compositor: then each frame repaints every box that moved, and
// the background's clock keeps its moving parts in few boxes a frame.
std::string bridge_script(bool without_compositor) {
  return std::string("Object.defineProperty(window, '__TALLOWMERE__', {value: Object.freeze({transport: 'window'") +
         (without_compositor ? ", paintsWithoutCompositor: true" : "") + "}), writable: false, configurable: false});";
}

bool starts_with(const std::string& s, const std::string& prefix) { return s.compare(0, prefix.size(), prefix) == 0; }

struct Window;

class WindowShellOps : public ShellOps {
 public:
  explicit WindowShellOps(Window& w) : w_(w) {}
  void file_dialog(const Json& options, bool save, Reply reply) override;
  void open_url(const std::string& url, Reply reply) override { opener_.open(url, std::move(reply)); }
  void exit_process(int code) override;
  void restart_process() override;
  bool window_operation(WindowOp operation, const Reply& reply) override;

 private:
  Window& w_;
  SystemOpener opener_;
};

struct Window {
  AppState* state = nullptr;  // null until the core has started beside the page
  // What the page asked before the core had started, answered in order once it has (main loop only).
  std::vector<std::string> early_messages;
  std::vector<WebKitURISchemeRequest*> early_assets;
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
  // Cleared on the main loop when the window goes: late replies and events are then dropped.
  std::shared_ptr<std::atomic<bool>> alive = std::make_shared<std::atomic<bool>>(true);
  std::unique_ptr<WindowShellOps> ops;
  std::unique_ptr<TestShellOps> test_ops;
  std::unique_ptr<Bridge> bridge;
  std::unique_ptr<WindowCall> call;  // the table camera's call, for a view without WebRTC
  int exit_code = 0;
  bool restart = false;

  // Evaluates `function(json)` in the page, from any thread. Before the page has set the function up
  // (an event at start-up) the call fails in the page and the message is dropped.
  void deliver(const char* function, ReplyValue message) {
    std::string script = page_call_script(function, std::move(message).wire());
    on_main([this, alive = alive, script = std::move(script)] {
      if (!alive->load() || !view) return;
      webkit_web_view_evaluate_javascript(view, script.data(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                          nullptr, nullptr, nullptr);
    });
  }

  void quit() {
    on_main([alive = alive] {
      if (alive->load()) gtk_main_quit();
    });
  }
};

void WindowShellOps::exit_process(int code) {
  w_.exit_code = code;
  w_.quit();
}

void WindowShellOps::restart_process() {
  w_.restart = true;
  w_.quit();
}

bool WindowShellOps::window_operation(WindowOp operation, const Reply& reply) {
  Window& w = w_;
  std::function<void()> op;
  switch (operation) {
    case WindowOp::minimize: op = [&w] { gtk_window_iconify(GTK_WINDOW(w.window)); }; break;
    case WindowOp::close: op = [&w] { gtk_window_close(GTK_WINDOW(w.window)); }; break;
    case WindowOp::toggle_maximize:
      op = [&w] {
        if (gtk_window_is_maximized(GTK_WINDOW(w.window))) gtk_window_unmaximize(GTK_WINDOW(w.window));
        else gtk_window_maximize(GTK_WINDOW(w.window));
      };
      break;
  }
  on_main([alive = w.alive, op = std::move(op), reply] {
    if (alive->load()) op();
    reply(true, nullptr);
  });
  return true;
}

void add_filters(GtkFileChooser* chooser, const Json& filters) {
  if (!filters.is_array()) return;
  for (const Json& f : filters) {
    if (!f.is_object()) continue;
    GtkFileFilter* filter = gtk_file_filter_new();
    std::string name = f.value("name", std::string());
    gtk_file_filter_set_name(filter, name.c_str());
    if (auto ext = f.find("extensions"); ext != f.end() && ext->is_array()) {
      for (const Json& e : *ext) {
        if (!e.is_string()) continue;
        std::string pattern = "*." + e.get<std::string>();
        gtk_file_filter_add_pattern(filter, pattern.c_str());
        gchar* upper = g_utf8_strup(pattern.c_str(), -1);
        gtk_file_filter_add_pattern(filter, upper);
        g_free(upper);
      }
    }
    gtk_file_chooser_add_filter(chooser, filter);
  }
}

struct DialogJob {
  Reply reply;
  bool multiple = false;
};

void WindowShellOps::file_dialog(const Json& options, bool save, Reply reply) {
  on_main([this, options, save, reply = std::move(reply)]() mutable {
    if (!w_.alive->load()) return reply(true, nullptr);
    const bool directory = !save && options.value("directory", false);
    const bool multiple = !save && options.value("multiple", false);
    GtkFileChooserAction action = save        ? GTK_FILE_CHOOSER_ACTION_SAVE
                                  : directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                              : GTK_FILE_CHOOSER_ACTION_OPEN;
    std::string title = options.value("title", std::string(save ? "Save" : directory ? "Choose a folder" : "Open"));
    GtkFileChooserNative* dialog =
        gtk_file_chooser_native_new(title.c_str(), GTK_WINDOW(w_.window), action, save ? "_Save" : "_Open", "_Cancel");
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    gtk_file_chooser_set_select_multiple(chooser, multiple);
    if (save) gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    add_filters(chooser, options.value("filters", Json::array()));
    if (auto dp = options.find("defaultPath"); dp != options.end() && dp->is_string()) {
      std::filesystem::path p(dp->get<std::string>());
      std::error_code ec;
      if (std::filesystem::is_directory(p, ec)) {
        gtk_file_chooser_set_current_folder(chooser, p.c_str());
      } else {
        if (p.has_parent_path() && std::filesystem::is_directory(p.parent_path(), ec))
          gtk_file_chooser_set_current_folder(chooser, p.parent_path().c_str());
        if (save && p.has_filename()) gtk_file_chooser_set_current_name(chooser, p.filename().c_str());
      }
    }
    auto* job = new DialogJob{std::move(reply), multiple};
    g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkNativeDialog* d, gint response, gpointer data) {
                       std::unique_ptr<DialogJob> job(static_cast<DialogJob*>(data));
                       Json answer = nullptr;
                       if (response == GTK_RESPONSE_ACCEPT) {
                         GSList* names = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(d));
                         Json paths = Json::array();
                         for (GSList* n = names; n; n = n->next) {
                           paths.push_back(static_cast<char*>(n->data));
                           g_free(n->data);
                         }
                         g_slist_free(names);
                         if (job->multiple) answer = paths;
                         else if (!paths.empty()) answer = paths.front();
                       }
                       job->reply(true, std::move(answer));
                       g_object_unref(d);
                     }),
                     job);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
  });
}

void finish_bytes(WebKitURISchemeRequest* request, const std::string& body, const std::string& mime,
                  const std::string& policy) {
  GBytes* bytes = g_bytes_new(body.data(), body.size());
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(body.size()));
  webkit_uri_scheme_response_set_status(response, 200, "OK");
  webkit_uri_scheme_response_set_content_type(response, mime.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", mime.c_str());
  if (!policy.empty()) soup_message_headers_append(headers, "Content-Security-Policy", policy.c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

void finish_missing(WebKitURISchemeRequest* request, const char* text) {
  GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, text);
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

// The address the window opens: the start page, or in the test build the route TALLOWMERE_START_PAGE
// names ("/collection", "/decks/9001", "/play?remote=1"), so each page can be pictured; a route of other
// characters is ignored.
std::string start_address() {
  const char* wanted = config::kTestBuild ? std::getenv("TALLOWMERE_START_PAGE") : nullptr;
  if (!wanted || wanted[0] != '/') return kPagePrefix;
  const std::string route(wanted + 1);
  const bool plain = std::all_of(route.begin(), route.end(), [](char c) {
    return ascii_letter_or_digit(c) || c == '/' || c == '-' || c == '_' || c == '?' || c == '=';
  });
  return plain ? kPagePrefix + route : kPagePrefix;
}

// In the test build, TALLOWMERE_PAGE_STORAGE (a JSON object of strings, e.g. {"tm_onboarded":"true"})
// is put in the page's local storage before the page's own scripts run, so a picture of the window can
// show a page as a returning user sees it; empty when unset, or when it is not such an object (the
// program says so and goes on). The other builds ignore it.
std::string page_storage_script() {
  const char* wanted = config::kTestBuild ? std::getenv("TALLOWMERE_PAGE_STORAGE") : nullptr;
  if (!wanted || !*wanted) return {};
  auto entries = parse_json(wanted);
  const bool strings = entries && entries->is_object() &&
                       std::all_of(entries->begin(), entries->end(), [](const Json& v) { return v.is_string(); });
  if (!strings) {
    std::cerr << "TALLOWMERE_PAGE_STORAGE is not a JSON object of strings; ignored\n";
    return {};
  }
  std::string script;
  for (const auto& [key, value] : entries->items())
    script += "localStorage.setItem(" + json_text(Json(key)) + ", " + json_text(value) + ");";
  return "try {" + script + "} catch (e) {}";
}

std::string without_query(std::string s) {
  size_t cut = s.find_first_of("?#");
  if (cut != std::string::npos) s.resize(cut);
  return s;
}

void serve_page(WebKitURISchemeRequest* request, gpointer data) {
  auto* w = static_cast<Window*>(data);
  const std::string uri = webkit_uri_scheme_request_get_uri(request);
  if (!starts_with(uri, kPagePrefix)) return finish_missing(request, "unknown host");
  auto path = percent_decode(without_query(uri.substr(kPagePrefix.size() - 1)));
  if (path && w->call && w->call->serve(request, *path)) return;
  auto file = path ? serve_embedded(embedded_assets(), *path) : std::nullopt;
  if (!file) return finish_missing(request, "asset not found");
  finish_bytes(request, file->body, file->mime, file->policy);
}

void serve_asset(WebKitURISchemeRequest* request, gpointer data) {
  auto* w = static_cast<Window*>(data);
  if (!w->state) {
    w->early_assets.push_back(WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request)));
    return;
  }
  const std::string uri = webkit_uri_scheme_request_get_uri(request);
  if (!starts_with(uri, kAssetPrefix)) return finish_missing(request, "unknown host");
  auto path = percent_decode(without_query(uri.substr(kAssetPrefix.size())));
  auto file = path ? resolve_asset_path(*w->state, *path) : std::nullopt;
  if (!file) return finish_missing(request, "path outside the asset folders");
  auto bytes = read_file_bytes(*file);
  if (!bytes) return finish_missing(request, "asset not found");
  finish_bytes(request, *bytes, std::string(mime_type_for(file->string())), {});
}

// Our page's calls: only from the main frame showing our own origin.
void on_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
  auto* w = static_cast<Window*>(data);
  const gchar* shown = webkit_web_view_get_uri(w->view);
  if (!shown || !starts_with(shown, kPagePrefix)) return;
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  if (!jsc_value_is_string(value)) return;
  gchar* text = jsc_value_to_string(value);
  std::string message(text);
  g_free(text);
  if (!w->bridge) {
    w->early_messages.push_back(std::move(message));
    return;
  }
  w->bridge->invoke_message(message, [w](ReplyValue answer) { w->deliver("__tallowmereReceive", std::move(answer)); });
}

// The table camera's call: the same origin rule as the bridge's messages.
void on_call_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
  auto* w = static_cast<Window*>(data);
  const gchar* shown = webkit_web_view_get_uri(w->view);
  if (!shown || !starts_with(shown, kPagePrefix) || !w->call) return;
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  if (!jsc_value_is_string(value)) return;
  gchar* text = jsc_value_to_string(value);
  w->call->on_message(text);
  g_free(text);
}

// Only our own pages load in the view; a clicked web, mail or telephone link goes to the system's
// opener; everything else is refused.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer data) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
    return FALSE;
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const gchar* raw = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  const std::string uri = raw ? raw : "";
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && starts_with(uri, kPagePrefix)) {
    webkit_policy_decision_use(decision);
    return TRUE;
  }
  if (webkit_navigation_action_is_user_gesture(action) && url_openable(uri)) {
    // A link the system cannot open leaves the page as it is: the page's own links that may fail
    // go through its opener call, which answers the failure.
    static_cast<Window*>(data)->ops->open_url(uri, [](bool, ReplyValue) {});
  }
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

// The web view's own data (its storage and cache) in the data folder.
std::filesystem::path web_profile_dir(const std::filesystem::path& data_dir) { return data_dir / "webview"; }

// The page may use the camera and list media devices (the card scanner); every other permission it
// asks for (location, notifications, pointer lock ...) is refused.
gboolean on_permission_request(WebKitWebView*, WebKitPermissionRequest* request, gpointer) {
  if (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request) || WEBKIT_IS_DEVICE_INFO_PERMISSION_REQUEST(request))
    webkit_permission_request_allow(request);
  else webkit_permission_request_deny(request);
  return TRUE;
}

// The window's icons at every size the program carries, decoded from their PNG files; GTK picks the
// size the window frame and the task bar want. A file that fails to decode is left out.
GList* window_icons() {
  GList* icons = nullptr;
  for (std::size_t i = 0; i < kWindowIconCount; ++i) {
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
    if (!loader) continue;
    const WindowIconPng& png = kWindowIcons[i];
    const bool written = gdk_pixbuf_loader_write(loader, png.data, png.length, nullptr);
    if (gdk_pixbuf_loader_close(loader, nullptr) && written) {
      if (GdkPixbuf* icon = gdk_pixbuf_loader_get_pixbuf(loader)) icons = g_list_append(icons, g_object_ref(icon));
    }
    g_object_unref(loader);
  }
  return icons;
}

// Hands the started core to the window (main loop): the bridge starts, then what the page asked
// meanwhile is answered in order.
void attach_core(Window& w, Core& core) {
  w.state = core.state.get();
  w.bridge = std::make_unique<Bridge>(core.state.get(), core.net.get(), *w.ops, w.test_ops.get(),
                                      [&w](const std::string& event, const Json& payload) {
                                        w.deliver("__tallowmereEvent", Json{{"event", event}, {"payload", payload}});
                                      });
  for (WebKitURISchemeRequest* request : std::exchange(w.early_assets, {})) {
    serve_asset(request, &w);
    g_object_unref(request);
  }
  for (std::string& message : std::exchange(w.early_messages, {}))
    w.bridge->invoke_message(message, [&w](ReplyValue answer) { w.deliver("__tallowmereReceive", std::move(answer)); });
}

// Without a GPU render node, WebKit's GPU painting runs on Mesa's software rasterizer (a virtual display, a
// machine without graphics) and takes several times as long as WebKit's own CPU painting of the same page,
// which looks the same. Set before WebKit starts its processes, which inherit it; a value the user set
// is kept. True when there is no render node.
bool paint_on_cpu_without_gpu() {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", ec))
    if (entry.path().filename().string().starts_with("renderD")) return false;
  setenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING", "1", 0);
  return true;
}

// Switches on one of WebKit's features by its identifier; nothing where this WebKitGTK has no such feature.
void enable_feature(WebKitSettings* settings, const char* identifier) {
#if WEBKIT_CHECK_VERSION(2, 42, 0)
  WebKitFeatureList* features = webkit_settings_get_all_features();
  for (gsize i = 0; i < webkit_feature_list_get_length(features); ++i) {
    WebKitFeature* feature = webkit_feature_list_get(features, i);
    if (std::string_view(webkit_feature_get_identifier(feature)) == identifier)
      webkit_settings_set_feature_enabled(settings, feature, TRUE);
  }
  webkit_feature_list_unref(features);
#else
  (void)settings;
  (void)identifier;
#endif
}

}  // namespace

int run_window(bool test_shell) {
  const bool without_gpu = paint_on_cpu_without_gpu();
  // The window's class (X11) and application id (Wayland) are the identifier, which names the menu
  // entry: the desktop shows the entry's name and icon for the window.
  // GTK sets the class from the name while it starts, so the class is set after it.
  g_set_prgname(kAppIdentifier);
  if (!gtk_init_check(nullptr, nullptr)) {
    std::cerr << "error while running " << kProductName << ": cannot open the display\n";
    return 1;
  }
  gdk_set_program_class(kAppIdentifier);
  // WebKit starts first and the core beside it: the database opens (and migrates) while WebKit starts
  // its processes and the page loads. The web profile's place needs only the data folder.
  auto data_dir = resolve_data_dir();
  if (!data_dir.ok()) {
    std::cerr << data_dir.error().display() << "\n";
    return 1;
  }
  Window w;
  w.ops = std::make_unique<WindowShellOps>(w);
  if (test_shell) w.test_ops = std::make_unique<TestShellOps>();
  std::optional<Core> core;
  auto started = std::make_shared<std::optional<Core>>();
  std::thread starter([&w, &core, started] {
    *started = start_core();
    on_main([&w, &core, started, alive = w.alive] {
      if (!alive->load()) return;
      if (!*started) {
        w.exit_code = 1;
        gtk_main_quit();
        return;
      }
      core = std::move(*started);
      started->reset();
      attach_core(w, *core);
    });
  });

  g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", TRUE, nullptr);

  const std::string profile = web_profile_dir(*data_dir).string();
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
      "base-data-directory", profile.c_str(), "base-cache-directory", (profile + "/cache").c_str(), nullptr);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, kAppScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kAppScheme);
  webkit_security_manager_register_uri_scheme_as_secure(security, kAssetScheme);
  webkit_web_context_register_uri_scheme(context, kAppScheme, serve_page, &w, nullptr);
  webkit_web_context_register_uri_scheme(context, kAssetScheme, serve_asset, &w, nullptr);

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  const gchar* allow[] = {"tallowmere://app/*", nullptr};
  WebKitUserScript* script =
      webkit_user_script_new(bridge_script(without_gpu).c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
  if (const std::string storage = page_storage_script(); !storage.empty()) {
    WebKitUserScript* seeded = webkit_user_script_new(storage.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
    webkit_user_content_manager_add_script(content, seeded);
    webkit_user_script_unref(seeded);
  }
  g_signal_connect(content, "script-message-received::tallowmere", G_CALLBACK(on_message), &w);
  webkit_user_content_manager_register_script_message_handler(content, "tallowmere");
  w.call = std::make_unique<WindowCall>([&w](const std::string& script) {
    if (w.view)
      webkit_web_view_evaluate_javascript(w.view, script.data(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                          nullptr, nullptr, nullptr);
  });
  g_signal_connect(content, "script-message-received::tallowmereCall", G_CALLBACK(on_call_message), &w);
  webkit_user_content_manager_register_script_message_handler(content, "tallowmereCall");

  w.view = WEBKIT_WEB_VIEW(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content, nullptr));
  g_object_unref(content);
  WebKitSettings* settings = webkit_web_view_get_settings(w.view);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_enable_media_stream(settings, TRUE);
  // The table camera's call between two players (a build of WebKitGTK without it ignores this).
  webkit_settings_set_enable_webrtc(settings, TRUE);
  // Without a GPU, WebKit's compositor still joins the page's layers with OpenGL, on the software
  // rasterizer: every frame of a moving part (the background's sparks and glow) blends the whole window
  // there, most of a core at rest. Painted without the compositor, a frame redraws only what changed.
  if (without_gpu)
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  g_signal_connect(w.view, "decide-policy", G_CALLBACK(on_decide_policy), &w);
  g_signal_connect(w.view, "permission-request", G_CALLBACK(on_permission_request), nullptr);
  // The call belongs to the page that opened it: a reload or a crashed web process ends it. The old page's
  // last messages can still arrive after a load has started (a call opened just before the reload), but
  // never after the new page is committed: so both end the call.
  g_signal_connect(w.view, "web-process-terminated",
                   G_CALLBACK(+[](WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data) {
                     auto* w = static_cast<Window*>(data);
                     const char* why = reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? " (out of memory)"
                                       : reason == WEBKIT_WEB_PROCESS_CRASHED             ? " (crashed)"
                                                                                          : "";
                     if (w->call) w->call->page_gone(std::string("the page's process ended") + why);
                   }),
                   &w);
  g_signal_connect(w.view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
                     auto* w = static_cast<Window*>(data);
                     if ((event == WEBKIT_LOAD_STARTED || event == WEBKIT_LOAD_COMMITTED) && w->call)
                       w->call->page_gone("the page reloaded");
                   }),
                   &w);
  // The window's call reads the camera's pictures off its track in a worker (MediaStreamTrackProcessor,
  // off by default in WebKitGTK): a camera shown by WebKit's own media player can lock up the page.
  enable_feature(settings, "MediaStreamTrackProcessing");
  // The test build's stand-in cameras (WebKit's mock capture devices), for the tests that drive the window.
  if (config::kTestBuild && std::getenv("TALLOWMERE_MOCK_CAMERA") &&
      std::string(std::getenv("TALLOWMERE_MOCK_CAMERA")) == "1")
    webkit_settings_set_enable_mock_capture_devices(settings, TRUE);

  w.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_widget_set_name(w.window, kWindowLabel);
  gtk_window_set_title(GTK_WINDOW(w.window), kProductName);
  gtk_window_set_default_size(GTK_WINDOW(w.window), kWindowWidth, kWindowHeight);
  GdkGeometry hints{};
  hints.min_width = kWindowMinWidth;
  hints.min_height = kWindowMinHeight;
  gtk_window_set_geometry_hints(GTK_WINDOW(w.window), nullptr, &hints, GDK_HINT_MIN_SIZE);
  gtk_window_set_position(GTK_WINDOW(w.window), GTK_WIN_POS_CENTER);
  GList* icons = window_icons();
  gtk_window_set_icon_list(GTK_WINDOW(w.window), icons);
  g_list_free_full(icons, g_object_unref);
  gtk_container_add(GTK_CONTAINER(w.window), GTK_WIDGET(w.view));
  g_signal_connect(w.window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer) { gtk_main_quit(); }), nullptr);

  watch_test_scripts(w.view);
  webkit_web_view_load_uri(w.view, start_address().c_str());
  gtk_widget_show_all(w.window);
  gtk_main();

  w.alive->store(false);
  w.call.reset();
  starter.join();
  if (!core && *started) core = std::move(*started);  // the window closed before the core was handed over
  for (WebKitURISchemeRequest* request : std::exchange(w.early_assets, {})) g_object_unref(request);
  if (w.bridge) w.bridge->stop();
  if (GTK_IS_WIDGET(w.window)) gtk_widget_destroy(w.window);
  w.view = nullptr;
  g_object_unref(context);
  const bool restart = w.restart;
  const int code = w.exit_code;
  w.bridge.reset();
  core.reset();
  if (restart) {
    reexec_self();
    std::cerr << "error while running " << kProductName << ": restart failed\n";
    return 1;
  }
  return code;
}

}  // namespace tcg::shell
