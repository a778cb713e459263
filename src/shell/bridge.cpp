#include "shell/bridge.hpp"

#include <cstdio>
#include <cstdlib>
#include <tuple>
#include <utility>

#include "dispatch/command_table.hpp"
#include "app/startup.hpp"
#include "base/text.hpp"
#include "db/connection.hpp"
#include "db/migrations.hpp"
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

// A reader thread's own state: the shared state's folders and clock, and a query-only connection to its
// database, opened at the lane's first read.
struct Bridge::ReadLane {
  AppState state;
  bool opened = false;
};

ReplyValue with_value(Json head, ReplyValue value) {
  if (!value.is_text()) {
    // The value goes last: members before it are copied when the object grows.
    head["value"] = std::move(value).json();
    return head;
  }
  std::string before = json_text(head);
  before.pop_back();  // the closing brace
  before += ",\"value\":";
  // The head goes in front of the value's text within its own buffer: a large listing leaves room.
  std::string text = std::move(value).wire();
  text.insert(0, before);
  text += '}';
  return JsonText{std::move(text)};
}

std::string page_call_script(std::string_view function, std::string_view message) {
  std::string script;
  script.reserve(function.size() + message.size() + 3);
  script.append(function);
  script += '(';
  append_ascii_json(script, message);
  script += ");";
  return script;
}

std::vector<std::pair<std::string, std::string>> doubled_arguments(const std::vector<DoubledKey>& doubled,
                                                                   const char* in_args) {
  std::vector<std::pair<std::string, std::string>> out;
  const size_t skip = in_args ? 1 : 0;
  for (const DoubledKey& d : doubled) {
    if (d.path.size() < skip || (in_args && d.path[0] != in_args)) continue;
    if (d.path.size() == skip) out.emplace_back(d.key, d.key);  // the argument itself given twice
    else out.emplace_back(d.path[skip], d.key);
  }
  return out;
}

PageCall read_call(std::string_view text) {
  PageCall call;
  std::vector<DoubledKey> doubled;
  auto parsed = parse_json_noting_doubles(text, doubled);
  if (!parsed.ok()) {
    call.id = leading_id(text);
    call.fault = parsed.error().display();
    return call;
  }
  Json message = std::move(parsed).value();
  if (message.is_object()) {
    if (auto id = message.find("id"); id != message.end()) call.id = std::move(*id);
    for (const DoubledKey& d : doubled) {
      if (d.path.empty() && (d.key == "cmd" || d.key == "args")) {
        call.fault = "duplicate field `" + d.key + "`";
        return call;
      }
    }
    call.doubled = doubled_arguments(doubled, "args");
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
      chosen_(state),
      pool_(kWorkers),
      free_lanes_([n = state ? kReaders : 0] {
        std::vector<std::unique_ptr<ReadLane>> lanes;
        for (std::size_t i = 0; i < n; ++i) lanes.push_back(std::make_unique<ReadLane>());
        return lanes;
      }()),
      readers_(state ? kReaders : 0),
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
  readers_.shutdown();
}

void Bridge::invoke(std::string name, Json args, Reply reply, Origin origin,
                    std::vector<std::pair<std::string, std::string>> doubled) {
  if (name.compare(0, kPluginPrefix.size(), kPluginPrefix) == 0) {
    shell_operation(name, args, reply);
    return;
  }
  bool stopped = false;
  {
    std::lock_guard lock(mutex_);
    stopped = stopping_;
    if (!stopped && origin == Origin::page) {
      calls_.push_back(Call{std::move(name), std::move(args), std::move(reply), origin, std::move(doubled)});
      wake_.notify_one();
      return;
    }
  }
  if (stopped) return reply(false, Json(kStoppedText));
  // The command line's one call runs on its caller's thread: its process has nothing else to run, and
  // handing it to the command thread and its answer back cost two wake-ups of another processor.
  Call call{std::move(name), std::move(args), std::move(reply), origin, std::move(doubled)};
  run_call(call);
}

void Bridge::invoke_message(std::string_view text, std::function<void(ReplyValue)> deliver) {
  PageCall call = read_call(text);
  auto answer = [](Json id, bool ok, ReplyValue value) {
    Json head = Json::object();
    head["id"] = std::move(id);
    head["ok"] = ok;
    return with_value(std::move(head), std::move(value));
  };
  if (call.fault) return deliver(answer(std::move(call.id), false, Json("malformed call: " + *call.fault)));
  invoke(
      std::move(call.cmd), std::move(call.args),
      [id = std::move(call.id), deliver = std::move(deliver), answer](bool ok, ReplyValue value) {
        deliver(answer(id, ok, std::move(value)));
      },
      Origin::page, std::move(call.doubled));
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
    if (table_.is_read_lane(call.name) && start_read(call)) continue;
    run_call(call);
  }
}

