#pragma once
// The error value of every command. Lower layers (SQLite, the file system, the HTTP client, the JSON
// reader) are converted to it once, at the adapter that called them; it crosses to the interface only
// as its display text.
#include <string>
#include <utility>

namespace tcg {

class AppError {
 public:
  // The order is part of the type; it is never shown.
  enum class Kind { Database, Io, Network, Serialization, Locked, NotFound, InvalidInput, Message, TooLarge };

  static AppError database(std::string text) { return {Kind::Database, std::move(text)}; }
  static AppError io(std::string text) { return {Kind::Io, std::move(text)}; }
  static AppError network(std::string text) { return {Kind::Network, std::move(text)}; }
  static AppError serialization(std::string text) { return {Kind::Serialization, std::move(text)}; }
  static AppError locked() { return {Kind::Locked, {}}; }
  static AppError not_found(std::string detail) { return {Kind::NotFound, std::move(detail)}; }
  static AppError invalid_input(std::string detail) { return {Kind::InvalidInput, std::move(detail)}; }
  static AppError message(std::string text) { return {Kind::Message, std::move(text)}; }
  // More than the job takes (a file, a request); shown as the text itself, like message().
  static AppError too_large(std::string text) { return {Kind::TooLarge, std::move(text)}; }

  Kind kind() const { return kind_; }
  // The carried text without its prefix.
  const std::string& detail() const { return text_; }
  // The one user-facing line: prefix, then the carried text.
  std::string display() const;

 private:
  AppError(Kind kind, std::string text) : kind_(kind), text_(std::move(text)) {}
  Kind kind_;
  std::string text_;
};

}  // namespace tcg
