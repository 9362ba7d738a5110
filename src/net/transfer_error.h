// A failed transfer as the user reads it: libcurl's result code as a Chinese sentence, with the
// server's host name in parentheses ("无法解析服务器地址，请检查网络连接（hf-mirror.com）").
// libcurl's own texts ("Could not resolve host: hf-mirror.com") are English and never shown.
#ifndef QR_NET_TRANSFER_ERROR_H_
#define QR_NET_TRANSFER_ERROR_H_

#include <string>
#include <string_view>

namespace qr::net {

// `curl_code` is a CURLcode; `host` the host of the address last tried, empty when unknown.
// A code without a sentence of its own reads "网络请求失败（curl 错误码 N）", the host after it.
std::string transfer_error_text(int curl_code, std::string_view host);

// The host name of `url`, or empty when it does not parse.
std::string host_of(const char* url);

}  // namespace qr::net

#endif  // QR_NET_TRANSFER_ERROR_H_
