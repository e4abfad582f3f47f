// Which base URLs the clip client will send a request to.
#pragma once

#include <string_view>

namespace tarnwick {

/// https with a host and no trailing slash, query or fragment; plain http only
/// for loopback hosts (localhost, 127.0.0.0/8, [::1]), where there is no
/// network to protect and the local stand-in service runs.
bool is_usable_base_url(std::string_view base_url);

}  // namespace tarnwick
