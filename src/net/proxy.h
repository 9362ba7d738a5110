// Which proxy a request should use. libcurl already honours the usual proxy environment variables,
// except upper-case HTTP_PROXY (a rule meant for CGI programs, which a desktop program is not);
// with none of them set, the desktop's own proxy settings apply (through GIO).
#ifndef QR_NET_PROXY_H_
#define QR_NET_PROXY_H_

#include <optional>
#include <string>
#include <string_view>

namespace qr::net {

// Reads an environment variable; empty values count as unset. Injected by tests.
using EnvLookup = std::optional<std::string> (*)(const char* name);
std::optional<std::string> process_env(const char* name);

// The proxy to hand libcurl for `url`: absent to leave libcurl's own environment handling alone,
// "" for a direct connection, else a proxy address.
std::optional<std::string> proxy_override_for(std::string_view url, EnvLookup env = process_env);

}  // namespace qr::net

#endif  // QR_NET_PROXY_H_
