#pragma once
// JSON: the one parse function, the one text writer of a value, the two readers of the program and the
// one record writer.
//  - The strict reader reads command arguments and record members as typed values and describes a
//    mismatch in one wording everywhere ("invalid type: string \"7\", expected i64").
//  - DocView reads documents from outside services (and JSON texts the importers stored) leniently:
//    a member that is missing or of another type than asked reads as absent.
//  - write_record writes a reply record's members in order, the twin of read_record.
#include <cstdint>
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/result.hpp"

namespace tcg {

// Objects keep their members in insertion order: replies list their keys in the order of their records.
using Json = nlohmann::ordered_json;

// Deepest nesting of arrays and objects parse_json accepts; far beyond any real document, and low
// enough that no recursion over a parsed value can exhaust a thread's stack.
inline constexpr int kMaxJsonDepth = 512;

// Parses JSON text (received or stored) into a value. Fails with Serialization, the reader's
// description of the fault ("… parse error at line 1, column 3: …"), or "nesting deeper than 512
// levels at line 1, column 513" for a document nested deeper than kMaxJsonDepth.
Result<Json> parse_json(std::string_view text);
// A key that an object of a parsed document names twice: the keys leading to that object, outermost
// first (an array element adds none), and the doubled key.
struct DoubledKey {
  std::vector<std::string> path;
  std::string key;
};
// parse_json that also lists every doubled key in `doubled` (the value keeps the last one given).
Result<Json> parse_json_noting_doubles(std::string_view text, std::vector<DoubledKey>& doubled);
// Like parse_json, but an object that names one key twice is refused too ("duplicate field `key`"), for
// documents that must say exactly one thing (deck codes, snapshots).
Result<Json> parse_json_strict(std::string_view text);

// The one way a value becomes JSON text: compact, UTF-8 kept, and every invalid UTF-8 sequence in a
// string (a file name from the disk, say) replaced by U+FFFD instead of failing the whole text.
std::string json_text(const Json& value);
// The same for a value whose objects keep their members sorted; `indent` spaces a level (-1: compact),
// for a document a person may read.
std::string json_text(const nlohmann::json& value, int indent = -1);

// ---- the strict reader ----

namespace json_detail {
std::string describe(const Json& v);  // "string \"7\"", "floating point `7.0`", "null" ...
template <class T>
struct is_optional : std::false_type {};
template <class T>
struct is_optional<std::optional<T>> : std::true_type {};
}  // namespace json_detail

// The failure of a strict read: InvalidInput whose detail is the mismatch's description.
inline AppError type_mismatch(const Json& v, std::string_view expected) {
  return AppError::invalid_input("invalid type: " + json_detail::describe(v) + ", expected " + std::string(expected));
}

// Reads one value as T. Records provide `Status read_json(const Json&, T&)` found by argument-dependent
// lookup. A mismatch fails with InvalidInput; its detail describes it.
template <class T>
Status read_json(const Json& v, T& out);
// Declared before any definition so each composite reader finds the others (an optional list, a list of
// optionals).
template <class T>
Status read_json(const Json& v, std::optional<T>& out);
template <class T>
Status read_json(const Json& v, std::vector<T>& out);

inline Status read_json(const Json& v, std::string& out) {
  if (!v.is_string()) return type_mismatch(v, "a string");
  out = v.get_ref<const std::string&>();
  return ok();
}
inline Status read_json(const Json& v, bool& out) {
  if (!v.is_boolean()) return type_mismatch(v, "a boolean");
  out = v.get<bool>();
  return ok();
}
inline Status read_json(const Json& v, int64_t& out) {
  if (!v.is_number_integer()) return type_mismatch(v, "i64");
  if (v.is_number_unsigned() && v.get<uint64_t>() > static_cast<uint64_t>(INT64_MAX)) {
    return AppError::invalid_input("invalid value: integer `" + v.dump() + "`, expected i64");
  }
  out = v.get<int64_t>();
  return ok();
}
inline Status read_json(const Json& v, uint32_t& out) {
  if (!v.is_number_integer()) return type_mismatch(v, "u32");
  const bool negative = !v.is_number_unsigned() && v.get<int64_t>() < 0;
  if (negative || v.get<uint64_t>() > UINT32_MAX) {
    return AppError::invalid_input("invalid value: integer `" + v.dump() + "`, expected u32");
  }
  out = static_cast<uint32_t>(v.get<uint64_t>());
  return ok();
}
inline Status read_json(const Json& v, double& out) {
  if (!v.is_number()) return type_mismatch(v, "f64");
  out = v.get<double>();
  return ok();
}
inline Status read_json(const Json& v, Json& out) {
  out = v;
  return ok();
}
template <class T>
Status read_json(const Json& v, std::optional<T>& out) {
  if (v.is_null()) {
    out.reset();
    return ok();
  }
  T inner{};
  TCG_TRY(read_json(v, inner));
  out = std::move(inner);
  return ok();
}
template <class T>
Status read_json(const Json& v, std::vector<T>& out) {
  if (!v.is_array()) return type_mismatch(v, "a sequence");
  out.clear();
  out.reserve(v.size());
  for (const auto& e : v) {
    T item{};
    TCG_TRY(read_json(e, item));
    out.push_back(std::move(item));
  }
  return ok();
}

// Reads member `key` of a record object. A missing member of an optional type is absent; a missing
// required member fails with "missing field `key`".
template <class T>
Status read_member(const Json& obj, const char* key, T& out) {
  auto it = obj.find(key);
  if (it == obj.end()) {
    if constexpr (json_detail::is_optional<T>::value) {
      out.reset();
      return ok();
    } else {
      return AppError::invalid_input(std::string("missing field `") + key + "`");
    }
  }
  return read_json(*it, out);
}
// Like read_member, but a missing member keeps the value already in `out` (a default).
template <class T>
Status read_member_or(const Json& obj, const char* key, T& out) {
  auto it = obj.find(key);
  if (it == obj.end() || (it->is_null() && !json_detail::is_optional<T>::value)) return ok();
  return read_json(*it, out);
}
// Opens a record: the value must be an object.
inline Status expect_object(const Json& v, const char* record) {
  if (v.is_object()) return ok();
  return type_mismatch(v, std::string("struct ") + record);
}
// Reads members in order, (key, out) after (key, out); the first failure ends the read.
inline Status read_members(const Json&) { return ok(); }
template <class T, class... Rest>
Status read_members(const Json& obj, const char* key, T& out, Rest&&... rest) {
  TCG_TRY(read_member(obj, key, out));
  return read_members(obj, std::forward<Rest>(rest)...);
}
// Reads the first elements of an array in order, one into each of `outs`; the caller has checked that
// there are that many.
template <class... Outs>
Status read_elements(const Json& array, Outs&... outs) {
  Status read;
  size_t i = 0;
  auto next = [&](auto& out) {
    if (read.ok()) read = read_json(array[i], out);
    ++i;
  };
  (next(outs), ...);
  return read;
}
// A whole record: expect_object, then read_members.
template <class... Members>
Status read_record(const Json& v, const char* record, Members&&... members) {
  TCG_TRY(expect_object(v, record));
  return read_members(v, std::forward<Members>(members)...);
}

// ---- the record writer ----

// Appends members to the object `obj` in order, (key, value) after (key, value); each value is written
// as its JSON (records by their `to_json`, an absent optional as null). Members are appended without a
// keyed search, so a key must not be given twice nor already stand in `obj`.
inline void write_members(Json&) {}
template <class T, class... Rest>
void write_members(Json& obj, const char* key, const T& value, Rest&&... rest) {
  obj.get_ref<Json::object_t&>().emplace_back(key, value);
  write_members(obj, std::forward<Rest>(rest)...);
}
// A whole record: `j` becomes an object holding exactly the members given, in reply order. The twin of
// read_record.
template <class... Members>
void write_record(Json& j, Members&&... members) {
  static_assert(sizeof...(Members) % 2 == 0, "write_record takes (key, value) pairs");
  j = Json::object();
  j.get_ref<Json::object_t&>().reserve(sizeof...(Members) / 2);
  write_members(j, std::forward<Members>(members)...);
}

// ---- the lenient reader ----

// A read-only view of one value of an outside document, or of nothing. Every accessor answers for a
// value of another type, or for nothing, with nothing: a document of an unexpected shape reads as
// absent members, never as an error. The document must outlive its views.
class DocView {
 public:
  DocView() = default;
  explicit DocView(const Json& value) : v_(&value) {}

