// Which base URLs the client sends a request to, judged on the transport's
// own reading of the URL so the check and the request agree on the host.
#include "tarnwick/service/base_url.h"

#include <string>

#include "tarnwick/service/http_transport.h"
#include "tarnwick/text.h"

namespace tarnwick {
namespace {

/// Four decimal parts of 0-255 without leading zeros, as inet_pton reads them.
bool is_loopback_ipv4(std::string_view host) {
  int parts = 0;
  int value = -1;  // -1 before a part's first digit
  int first = -1;
  for (const char c : std::string(host) + '.') {
    if (c == '.') {
      if (value < 0 || ++parts > 4) return false;
      if (parts == 1) first = value;
      value = -1;
    } else if (c >= '0' && c <= '9') {
      if (value == 0) return false;  // a leading zero
      value = (value < 0 ? 0 : value * 10) + (c - '0');
      if (value > 255) return false;
    } else {
      return false;
    }
  }
  return parts == 4 && first == 127;
}

bool is_loopback_host(const std::string& host) {
  return host == "localhost" || host == "[::1]" || is_loopback_ipv4(host);
}

}  // namespace

bool is_usable_base_url(std::string_view base_url) {
  if (base_url.empty() || base_url.back() == '/') return false;
  const auto url = parse_url(base_url);
  if (!url || url->host.empty()) return false;
  // Anything after the path would swallow the /api/... that the client appends.
  if (url->has_query_or_fragment) return false;

  const std::string scheme_name = ascii_lower(url->scheme);
  if (scheme_name == "https") return true;
  return scheme_name == "http" && is_loopback_host(ascii_lower(url->host));
}

}  // namespace tarnwick
