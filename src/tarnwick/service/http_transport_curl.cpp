// The HTTP transport on libcurl.
#include "tarnwick/service/http_transport.h"

#include <curl/curl.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace tarnwick {
namespace {

// A function-local static is initialised exactly once, and a thread arriving meanwhile waits for
// it, so no lock is needed.
void init_curl_once() {
  // curl_global_init must run once before any handle exists, whichever
  // thread fetches first.
  static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  (void)initialised;
}

struct UrlDeleter {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
struct CurlStringDeleter {
  void operator()(char* text) const { curl_free(text); }
};

std::optional<std::string> url_part(CURLU* url, CURLUPart part) {
  char* raw = nullptr;
  // libcurl answers with an error code for a part the URL does not have, so an empty result also
  // serves as the test for absence.
  if (curl_url_get(url, part, &raw, 0) != CURLUE_OK || raw == nullptr) return std::nullopt;
  // The string is libcurl's allocation and has to go back through curl_free, even if making the
  // copy throws.
  std::unique_ptr<char, CurlStringDeleter> owned(raw);
  return std::string(raw);
}

struct EasyDeleter {
  void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};

/// What the callbacks learn while the transfer runs.
struct Transfer {
  CURL* curl = nullptr;
  const HttpGet* request = nullptr;
  bool head_complete = false;  // the final (non-1xx) response head has arrived
  bool body_wanted = true;
  std::string body;
};

// libcurl hands over one header line per call, including the blank line that ends a head. An
// interim head ends in a blank line too: with 100 and then 200, the first blank line is passed
// over and the second one decides about the body.
std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  const std::size_t length = size * count;
  const std::string_view line(data, length);
  if (line == "\r\n" || line == "\n") {
    long status = 0;
    curl_easy_getinfo(transfer->curl, CURLINFO_RESPONSE_CODE, &status);
    if (status >= 200) {
      transfer->head_complete = true;
      transfer->body_wanted = transfer->request->wants_body(static_cast<int>(status));
      // Returning short ends the transfer before any of the body is read.
      if (!transfer->body_wanted) return 0;
    }
  }
  return length;
}

// The body arrives in pieces without a terminating zero, so they are appended by length. Returning
// a different number from the one received would make libcurl abort the transfer.
std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  transfer->body.append(data, size * count);
  return size * count;
}

}  // namespace

std::optional<UrlParts> parse_url(std::string_view text) {
  std::unique_ptr<CURLU, UrlDeleter> url(curl_url());
  if (!url) return std::nullopt;
  // The copy supplies the terminating zero a string_view need not have. Without flags, libcurl
  // refuses a URL that has no scheme instead of guessing one.
  if (curl_url_set(url.get(), CURLUPART_URL, std::string(text).c_str(), 0) != CURLUE_OK) return std::nullopt;
  auto scheme = url_part(url.get(), CURLUPART_SCHEME);
  auto host = url_part(url.get(), CURLUPART_HOST);
  if (!scheme || !host) return std::nullopt;
  return UrlParts{std::move(*scheme), std::move(*host),
                  url_part(url.get(), CURLUPART_QUERY) || url_part(url.get(), CURLUPART_FRAGMENT)};
}

std::expected<HttpResponse, HttpFailure> http_get(const HttpGet& request) {
  init_curl_once();
  std::unique_ptr<CURL, EasyDeleter> curl(curl_easy_init());
  if (!curl) return std::unexpected(HttpFailure{});

  Transfer transfer;
  transfer.curl = curl.get();
  transfer.request = &request;
  CURL* handle = curl.get();
  curl_easy_setopt(handle, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeout.count()));
  curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
  // Signals would interfere with the desktop program's other threads.
  curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(handle, CURLOPT_HEADERDATA, &transfer);
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, &transfer);

  const CURLcode outcome = curl_easy_perform(handle);

  if (!transfer.head_complete) {
    return std::unexpected(HttpFailure{.timed_out = outcome == CURLE_OPERATION_TIMEDOUT});
  }
  long status = 0;
  curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
  // The pointer belongs to the handle and is null without such a header; the response copies the
  // text before the handle is cleaned up.
  const char* content_type = nullptr;
  curl_easy_getinfo(handle, CURLINFO_CONTENT_TYPE, &content_type);
  HttpResponse response{static_cast<int>(status), content_type ? content_type : "", {}};
  // Has to come before the check of outcome: stopping in on_header makes curl_easy_perform report
  // a write error, which is expected here. An unwanted 404 thus returns as a response with an
  // empty body.
  if (!transfer.body_wanted) return response;
  if (outcome != CURLE_OK) {
    return std::unexpected(HttpFailure{true, response.status, outcome == CURLE_OPERATION_TIMEDOUT});
  }
  response.body = std::move(transfer.body);
  return response;
}

}  // namespace tarnwick
