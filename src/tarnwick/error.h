// One error type for the whole library: every fallible operation returns Result<T>.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <system_error>
#include <variant>

#include "tarnwick/clip_error.h"

namespace tarnwick {

enum class ErrorKind { Text, Os, Json, DateTime, Number, ClipFetch, Sentence };

class Error {
 public:
  /// The library's own fixed sentences ("Input path does not exist").
  static Error text(std::string message);
  /// An operating-system error given as an errno value; `context` says what
  /// was being done to which program or path ("failed to start /opt/x/ffprobe").
  static Error os(std::string context, int code);
  /// The same for an error code of any category: std::filesystem's, or the
  /// Windows API's own codes, whose numbers mean other things than errno's.
  static Error os(std::string context, const std::error_code& code);
  static Error json(std::string message);
  static Error datetime(std::string message);
  static Error number(std::string message);
  static Error clip_fetch(ClipFetchError error);
  /// A whole sentence written for the user, with the values it names in it,
  /// printed after "Error: " as it stands rather than quoted.
  static Error sentence(std::string message);

  /// Says where a reader's error came from ("ffprobe report of a.mp4: ...").
  /// The library's fixed sentences and fetch failures stay as they are.
  Error with_context(std::string_view context) &&;

  ErrorKind kind() const { return kind_; }
  /// The system error number of an Os error, 0 otherwise.
  int os_code() const { return code_; }

  /// Plain text for people: the message itself.
  std::string display() const;
  /// What the command-line program prints after "Error: ".
  std::string diagnostic() const;

 private:
  Error(ErrorKind kind, std::string message) : kind_(kind), message_(std::move(message)) {}

  ErrorKind kind_;
  std::string message_;
  int code_ = 0;
  std::variant<std::monostate, ClipFetchError> fetch_;
};

template <typename T>
using Result = std::expected<T, Error>;

/// Wraps text in double quotes, putting a backslash before `"` and `\` and
/// writing line feeds, carriage returns and tabs as \n, \r and \t.
std::string quote_escaped(std::string_view text);

}  // namespace tarnwick
