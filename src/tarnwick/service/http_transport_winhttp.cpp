// The HTTP transport on WinHTTP, the HTTP stack Windows ships: certificates
// are checked against the system store and the system's proxy settings apply,
// as users of the platform expect.
#include "tarnwick/service/http_transport.h"

#include <windows.h>
#include <winhttp.h>

#include <algorithm>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "tarnwick/text.h"

namespace tarnwick {
namespace {

using Clock = std::chrono::steady_clock;

// wine reports a WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT that ran out as the
// socket error WSAETIMEDOUT rather than ERROR_WINHTTP_TIMEOUT.
constexpr DWORD kSocketTimedOut = 10060;

struct HandleCloser {
  void operator()(HINTERNET handle) const { WinHttpCloseHandle(handle); }
};
using Handle = std::unique_ptr<std::remove_pointer_t<HINTERNET>, HandleCloser>;

std::optional<std::wstring> widen(std::string_view utf8) {
  if (utf8.empty()) return std::wstring();
  const int size = static_cast<int>(utf8.size());
  const int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), size, nullptr, 0);
  if (length <= 0) return std::nullopt;
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), size, wide.data(), length);
  return wide;
}

std::string narrow(std::wstring_view wide) {
  if (wide.empty()) return {};
  const int size = static_cast<int>(wide.size());
  const int length = WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(std::max(length, 0)), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, utf8.data(), length, nullptr, nullptr);
  return utf8;
}

/// A URL in the pieces WinHTTP takes separately.
struct SplitUrl {
  std::string scheme;  // lower case: http or https
  std::string host;    // an IPv6 address keeps its brackets
  INTERNET_PORT port = 0;
  std::string target;  // path and query, at least "/"
  bool has_query_or_fragment = false;
};

bool all_digits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

/// scheme://[userinfo@]host[:port][/path][?query][#fragment] for http and
/// https. Written here rather than taken from WinHttpCrackUrl, whose reading
/// of IPv6 hosts and of a query without a path differs between wine and Windows.
std::optional<SplitUrl> split_url(std::string_view url) {
  const auto scheme_end = url.find("://");
  if (scheme_end == std::string_view::npos) return std::nullopt;
  SplitUrl split;
  split.scheme = ascii_lower(url.substr(0, scheme_end));
  if (split.scheme != "http" && split.scheme != "https") return std::nullopt;
  url.remove_prefix(scheme_end + 3);

  const auto authority_end = std::min(url.find_first_of("/?#"), url.size());
  std::string_view authority = url.substr(0, authority_end);
  std::string_view rest = url.substr(authority_end);
  if (const auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);

  std::string_view host = authority;
  std::string_view port;
  if (authority.starts_with('[')) {
    const auto close = authority.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    host = authority.substr(0, close + 1);
    const std::string_view after = authority.substr(close + 1);
    if (!after.empty() && !after.starts_with(':')) return std::nullopt;
    port = after.empty() ? after : after.substr(1);
  } else if (const auto colon = authority.find(':'); colon != std::string_view::npos) {
    host = authority.substr(0, colon);
    port = authority.substr(colon + 1);
  }
  if (host.empty()) return std::nullopt;
  split.host = std::string(host);
  split.port = split.scheme == "https" ? INTERNET_DEFAULT_HTTPS_PORT : INTERNET_DEFAULT_HTTP_PORT;
  if (!port.empty()) {
    if (!all_digits(port) || port.size() > 5 || std::stoul(std::string(port)) > 65535) return std::nullopt;
    split.port = static_cast<INTERNET_PORT>(std::stoul(std::string(port)));
  }

  // The fragment is never sent.
  split.has_query_or_fragment = rest.find_first_of("?#") != std::string_view::npos;
  rest = rest.substr(0, rest.find('#'));
  split.target = rest.starts_with('/') ? std::string(rest) : "/" + std::string(rest);
  return split;
}

/// The failure for the error WinHTTP just reported.
HttpFailure failure(bool head_arrived, int status) {
  const DWORD error = GetLastError();
  return HttpFailure{head_arrived, status, error == ERROR_WINHTTP_TIMEOUT || error == kSocketTimedOut};
}

/// What is left of the request's time, in the milliseconds WinHTTP takes; 0 when it has run out.
class Deadline {
 public:
  explicit Deadline(std::chrono::milliseconds timeout) : end_(Clock::now() + timeout) {}
  int remaining_ms() const {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(end_ - Clock::now()).count();
    return static_cast<int>(std::clamp<long long>(left, 0, 0x7fffffff));
  }

 private:
  Clock::time_point end_;
};

/// Bounds the next blocking step of `request` by what is left of the time.
/// WinHTTP's timeouts are per step, so they are set again before each one.
bool limit_next_step(HINTERNET request, const Deadline& deadline) {
  const int left = deadline.remaining_ms();
  if (left == 0) {
    SetLastError(ERROR_WINHTTP_TIMEOUT);
    return false;
  }
  DWORD value = static_cast<DWORD>(left);
  // wine ignores the receive timeout while waiting for the head, but honours
  // RECEIVE_RESPONSE_TIMEOUT.
  return WinHttpSetTimeouts(request, left, left, left, left) &&
         WinHttpSetOption(request, WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &value, sizeof value);
}

