/*
 * Writes a JSON value as compact text with object members sorted by key at every depth. One
 * recursive template, write_sorted, holds the ordering and number rules, and two small adapters
 * let it walk either an nlohmann value or a simdjson element. The two public functions only choose
 * the adapter, so a change to the format belongs in the template and reaches both.
 */
#include "import/stored_json.hpp"

#include <simdjson.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json_writer.hpp"

namespace tcg {

namespace {

namespace dom = simdjson::dom;

// Writes the shortest digits that read back as the same double, at most 24 characters, so the
// buffer always suffices. A result that looks like an integer gets ".0" to stay a floating-point
// number when read again: 3.0 comes out as "3" and becomes "3.0", while 0.5 and 1e+30 are left
// alone.
void append_double(double v, std::string& out) {
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  const std::string_view text(buf, static_cast<size_t>(end - buf));
  out += text;
  if (text.find_first_of(".eEn") == std::string_view::npos) out += ".0";
}

// Int and Uint are separate because an unsigned value above the signed 64-bit maximum, such as
// 18446744073709551615, would not survive a signed read.
enum class Kind { Null, Bool, Int, Uint, Double, String, Array, Object };

// The two trees a stored text is written from, read through the same few questions.
struct NlohmannTree {
  using Node = const Json*;
  static Kind kind(Node n) {
    switch (n->type()) {
      case Json::value_t::boolean: return Kind::Bool;
      case Json::value_t::number_integer: return Kind::Int;
      case Json::value_t::number_unsigned: return Kind::Uint;
      case Json::value_t::number_float: return Kind::Double;
      case Json::value_t::string: return Kind::String;
      case Json::value_t::array: return Kind::Array;
      case Json::value_t::object: return Kind::Object;
      default: return Kind::Null;
    }
  }
  static bool boolean(Node n) { return n->get<bool>(); }
  static int64_t int64(Node n) { return n->get<int64_t>(); }
  static uint64_t uint64(Node n) { return n->get<uint64_t>(); }
  static double real(Node n) { return n->get<double>(); }
  // A view of the string inside the tree, not a copy, so the tree must stay alive and unchanged
  // while the text is written.
  static std::string_view text(Node n) { return n->get_ref<const std::string&>(); }
  template <class F>
  static void each_element(Node n, F&& f) {
    for (const Json& e : *n) f(&e);
  }
  template <class F>
  static void each_member(Node n, F&& f) {
    for (auto it = n->begin(); it != n->end(); ++it) f(std::string_view(it.key()), &*it);
  }
};

// Nodes are light handles into the parser's document and are passed by value. The conversions
// below throw on a type mismatch, so each may be called only after kind() has named that type.
struct DomTree {
  using Node = dom::element;
  static Kind kind(Node n) {
    switch (n.type()) {
      case dom::element_type::BOOL: return Kind::Bool;
      case dom::element_type::INT64: return Kind::Int;
      case dom::element_type::UINT64: return Kind::Uint;
      case dom::element_type::DOUBLE: return Kind::Double;
      case dom::element_type::STRING: return Kind::String;
      case dom::element_type::ARRAY: return Kind::Array;
      case dom::element_type::OBJECT: return Kind::Object;
      default: return Kind::Null;
    }
  }
  static bool boolean(Node n) { return bool(n); }
  static int64_t int64(Node n) { return int64_t(n); }
  static uint64_t uint64(Node n) { return uint64_t(n); }
  static double real(Node n) { return double(n); }
  static std::string_view text(Node n) { return std::string_view(n); }
  template <class F>
  static void each_element(Node n, F&& f) {
    for (dom::element e : dom::array(n)) f(e);
  }
  template <class F>
  static void each_member(Node n, F&& f) {
    for (dom::key_value_pair kv : dom::object(n)) f(kv.key, kv.value);
  }
};

// Asks for the kind once and then calls only the accessor that fits it. Recursion goes as deep as
// the value is nested. For example {"b":1,"a":[2.0,null]} is written as {"a":[2.0,null],"b":1}.
template <class Tree>
void write_sorted(typename Tree::Node n, std::string& out) {
  using Node = typename Tree::Node;
  switch (Tree::kind(n)) {
    case Kind::Array: {
      out.push_back('[');
      bool first = true;
      Tree::each_element(n, [&](Node e) {
        if (!first) out.push_back(',');
        first = false;
        write_sorted<Tree>(e, out);
      });
      out.push_back(']');
      break;
    }
    case Kind::Object: {
      // Holds only key views and node handles, so sorting moves no values. Keys compare byte by
      // byte, which puts "B" before "a".
      std::vector<std::pair<std::string_view, Node>> members;
      Tree::each_member(n, [&](std::string_view key, Node value) { members.emplace_back(key, value); });
      // Stable: members with equal keys (a document may repeat one) keep their order.
      std::stable_sort(members.begin(), members.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
      out.push_back('{');
      for (size_t i = 0; i < members.size(); ++i) {
        if (i) out.push_back(',');
        append_json_string(out, members[i].first);
        out.push_back(':');
        write_sorted<Tree>(members[i].second, out);
      }
      out.push_back('}');
      break;
    }
    case Kind::String: append_json_string(out, Tree::text(n)); break;
    case Kind::Int: out += std::to_string(Tree::int64(n)); break;
    case Kind::Uint: out += std::to_string(Tree::uint64(n)); break;
    case Kind::Double: append_double(Tree::real(n), out); break;
    case Kind::Bool: out += Tree::boolean(n) ? "true" : "false"; break;
    case Kind::Null: out += "null"; break;
  }
}

}  // namespace

std::string stored_json_text(const Json& value) {
  std::string out;
  write_sorted<NlohmannTree>(&value, out);
  return out;
}

// Adds to the end of `out` without clearing it, so a caller can build a longer text or must empty
// a reused buffer itself.
void append_stored_json(const simdjson::dom::element& value, std::string& out) { write_sorted<DomTree>(value, out); }

}  // namespace tcg
