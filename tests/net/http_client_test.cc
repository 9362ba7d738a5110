/*
 * Runs the HTTP client against local plain and TLS mirrors and checks both sides: what the client
 * reports, and which requests the mirrors received. Most tests build a client with make_client()
 * and send a request through get(), which gathers the head, body and result of one transfer. They
 * cover certificate and scheme refusals, error texts, redirects, proxies, and the ways a transfer
 * can end early.
 */
#include "net/http_client.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "net/transfer_error.h"
#include "support/fake_mirror.h"

namespace qr::net {
namespace {
using namespace std::chrono_literals;
using qr::testing::FakeMirror;
using qr::testing::MirrorRoute;

// What one request produced. The head and body keep their default values when the transfer fails
// before the matching callback runs.
struct Got {
  HttpResult result;
  HttpResponseHead head;
  std::string body;
};

// Both callbacks tell the client to go on, so the end it reports is never caused by this helper.
// They write to g by reference, which works because client.get returns only with the final result.
Got get(HttpClient& client, const std::string& url, const CancellationToken& token = {},
        std::optional<std::uint64_t> range = std::nullopt) {
  Got g;
  HttpRequest req;
  req.url = url;
  req.range_from = range;
  g.result = client.get(
      req, token,
      [&](const HttpResponseHead& h) {
        g.head = h;
        return HeadAction::read_body;
      },
      [&](std::string_view chunk) {
        g.body.append(chunk);
        return true;
      });
  return g;
}

HttpClient make_client(HttpClientOptions o = {}) {
  auto c = HttpClient::create(std::move(o));
  EXPECT_TRUE(c);
  return std::move(*c);
}

class HttpClientTest : public ::testing::Test {
 protected:
  // As a fixture member it is built before each test body and destroyed after it.
  qr::testing::ProxyEnvCleared no_proxy_;
};

// Certificates are checked: the mirror's own certificate passes only when handed in as the
// test trust anchor, and an https-only client refuses plain http, also behind a redirect.
TEST_F(HttpClientTest, TrustAndSchemes) {
  FakeMirror tls(FakeMirror::Tls::on);
  FakeMirror plain;
  tls.route("/f", {MirrorRoute::file("hello")});
  tls.route("/down", {MirrorRoute::redirect(plain.url("/f"))});
  plain.route("/f", {MirrorRoute::file("plain")});
  plain.route("/ftp", {MirrorRoute::redirect("ftp://127.0.0.1:1/x")});

  // This client both requires https and accepts the mirror's certificate, so the refusals it gives
  // below are about the scheme and not about trust.
  HttpClientOptions strict;
  strict.https_only = true;
  strict.test_ca_pem = tls.ca_pem();
  HttpClient trusting = make_client(strict);
  Got ok = get(trusting, tls.url("/f"));
  EXPECT_EQ(ok.result.end, HttpEnd::finished);
  EXPECT_EQ(ok.body, "hello");
  EXPECT_EQ(tls.requests().at(0).user_agent, "orvane-redaction/0.1.0");

  // Default options carry no test anchor, so the same address fails during the TLS handshake,
  // before a response head can arrive.
  HttpClient stranger = make_client();
  Got refused = get(stranger, tls.url("/f"));
  EXPECT_EQ(refused.result.end, HttpEnd::failed);
  EXPECT_FALSE(refused.result.head_seen);
  EXPECT_EQ(refused.result.error, "服务器证书验证失败，连接可能被拦截（127.0.0.1）");

  EXPECT_EQ(get(trusting, plain.url("/f")).result.end, HttpEnd::failed);
  EXPECT_EQ(get(trusting, tls.url("/down")).result.end, HttpEnd::failed);
  // Neither the direct request nor the redirected one reached the plain mirror: both were refused
  // before anything was sent to it.
  EXPECT_EQ(plain.request_count("/f"), 0u);

  HttpClient any = make_client();
  Got ftp = get(any, plain.url("/ftp"));
  EXPECT_EQ(ftp.result.end, HttpEnd::failed);
  // The mirror did answer, but with a redirect; the head of a redirect that is refused is not
  // counted as seen.
  EXPECT_FALSE(ftp.result.head_seen);
}

// A failed transfer says in Chinese what went wrong and with which host; libcurl's English
// never reaches the user.
TEST_F(HttpClientTest, FailuresNameTheirCauseAndHostInChinese) {
  FakeMirror tls(FakeMirror::Tls::on);
  FakeMirror plain;
  tls.route("/f", {MirrorRoute::file("hello")});
  plain.route("/ftp", {MirrorRoute::redirect("ftp://127.0.0.1:1/x")});
  HttpClientOptions https_only;
  https_only.https_only = true;
  HttpClient strict = make_client(https_only);
  HttpClient any = make_client();
  // The client is a pointer because several rows share one; the row picks the strict client or the
  // permissive one.
  struct Case {
    const char* name;
    HttpClient* client;
    std::string url;
    const char* error;
  } cases[] = {
      {"nothing listens", &any, "http://127.0.0.1:1/x", "无法连接到服务器（127.0.0.1）"},
      {"an untrusted certificate", &any, tls.url("/f"),
       "服务器证书验证失败，连接可能被拦截（127.0.0.1）"},
      {"plain http to an https-only client", &strict, plain.url("/ftp"),
       "地址协议不受支持或不被允许（127.0.0.1）"},
      {"a redirect to ftp", &any, plain.url("/ftp"), "地址协议不受支持或不被允许（127.0.0.1）"},
  };
  for (const auto& c : cases) {
    Got got = get(*c.client, c.url);
    EXPECT_EQ(got.result.end, HttpEnd::failed) << c.name;
    EXPECT_EQ(got.result.error, c.error) << c.name;
  }
  // Calling the translation directly needs no network or failing name lookup.
  EXPECT_EQ(transfer_error_text(CURLE_COULDNT_RESOLVE_HOST, "hf-mirror.com"),
            "无法解析服务器地址，请检查网络连接（hf-mirror.com）");
  // A code without a text of its own falls back to its number, and an empty host drops the
  // bracketed part.
  EXPECT_EQ(transfer_error_text(CURLE_TFTP_NOTFOUND, ""), "网络请求失败（curl 错误码 68）");
}

// A redirect is followed with the Range header intact, and the head handed over is the final
// response's.
TEST_F(HttpClientTest, RedirectKeepsRange) {
  FakeMirror m;
  m.route("/a", {MirrorRoute::redirect("/b", 302)});
  m.route("/b", {MirrorRoute::file("0123456789")});
  HttpClient c = make_client();
  // Starting at byte 4 of a 10-byte file leaves bytes 4 to 9, so the body is the six characters
  // 456789.
  Got g = get(c, m.url("/a"), {}, 4);
  EXPECT_EQ(g.result.end, HttpEnd::finished);
  EXPECT_EQ(g.head.status, 206);
  EXPECT_EQ(g.head.content_range, "bytes 4-9/10");
  EXPECT_EQ(g.body, "456789");
  const auto reqs = m.requests();
  ASSERT_EQ(reqs.size(), 2u);
  EXPECT_EQ(reqs[0].range, "bytes=4-");
  // The second hop must ask for the same range; otherwise a resumed download would receive the
  // file from byte 0 and append it to what it has.
  EXPECT_EQ(reqs[1].range, "bytes=4-");
}

// Every redirect the client follows is told before it is followed, as an absolute address on
// whatever host it leads to; one it refuses to follow is not.
TEST_F(HttpClientTest, RedirectsAreToldBeforeTheyAreFollowed) {
  FakeMirror m;
  FakeMirror other;
  FakeMirror tls(FakeMirror::Tls::on);
  const std::string other_host = "http://localhost:" + std::to_string(other.port());
  m.route("/cross", {MirrorRoute::redirect(other_host + "/f")});
  m.route("/relative", {MirrorRoute::redirect("/f?x=1")});
  m.route("/hops", {MirrorRoute::redirect(other_host + "/back")});
  other.route("/back", {MirrorRoute::redirect(m.url("/f"))});
  m.route("/ftp", {MirrorRoute::redirect("ftp://localhost:1/x")});
  m.route("/loop", {MirrorRoute::redirect("/loop")});
  m.route("/f", {MirrorRoute::file("ok")});
  other.route("/f", {MirrorRoute::file("ok")});
  tls.route("/down", {MirrorRoute::redirect(other_host + "/f")});
  HttpClientOptions strict;
  strict.https_only = true;
  strict.test_ca_pem = tls.ca_pem();
  // The field told lists the expected callback addresses in order; an empty list means that the
  // redirect was refused. For /loop, ten redirects are told and followed, and the next one passes
  // the limit, so it is not told.
  struct Case {
    const char* name;
    std::string url;
    bool https_only;
    std::vector<std::string> told;
  } cases[] = {
      {"to another host", m.url("/cross"), false, {other_host + "/f"}},
      {"a relative location", m.url("/relative"), false, {m.url("/f?x=1")}},
      {"two hosts in a row", m.url("/hops"), false, {other_host + "/back", m.url("/f")}},
      {"a scheme not followed", m.url("/ftp"), false, {}},
      {"plain http from an https-only client", tls.url("/down"), true, {}},
      {"past the redirect limit", m.url("/loop"), false,
       std::vector<std::string>(10, m.url("/loop"))},
  };
  for (const auto& c : cases) {
    HttpClient client = make_client(c.https_only ? strict : HttpClientOptions{});
    std::vector<std::string> told;
    HttpRequest req;
    req.url = c.url;
    req.on_redirect = [&](const std::string& url) { told.push_back(url); };
    (void)client.get(
        req, {}, [](const HttpResponseHead&) { return HeadAction::read_body; },
        [](std::string_view) { return true; });
    EXPECT_EQ(told, c.told) << c.name;
  }
  // Each told address was then asked for, and nothing else.
  EXPECT_EQ(other.request_count("/f"), 1u);
  // Only the two-host row leads to /back. Likewise /f above was fetched once although two rows
  // point at it, because the https-only client refused its redirect.
  EXPECT_EQ(other.request_count("/back"), 1u);
}

// Upper-case HTTP_PROXY is honoured for http addresses, like its lower-case form.
TEST_F(HttpClientTest, UpperCaseHttpProxy) {
  FakeMirror proxy;
  proxy.route("/via", {MirrorRoute::file("from proxy")});
  HttpClient c = make_client();
  for (const char* var : {"HTTP_PROXY", "http_proxy"}) {
    ::setenv(var, proxy.url("").c_str(), 1);
    // Nothing listens at the requested address, so this body can only come from the proxy. The
    // client was created before the variable was set, so the proxy must be looked up at request
    // time.
    Got g = get(c, "http://127.0.0.1:1/via");
    ::unsetenv(var);
    EXPECT_EQ(g.body, "from proxy") << var;
  }
  const auto reqs = proxy.requests();
  ASSERT_EQ(reqs.size(), 2u);
  // A proxy gets the full address in the request line instead of just the path, since it has to
  // know which server is meant.
  EXPECT_EQ(reqs[0].target, "http://127.0.0.1:1/via");
}

// Our idle timer ends a stalled body; a cancellation ends a stalled request at once; a body cut
// short of its Content-Length is told apart; a capped fetch stops at its cap.
TEST_F(HttpClientTest, StallsCancelCutsAndCaps) {
  FakeMirror m;
  const std::string body = qr::testing::random_bytes(100000);
  MirrorRoute stall = MirrorRoute::file(body);
  stall.stall_after = 1000;
  stall.stall_for = 6s;
  m.route("/stall", {stall});
  MirrorRoute cut = MirrorRoute::file(body);
  cut.cut_after = 4000;
  m.route("/cut", {cut});
  m.route("/big", {MirrorRoute::file(body)});

  HttpClientOptions quick;
  quick.idle_timeout = 1s;
  HttpClient c = make_client(quick);
  // The mirror pauses for 6 s and the idle limit is 1 s. Finishing within 4 s therefore shows that
  // the timer ended the transfer, not the mirror.
  const auto t0 = std::chrono::steady_clock::now();
  Got idle = get(c, m.url("/stall"));
  EXPECT_EQ(idle.result.end, HttpEnd::failed);
  EXPECT_TRUE(idle.result.head_seen);
  // A stall is not a short body: that flag is for a connection that closes before the announced
  // length has arrived.
  EXPECT_FALSE(idle.result.body_cut_short);
  EXPECT_EQ(idle.body.size(), 1000u);
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 4s);

