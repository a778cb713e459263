#include "shell/bridge.hpp"

#include <cstdio>
#include <cstdlib>

#include "dispatch/command_table.hpp"
#include "app/startup.hpp"
#include "shell/permissions.hpp"
#include "shell/shell_config.hpp"

namespace tcg::shell {

namespace {
constexpr std::string_view kPluginPrefix = "plugin:";
constexpr std::string_view kTestPrefix = "plugin:test|";
const char* const kStoppedText = "the program is shutting down";
// Every transport serves only the embedded files, in the one window.
constexpr Caller kPage{kWindowLabel, true};

// The id of a message that cannot be read, as the page's bridge writes it: {"id":<integer>,...
Json leading_id(std::string_view text) {
  constexpr std::string_view kStart = "{\"id\":";
  if (text.substr(0, kStart.size()) != kStart) return nullptr;
  text.remove_prefix(kStart.size());
  size_t digits = 0;
  while (digits < text.size() && digits < 18 && text[digits] >= '0' && text[digits] <= '9') ++digits;
  if (digits == 0 || digits == text.size() || (text[digits] != ',' && text[digits] != '}')) return nullptr;
  return std::stoll(std::string(text.substr(0, digits)));
}

// A page's own name ("cards", "setup"): lower-case letters, digits, "-" and "_", at most 32.
bool valid_page_name(const std::string& name) {
  if (name.empty() || name.size() > 32) return false;
  for (char c : name)
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_')) return false;
  return true;
}

// With TALLOWMERE_REPORT_READY set, every page that reports its first content on screen is named on
// standard output ("Page ready: cards"); scripts/screenshot-window waits for that line.
void report_page_ready(const std::string& page) {
  const char* wanted = std::getenv("TALLOWMERE_REPORT_READY");
  if (!wanted || !*wanted) return;
  std::printf("Page ready: %s\n", page.c_str());
  std::fflush(stdout);
}
}  // namespace

std::string wire_text(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

PageCall read_call(std::string_view text) {
  PageCall call;
  auto parsed = parse_json(text);
  if (!parsed.ok()) {
    call.id = leading_id(text);
    call.fault = parsed.error().display();
    return call;
  }
  Json message = std::move(parsed).value();
  if (message.is_object()) {
    if (auto id = message.find("id"); id != message.end()) call.id = std::move(*id);
    auto cmd = message.find("cmd");
    if (cmd != message.end() && cmd->is_string()) {
      call.cmd = std::move(cmd->get_ref<std::string&>());
      if (auto args = message.find("args"); args != message.end()) call.args = std::move(*args);
      return call;
    }
  }
  call.fault = "expected {\"cmd\": name, \"args\": {...}}";
  return call;
}

Bridge::Bridge(AppState* state, NetplaySession* net, ShellOps& ops, TestShellOps* test, EventSink sink,
               const CommandTable& table, UpdaterSettings updates)
    : state_(state),
      net_(net),
      ops_(test ? static_cast<ShellOps&>(*test) : ops),
      test_(test),
      sink_(std::move(sink)),
      table_(table),
      updater_(std::move(updates)),
      pool_(kWorkers),
      command_thread_([this] { command_loop(); }) {}

Bridge::~Bridge() { stop(); }

void Bridge::stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    calls_.clear();
  }
  wake_.notify_all();
  if (command_thread_.joinable()) {
    if (command_thread_.get_id() == std::this_thread::get_id()) command_thread_.detach();
    else command_thread_.join();
  }
  pool_.shutdown();
  // Remote-play workers emit through this bridge: they end before it does.
  if (net_) net_->shutdown();
}

void Bridge::invoke(std::string name, Json args, Reply reply) {
  if (name.compare(0, kPluginPrefix.size(), kPluginPrefix) == 0) {
    shell_operation(name, args, reply);
    return;
  }
  {
    std::lock_guard lock(mutex_);
    if (!stopping_) {
      calls_.push_back(Call{std::move(name), std::move(args), std::move(reply)});
      wake_.notify_one();
      return;
    }
  }
  reply(false, Json(kStoppedText));
}

void Bridge::invoke_message(std::string_view text, std::function<void(Json)> deliver) {
  PageCall call = read_call(text);
  // The value goes last: members before it are copied when the object grows.
  auto answer = [](Json id, bool ok, Json value) {
    Json out = Json::object();
    out["id"] = std::move(id);
    out["ok"] = ok;
    out["value"] = std::move(value);
    return out;
  };
  if (call.fault) return deliver(answer(std::move(call.id), false, Json("malformed call: " + *call.fault)));
  invoke(std::move(call.cmd), std::move(call.args),
         [id = std::move(call.id), deliver = std::move(deliver), answer](bool ok, Json value) {
           deliver(answer(id, ok, std::move(value)));
         });
}