void Bridge::run_call(Call& call) {
  Context ctx{state_, net_, this};
  Payload payload{std::move(call.args), false, std::move(call.doubled),
                  call.origin == Origin::page ? &chosen_ : nullptr};
  if (!table_.dispatch(ctx, call.name, std::move(payload), call.reply))
    call.reply(false, Json(CommandTable::unknown_command_text(call.name)));
}

bool Bridge::start_read(Call& call) {
  if (!state_) return false;
  auto task = std::make_shared<Call>(std::move(call));
  if (readers_.post([this, task] { run_read(std::move(*task)); })) return true;
  call = std::move(*task);
  return false;
}

void Bridge::run_read(Call call) {
  std::unique_ptr<ReadLane> lane;
  {
    std::lock_guard lock(lanes_mutex_);
    lane = std::move(free_lanes_.back());
    free_lanes_.pop_back();
  }
  AppState* state = state_;
  if (!lane->opened) {
    // Only a database that start-up has opened and migrated is read beside it; until then (and when
    // the file cannot be opened) the read takes the shared connection, as on the command thread.
    auto conn = db::open_read_connection(state_->db_path());
    if (conn.ok() && value_or_default(conn->user_version(), int64_t{0}, "an unreadable version is not yet migrated") ==
                         db::kSchemaVersion) {
      *lane->state.db.lock().value() = std::move(conn).value();
      // Everything of the shared state but its connection: the folders and the clock, fixed for the run.
      lane->state.data_dir = state_->data_dir;
      lane->state.clock = state_->clock;
      lane->opened = true;
    }
  }
  if (lane->opened && !lane->state.db.poisoned()) {
    // The image folder may move while the program runs: each read takes its current value.
    std::optional<std::filesystem::path> cache_dir;
    if (auto shared = state_->cache_dir.lock(); shared.ok()) cache_dir = **shared;
    if (cache_dir) {
      *lane->state.cache_dir.lock().value() = std::move(*cache_dir);
      state = &lane->state;
    }
  }
  Context ctx{state, net_, this};
  Payload payload{std::move(call.args), false, std::move(call.doubled),
                  call.origin == Origin::page ? &chosen_ : nullptr};
  table_.dispatch(ctx, call.name, std::move(payload), call.reply);
  std::lock_guard lock(lanes_mutex_);
  free_lanes_.push_back(std::move(lane));
}

void Bridge::emit(std::string_view event, const Json& payload) {
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return;
  }
  sink_(std::string(event), payload);
}

void Bridge::spawn(std::function<void()> work) { pool_.post(std::move(work)); }

namespace {

// An operation of the table: `body(bridge, reply, values...)` after each argument of `specs` is read in
// order by cmd_detail::read_arg under the operation's own name ("open_url" of "plugin:opener|open_url").
template <class Body, class... A, size_t... I>
void read_and_run(Bridge& bridge, const Payload& payload, const Reply& reply, const std::string& op, const Body& body,
                  const std::tuple<ArgSpec<A>...>& specs, std::index_sequence<I...>) {
  std::tuple<A...> values{};
  Status read;
  [[maybe_unused]] auto next = [&](const auto& spec, auto& value) {
    if (read.ok()) read = cmd_detail::read_arg(payload, spec, op, value);
  };
  (next(std::get<I>(specs), std::get<I>(values)), ...);
  if (!read.ok()) return reply(false, Json(read.error().display()));
  body(bridge, reply, std::move(std::get<I>(values))...);
}

}  // namespace

template <class Body, class... A>
std::pair<std::string, Bridge::Operation> Bridge::operation(std::string key, Body body, ArgSpec<A>... specs) {
  const std::string op = key.substr(key.find('|') + 1);
  Bridge::Operation entry;
  entry.keys = {specs.key...};
  entry.run = [op, body, specs = std::make_tuple(specs...)](Bridge& bridge, const Payload& payload,
                                                            const Reply& reply) {
    read_and_run(bridge, payload, reply, op, body, specs, std::index_sequence_for<A...>{});
  };
  return {std::move(key), std::move(entry)};
}

