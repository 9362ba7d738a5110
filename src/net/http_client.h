// HTTP(S) GET over libcurl for everything that reaches the network: model downloads, their
// manifest, and the updater.
//
// Certificates are checked against the system's trust store (never an override from the
// environment); proxies come from the usual environment variables in either case, else from the
// desktop's proxy settings; redirects are followed to http/https only (https only when the
// client is built for it), and each one is told to the caller before it is followed, so every
// host a request reaches can be accounted for. The idle timer is our own: a request fails when
// nothing arrived for `idle_timeout`, while waiting for the response or within its body. A
// cancellation token interrupts a request at once.
//
// One client serves the requests of one operation (its connection cache is shared by them) and
// is used by one thread at a time.
#ifndef QR_NET_HTTP_CLIENT_H_
#define QR_NET_HTTP_CLIENT_H_

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/cancellation.h"
#include "base/result.h"

namespace qr::net {

struct HttpClientOptions {
  std::chrono::milliseconds connect_timeout{15000};
  std::chrono::milliseconds idle_timeout{60000};
  std::string user_agent = "orvane-redaction/0.1.0";
  // Refuse plain http, also as a redirect target.
  bool https_only = false;
  // Tests only: a PEM certificate trusted in place of the system store.
  std::string test_ca_pem;
};

struct HttpRequest {
  std::string url;
  // Sends "Range: bytes={O}-".
  std::optional<std::uint64_t> range_from;
  // A limit for the whole request (connection, response and body).
  std::optional<std::chrono::milliseconds> total_timeout;
  // Sends "Accept: {accept}".
  std::optional<std::string> accept;
  // Called on the requesting thread with the absolute address of each redirect the client is
  // about to follow (one it refuses, for its scheme or the redirect limit, is not told).
  std::function<void(const std::string& url)> on_redirect;
};

// The final response's status line and the headers callers decide on (after redirects).
struct HttpResponseHead {
  long status = 0;
  std::optional<std::uint64_t> content_length;
  std::optional<std::string> content_range;  // raw value
  std::optional<std::string> content_type;   // raw value
};

enum class HeadAction { read_body, stop };
using HeadHandler = std::function<HeadAction(const HttpResponseHead&)>;
// A body chunk arrived; false stops the request (the handler keeps its own reason).
using BodyHandler = std::function<bool(std::string_view chunk)>;

enum class HttpEnd {
  finished,  // the body ended as the server framed it
  stopped,   // a handler asked to stop
  cancelled,
  failed,
};

struct HttpResult {
  HttpEnd end = HttpEnd::failed;
  bool head_seen = false;  // the final response's head was handed to the head handler
  std::string error;       // when failed: the Chinese cause (transfer_error.h, or the idle timer's)
  // When failed after the head: the connection closed before the announced Content-Length.
  bool body_cut_short = false;
};

class HttpClient {
 public:
  // Fails with the library's text when the client cannot be created.
  static Result<HttpClient> create(HttpClientOptions options = {});

  HttpClient(HttpClient&&) noexcept;
  HttpClient& operator=(HttpClient&&) noexcept;
  ~HttpClient();

  HttpResult get(const HttpRequest& request, const CancellationToken& token,
                 const HeadHandler& on_head, const BodyHandler& on_body);

  const HttpClientOptions& options() const;

 private:
  struct Impl;
  explicit HttpClient(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// A whole small body (for manifests and update metadata): at most `max_bytes`, else failed with
// `too_large` set.
struct FetchedText {
  HttpResult result;
  HttpResponseHead head;
  std::string body;
  bool too_large = false;
};
FetchedText fetch_capped(HttpClient& client, const HttpRequest& request,
                         const CancellationToken& token, std::uint64_t max_bytes);

}  // namespace qr::net

#endif  // QR_NET_HTTP_CLIENT_H_