void Bridge::command_loop() {
  for (;;) {
    Call call;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !calls_.empty(); });
      if (stopping_) return;
      call = std::move(calls_.front());
      calls_.pop_front();
    }
    Context ctx{state_, net_, this};
    if (!table_.dispatch(ctx, call.name, Payload{std::move(call.args), false}, call.reply))
      call.reply(false, Json(CommandTable::unknown_command_text(call.name)));
  }
}

void Bridge::emit(std::string_view event, const Json& payload) {
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return;
  }
  sink_(std::string(event), payload);
}

void Bridge::spawn(std::function<void()> work) { pool_.post(std::move(work)); }

void Bridge::shell_operation(const std::string& name, const Json& args, const Reply& reply) {
  // A member of the arguments object; null when absent (or when the arguments are no object).
  auto member = [&](const char* key) -> const Json* {
    if (!args.is_object()) return nullptr;
    auto it = args.find(key);
    return it == args.end() ? nullptr : &*it;
  };

  if (test_ && name.compare(0, kTestPrefix.size(), kTestPrefix) == 0) {
    const std::string op = name.substr(kTestPrefix.size());
    if (op == "set_dialog_answer") {
      const Json* answer = member("answer");
      test_->set_dialog_answer(answer ? *answer : Json(nullptr));
      reply(true, nullptr);
    } else if (op == "log") {
      reply(true, test_->log());
    } else {
      reply(false, Json(CommandTable::unknown_command_text(name)));
    }
    return;
  }
  if (!operation_allowed(name, kPage)) {
    reply(false, Json(not_allowed_text(name)));
    return;
  }

  if (name == "plugin:app|version") return reply(true, Json(kVersion));
  if (name == "plugin:app|name") return reply(true, Json(kProductName));
  if (name == "plugin:app|identifier") return reply(true, Json(kAppIdentifier));
  if (name == "plugin:updater|check" || name == "plugin:updater|download") {
    // Network work: never on the caller's (the window's) thread.
    const bool posted = pool_.post([this, name, args, reply] {
      auto answer = name == "plugin:updater|check" ? updater_.check() : updater_.download(args);
      if (answer.ok()) reply(true, std::move(answer).value());
      else reply(false, Json(answer.error().display()));
    });
    if (!posted) reply(false, Json(kStoppedText));
    return;
  }
  if (name == "plugin:app|page_ready") {
    const Json* page = member("page");
    if (!page || !page->is_string() || !valid_page_name(page->get_ref<const std::string&>()))
      return reply(false, Json("invalid args `page` for command `page_ready`: a page name"));
    report_page_ready(page->get_ref<const std::string&>());
    return reply(true, nullptr);
  }
  if (name == "plugin:dialog|open" || name == "plugin:dialog|save") {
    const Json* options = member("options");
    ops_.file_dialog(options && options->is_object() ? *options : Json::object(), name == "plugin:dialog|save", reply);
    return;
  }
  if (name == "plugin:opener|open_url") {
    const Json* url = member("url");
    if (!url || !url->is_string()) {
      return reply(false, Json("invalid args `url` for command `open_url`: " +
                               (url ? type_mismatch(*url, "a string").detail() : std::string("missing required key url"))));
    }
    const std::string& text = url->get_ref<const std::string&>();
    if (!url_openable(text)) return reply(false, Json(url_refused_text(text)));
    Status st = ops_.open_url(text);
    if (!st.ok()) return reply(false, Json(st.error().display()));
    return reply(true, nullptr);
  }
  if (name == "plugin:process|exit") {
    const Json* code = member("code");
    reply(true, nullptr);
    ops_.exit_process(code && code->is_number_integer() ? code->get<int>() : 0);
    return;
  }
  if (name == "plugin:process|restart") {
    reply(true, nullptr);
    ops_.restart_process();
    return;
  }
  if (name.rfind("plugin:window|", 0) == 0 && ops_.window_operation(name, reply)) return;
  // Granted by the table but not provided by this shell (installing an update among them: on this
  // platform the program never replaces itself).
  reply(false, Json(not_supported_text(name)));
}

}  // namespace tcg::shell