  HttpClient patient = make_client();
  CancellationToken token;
  // get() blocks the test thread, so the cancellation has to come from another one; 200 ms falls
  // well inside the 6 s pause.
  std::thread canceller([&] {
    std::this_thread::sleep_for(200ms);
    token.cancel();
  });
  Got cancelled = get(patient, m.url("/stall"), token);
  canceller.join();
  EXPECT_EQ(cancelled.result.end, HttpEnd::cancelled);

  Got short_body = get(c, m.url("/cut"));
  EXPECT_EQ(short_body.result.end, HttpEnd::failed);
  EXPECT_TRUE(short_body.result.body_cut_short);
  EXPECT_EQ(short_body.body.size(), 4000u);

  HttpRequest req;
  req.url = m.url("/big");
  FetchedText capped = fetch_capped(c, req, {}, 50000);
  EXPECT_TRUE(capped.too_large);
  EXPECT_EQ(capped.result.end, HttpEnd::stopped);
  // The cap is inclusive: a body of exactly 100000 bytes passes a cap of 100000, while the cap of
  // 50000 above stopped the same body midway.
  FetchedText whole = fetch_capped(c, req, {}, 100000);
  EXPECT_EQ(whole.result.end, HttpEnd::finished);
  EXPECT_EQ(whole.body, body);
}

}  // namespace
}  // namespace qr::net
