/*
 * Runs GET requests on a libcurl multi handle kept for the client's lifetime, so requests made in
 * turn can reuse its connections. HttpClient::get() builds a fresh easy handle, drives it in a
 * poll loop and turns the way the loop ended into an HttpResult. While curl_multi_perform() runs,
 * the header and body callbacks update a Transfer on get()'s stack and call the caller's handlers
 * on the same thread. The header callback sends redirects to note_redirect() and the final head to
 * the head handler. HttpClient::create() has to succeed first, because it sets up both libcurl and
 * the multi handle.
 */
#include "net/http_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <charconv>
#include <memory>
#include <mutex>

#include "base/message.h"
#include "net/proxy.h"
#include "net/transfer_error.h"

namespace qr::net {
namespace {

using Clock = std::chrono::steady_clock;

// Folds only A-Z, independent of the locale, which is enough for header names and URL schemes: 'L'
// (76) becomes 'l' (108). Other bytes must match exactly.
bool iequals(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) {
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
    return lower(x) == lower(y);
  });
}

std::string_view trim_ows(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  // The back also loses CR and LF, since libcurl hands over header lines with their line ending.
  // The blank line that closes a header block thus becomes empty, which is how on_header_line()
  // recognises it.
  while (!s.empty() &&
         (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
    s.remove_suffix(1);
  return s;
}

bool is_redirect(long code) {
  return code == 301 || code == 302 || code == 303 || code == 307 || code == 308;
}

// libcurl's own limit, set on every request below.
constexpr long kMaxRedirects = 10;

// Per-request state shared with libcurl's callbacks.
struct Transfer {
  // The pointers are borrowed from get()'s handle and arguments. They stay valid because get()
  // does not return until the transfer is over.
  CURL* easy = nullptr;
  const HeadHandler* on_head = nullptr;
  const BodyHandler* on_body = nullptr;
  const std::function<void(const std::string&)>* on_redirect = nullptr;
  bool https_only = false;
  // Counts only redirects whose scheme may be followed; compared with kMaxRedirects in
  // note_redirect().
  long redirects = 0;
  HttpResponseHead head;
  std::optional<std::string> location;  // of the response being read
  bool head_seen = false;
  bool stopped = false;
  // Set when the request starts and renewed by each header line and body chunk; get() measures the
  // idle time from it.
  Clock::time_point last_activity;
};

// The absolute address a Location value leads to from the request being answered, as libcurl
// resolves it; the raw value when it cannot be resolved (told rather than lost).
std::string resolve_location(CURL* easy, const std::string& location) {
  char* current = nullptr;
  // The string belongs to the easy handle and must not be freed here.
  curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &current);
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> url(curl_url(), &curl_url_cleanup);
  // Setting a full URL first and the Location second makes libcurl resolve the latter against the
  // former: path /x/y with Location "z" gives /x/z, while an absolute Location replaces the
  // address.
  if (!url || current == nullptr ||
      curl_url_set(url.get(), CURLUPART_URL, current, 0) != CURLUE_OK ||
      curl_url_set(url.get(), CURLUPART_URL, location.c_str(),
                   CURLU_URLENCODE | CURLU_ALLOW_SPACE) != CURLUE_OK) {
    return location;
  }
  char* full = nullptr;
  if (curl_url_get(url.get(), CURLUPART_URL, &full, 0) != CURLUE_OK) return location;
  std::string out(full);
  // Unlike the effective URL above, this string was allocated for the caller, so it is copied and
  // then released with curl_free().
  curl_free(full);
  return out;
}

bool followable_scheme(std::string_view url, bool https_only) {
  const auto starts = [&](std::string_view scheme) {
    return url.size() > scheme.size() && iequals(url.substr(0, scheme.size()), scheme);
  };
  return starts("https://") || (!https_only && starts("http://"));
}

// A redirect response ended: tell the caller where libcurl goes next, before it connects.
void note_redirect(Transfer& t) {
  if (t.location->empty()) return;  // libcurl does not follow an empty Location
  const std::string next = resolve_location(t.easy, *t.location);
  // The scheme is tested first, so a refused address does not use up the count. With a limit of
  // 10, the tenth redirect is still told and the eleventh is not.
  if (!followable_scheme(next, t.https_only) || ++t.redirects > kMaxRedirects) return;
  if (t.on_redirect != nullptr && *t.on_redirect) (*t.on_redirect)(next);
}

// libcurl calls this once per header line. Returning n means "go on"; any other count makes
// libcurl abort the transfer.
std::size_t on_header_line(char* data, std::size_t size, std::size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const std::size_t n = size * count;
  t->last_activity = Clock::now();
  const std::string_view line(data, n);
  // A status line opens a new header block, and one request can bring several (interim answers,
  // redirects). Clearing the head and Location keeps values of an earlier response out of the next
  // one.
  if (line.starts_with("HTTP/")) {
    t->head = HttpResponseHead{};
    t->location.reset();
    return n;
  }
  if (trim_ows(line).empty()) {
    long code = 0;
    curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &code);
    // An interim answer, or a redirect libcurl is about to follow: not the response we decide on.
    if (code < 200) return n;
    // Without a Location there is nowhere to go, so such a 3xx answer falls through and reaches
    // the head handler as the final response.
    if (is_redirect(code) && t->location) {
      note_redirect(*t);
      return n;
    }
    t->head.status = code;
    t->head_seen = true;
    // The handler runs before any body byte of this response is delivered, so it can refuse the
    // body by status or headers alone.
    if ((*t->on_head)(t->head) == HeadAction::stop) {
      t->stopped = true;
      // The line is never empty here, so 0 differs from n and libcurl ends the transfer with a
      // write error; get() looks at `stopped` before that code.
      return 0;
    }
    return n;
  }
  const std::size_t colon = line.find(':');
  if (colon == std::string_view::npos) return n;
  const std::string_view name = trim_ows(line.substr(0, colon));
  const std::string_view value = trim_ows(line.substr(colon + 1));
  if (iequals(name, "Location")) {
    t->location = std::string(value);
  } else if (iequals(name, "Content-Length")) {
    std::uint64_t v = 0;
    const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), v);
    // The whole value must be a number that fits 64 bits. "12x", a negative or an overflowing
    // value leaves content_length absent rather than partly parsed.
    if (ec == std::errc() && end == value.data() + value.size()) t->head.content_length = v;
  } else if (iequals(name, "Content-Range")) {
    t->head.content_range = std::string(value);
  } else if (iequals(name, "Content-Type")) {
    t->head.content_type = std::string(value);
  }
  return n;
}

