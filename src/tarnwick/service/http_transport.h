// One blocking HTTP GET, the only thing the clip-data client needs from the
// network. Implemented over libcurl (http_transport_curl.cpp) and WinHTTP
// (http_transport_winhttp.cpp); what the answer means is the client's business.
#pragma once

#include <chrono>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tarnwick {

struct HttpGet {
  std::string url;  ///< UTF-8, http or https
  /// Bounds the whole request: connecting, the head and the body.
  std::chrono::milliseconds timeout{0};
  /// False for a status whose body is of no interest: the transfer ends after the head.
  std::function<bool(int status)> wants_body = [](int) { return true; };
};

struct HttpResponse {
  int status = 0;
  std::string content_type;  ///< the Content-Type header, "" when absent
  std::string body;          ///< raw bytes; empty when the body was not wanted
};

/// A transfer that did not complete. Redirects are not followed, so a 3xx is
/// a response, not a failure.
struct HttpFailure {
  bool head_arrived = false;  ///< the final response head was read before the failure
  int status = 0;             ///< when the head arrived
  bool timed_out = false;     ///< the failure was the timeout running out
};

/// A URL as the transport reads it, so checks made on it hold for the request.
struct UrlParts {
  std::string scheme;  ///< as written
  std::string host;    ///< an IPv6 address in brackets
  bool has_query_or_fragment = false;
};

/// None when the transport could not request the URL at all.
std::optional<UrlParts> parse_url(std::string_view url);

/// Never follows redirects; TLS certificates are always verified.
std::expected<HttpResponse, HttpFailure> http_get(const HttpGet& request);

}  // namespace tarnwick
