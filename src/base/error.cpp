/*
 * Builds the display line of an AppError by switching on its kind; a kind without its own case
 * falls through to the bare text after the switch.
 */
#include "base/error.hpp"

namespace tcg {

std::string AppError::display() const {
  switch (kind_) {
    case Kind::Database: return "database error: " + text_;
    case Kind::Io: return "io error: " + text_;
    case Kind::Network: return "network error: " + text_;
    case Kind::Serialization: return "serialization error: " + text_;
    case Kind::Locked: return "state is locked or unavailable";
    case Kind::NotFound: return "not found: " + text_;
    case Kind::InvalidInput: return "invalid input: " + text_;
    case Kind::Message:
    case Kind::TooLarge: return text_;
  }
  return text_;
}

}  // namespace tcg
