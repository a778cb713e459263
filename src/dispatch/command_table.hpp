#pragma once
// Maps command names to typed handlers. Each handler fetches the shared objects its body takes, reads
// its arguments by key and type in table order, runs the body and sends exactly one reply: the body's
// value as JSON, or a JSON string (the error's display text, or the dispatcher's own refusal). A body
// that answers JsonText (a large listing written straight into text) is sent as that text, unparsed.
#include <concepts>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/app_handle.hpp"
#include "base/json.hpp"
#include "base/json_writer.hpp"
#include "base/result.hpp"
#include "core/state.hpp"

namespace tcg {

class NetplaySession;

// How a command uses a file the caller names, and so which dialog's answer grants it to the page.
enum class FileUse {
  read,    // a file to read: an open dialog
  write,   // a file to write: a save dialog
  folder,  // a folder to keep files in: a folder dialog
};
const char* file_use_name(FileUse use);  // "read", "write", "folder"

// Which named files a caller may hand to a command. The page's bridge gives one (paths the user chose
// in a dialog of this run, and the program's own folders); the command line gives none and may name
// any file. Called from any thread.
class FileScope {
 public:
  virtual ~FileScope() = default;
  virtual bool allows(const std::string& path, FileUse use) const = 0;
};

// The arguments of one request: a JSON value, or a raw byte payload that no argument can be read from.
struct Payload {
  Json json;
  bool bytes = false;
  // The argument keys whose value named one member twice somewhere inside it (or that were themselves
  // given twice), with the member's name; such an argument is refused before any argument is read.
  std::vector<std::pair<std::string, std::string>> doubled = {};
  // Null: any file (the command line).
  const FileScope* files = nullptr;
};

// The value of a reply: a JSON tree, or JSON text already written. The page receives the same text
// either way; only a caller that inspects the value as a tree (a test) has text parsed again.
class ReplyValue {
 public:
  ReplyValue() = default;  // null
  ReplyValue(Json value) : json_(std::move(value)) {}
  ReplyValue(JsonText text) : text_(std::move(text.text)) {}
  // Anything a tree is made from (nullptr, a string, a number ...).
  template <class T>
  requires(!std::same_as<std::remove_cvref_t<T>, ReplyValue> && !std::same_as<std::remove_cvref_t<T>, Json> &&
           !std::same_as<std::remove_cvref_t<T>, JsonText> && std::constructible_from<Json, T>) ReplyValue(T&& value)
      : json_(std::forward<T>(value)) {}

  bool is_text() const { return text_.has_value(); }
  // The value as a tree; text is parsed (it is valid JSON: the writer wrote it).
  Json json() const&;
  Json json() &&;
  operator Json() const& { return json(); }
  operator Json() && { return std::move(*this).json(); }
  // The JSON text the page receives: a tree is written with every invalid UTF-8 sequence replaced by
  // U+FFFD instead of failing the whole message.
  std::string wire() &&;

 private:
  Json json_;
  std::optional<std::string> text_;
};

// Sends the one reply of a request: ok with the value, or failure with a JSON value (a string).
using Responder = std::function<void(bool ok, ReplyValue value)>;

// What a handler may fetch from the shell. A null member is "not registered".
struct Context {
  AppState* state = nullptr;
  NetplaySession* net = nullptr;
  AppHandle* app = nullptr;
};

// A file the browser face may upload for a path argument to read: the most bytes its job takes (none:
// no cap of its own, only the free space of the folder that keeps it).
struct Upload {
  std::optional<std::uint64_t> max_bytes;
};

// An argument of the command table: its key and, through T, its reader.
template <class T>
struct ArgSpec {
  const char* key;
  std::optional<FileUse> file = std::nullopt;   // set: the argument names a file, used so
  std::optional<Upload> upload = std::nullopt;  // set: the browser may upload that file
};
template <class T>
ArgSpec<T> arg(const char* key) {
  return {key};
}
// A path argument: from the page only a path its scope allows for `use` (see FileScope), or, with
// `upload`, a file the browser uploaded for this command.
inline ArgSpec<std::string> file_arg(const char* key, FileUse use, std::optional<Upload> upload = std::nullopt) {
  return {key, use, upload};
}

namespace cmd_detail {

template <class T>
struct fetch_traits;
template <>
struct fetch_traits<AppState&> {
  static AppState* get(const Context& c) { return c.state; }
};
template <>
struct fetch_traits<NetplaySession&> {
  static NetplaySession* get(const Context& c) { return c.net; }
};
template <>
struct fetch_traits<AppHandle&> {
  static AppHandle* get(const Context& c) { return c.app; }
};

template <class T>
struct result_value;
template <class T>
struct result_value<Result<T>> {
  using type = T;
};

template <class T>
ReplyValue to_reply(T&& v) {
  using D = std::decay_t<T>;
  if constexpr (std::is_same_v<D, Json> || std::is_same_v<D, JsonText>) {
    return std::forward<T>(v);
  } else {
    // Records provide to_json next to their definition; nlohmann finds it by argument-dependent lookup.
    return Json(std::forward<T>(v));
  }
}

std::string missing_object(const char* field, const std::string& command);
std::string invalid_args(const char* key, const std::string& command, const std::string& error);
// "<path> was not chosen in a dialog of this run" and its kin, per use.
std::string file_not_granted(const std::string& path, FileUse use);
// The first of `keys` that `p` names as doubled: the refusal of it, else nullopt.
std::optional<std::string> doubled_refusal(const Payload& p, const std::vector<const char*>& keys,
                                           const std::string& command);

// Reads one argument; a refusal is a Message carrying the dispatcher's whole text.
template <class T>
Status read_arg(const Payload& p, const ArgSpec<T>& spec, const std::string& command, T& out) {
  if (p.bytes) {
    return AppError::message(invalid_args(
        spec.key, command,
        "command " + command + " expected a value for key " + spec.key + " but the IPC call used a bytes payload"));
  }
  const Json* v = nullptr;
  if (p.json.is_object()) {
    auto it = p.json.find(spec.key);
    if (it != p.json.end()) v = &*it;
  }
  if (!v) {
    if constexpr (json_detail::is_optional<T>::value) {
      out.reset();
      return ok();
    } else {
      return AppError::message(
          invalid_args(spec.key, command, "command " + command + " missing required key " + spec.key));
    }
  }
  if (Status read = read_json(*v, out); !read.ok()) {
    return AppError::message(invalid_args(spec.key, command, read.error().detail()));
  }
  if constexpr (std::is_same_v<T, std::string>) {
    if (spec.file && p.files && !p.files->allows(out, *spec.file))
      return AppError::message(invalid_args(spec.key, command, file_not_granted(out, *spec.file)));
  }
  return ok();
}

}  // namespace cmd_detail

class CommandTable {
 public:
  using Handler = std::function<void(const Context&, const Payload&, const Responder&)>;

