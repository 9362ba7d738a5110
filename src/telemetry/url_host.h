// The host of an absolute URL as a WHATWG URL parser serialises it: lower case and IDNA ASCII for
// the special schemes, IPv4 in dotted decimal, IPv6 compressed in brackets, an opaque host as
// written for other schemes; a port the scheme does not default to follows after ":".
#ifndef QR_TELEMETRY_URL_HOST_H_
#define QR_TELEMETRY_URL_HOST_H_

#include <optional>
#include <string>
#include <string_view>

namespace qr {

// nullopt when the text is not an absolute URL or the URL has no host.
std::optional<std::string> url_host_and_port(std::string_view url);

// Where an outbound request went, for the security status: the URL's host (and non-default port)
// when the text is an absolute URL with a host, "unknown" for a blank text, else the text's
// authority-like piece without any credentials.
std::string extract_domain(std::string_view url);

}  // namespace qr

#endif  // QR_TELEMETRY_URL_HOST_H_
