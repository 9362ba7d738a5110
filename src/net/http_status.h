// Status texts of HTTP answers as shown in messages: "404 未找到". The reason phrase is the
// standard one for the code in Chinese, never the server's (HTTP/2 sends none).
#ifndef QR_NET_HTTP_STATUS_H_
#define QR_NET_HTTP_STATUS_H_

#include <string>

namespace qr::net {

// "{code} {reason}", or the code alone for a code without a standard phrase.
std::string status_text(long code);

}  // namespace qr::net

#endif  // QR_NET_HTTP_STATUS_H_
