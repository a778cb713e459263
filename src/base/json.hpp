#pragma once
// The one strict JSON reader of the program: typed reads of command arguments and record members,
// with descriptions of a mismatch in one wording everywhere ("invalid type: string \"7\", expected i64").
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "base/result.hpp"

namespace tcg {

// Objects keep their members in insertion order: replies list their keys in the order of their records.
using Json = nlohmann::ordered_json;

namespace json_detail {
std::string describe(const Json& v);  // "string \"7\"", "floating point `7.0`", "null" ...
template <class T> struct is_optional : std::false_type {};
template <class T> struct is_optional<std::optional<T>> : std::true_type {};
template <class T> struct is_vector : std::false_type {};
template <class T, class A> struct is_vector<std::vector<T, A>> : std::true_type {};
}  // namespace json_detail

inline std::string type_mismatch(const Json& v, std::string_view expected) {
  return "invalid type: " + json_detail::describe(v) + ", expected " + std::string(expected);
}

// Reads one value as T. Records provide `bool read_json(const Json&, T&, std::string& err)` found by
// argument-dependent lookup. On a mismatch returns false and sets `err`.
template <class T>
bool read_json(const Json& v, T& out, std::string& err);
// Declared before any definition so each composite reader finds the others (an optional list, a list of
// optionals).
template <class T>
bool read_json(const Json& v, std::optional<T>& out, std::string& err);
template <class T>
bool read_json(const Json& v, std::vector<T>& out, std::string& err);

inline bool read_json(const Json& v, std::string& out, std::string& err) {
  if (!v.is_string()) { err = type_mismatch(v, "a string"); return false; }
  out = v.get_ref<const std::string&>();
  return true;
}
inline bool read_json(const Json& v, bool& out, std::string& err) {
  if (!v.is_boolean()) { err = type_mismatch(v, "a boolean"); return false; }
  out = v.get<bool>();
  return true;
}
inline bool read_json(const Json& v, int64_t& out, std::string& err) {
  if (v.is_number_integer()) {
    if (v.is_number_unsigned() && v.get<uint64_t>() > static_cast<uint64_t>(INT64_MAX)) {
      err = "invalid value: integer `" + v.dump() + "`, expected i64";
      return false;
    }
    out = v.get<int64_t>();
    return true;
  }
  err = type_mismatch(v, "i64");
  return false;
}
inline bool read_json(const Json& v, uint32_t& out, std::string& err) {
  if (v.is_number_integer()) {
    bool neg = !v.is_number_unsigned() && v.get<int64_t>() < 0;
    if (neg || v.get<uint64_t>() > UINT32_MAX) {
      err = "invalid value: integer `" + v.dump() + "`, expected u32";
      return false;
    }
    out = static_cast<uint32_t>(v.get<uint64_t>());
    return true;
  }
  err = type_mismatch(v, "u32");
  return false;
}
inline bool read_json(const Json& v, double& out, std::string& err) {
  if (!v.is_number()) { err = type_mismatch(v, "f64"); return false; }
  out = v.get<double>();
  return true;
}
inline bool read_json(const Json& v, Json& out, std::string&) {
  out = v;
  return true;
}
template <class T>
bool read_json(const Json& v, std::optional<T>& out, std::string& err) {
  if (v.is_null()) { out.reset(); return true; }
  T inner{};
  if (!read_json(v, inner, err)) return false;
  out = std::move(inner);
  return true;
}
template <class T>
bool read_json(const Json& v, std::vector<T>& out, std::string& err) {
  if (!v.is_array()) { err = type_mismatch(v, "a sequence"); return false; }
  out.clear();
  out.reserve(v.size());
  for (const auto& e : v) {
    T item{};
    if (!read_json(e, item, err)) return false;
    out.push_back(std::move(item));
  }
  return true;
}

// Reads member `key` of a record object. A missing member of an optional type is absent; a missing
// required member fails with "missing field `key`".
template <class T>
bool read_member(const Json& obj, const char* key, T& out, std::string& err) {
  auto it = obj.find(key);
  if (it == obj.end()) {
    if constexpr (json_detail::is_optional<T>::value) {
      out.reset();
      return true;
    } else {
      err = std::string("missing field `") + key + "`";
      return false;
    }
  }
  return read_json(*it, out, err);
}
// Like read_member, but a missing member keeps the value already in `out` (a default).
template <class T>
bool read_member_or(const Json& obj, const char* key, T& out, std::string& err) {
  auto it = obj.find(key);
  if (it == obj.end() || (it->is_null() && !json_detail::is_optional<T>::value)) return true;
  return read_json(*it, out, err);
}
// Opens a record: the value must be an object.
inline bool expect_object(const Json& v, const char* record, std::string& err) {
  if (v.is_object()) return true;
  err = type_mismatch(v, std::string("struct ") + record);
  return false;
}

// Parses JSON text (stored or received) into a value; a failure is a Serialization error.
Result<Json> parse_json(std::string_view text);
// Like parse_json, but an object that names one key twice is refused too ("duplicate field `key`"), for
// documents that must say exactly one thing (deck codes, snapshots).
Result<Json> parse_json_strict(std::string_view text);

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
