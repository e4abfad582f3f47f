#include "tarnwick/error.h"

#include <system_error>

#include <fmt/format.h>

namespace tarnwick {

Error Error::text(std::string message) { return Error(ErrorKind::Text, std::move(message)); }

// The code is read as an errno value; codes of another category belong in the overload below.
Error Error::os(std::string context, int code) {
  return os(std::move(context), std::error_code(code, std::generic_category()));
}

Error Error::os(std::string context, const std::error_code& code) {
  Error error(ErrorKind::Os, fmt::format("{}: {} (os error {})", context, code.message(), code.value()));
  error.code_ = code.value();
  return error;
}

Error Error::json(std::string message) { return Error(ErrorKind::Json, std::move(message)); }
Error Error::datetime(std::string message) { return Error(ErrorKind::DateTime, std::move(message)); }
Error Error::number(std::string message) { return Error(ErrorKind::Number, std::move(message)); }
Error Error::sentence(std::string message) { return Error(ErrorKind::Sentence, std::move(message)); }

Error Error::clip_fetch(ClipFetchError fetch) {
  Error error(ErrorKind::ClipFetch, fetch.display());
  // Moved only after display has been read from it above. diagnostic relies on this member being
  // set for the ClipFetch kind, as std::get throws otherwise.
  error.fetch_ = std::move(fetch);
  return error;
}

Error Error::with_context(std::string_view context) && {
  if (kind_ != ErrorKind::Text && kind_ != ErrorKind::ClipFetch && kind_ != ErrorKind::Sentence) message_ = fmt::format("{}: {}", context, message_);
  return std::move(*this);
}

std::string Error::display() const { return message_; }

std::string Error::diagnostic() const {
  switch (kind_) {
    case ErrorKind::Text: return quote_escaped(message_);
    case ErrorKind::Os: return message_;
    case ErrorKind::Json:
    case ErrorKind::DateTime:
    case ErrorKind::Number:
    case ErrorKind::Sentence: return message_;
    case ErrorKind::ClipFetch: return std::get<ClipFetchError>(fetch_).diagnostic();
  }
  return message_;
}

std::string quote_escaped(std::string_view text) {
  std::string quoted = "\"";
  for (char c : text) {
    switch (c) {
      case '"': quoted += "\\\""; break;
      case '\\': quoted += "\\\\"; break;
      case '\n': quoted += "\\n"; break;
      case '\r': quoted += "\\r"; break;
      case '\t': quoted += "\\t"; break;
      // Other bytes pass unchanged, so UTF-8 text stays readable.
      default: quoted += c;
    }
  }
  quoted += '"';
  return quoted;
}

}  // namespace tarnwick