HINTERNET open_session() {
  // The automatic proxy type (Windows 8.1 and later) follows every proxy
  // setting of the system; older systems only know the default one.
  if (HINTERNET session = WinHttpOpen(L"tarnwick", WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY, WINHTTP_NO_PROXY_NAME,
                                      WINHTTP_NO_PROXY_BYPASS, 0)) {
    return session;
  }
  return WinHttpOpen(L"tarnwick", WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS,
                     0);
}

std::string content_type_of(HINTERNET request) {
  DWORD bytes = 0;
  WinHttpQueryHeaders(request, WINHTTP_QUERY_CONTENT_TYPE, WINHTTP_HEADER_NAME_BY_INDEX, WINHTTP_NO_OUTPUT_BUFFER,
                      &bytes, WINHTTP_NO_HEADER_INDEX);
  if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) return {};  // no such header
  std::wstring value(bytes / sizeof(wchar_t) + 1, L'\0');
  bytes = static_cast<DWORD>(value.size() * sizeof(wchar_t));
  if (!WinHttpQueryHeaders(request, WINHTTP_QUERY_CONTENT_TYPE, WINHTTP_HEADER_NAME_BY_INDEX, value.data(), &bytes,
                           WINHTTP_NO_HEADER_INDEX)) {
    return {};
  }
  value.resize(bytes / sizeof(wchar_t));
  return narrow(value);
}

std::optional<std::uint64_t> content_length_of(HINTERNET request) {
  std::wstring value(32, L'\0');
  DWORD bytes = static_cast<DWORD>(value.size() * sizeof(wchar_t));
  if (!WinHttpQueryHeaders(request, WINHTTP_QUERY_CONTENT_LENGTH, WINHTTP_HEADER_NAME_BY_INDEX, value.data(), &bytes,
                           WINHTTP_NO_HEADER_INDEX)) {
    return std::nullopt;
  }
  value.resize(bytes / sizeof(wchar_t));
  try {
    return std::stoull(value);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace

std::optional<UrlParts> parse_url(std::string_view text) {
  std::optional<SplitUrl> url = split_url(text);
  if (!url) return std::nullopt;
  return UrlParts{std::move(url->scheme), std::move(url->host), url->has_query_or_fragment};
}

std::expected<HttpResponse, HttpFailure> http_get(const HttpGet& request) {
  const Deadline deadline(request.timeout);
  const std::optional<SplitUrl> url = split_url(request.url);
  if (!url) return std::unexpected(HttpFailure{});
  // WinHttpConnect takes an IPv6 address in its brackets, as the URL writes it.
  const std::optional<std::wstring> host = widen(url->host);
  const std::optional<std::wstring> target = widen(url->target);
  if (!host || !target) return std::unexpected(HttpFailure{});
  const bool secure = url->scheme == "https";

  const Handle session(open_session());
  if (!session) return std::unexpected(failure(false, 0));
  const Handle connection(WinHttpConnect(session.get(), host->c_str(), url->port, 0));
  if (!connection) return std::unexpected(failure(false, 0));
  // No WINHTTP_OPTION_SECURITY_FLAGS anywhere: certificate errors stay errors.
  const Handle handle(WinHttpOpenRequest(connection.get(), L"GET", target->c_str(), nullptr, WINHTTP_NO_REFERER,
                                         WINHTTP_DEFAULT_ACCEPT_TYPES, secure ? WINHTTP_FLAG_SECURE : 0));
  if (!handle) return std::unexpected(failure(false, 0));
  HINTERNET req = handle.get();
  // A redirect is an answer of its own, as it is with libcurl.
  DWORD features = WINHTTP_DISABLE_REDIRECTS;
  if (!WinHttpSetOption(req, WINHTTP_OPTION_DISABLE_FEATURE, &features, sizeof features)) {
    return std::unexpected(failure(false, 0));
  }

  if (!limit_next_step(req, deadline) ||
      !WinHttpSendRequest(req, WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, 0, 0) ||
      !limit_next_step(req, deadline) || !WinHttpReceiveResponse(req, nullptr)) {
    return std::unexpected(failure(false, 0));
  }

  DWORD status = 0;
  DWORD size = sizeof status;
  if (!WinHttpQueryHeaders(req, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER, WINHTTP_HEADER_NAME_BY_INDEX,
                           &status, &size, WINHTTP_NO_HEADER_INDEX)) {
    return std::unexpected(failure(false, 0));
  }
  HttpResponse response{static_cast<int>(status), content_type_of(req), {}};
  if (!request.wants_body(response.status)) return response;

  // Only what has arrived is read, so each step returns in time to check the deadline.
  for (;;) {
    DWORD available = 0;
    if (!limit_next_step(req, deadline) || !WinHttpQueryDataAvailable(req, &available)) {
      return std::unexpected(failure(true, response.status));
    }
    if (available == 0) break;
    const std::size_t used = response.body.size();
    response.body.resize(used + available);
    DWORD read = 0;
    if (!WinHttpReadData(req, response.body.data() + used, available, &read)) {
      return std::unexpected(failure(true, response.status));
    }
    response.body.resize(used + read);
  }
  // WinHTTP ends a body that breaks off early as if it were complete.
  if (const auto announced = content_length_of(req); announced && response.body.size() < *announced) {
    return std::unexpected(HttpFailure{true, response.status, false});
  }
  return response;
}

}  // namespace tarnwick
