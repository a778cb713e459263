#pragma once
// The one writer of the JSON texts the catalogue importers store (legalities, attributes, colours,
// keywords, parts, finishes): compact JSON text, that is no white space, array elements in their order,
// the members of every object at every level in ascending byte order of their keys, strings with only
// the escapes JSON requires and every other character as it is, real numbers as the shortest text that
// reads back to the same value (a whole number keeps ".0").
#include <string>

#include "base/json.hpp"

namespace simdjson::dom {
class element;
}  // namespace simdjson::dom

namespace tcg {

std::string stored_json_text(const Json& value);
// Appends the text of a value of a document read with simdjson (the Magic bulk file).
void append_stored_json(const simdjson::dom::element& value, std::string& out);

}  // namespace tcg
