#pragma once
// The JSON text writer: a large reply (tens of thousands of records) written straight into its text
// instead of being built as a tree and dumped. The text is byte for byte what dumping the same value
// as a tree gives (Json::dump without indent, UTF-8 kept, an invalid UTF-8 sequence replaced by U+FFFD
// as the transports dump replies): members in the order written, the same escapes, the same numbers.
// A record that is written both ways keeps to_json and write_json side by side.
#include <cstdint>
#include <string>
#include <string_view>

namespace tcg {

// JSON text already written, carried to the page as it is.
struct JsonText {
  std::string text;
};

// Capacity a writer of a large text leaves beyond its end: the transports wrap a reply in its envelope
// (and the window in a script call) within the same buffer, where a new one would copy the whole text.
inline constexpr size_t kReplyEnvelopeRoom = 256;

// Appends `value`, valid UTF-8, as a JSON string with the tree writer's escapes (quotes, backslash and
// control characters; everything else as it is).
void append_json_string(std::string& out, std::string_view value);

// Appends the JSON text `json` spelled in ASCII: every character beyond ASCII as the \u escape of its
// UTF-16 code unit (a surrogate pair beyond U+FFFF), each byte of an invalid sequence as \ufffd, every
// ASCII byte as it is. Outside its strings a JSON text is ASCII, so each escape lands inside a string
// and the text reads as the same value; a browser keeps such a text in one byte a character.
void append_ascii_json(std::string& out, std::string_view json);

class JsonWriter {
 public:
  void begin_object();
  void end_object();
  void begin_array();
  void end_array();
  // The next member's key; its value follows.
  void key(std::string_view key);

  void string(std::string_view value);
  void integer(int64_t value);
  void boolean(bool value);
  // A non-finite number is null, as in a tree.
  void number(double value);
  void null();
  // A value written by another writer, as it is.
  void written(std::string_view json);
  // Empties the text, to write another value.
  void clear() {
    out_.clear();
    comma_ = false;
  }

  // Starts a value that stands alone, with no separator before it: a caller writes values one after
  // another this way, notes where each begins and ends (size()) and arranges the pieces itself.
  void begin_piece() { comma_ = false; }
  size_t size() const { return out_.size(); }
  const std::string& text() const { return out_; }
  // Reserves room for a text of about `bytes`.
  void reserve(size_t bytes) { out_.reserve(bytes); }
  JsonText take() && { return JsonText{std::move(out_)}; }

 private:
  void separate() {
    if (comma_) out_ += ',';
    comma_ = true;
  }
  std::string out_;
  bool comma_ = false;  // a value stands before the next one at this level
};

}  // namespace tcg
