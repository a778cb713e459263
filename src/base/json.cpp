/*
 * Turns JSON text into values, values back into text, and gives outside documents a forgiving
 * reader. Text first passes a linear depth scan and only then reaches the library's parser, whose
 * exceptions become serialization errors here. The strict parse is built on the one that notes
 * doubled keys, which follows the parser's events with its own stack of open containers. The
 * lenient view holds just a pointer into the parsed document: lookups yield further views, and the
 * typed accessors check the stored type before they copy a value out.
 */
#include "base/json.hpp"

#include <algorithm>
#include <new>
#include <unordered_set>

namespace tcg {

namespace json_detail {
std::string describe(const Json& v) {
  switch (v.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return std::string("boolean `") + (v.get<bool>() ? "true" : "false") + "`";
    // Goes through json_text because a plain dump() throws on invalid UTF-8, which would turn the
    // description of a mismatch into a failure of its own.
    case Json::value_t::string: return "string " + json_text(v);
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned: return "integer `" + v.dump() + "`";
    case Json::value_t::number_float: {
      std::string s = v.dump();
      // Keeps a float recognisable as one: text without a point or exponent gets ".0", while "7.5"
      // or "1e+30" stays as it is.
      if (s.find_first_of(".eE") == std::string::npos) s += ".0";
      return "floating point `" + s + "`";
    }
    case Json::value_t::array: return "sequence";
    case Json::value_t::object: return "map";
    default: return "value";
  }
}
}  // namespace json_detail

namespace {

constexpr const char* kOutOfMemory = "the document is too large to read into memory";

// The first place where arrays and objects nest deeper than kMaxJsonDepth, found before the value is
// built (building, copying and destroying a value recurse over its depth). Brackets inside strings do
// not count; a document that is not JSON at all is left to the parser to describe.
Status check_depth(std::string_view text) {
  int depth = 0;
  bool in_string = false, escaped = false;
  size_t line = 1, line_start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      // An escape covers exactly one character, so in "a\\" the second backslash is used up and
      // the quote after it still closes the string.
      if (escaped) escaped = false;
      else if (c == '\\') escaped = true;
      else if (c == '"') in_string = false;
      continue;
    }
    switch (c) {
      case '"': in_string = true; break;
      case '\n':
        ++line;
        // Columns count bytes from 1: with no line break before it, the bracket at i = 512 is
        // reported as column 513.
        line_start = i + 1;
        break;
      case '[':
      case '{':
        if (++depth > kMaxJsonDepth) {
          return AppError::serialization("nesting deeper than " + std::to_string(kMaxJsonDepth) + " levels at line " +
                                         std::to_string(line) + ", column " + std::to_string(i - line_start + 1));
        }
        break;
      case ']':
      case '}':
        // Stray closers must not take the depth below zero, or they would buy extra levels for the
        // brackets after them.
        if (depth > 0) --depth;
        break;
      default: break;
    }
  }
  return ok();
}

}  // namespace

std::string json_text(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }
std::string json_text(const nlohmann::json& value, int indent) {
  return value.dump(indent, ' ', false, nlohmann::json::error_handler_t::replace);
}

Result<Json> parse_json(std::string_view text) {
  TCG_TRY(check_depth(text));
  try {
    return Json::parse(text.begin(), text.end());
  } catch (const Json::exception& e) {
    return AppError::serialization(e.what());
  } catch (const std::bad_alloc&) {
    return AppError::serialization(kOutOfMemory);
  }
}