  // The marks of a command just registered, e.g. table.sync("get_setting", …).stores_nothing().
  class Registered {
   public:
    // The command changes nothing stored, whatever it answers.
    void stores_nothing() { *mark_ = true; }

   private:
    friend class CommandTable;
    explicit Registered(bool* mark) : mark_(mark) {}
    bool* mark_;
  };

  // A command that runs to its end on the command thread.
  template <class R, class... P, class... A>
  Registered sync(std::string name, R (*body)(P...), ArgSpec<A>... args) {
    return add(std::move(name), Lane::command, {describe(args)...}, make_handler(name, body, args...));
  }
  // A synchronous command that only reads the database, served on the read lane: the bridge may run it
  // on a reader thread, with a query-only connection of its own, beside the command thread. It stores
  // nothing, so it is marked so too.
  template <class R, class... P, class... A>
  Registered read_lane(std::string name, R (*body)(P...), ArgSpec<A>... args) {
    return add(std::move(name), Lane::read, {describe(args)...}, make_handler(name, body, args...));
  }
  // A command whose whole handler runs as a task on the worker pool; it answers when the task ends.
  template <class R, class... P, class... A>
  Registered async(std::string name, R (*body)(P...), ArgSpec<A>... args) {
    return add(std::move(name), Lane::pool, {describe(args)...}, make_handler(name, body, args...));
  }

  // A command of the table's one queue of jobs that must not overlap (the cloud jobs): each runs its
  // whole handler as a task on the worker pool like async(), but only once the queued command before it
  // has answered, in arrival order. A waiting command is held by the table, not by a worker thread, so
  // however many wait, the rest of the pool stays free for every other command.
  template <class R, class... P, class... A>
  Registered queued(std::string name, R (*body)(P...), ArgSpec<A>... args) {
    return add(std::move(name), Lane::queue, {describe(args)...}, make_handler(name, body, args...));
  }

  // A call of the command `name` (registered before) that the shell makes once, when the first page is on
  // screen, dropping its answer: a reply worth having written before the page asks for it.
  void warm_up(std::string name, Json args);
  const std::vector<std::pair<std::string, Json>>& warm_ups() const { return warm_ups_; }

  // Runs the command called `name` (compared byte for byte). Returns false, replying nothing, for an
  // unknown name: the caller answers with unknown_command_text(). An asynchronous command is started
  // on ctx.app's pool and answered from there.
  bool dispatch(const Context& ctx, const std::string& name, Payload args, Responder respond) const;

  bool contains(const std::string& name) const { return entries_.count(name) > 0; }
  // Answered from the worker pool: registered with async() or queued().
  bool is_async(const std::string& name) const;
  // Registered with read_lane(): served on a reader thread.
  bool is_read_lane(const std::string& name) const;
  // Marked stores_nothing() (a read-lane command always is): whatever it answers, nothing stored changes,
  // so the page's kept replies stay good across it. A picture file in the image cache does not count.
  bool stores_nothing(const std::string& name) const;
  bool is_queued(const std::string& name) const;
  // Queued commands that wait for the running one to answer (for tests).
  size_t queued_waiting() const;
  std::vector<std::string> names() const;
  // The argument keys of a command in table order; empty for an unknown name.
  std::vector<std::string> arg_keys(const std::string& name) const;
  // The path arguments of a command and their use, in table order.
  std::vector<std::pair<std::string, FileUse>> file_args(const std::string& name) const;
  // The commands that take a file the browser uploads, each with its argument's Upload.
  std::map<std::string, Upload, std::less<>> uploads() const;

