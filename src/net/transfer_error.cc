/*
 * Maps libcurl result codes to Chinese sentences and extracts the host name that is shown with
 * them. transfer_error_text() searches a fixed table and falls back to a text with the number;
 * host_of() uses libcurl's own URL parser.
 */
#include "net/transfer_error.h"

#include <curl/curl.h>

#include <memory>
#include <utility>

#include "base/message.h"

namespace qr::net {
namespace {

// Each code appears once. The search does not stop at a match, so a second entry for the same code
// would override the first.
constexpr std::pair<CURLcode, std::string_view> kCauses[] = {
    {CURLE_UNSUPPORTED_PROTOCOL, "地址协议不受支持或不被允许"},
    {CURLE_URL_MALFORMAT, "地址格式无效"},
    {CURLE_COULDNT_RESOLVE_PROXY, "无法解析代理服务器地址，请检查代理设置"},
    {CURLE_COULDNT_RESOLVE_HOST, "无法解析服务器地址，请检查网络连接"},
    {CURLE_COULDNT_CONNECT, "无法连接到服务器"},
    {CURLE_WEIRD_SERVER_REPLY, "服务器的回复无法识别"},
    {CURLE_REMOTE_ACCESS_DENIED, "服务器拒绝访问"},
    {CURLE_HTTP2, "HTTP/2 传输出错"},
    {CURLE_PARTIAL_FILE, "下载的数据不完整，连接提前断开"},
    {CURLE_WRITE_ERROR, "保存接收的数据失败"},
    {CURLE_OUT_OF_MEMORY, "内存不足"},
    {CURLE_OPERATION_TIMEDOUT, "连接或传输超时"},
    {CURLE_RANGE_ERROR, "服务器不支持断点续传"},
    {CURLE_SSL_CONNECT_ERROR, "建立安全连接（TLS）失败"},
    {CURLE_TOO_MANY_REDIRECTS, "重定向次数过多"},
    {CURLE_GOT_NOTHING, "服务器没有返回任何数据"},
    {CURLE_SEND_ERROR, "发送数据失败，连接可能已断开"},
    {CURLE_RECV_ERROR, "接收数据失败，连接可能已断开"},
    {CURLE_SSL_CERTPROBLEM, "本地证书有问题"},
    {CURLE_SSL_CIPHER, "无法协商安全连接的加密方式"},
    {CURLE_PEER_FAILED_VERIFICATION, "服务器证书验证失败，连接可能被拦截"},
    {CURLE_BAD_CONTENT_ENCODING, "服务器返回的内容编码无法识别"},
    {CURLE_SSL_CACERT_BADFILE, "无法读取系统的受信任证书"},
    {CURLE_HTTP2_STREAM, "HTTP/2 传输出错"},
    {CURLE_PROXY, "代理服务器拒绝或无法完成请求"},
};

struct UrlCloser {
  void operator()(CURLU* u) const { curl_url_cleanup(u); }
};

}  // namespace

std::string transfer_error_text(int curl_code, std::string_view host) {
  std::string text;
  for (const auto& [code, cause] : kCauses) {
    if (code == curl_code) text = cause;
  }
  if (text.empty()) text = message("网络请求失败（curl 错误码 {}）", curl_code);
  // The host is appended to table sentences and to the numbered fallback alike.
  if (!host.empty()) text += message("（{}）", host);
  return text;
}

std::string host_of(const char* url) {
  if (url == nullptr) return {};
  std::unique_ptr<CURLU, UrlCloser> parsed(curl_url());
  // No flags are passed, so an address without a scheme does not parse and yields an empty host.
  if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url, 0) != CURLUE_OK) return {};
  char* host = nullptr;
  if (curl_url_get(parsed.get(), CURLUPART_HOST, &host, 0) != CURLUE_OK) return {};
  // Copied first, because the parser's string has to be released with curl_free().
  std::string out = host;
  curl_free(host);
  return out;
}

}  // namespace qr::net
