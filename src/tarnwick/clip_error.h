// The ways a fetch of the clip list can fail, with the texts users and logs see.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarnwick {

struct ClipFetchError {
  enum class Kind { Network, NotFound, Server, Timeout };

  Kind kind = Kind::Network;
  std::uint32_t game_pk = 0;           // NotFound only
  int status = 0;                      // Server only
  std::optional<std::string> body;     // Server only

  static ClipFetchError network() { return {Kind::Network, 0, 0, std::nullopt}; }
  static ClipFetchError timeout() { return {Kind::Timeout, 0, 0, std::nullopt}; }
  static ClipFetchError not_found(std::uint32_t game_pk) { return {Kind::NotFound, game_pk, 0, std::nullopt}; }
  static ClipFetchError server(int status, std::optional<std::string> body) {
    return {Kind::Server, 0, status, std::move(body)};
  }

  /// The sentence shown in the desktop window.
  std::string display() const;
  /// NotFound(745), Server { status: 500, body: Some("oops") }, ...
  std::string diagnostic() const;
  /// "status: 500 Internal Server Error" and, with a body, "\nbody: ...". Server only.
  std::optional<std::string> details() const;

  friend bool operator==(const ClipFetchError&, const ClipFetchError&) = default;
};

/// An error body as the console shows it: cut after 2,000 characters, control
/// characters escaped, so a server cannot flood or drive the terminal.
std::string console_body(std::string_view body);

/// "500 Internal Server Error"; "599 <unknown status code>" for codes without a phrase.
std::string status_line(int status);

}  // namespace tarnwick