  // The member `key` of an object; nothing when it is missing or this is not an object.
  DocView operator[](const char* key) const;
  // The members named in order, each inside the previous one.
  DocView at(std::initializer_list<const char*> path) const;

  bool exists() const { return v_ != nullptr; }
  bool is_array() const { return v_ && v_->is_array(); }
  bool is_object() const { return v_ && v_->is_object(); }
  bool is_string() const { return v_ && v_->is_string(); }
  bool is_number() const { return v_ && v_->is_number(); }
  // The elements of an array or the members of an object; 0 for anything else.
  size_t size() const { return is_array() || is_object() ? v_->size() : 0; }

  std::optional<std::string> string() const;
  // Any JSON number as a double.
  std::optional<double> number() const;
  // An integer that fits a signed 64-bit integer.
  std::optional<int64_t> int64() const;
  // A non-negative integer that fits an unsigned 64-bit integer.
  std::optional<uint64_t> uint64() const;
  std::optional<bool> boolean() const;
  // A string as it is, a number as its JSON text (3, 3.0, -1.5).
  std::optional<std::string> scalar_text() const;

  // The elements of an array, in order; none for anything else.
  std::vector<DocView> elements() const;
  // The string elements of an array (others skipped); empty for anything else.
  std::vector<std::string> strings() const;
  // The members of an object in document order; none for anything else.
  std::vector<std::pair<std::string_view, DocView>> members() const;

  // An unchanged copy of the value; null for nothing.
  Json copy_or_null() const { return v_ ? *v_ : Json(nullptr); }
  // The value itself; null for nothing.
  const Json* json() const { return v_; }

 private:
  const Json* v_ = nullptr;
};

}  // namespace tcg

// Absent optional values are written as JSON null.
namespace nlohmann {
template <class T>
struct adl_serializer<std::optional<T>> {
  template <class BasicJson>
  static void to_json(BasicJson& j, const std::optional<T>& v) {
    if (v) j = *v;
    else j = nullptr;
  }
};
}  // namespace nlohmann