std::size_t on_body_bytes(char* data, std::size_t size, std::size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const std::size_t n = size * count;
  t->last_activity = Clock::now();
  // An empty delivery is not passed on, so body handlers see only chunks with data.
  if (n == 0) return 0;
  if (!(*t->on_body)(std::string_view(data, n))) {
    t->stopped = true;
    return CURL_WRITEFUNC_ERROR;
  }
  return n;
}

}  // namespace

struct HttpClient::Impl {
  HttpClientOptions options;
  CURLM* multi = nullptr;

  // Runs after every request's easy handle has gone: get() removes and frees its own before it
  // returns.
  ~Impl() {
    if (multi != nullptr) curl_multi_cleanup(multi);
  }
};

HttpClient::HttpClient(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// The moves and the destructor are defined here because Impl is complete only in this file. A
// moved-from client has no Impl, so options() and get() must not be called on it.
HttpClient::HttpClient(HttpClient&&) noexcept = default;
HttpClient& HttpClient::operator=(HttpClient&&) noexcept = default;
HttpClient::~HttpClient() = default;

const HttpClientOptions& HttpClient::options() const { return impl_->options; }

Result<HttpClient> HttpClient::create(HttpClientOptions options) {
  // Global setup runs once per process, even with several threads creating clients. Its result is
  // kept, so after a failed setup each later create() reports the same error.
  static std::once_flag once;
  static CURLcode init_rc = CURLE_OK;
  std::call_once(once, [] { init_rc = curl_global_init(CURL_GLOBAL_DEFAULT); });
  if (init_rc != CURLE_OK) return Err(transfer_error_text(init_rc, {}));
  auto impl = std::make_unique<Impl>();
  impl->options = std::move(options);
  impl->multi = curl_multi_init();
  if (impl->multi == nullptr) return Err(transfer_error_text(CURLE_OUT_OF_MEMORY, {}));
  return HttpClient(std::move(impl));
}

HttpResult HttpClient::get(const HttpRequest& request, const CancellationToken& token,
                           const HeadHandler& on_head, const BodyHandler& on_body) {
  HttpResult result;
  // A token cancelled beforehand ends the request before any handle exists or a handler is called.
  if (token.is_cancelled()) {
    result.end = HttpEnd::cancelled;
    return result;
  }
  const HttpClientOptions& opt = impl_->options;
  Transfer t;
  t.on_head = &on_head;
  t.on_body = &on_body;
  t.on_redirect = &request.on_redirect;
  t.https_only = opt.https_only;
  t.easy = curl_easy_init();
  if (t.easy == nullptr) {
    result.error = transfer_error_text(CURLE_OUT_OF_MEMORY, {});
    return result;
  }
  const char* protocols = opt.https_only ? "https" : "http,https";
  CURL* h = t.easy;
  curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
  // Keeps libcurl from using signals for timeouts, which would be unsafe in a program with several
  // threads.
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_USERAGENT, opt.user_agent.c_str());
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, protocols);
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, protocols);
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(h, CURLOPT_MAXREDIRS, kMaxRedirects);
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(opt.connect_timeout.count()));
  // The proxy's own answer to CONNECT is not the response.
  curl_easy_setopt(h, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, on_header_line);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &t);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, on_body_bytes);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &t);
  if (request.total_timeout) {
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(request.total_timeout->count()));
  }
  // A plain byte range: unlike libcurl's resume option it lets a 200 answer through, which the
  // callers treat as "start again from the first byte".
  std::string range;
  if (request.range_from) {
    // An offset of 100 becomes "100-", meaning from byte 100 to the end. An offset of 0 still
    // sends a range.
    range = message("{}-", *request.range_from);
    curl_easy_setopt(h, CURLOPT_RANGE, range.c_str());
  }
  // libcurl keeps only a pointer to this list, so its owner is declared outside the `if` and lives
  // until get() returns, after the easy handle is freed.
  std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headers(nullptr,
                                                                      &curl_slist_free_all);
  if (request.accept) {
    const std::string accept = "Accept: " + *request.accept;
    headers.reset(curl_slist_append(nullptr, accept.c_str()));
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
  }
  const std::optional<std::string> proxy = proxy_override_for(request.url);
  if (proxy) curl_easy_setopt(h, CURLOPT_PROXY, proxy->c_str());
  if (!opt.test_ca_pem.empty()) {
    // CURL_BLOB_COPY makes libcurl take its own copy, so the local blob may go out of scope and
    // the const data is not modified.
    curl_blob blob{const_cast<char*>(opt.test_ca_pem.data()), opt.test_ca_pem.size(),
                   CURL_BLOB_COPY};
    curl_easy_setopt(h, CURLOPT_CAINFO_BLOB, &blob);
  }

  CURLM* multi = impl_->multi;
  curl_multi_add_handle(multi, h);
  // Cancelling may happen on another thread; curl_multi_wakeup() is the multi call libcurl allows
  // there. It cuts the poll short so the loop sees the token at once.
  const auto wake = token.on_cancel([multi] { curl_multi_wakeup(multi); });
  t.last_activity = Clock::now();
  bool cancelled = false;
  bool idle_expired = false;
  std::string multi_error;
  for (;;) {
    int running = 0;
    const CURLMcode mc = curl_multi_perform(multi, &running);
    if (mc != CURLM_OK) {
      multi_error = message("curl 多路错误码 {}", static_cast<int>(mc));
      break;
    }
    // Tested before the token, so a transfer that completed in this round is reported by its own
    // result even if a cancellation arrived meanwhile.
    if (running == 0) break;
    if (token.is_cancelled()) {
      cancelled = true;
      break;
    }
    const auto idle = Clock::now() - t.last_activity;
    if (idle >= opt.idle_timeout) {
      idle_expired = true;
      break;
    }
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(opt.idle_timeout - idle);
    // Waits at most 100 ms and at least 1 ms: with 250 ms left it waits 100, and with 0.4 ms left,
    // which the cast rounds to 0, it waits 1 instead of spinning.
    const int wait_ms = static_cast<int>(std::clamp<long long>(left.count(), 1, 100));
    curl_multi_poll(multi, nullptr, 0, wait_ms, nullptr);
  }
  CURLcode rc = CURLE_OK;
  int queued = 0;
  // The messages must be read before the handle is removed, as removal invalidates them. After an
  // early break there is no message for h and rc stays CURLE_OK, which is why the flags are tested
  // before rc below.
  while (CURLMsg* msg = curl_multi_info_read(multi, &queued)) {
    if (msg->msg == CURLMSG_DONE && msg->easy_handle == h) rc = msg->data.result;
  }
  // The address last tried, after any redirect: the host a failure names.
  char* last_url = nullptr;
  curl_easy_getinfo(h, CURLINFO_EFFECTIVE_URL, &last_url);
  // The URL belongs to h, so the host is copied out before the cleanup.
  const std::string host = rc != CURLE_OK ? host_of(last_url) : std::string();
  curl_multi_remove_handle(multi, h);
  curl_easy_cleanup(h);

  result.head_seen = t.head_seen;
  // A handler's stop comes first because it also shows up in rc as a write error and would
  // otherwise read as a failure to save data.
  if (t.stopped) {
    result.end = HttpEnd::stopped;
  } else if (cancelled) {
    result.end = HttpEnd::cancelled;
  } else if (idle_expired) {
    result.error = message("读取超时：{} 毫秒内未收到任何数据", opt.idle_timeout.count());
  } else if (!multi_error.empty()) {
    result.error = message("网络组件出错（{}）", multi_error);
  } else if (rc == CURLE_OK) {
    result.end = HttpEnd::finished;
  } else {
    result.error = transfer_error_text(rc, host);
    // libcurl also reports CURLE_PARTIAL_FILE for a broken chunked body, so an announced length is
    // required as well.
    result.body_cut_short = rc == CURLE_PARTIAL_FILE && t.head.content_length.has_value();
  }
  return result;
}

// Accepts any status, so callers check head.status themselves. Going over the cap ends the request
// as HttpEnd::stopped with too_large set.
FetchedText fetch_capped(HttpClient& client, const HttpRequest& request,
                         const CancellationToken& token, std::uint64_t max_bytes) {
  FetchedText out;
  out.result = client.get(
      request, token,
      [&](const HttpResponseHead& head) {
        out.head = head;
        return HeadAction::read_body;
      },
      [&](std::string_view chunk) {
        // Tested before appending, so the body never exceeds the cap: with a cap of 10 and 8 bytes
        // held, a chunk of 2 fits, while one of 3 is dropped whole.
        if (out.body.size() + chunk.size() > max_bytes) {
          out.too_large = true;
          return false;
        }
        out.body.append(chunk);
        return true;
      });
  return out;
}

}  // namespace qr::net
