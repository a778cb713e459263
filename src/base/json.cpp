#include "base/json.hpp"

#include <algorithm>

namespace tcg {

namespace json_detail {
std::string describe(const Json& v) {
  switch (v.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return std::string("boolean `") + (v.get<bool>() ? "true" : "false") + "`";
    case Json::value_t::string: return "string " + v.dump();
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned: return "integer `" + v.dump() + "`";
    case Json::value_t::number_float: {
      std::string s = v.dump();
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
// Deeper documents are refused before any value is built: real documents nest a few levels, and a
// value nested tens of thousands deep would exhaust the stack when it is copied or compared.
constexpr int kMaxJsonDepth = 512;

Status check_depth(std::string_view text) {
  int depth = 0;
  bool in_string = false;
  bool escaped = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (escaped) escaped = false;
      else if (c == '\\') escaped = true;
      else if (c == '"') in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > kMaxJsonDepth)
        return AppError::serialization("nesting deeper than " + std::to_string(kMaxJsonDepth) + " levels at byte " +
                                       std::to_string(i));
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return ok();
}

// The reader's own description of why the text is not JSON.
AppError describe_parse_failure(std::string_view text) {
  try {
    Json ignored = Json::parse(text.begin(), text.end());
    (void)ignored;
  } catch (const std::exception& e) {
    return AppError::serialization(e.what());
  }
  return AppError::serialization("invalid JSON");
}
}  // namespace

Result<Json> parse_json(std::string_view text) {
  TCG_TRY(check_depth(text));
  Json v = Json::parse(text.begin(), text.end(), nullptr, false);
  if (v.is_discarded()) return describe_parse_failure(text);
  return v;
}

Result<Json> parse_json_strict(std::string_view text) {
  TCG_TRY(check_depth(text));
  std::vector<std::vector<std::string>> open_objects;
  std::optional<std::string> duplicate;
  Json::parser_callback_t watch = [&](int, Json::parse_event_t event, Json& parsed) {
    if (event == Json::parse_event_t::object_start) {
      open_objects.emplace_back();
    } else if (event == Json::parse_event_t::object_end) {
      if (!open_objects.empty()) open_objects.pop_back();
    } else if (event == Json::parse_event_t::key && !open_objects.empty()) {
      auto& keys = open_objects.back();
      const std::string& key = parsed.get_ref<const std::string&>();
      if (std::find(keys.begin(), keys.end(), key) != keys.end()) {
        if (!duplicate) duplicate = key;
      } else {
        keys.push_back(key);
      }
    }
    return true;
  };
  Json v = Json::parse(text.begin(), text.end(), watch, false);
  if (v.is_discarded()) return describe_parse_failure(text);
  if (duplicate) return AppError::serialization("duplicate field `" + *duplicate + "`");
  return v;
}

}  // namespace tcg