Result<Json> parse_json_noting_doubles(std::string_view text, std::vector<DoubledKey>& doubled) {
  TCG_TRY(check_depth(text));
  struct Open {
    bool object;
    std::unordered_set<std::string> keys;  // of an object
    std::string last;                      // the key of the member being read
  };
  // One entry per container still open, innermost last. Arrays are pushed too, so that each end
  // event pops its own start.
  std::vector<Open> open;
  Json::parser_callback_t watch = [&](int, Json::parse_event_t event, Json& parsed) {
    switch (event) {
      case Json::parse_event_t::object_start: open.push_back({true, {}, {}}); break;
      case Json::parse_event_t::array_start: open.push_back({false, {}, {}}); break;
      case Json::parse_event_t::object_end:
      case Json::parse_event_t::array_end:
        if (!open.empty()) open.pop_back();
        break;
      case Json::parse_event_t::key: {
        if (open.empty() || !open.back().object) break;
        Open& here = open.back();
        // Set before the duplicate check, so containers opened under this member find the right
        // key for their path.
        here.last = parsed.get_ref<const std::string&>();
        if (here.keys.insert(here.last).second) break;
        DoubledKey d{{}, here.last};
        // Stops before the innermost entry, whose key goes in `key`. For {"a":[{"b":1,"b":2}]} the
        // stack is object (last "a"), array, object, which gives path ["a"] and key "b". A key
        // given three times is listed twice.
        for (size_t i = 0; i + 1 < open.size(); ++i)
          if (open[i].object) d.path.push_back(open[i].last);
        doubled.push_back(std::move(d));
        break;
      }
      default: break;
    }
    // True keeps the value; false would make the parser drop it from the result.
    return true;
  };
  try {
    return Json::parse(text.begin(), text.end(), watch);
  } catch (const Json::exception& e) {
    return AppError::serialization(e.what());
  } catch (const std::bad_alloc&) {
    return AppError::serialization(kOutOfMemory);
  }
}

Result<Json> parse_json_strict(std::string_view text) {
  std::vector<DoubledKey> doubled;
  // The whole text is parsed first, so a syntax error anywhere is reported ahead of a doubled key.
  TCG_ASSIGN(Json v, parse_json_noting_doubles(text, doubled));
  if (!doubled.empty()) return AppError::serialization("duplicate field `" + doubled.front().key + "`");
  return v;
}

DocView DocView::operator[](const char* key) const {
  if (!is_object()) return {};
  auto it = v_->find(key);
  return it == v_->end() ? DocView() : DocView(*it);
}

DocView DocView::at(std::initializer_list<const char*> path) const {
  DocView at = *this;
  // Once a step finds nothing, the remaining steps stay at nothing; an empty path gives this view
  // back.
  for (const char* key : path) at = at[key];
  return at;
}

std::optional<std::string> DocView::string() const {
  if (!is_string()) return std::nullopt;
  return v_->get_ref<const std::string&>();
}

std::optional<double> DocView::number() const {
  if (!is_number()) return std::nullopt;
  return v_->get<double>();
}

std::optional<int64_t> DocView::int64() const {
  if (!v_ || !v_->is_number_integer()) return std::nullopt;
  // Checked before the conversion, since 9223372036854775808 would otherwise come out negative.
  if (v_->is_number_unsigned() && v_->get<uint64_t>() > static_cast<uint64_t>(INT64_MAX)) return std::nullopt;
  return v_->get<int64_t>();
}

std::optional<uint64_t> DocView::uint64() const {
  if (!v_ || !v_->is_number_integer()) return std::nullopt;
  // Without this -1 would wrap to 18446744073709551615.
  if (!v_->is_number_unsigned() && v_->get<int64_t>() < 0) return std::nullopt;
  return v_->get<uint64_t>();
}

std::optional<bool> DocView::boolean() const {
  if (!v_ || !v_->is_boolean()) return std::nullopt;
  return v_->get<bool>();
}

std::optional<std::string> DocView::scalar_text() const {
  if (is_string()) return v_->get_ref<const std::string&>();
  if (is_number()) return v_->dump();
  return std::nullopt;
}

std::vector<DocView> DocView::elements() const {
  std::vector<DocView> out;
  if (!is_array()) return out;
  out.reserve(v_->size());
  // `e` must stay a reference: the view keeps its address, and a copy would be gone after the
  // iteration.
  for (const Json& e : *v_) out.emplace_back(e);
  return out;
}

std::vector<std::string> DocView::strings() const {
  std::vector<std::string> out;
  if (!is_array()) return out;
  for (const Json& e : *v_)
    if (e.is_string()) out.push_back(e.get<std::string>());
  return out;
}

std::vector<std::pair<std::string_view, DocView>> DocView::members() const {
  std::vector<std::pair<std::string_view, DocView>> out;
  if (!is_object()) return out;
  out.reserve(v_->size());
  // The key is a string_view into the document's own storage, so it lives no longer than the
  // document does.
  for (auto it = v_->begin(); it != v_->end(); ++it) out.emplace_back(it.key(), DocView(*it));
  return out;
}

}  // namespace tcg
