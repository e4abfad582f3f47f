// Base URL checks on libcurl's URL parser, so the client and the check agree
// on what the host and scheme of a URL are.
#include "tarnwick/base_url.h"

#include <arpa/inet.h>
#include <curl/curl.h>

#include <memory>
#include <optional>
#include <string>

#include "tarnwick/text.h"

namespace tarnwick {
namespace {

struct UrlDeleter {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
struct CurlStringDeleter {
  void operator()(char* text) const { curl_free(text); }
};

std::optional<std::string> url_part(CURLU* url, CURLUPart part) {
  char* raw = nullptr;
  if (curl_url_get(url, part, &raw, 0) != CURLUE_OK || raw == nullptr) return std::nullopt;
  std::unique_ptr<char, CurlStringDeleter> owned(raw);
  return std::string(raw);
}

bool is_loopback_host(const std::string& host) {
  if (host == "localhost" || host == "[::1]") return true;
  in_addr address{};
  if (inet_pton(AF_INET, host.c_str(), &address) != 1) return false;
  return (ntohl(address.s_addr) >> 24) == 127;
}

}  // namespace

bool is_usable_base_url(std::string_view base_url) {
  if (base_url.empty() || base_url.back() == '/') return false;
  std::unique_ptr<CURLU, UrlDeleter> url(curl_url());
  if (!url) return false;
  const std::string text(base_url);
  if (curl_url_set(url.get(), CURLUPART_URL, text.c_str(), 0) != CURLUE_OK) return false;

  const auto scheme = url_part(url.get(), CURLUPART_SCHEME);
  const auto host = url_part(url.get(), CURLUPART_HOST);
  if (!scheme || !host || host->empty()) return false;
  // Anything after the path would swallow the /api/... that the client appends.
  if (url_part(url.get(), CURLUPART_QUERY) || url_part(url.get(), CURLUPART_FRAGMENT)) return false;

  const std::string scheme_name = ascii_lower(*scheme);
  if (scheme_name == "https") return true;
  return scheme_name == "http" && is_loopback_host(ascii_lower(*host));
}

}  // namespace tarnwick