  static std::string unknown_command_text(const std::string& name) { return "Command " + name + " not found"; }

 private:
  struct Key {
    std::string key;
    std::optional<FileUse> file;
    std::optional<Upload> upload;
  };
  template <class T>
  static Key describe(const ArgSpec<T>& spec) {
    return Key{spec.key, spec.file, spec.upload};
  }
  // Where a command runs: the command thread, a reader thread, the worker pool, or the worker pool
  // through the queue.
  enum class Lane { command, read, pool, queue };
  // The queue of Lane::queue: shared with the tasks it starts, which may outlive a moved table.
  struct JobQueue {
    std::mutex mutex;
    std::deque<std::function<void()>> waiting;
    bool running = false;
  };
  static void start_queued(AppHandle* app, std::shared_ptr<JobQueue> queue, std::function<void()> job);
  std::shared_ptr<JobQueue> queue_ = std::make_shared<JobQueue>();
  struct Entry {
    Lane lane;
    std::vector<Key> keys;
    Handler handler;
    bool stores_nothing = false;
  };
  Registered add(std::string name, Lane lane, std::vector<Key> keys, Handler handler);

  template <class R, class... P, class... A>
  static Handler make_handler(const std::string& name, R (*body)(P...), ArgSpec<A>... args) {
    constexpr size_t kArgs = sizeof...(A);
    constexpr size_t kFetched = sizeof...(P) - kArgs;
    static_assert(sizeof...(P) >= kArgs, "more argument specs than body parameters");
    return [name, body, specs = std::make_tuple(args...)](const Context& ctx, const Payload& payload,
                                                          const Responder& respond) {
      invoke_body<kFetched>(name, body, specs, ctx, payload, respond, std::make_index_sequence<kFetched>{},
                            std::index_sequence_for<A...>{});
    };
  }

  template <size_t kFetched, class R, class... P, class Specs, size_t... F, size_t... I>
  static void invoke_body(const std::string& name, R (*body)(P...), const Specs& specs, const Context& ctx,
                          const Payload& payload, const Responder& respond, std::index_sequence<F...>,
                          std::index_sequence<I...>) {
    using Params = std::tuple<P...>;
    // 1. shared objects, in parameter order
    std::tuple<std::add_pointer_t<std::remove_reference_t<std::tuple_element_t<F, Params>>>...> fetched{
        cmd_detail::fetch_traits<std::tuple_element_t<F, Params>>::get(ctx)...};
    bool missing = false;
    (
        [&] {
          if (!missing && std::get<F>(fetched) == nullptr) {
            missing = true;
            respond(false, Json(cmd_detail::missing_object(field_name<std::tuple_element_t<F, Params>>(), name)));
          }
        }(),
        ...);
    if (missing) return;
    // 2. arguments: one that names a member twice is refused before any is read; then each in table
    // order, the first unreadable one ending the handler
    if (!payload.doubled.empty()) {
      if (auto refusal = cmd_detail::doubled_refusal(payload, {std::get<I>(specs).key...}, name)) {
        respond(false, Json(*refusal));
        return;
      }
    }
    std::tuple<std::decay_t<std::tuple_element_t<kFetched + I, Params>>...> values{};
    Status read;
    [[maybe_unused]] auto read_next = [&](const auto& spec, auto& value) {
      if (read.ok()) read = cmd_detail::read_arg(payload, spec, name, value);
    };
    (read_next(std::get<I>(specs), std::get<I>(values)), ...);
    if (!read.ok()) {
      respond(false, Json(read.error().display()));
      return;
    }
    // 3. body; 4./5. reply
    R result = body(*std::get<F>(fetched)..., std::move(std::get<I>(values))...);
    if (!result.ok()) {
      respond(false, Json(result.error().display()));
      return;
    }
    if constexpr (std::is_same_v<typename cmd_detail::result_value<R>::type, void>) {
      respond(true, Json(nullptr));
    } else {
      ReplyValue out;
      try {
        out = cmd_detail::to_reply(std::move(result).value());
      } catch (const std::exception& e) {
        respond(false, Json(std::string(e.what())));
        return;
      }
      respond(true, std::move(out));
    }
  }

  template <class T>
  static const char* field_name() {
    if constexpr (std::is_same_v<T, AppState&>) return "state";
    else if constexpr (std::is_same_v<T, NetplaySession&>) return "net";
    else return "app";
  }

  std::map<std::string, Entry, std::less<>> entries_;
  std::vector<std::pair<std::string, Json>> warm_ups_;
};

}  // namespace tcg