const Bridge::OperationTable& Bridge::operation_table() {
  static const OperationTable table = [] {
    OperationTable t;
    auto put = [&](std::pair<std::string, Operation> entry) { t.emplace(std::move(entry)); };
    put(operation("plugin:app|version", [](Bridge&, const Reply& reply) { reply(true, Json(kVersion)); }));
    put(operation("plugin:app|name", [](Bridge&, const Reply& reply) { reply(true, Json(kProductName)); }));
    put(operation("plugin:app|identifier", [](Bridge&, const Reply& reply) { reply(true, Json(kAppIdentifier)); }));
    put(operation(
        "plugin:app|page_ready",
        [](Bridge& b, const Reply& reply, std::optional<Json> page) {
          if (!page || !page->is_string() || !valid_page_name(page->get_ref<const std::string&>()))
            return reply(false, Json(cmd_detail::invalid_args("page", "page_ready", "a page name")));
          report_page_ready(page->get_ref<const std::string&>());
          reply(true, nullptr);
          // Once the first page is on screen, the rooms' warm-ups run (answers nobody takes), so that
          // a page's first opening does not wait for what they write.
          if (!b.warmed_up_.exchange(true))
            for (const auto& [name, args] : b.table_.warm_ups()) b.invoke(name, args, [](bool, ReplyValue) {});
        },
        arg<std::optional<Json>>("page")));
    // Network work: never on the caller's (the window's) thread.
    put(operation("plugin:updater|check", [](Bridge& b, const Reply& reply) {
      if (!b.pool_.post([&b, reply] {
            auto answer = b.updater_.check();
            if (answer.ok()) reply(true, std::move(answer).value());
            else reply(false, Json(answer.error().display()));
          }))
        reply(false, Json(kStoppedText));
    }));
    put(operation(
        "plugin:updater|download",
        [](Bridge& b, const Reply& reply, int64_t rid) {
          if (!b.pool_.post([&b, reply, args = Json{{"rid", rid}}] {
                auto answer = b.updater_.download(args);
                if (answer.ok()) reply(true, std::move(answer).value());
                else reply(false, Json(answer.error().display()));
              }))
            reply(false, Json(kStoppedText));
        },
        arg<int64_t>("rid")));
    for (const char* key : {"plugin:dialog|open", "plugin:dialog|save"}) {
      const bool save = std::string_view(key) == "plugin:dialog|save";
      put(operation(
          key,
          [save](Bridge& b, const Reply& reply, std::optional<Json> options) {
            const Json opts = options && options->is_object() ? *options : Json::object();
            const auto directory = opts.find("directory");
            const FileUse use = save                                            ? FileUse::write
                                : directory != opts.end() && *directory == true ? FileUse::folder
                                                                                : FileUse::read;
            // What the user picks becomes a file the page may name in its next calls.
            b.ops_.file_dialog(opts, save, [&b, use, reply](bool ok, Json value) {
              if (ok) b.chosen_.grant(value, use);
              reply(ok, std::move(value));
            });
          },
          arg<std::optional<Json>>("options")));
    }
    put(operation(
        "plugin:opener|open_url",
        [](Bridge& b, const Reply& reply, std::string url, std::optional<Json>) {
          if (!url_openable(url)) return reply(false, Json(url_refused_text(url)));
          // Answered once the opener has ended or taken long enough (see SystemOpener).
          b.ops_.open_url(url, reply);
        },
        arg<std::string>("url"), arg<std::optional<Json>>("with")));
    put(operation(
        "plugin:process|exit",
        [](Bridge& b, const Reply& reply, std::optional<Json> code) {
          reply(true, nullptr);
          b.ops_.exit_process(code && code->is_number_integer() ? code->get<int>() : 0);
        },
        arg<std::optional<Json>>("code")));
    put(operation("plugin:process|restart", [](Bridge& b, const Reply& reply) {
      reply(true, nullptr);
      b.ops_.restart_process();
    }));
    // The window's own controls; a transport without a window provides none of them.
    for (const auto& [key, op] :
         {std::pair{"plugin:window|minimize", WindowOp::minimize}, std::pair{"plugin:window|close", WindowOp::close},
          std::pair{"plugin:window|toggle_maximize", WindowOp::toggle_maximize},
          std::pair{"plugin:window|internal_toggle_maximize", WindowOp::toggle_maximize}}) {
      put(operation(key, [key = std::string(key), op = op](Bridge& b, const Reply& reply) {
        if (!b.ops_.window_operation(op, reply)) reply(false, Json(not_supported_text(key)));
      }));
    }
    return t;
  }();
  return table;
}

std::vector<std::pair<std::string, std::vector<std::string>>> Bridge::shell_operations() {
  std::vector<std::pair<std::string, std::vector<std::string>>> out;
  for (const auto& [key, op] : operation_table()) out.emplace_back(key, op.keys);
  return out;
}

void Bridge::shell_operation(const std::string& name, const Json& args, const Reply& reply) {
  if (test_ && name.compare(0, kTestPrefix.size(), kTestPrefix) == 0) {
    const std::string op = name.substr(kTestPrefix.size());
    if (op == "set_dialog_answer") {
      const auto answer = args.is_object() ? args.find("answer") : args.end();
      test_->set_dialog_answer(args.is_object() && answer != args.end() ? *answer : Json(nullptr));
      reply(true, nullptr);
    } else if (op == "use_system_opener") {
      test_->use_system_opener();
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
  const OperationTable& table = operation_table();
  if (auto it = table.find(name); it != table.end()) {
    it->second.run(*this, Payload{args, false}, reply);
    return;
  }
  // Granted by the table but not provided by this shell (installing an update among them: on this
  // platform the program never replaces itself).
  reply(false, Json(not_supported_text(name)));
}

}  // namespace tcg::shell
