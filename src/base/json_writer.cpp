#include "base/json_writer.hpp"

#include <charconv>
#include <cmath>
#include <cstring>

#include "base/json.hpp"
#include "base/text.hpp"
#include "base/utf8_decode.hpp"

namespace tcg {

namespace {

constexpr uint64_t kEveryByte = 0x0101010101010101ull;
constexpr uint64_t kHighBits = 0x8080808080808080ull;

// Nonzero when one of the eight bytes of `w` is one a JSON string does not take as it is (a quote, a
// backslash, a control character) or a byte of a multi-byte UTF-8 sequence (0x80 and above).
constexpr uint64_t special_bytes(uint64_t w) {
  const auto zero_byte = [](uint64_t v) { return (v - kEveryByte) & ~v & kHighBits; };
  return zero_byte(w ^ (kEveryByte * '"')) | zero_byte(w ^ (kEveryByte * '\\')) |
         ((w - kEveryByte * 0x20) & ~w & kHighBits) | (w & kHighBits);
}

constexpr bool special_byte(unsigned char c) { return c < 0x20 || c == '"' || c == '\\' || c >= 0x80; }

// The length of the text's first run of bytes that go into a JSON string as they are, ASCII only:
// eight bytes at a time.
size_t plain_run(const char* p, size_t n) {
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t w;
    std::memcpy(&w, p + i, 8);
    if (special_bytes(w)) break;
  }
  while (i < n && !special_byte(static_cast<unsigned char>(p[i]))) ++i;
  return i;
}

}  // namespace

void append_json_string(std::string& out, std::string_view value) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  const char* p = value.data();
  const size_t n = value.size();
  size_t i = 0;
  while (i < n) {
    // The bytes that need nothing, UTF-8 sequences among them, in one piece.
    size_t end = i;
    for (;;) {
      end += plain_run(p + end, n - end);
      if (end == n || static_cast<unsigned char>(p[end]) < 0x80) break;
      ++end;
    }
    out.append(p + i, end - i);
    if (end == n) break;
    const unsigned char c = static_cast<unsigned char>(p[end]);
    i = end + 1;
    switch (c) {
      case '"': out.append("\\\"", 2); break;
      case '\\': out.append("\\\\", 2); break;
      case '\b': out.append("\\b", 2); break;
      case '\t': out.append("\\t", 2); break;
      case '\n': out.append("\\n", 2); break;
      case '\f': out.append("\\f", 2); break;
      case '\r': out.append("\\r", 2); break;
      default: {
        const char escape[] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
        out.append(escape, sizeof escape);
      }
    }
  }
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
  if (plain_run(key.data(), key.size()) == key.size()) {
    // A key as the program names them, in one piece.
    separate();
    out_ += '"';
    out_.append(key);
    out_.append("\":", 2);
  } else {
    string(key);
    out_ += ':';
  }
  comma_ = false;
}

void JsonWriter::string(std::string_view value) {
  separate();
  const size_t plain = plain_run(value.data(), value.size());
  if (plain == value.size()) {
    out_ += '"';
    out_.append(value);
    out_ += '"';
    return;
  }
  bool ascii = true;
  for (size_t i = plain; i < value.size(); ++i) {
    if (static_cast<unsigned char>(value[i]) >= 0x80) {
      ascii = false;
      break;
    }
  }
  // Text that is not valid UTF-8 takes the tree's own writer, whose replacement the transports use.
  if (!ascii && !valid_utf8(value)) {
    out_ += json_text(Json(std::string(value)));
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
  if (value) out_.append("true", 4);
  else out_.append("false", 5);
}

void JsonWriter::number(double value) {
  separate();
  if (!std::isfinite(value)) {
    out_ += "null";
    return;
  }
  // A whole number of up to 15 digits as the tree writes it ("3.0", "-0.0"): its digits and ".0".
  if (std::fabs(value) < 1e15 && value == std::trunc(value)) {
    char buf[24];
    char* end = buf;
    if (std::signbit(value)) *end++ = '-';
    end = std::to_chars(end, buf + sizeof buf, static_cast<int64_t>(std::fabs(value))).ptr;
    *end++ = '.';
    *end++ = '0';
    out_.append(buf, end);
    return;
  }
  // The tree's own shortest form ("2.5", "1e+20").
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
  out_.append("null", 4);
}

void append_ascii_json(std::string& out, std::string_view json) {
  static constexpr char kHex[] = "0123456789abcdef";
  const auto escape = [&out](unsigned unit) {
    const char code[] = {'\\', 'u', kHex[unit >> 12], kHex[(unit >> 8) & 15], kHex[(unit >> 4) & 15], kHex[unit & 15]};
    out.append(code, sizeof code);
  };
  const auto* p = reinterpret_cast<const unsigned char*>(json.data());
  const size_t n = json.size();
  size_t i = 0;
  while (i < n) {
    const size_t run = utf8::ascii_prefix(p + i, n - i);
    out.append(json.data() + i, run);
    i += run;
    if (i >= n) break;
    const utf8::Decoded d = utf8::decode(p + i, n - i);
    if (d.len <= 0) {  // each byte of an invalid sequence reads as one replacement character
      escape(0xFFFD);
      ++i;
    } else if (d.cp < 0x10000) {
      escape(d.cp);
      i += d.len;
    } else {
      escape(0xD800 + ((d.cp - 0x10000) >> 10));
      escape(0xDC00 + ((d.cp - 0x10000) & 0x3FF));
      i += d.len;
    }
  }
}

}  // namespace tcg
