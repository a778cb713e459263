#include "base/json_writer.hpp"

#include <charconv>
#include <cmath>

#include "base/json.hpp"
#include "base/text.hpp"

namespace tcg {

void append_json_string(std::string& out, std::string_view value) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  size_t run = 0;  // bytes copied as they are, pending
  const char* start = value.data();
  for (size_t i = 0; i < value.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(value[i]);
    if (c >= 0x20 && c != '"' && c != '\\') {
      ++run;
      continue;
    }
    out.append(start + i - run, run);
    run = 0;
    out += '\\';
    switch (c) {
      case '"': out += '"'; break;
      case '\\': out += '\\'; break;
      case '\b': out += 'b'; break;
      case '\t': out += 't'; break;
      case '\n': out += 'n'; break;
      case '\f': out += 'f'; break;
      case '\r': out += 'r'; break;
      default: {
        const char escape[] = {'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
        out.append(escape, sizeof escape);
      }
    }
  }
  out.append(start + value.size() - run, run);
  out += '"';
}

void JsonWriter::begin_object() {
  separate();
  out_ += '{';
  comma_ = false;
}

void JsonWriter::end_object() {
  out_ += '}';
  comma_ = true;
}

void JsonWriter::begin_array() {
  separate();
  out_ += '[';
  comma_ = false;
}

void JsonWriter::end_array() {
  out_ += ']';
  comma_ = true;
}

void JsonWriter::key(std::string_view key) {
  string(key);
  out_ += ':';
  comma_ = false;
}

void JsonWriter::string(std::string_view value) {
  separate();
  bool ascii = true;
  for (unsigned char c : value) {
    if (c >= 0x80) {
      ascii = false;
      break;
    }
  }
  // Text that is not valid UTF-8 takes the tree's own writer, whose replacement the transports use.
  if (!ascii && !valid_utf8(value)) {
    out_ += Json(std::string(value)).dump(-1, ' ', false, Json::error_handler_t::replace);
    return;
  }
  append_json_string(out_, value);
}

void JsonWriter::integer(int64_t value) {
  separate();
  char buf[24];
  auto end = std::to_chars(buf, buf + sizeof buf, value).ptr;
  out_.append(buf, end);
}

void JsonWriter::boolean(bool value) {
  separate();
  out_ += value ? "true" : "false";
}

void JsonWriter::number(double value) {
  separate();
  if (!std::isfinite(value)) {
    out_ += "null";
    return;
  }
  // The tree's own shortest form ("2.5", "3.0", "1e+20").
  char buf[64];
  char* end = nlohmann::detail::to_chars(buf, buf + sizeof buf, value);
  out_.append(buf, end);
}

void JsonWriter::written(std::string_view json) {
  separate();
  out_ += json;
}

void JsonWriter::null() {
  separate();
  out_ += "null";
}

}  // namespace tcg
