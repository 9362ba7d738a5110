/*
 * Runs a small scripted HTTP server inside the test process. An acceptor thread gives each
 * accepted connection its own worker, which reads one request head, records it, picks the next
 * scripted answer for the path and sends it with the delays, stalls or cuts asked for. The mutex
 * in State guards the scripts, counters, recorded requests, open sockets and worker list. The
 * port, the certificate and the TLS context are set before the acceptor starts, so threads read
 * them without it. The rest are helpers for repeatable test data, hashes and a proxy-free
 * environment.
 */
#include "support/fake_mirror.h"

#include <arpa/inet.h>
#include <fmt/format.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <stdexcept>
#include <thread>

namespace qr::testing {
namespace {

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  return out;
}

// Returns a view into the caller's text, which must outlive it. A carriage return is dropped only
// at the back.
std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
    s.remove_suffix(1);
  return s;
}

std::string_view reason(int code) {
  switch (code) {
    case 200:
      return "OK";
    case 206:
      return "Partial Content";
    case 301:
      return "Moved Permanently";
    case 302:
      return "Found";
    case 404:
      return "Not Found";
    case 416:
      return "Range Not Satisfiable";
    case 500:
      return "Internal Server Error";
    default:
      return "Whatever";
  }
}

// A self-signed P-256 certificate for 127.0.0.1 and localhost.
struct Credentials {
  // Plain pointers without a destructor: copies of this struct share them, and ~FakeMirror frees
  // them once.
  EVP_PKEY* key = nullptr;
  X509* cert = nullptr;
  std::string pem;
};

Credentials make_credentials() {
  Credentials c;
  c.key = EVP_EC_gen("P-256");
  c.cert = X509_new();
  // X.509 versions count from zero, so 2 means version 3, the one that allows extensions.
  X509_set_version(c.cert, 2);
  // The shift leaves at most 31 bits, so the serial stays non-negative even where long has 32
  // bits.
  ASN1_INTEGER_set(X509_get_serialNumber(c.cert), static_cast<long>(std::random_device{}() >> 1));
  // Valid from an hour ago until a day from now, which leaves room for small clock differences.
  X509_gmtime_adj(X509_getm_notBefore(c.cert), -3600);
  X509_gmtime_adj(X509_getm_notAfter(c.cert), 86400);
  X509_set_pubkey(c.cert, c.key);
  X509_NAME* name = X509_get_subject_name(c.cert);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>("fake mirror"), -1, -1, 0);
  X509_set_issuer_name(c.cert, name);
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  // The certificate is both issuer and subject, as it signs itself.
  X509V3_set_ctx(&ctx, c.cert, c.cert, nullptr, nullptr, 0);
  for (auto [nid, value] : {std::pair{NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost"},
                            std::pair{NID_basic_constraints, "critical,CA:TRUE"}}) {
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    // The certificate takes a copy of the extension, so the local one is still freed below.
    X509_add_ext(c.cert, ext, -1);
    X509_EXTENSION_free(ext);
  }
  // Signing comes after every field and extension is in place, because the signature covers them
  // all.
  X509_sign(c.cert, c.key, EVP_sha256());
  BIO* bio = BIO_new(BIO_s_mem());
  PEM_write_bio_X509(bio, c.cert);
  char* data = nullptr;
  // The pointer leads into the buffer of the BIO, so the bytes are copied out before BIO_free.
  const long len = BIO_get_mem_data(bio, &data);
  c.pem.assign(data, static_cast<std::size_t>(len));
  BIO_free(bio);
  return c;
}

}  // namespace

struct FakeMirror::State {
  bool tls = false;
  int listen_fd = -1;
  std::uint16_t port = 0;
  Credentials creds;
  SSL_CTX* ssl_ctx = nullptr;

  std::mutex mu;
  std::condition_variable cv;
  bool stopping = false;
  std::map<std::string, std::vector<MirrorRoute>> routes;
  // Requests answered so far per path, which is the index of the next scripted answer.
  std::map<std::string, std::size_t> served;
  std::vector<MirrorRequest> requests;
  std::size_t connections = 0;
  // Sockets that workers still use; the destructor shuts them down to wake blocked reads and
  // writes.
  std::set<int> open_fds;
  std::vector<std::thread> workers;
  std::thread acceptor;

  // Sleeps, but wakes when the server stops. False when stopping.
  bool pause(std::chrono::milliseconds d) {
    std::unique_lock lock(mu);
    // wait_for returns the value of the predicate, true once stopping, hence the negation. The
    // predicate also keeps a spurious wake-up from ending the pause early.
    return !cv.wait_for(lock, d, [&] { return stopping; });
  }

  void accept_loop();
  void serve(int fd);
};

namespace {

// One connection's byte stream, plain or TLS.
struct Conn {
  int fd;
  SSL* ssl = nullptr;

  // Loops because one call may take only part of the data. Pieces of at most 65536 bytes keep the
  // length within the int that SSL_write takes. False means the peer is gone or the write failed.
  bool send_all(std::string_view data) {
    while (!data.empty()) {
      const std::size_t piece = std::min<std::size_t>(data.size(), 1 << 16);
      long n;
      if (ssl != nullptr) {
        n = SSL_write(ssl, data.data(), static_cast<int>(piece));
      } else {
        n = ::send(fd, data.data(), piece, MSG_NOSIGNAL);
      }
      if (n <= 0) return false;
      data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
  }
  long recv_some(char* buf, std::size_t cap) {
    if (ssl != nullptr) return SSL_read(ssl, buf, static_cast<int>(cap));
    return ::recv(fd, buf, cap, 0);
  }
};

}  // namespace

void FakeMirror::State::accept_loop() {
  for (;;) {
    pollfd p{listen_fd, POLLIN, 0};
    // The 50 ms limit lets the loop notice `stopping` even when no client ever connects.
    const int r = ::poll(&p, 1, 50);
    {
      std::lock_guard lock(mu);
      if (stopping) return;
    }
    if (r <= 0) continue;
    const int fd = ::accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    std::lock_guard lock(mu);
    ++connections;
    // Registered before the worker starts, so the worker's own erase cannot come first.
    open_fds.insert(fd);
    workers.emplace_back([this, fd] { serve(fd); });
  }
}

void FakeMirror::State::serve(int fd) {
  Conn conn{fd};
  // Every way out of serve() goes through here. The socket leaves open_fds and is closed under one
  // lock, so the destructor cannot shut down a number that was already closed and reused.
  auto finish = [&] {
    if (conn.ssl != nullptr) SSL_free(conn.ssl);
    std::lock_guard lock(mu);
    open_fds.erase(fd);
    ::close(fd);
  };
  if (tls) {
    conn.ssl = SSL_new(ssl_ctx);
    SSL_set_fd(conn.ssl, fd);
    // A client that rejects the certificate ends here: it counts as a connection but leaves no
    // recorded request.
    if (SSL_accept(conn.ssl) != 1) return finish();
  }
  std::string head;
  char buf[4096];
  // One read may bring only part of the head, so reading goes on until the blank line, or until 64
  // KiB have arrived.
  while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536) {
    const long n = conn.recv_some(buf, sizeof buf);
    if (n <= 0) return finish();
    head.append(buf, static_cast<std::size_t>(n));
  }
  MirrorRequest req;
  std::string_view rest(head);
  const std::size_t eol = rest.find("\r\n");
  const std::string_view line = rest.substr(0, eol);
  rest.remove_prefix(eol + 2);
  const std::size_t sp1 = line.find(' ');
  const std::size_t sp2 = line.find(' ', sp1 + 1);
  req.method = std::string(line.substr(0, sp1));
  req.target = std::string(line.substr(sp1 + 1, sp2 - sp1 - 1));
  std::string_view path = req.target;
  if (path.starts_with("http://") || path.starts_with("https://")) {
    const std::size_t slash = path.find('/', path.find("://") + 3);
    path = slash == std::string_view::npos ? std::string_view("/") : path.substr(slash);
  }
  req.path = std::string(path.substr(0, path.find('?')));
  while (!rest.empty()) {
    const std::size_t e = rest.find("\r\n");
    const std::string_view h = rest.substr(0, e);
    rest.remove_prefix(e == std::string_view::npos ? rest.size() : e + 2);
    const std::size_t colon = h.find(':');
    // This also skips the empty line that ends the head.
    if (colon == std::string_view::npos) continue;
    const std::string name = lower(trim(h.substr(0, colon)));
    const std::string_view value = trim(h.substr(colon + 1));
    if (name == "range") req.range = std::string(value);
    if (name == "user-agent") req.user_agent = std::string(value);
  }
  MirrorRoute route = MirrorRoute::answer(404, "not found");
  {
    std::lock_guard lock(mu);
    // Recorded before any answer is sent, so requests that end in a delay, stall or cut are seen
    // too.
    requests.push_back(req);
    if (auto it = routes.find(req.path); it != routes.end() && !it->second.empty()) {
      std::size_t& i = served[req.path];
      // The index stops at the last answer: with two answers, requests one, two and three get
      // entries 0, 1 and 1. The route is copied, so route() may replace the script while this
      // answer is being sent.
      route = it->second[std::min(i, it->second.size() - 1)];
      ++i;
    }
  }
  if (route.delay.count() > 0 && !pause(route.delay)) return finish();

  int status = route.status;
  std::string_view body = route.body;
  std::vector<std::pair<std::string, std::string>> headers = route.headers;
  if (status == 0) {
    status = 200;
    std::uint64_t from = 0;
    // Only the open-ended form counts as a range; "bytes=0-99" gets the whole body with 200.
    if (route.honour_range && req.range.starts_with("bytes=") && req.range.ends_with("-")) {
      // Drops the six characters of "bytes=" and the final dash: "bytes=1000-" has 11 characters,
      // so 4 remain, "1000". Without digits, `from` stays 0.
      const std::string_view digits = std::string_view(req.range).substr(6, req.range.size() - 7);
      std::from_chars(digits.data(), digits.data() + digits.size(), from);
      // A start equal to the size is already past the last byte, so a client that holds the
      // complete file gets 416.
      if (from >= route.body.size()) {
        status = 416;
        body = {};
        headers.emplace_back("Content-Range", fmt::format("bytes */{}", route.body.size()));
      } else {
        status = 206;
        // The override moves the body along with the header. For a 100-byte body, a request from
        // 40 and an override of 50 give "bytes 50-99/100" and the last 50 bytes.
        const std::uint64_t start = route.range_start_override.value_or(from);
        body = std::string_view(route.body).substr(start);
        headers.emplace_back(
            "Content-Range",
            fmt::format("bytes {}-{}/{}", start, route.body.size() - 1, route.body.size()));
      }
    }
  }
  std::string out = fmt::format("HTTP/1.1 {} {}\r\n", status, reason(status));
  if (route.chunked) {
    out += "Transfer-Encoding: chunked\r\n";
  } else {
    out += fmt::format("Content-Length: {}\r\n", body.size());
  }
  for (const auto& [k, v] : headers) out += fmt::format("{}: {}\r\n", k, v);
  out += "Connection: close\r\n\r\n";
  if (!conn.send_all(out)) return finish();

  // A cut beyond the end of the body counts as no cut.
  const std::size_t limit = std::min(body.size(), route.cut_after.value_or(body.size()));
  auto send_body = [&](std::string_view piece) {
    if (!route.chunked) return conn.send_all(piece);
    while (!piece.empty()) {
      // Chunk sizes are written in hexadecimal: 20000 bytes go out as chunks of "4000" (16384) and
      // "e20" (3616).
      const std::size_t n = std::min<std::size_t>(piece.size(), 16384);
      if (!conn.send_all(fmt::format("{:x}\r\n", n)) || !conn.send_all(piece.substr(0, n)) ||
          !conn.send_all("\r\n"))
        return false;
      piece.remove_prefix(n);
    }
    return true;
  };
  std::size_t sent = 0;
  // The stall applies only if it falls before the cut. With 1000 bytes, a stall at 200 and a cut
  // at 600, 200 bytes go out, then the pause, then 400 more.
  if (route.stall_after && *route.stall_after < limit) {
    if (!send_body(body.substr(0, *route.stall_after))) return finish();
    sent = *route.stall_after;
    if (!pause(route.stall_for)) return finish();
  }
  if (!send_body(body.substr(sent, limit - sent))) return finish();
  // The zero chunk marks a complete body, so a cut answer must end without it for the client to
  // notice.
  if (route.chunked && limit == body.size()) conn.send_all("0\r\n\r\n");
  // Likewise, the TLS closing message is sent only after a full body; a cut looks like a broken
  // connection.
  if (conn.ssl != nullptr && limit == body.size()) SSL_shutdown(conn.ssl);
  finish();
}

FakeMirror::FakeMirror(Tls tls) : state_(std::make_shared<State>()) {
  // A client that hangs up mid-answer must not kill the test process.
  std::signal(SIGPIPE, SIG_IGN);
  State& s = *state_;
  s.tls = tls == Tls::on;
  // Made without TLS as well, so ca_pem() has a certificate to return in both modes.
  s.creds = make_credentials();
  if (s.tls) {
    s.ssl_ctx = SSL_CTX_new(TLS_server_method());
    SSL_CTX_use_certificate(s.ssl_ctx, s.creds.cert);
    SSL_CTX_use_PrivateKey(s.ssl_ctx, s.creds.key);
  }
  s.listen_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the kernel choose a free port, so servers can run side by side; getsockname reads
  // the choice back.
  addr.sin_port = 0;
  if (::bind(s.listen_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(s.listen_fd, 64) != 0) {
    throw std::runtime_error("fake mirror: cannot listen on 127.0.0.1");
  }
  socklen_t len = sizeof addr;
  ::getsockname(s.listen_fd, reinterpret_cast<sockaddr*>(&addr), &len);
  s.port = ntohs(addr.sin_port);
  // The thread gets a plain pointer, which stays valid because the destructor joins it before the
  // state goes.
  s.acceptor = std::thread([st = state_.get()] { st->accept_loop(); });
}

FakeMirror::~FakeMirror() {
  State& s = *state_;
  {
    std::lock_guard lock(s.mu);
    s.stopping = true;
    // Shutdown wakes a blocked worker but leaves the descriptor open; closing it remains the
    // worker's task.
    for (const int fd : s.open_fds) ::shutdown(fd, SHUT_RDWR);
  }
  s.cv.notify_all();
  // Joined before the worker list is taken, because the acceptor could still add to it.
  s.acceptor.join();
  std::vector<std::thread> workers;
  {
    std::lock_guard lock(s.mu);
    // The threads are moved out so that the joins run without the lock, which each worker needs in
    // order to finish.
    workers.swap(s.workers);
  }
  for (auto& w : workers) w.join();
  ::close(s.listen_fd);
  // The context holds its own references to the certificate and key, so those are released
  // separately.
  if (s.ssl_ctx != nullptr) SSL_CTX_free(s.ssl_ctx);
  X509_free(s.creds.cert);
  EVP_PKEY_free(s.creds.key);
}

MirrorRoute MirrorRoute::file(std::string bytes) {
  MirrorRoute r;
  r.body = std::move(bytes);
  return r;
}

MirrorRoute MirrorRoute::ignoring_range(std::string bytes) {
  MirrorRoute r = file(std::move(bytes));
  r.honour_range = false;
  return r;
}

MirrorRoute MirrorRoute::answer(int status, std::string body) {
  MirrorRoute r = ignoring_range(std::move(body));
  r.status = status;
  return r;
}

MirrorRoute MirrorRoute::redirect(std::string location, int status) {
  MirrorRoute r = answer(status);
  r.headers.emplace_back("Location", std::move(location));
  return r;
}

MirrorRoute MirrorRoute::text(std::string body, std::string content_type) {
  MirrorRoute r = ignoring_range(std::move(body));
  r.headers.emplace_back("Content-Type", std::move(content_type));
  return r;
}

void FakeMirror::route(const std::string& path, std::vector<MirrorRoute> answers) {
  std::lock_guard lock(state_->mu);
  state_->routes[path] = std::move(answers);
  // A new script starts from its first answer, even if the path was requested before.
  state_->served[path] = 0;
}

// The path is appended as given, so it has to start with a slash.
std::string FakeMirror::url(std::string_view path) const {
  return fmt::format("{}://127.0.0.1:{}{}", state_->tls ? "https" : "http", state_->port, path);
}

std::uint16_t FakeMirror::port() const { return state_->port; }

const std::string& FakeMirror::ca_pem() const { return state_->creds.pem; }

std::vector<MirrorRequest> FakeMirror::requests() const {
  std::lock_guard lock(state_->mu);
  return state_->requests;
}

// Counts by the path without its query, so "/a?x" and "/a" both count for "/a".
std::size_t FakeMirror::request_count(std::string_view path) const {
  std::lock_guard lock(state_->mu);
  return static_cast<std::size_t>(std::ranges::count_if(
      state_->requests, [&](const MirrorRequest& r) { return r.path == path; }));
}

std::size_t FakeMirror::connection_count() const {
  std::lock_guard lock(state_->mu);
  return state_->connections;
}

std::string random_bytes(std::size_t length, std::uint32_t seed) {
  // The standard fixes the output of mt19937 for a given seed, so the bytes are the same on every
  // platform.
  std::mt19937 gen(seed);
  std::string out(length, '\0');
  for (char& c : out) c = static_cast<char>(gen() & 0xFF);
  return out;
}

std::string sha256_hex(std::string_view bytes) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_Digest(bytes.data(), bytes.size(), md, &len, EVP_sha256(), nullptr);
  std::string out;
  for (unsigned int i = 0; i < len; ++i) out += fmt::format("{:02x}", md[i]);
  return out;
}

namespace {
constexpr const char* kProxyVars[] = {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY",
                                      "all_proxy",  "ALL_PROXY",  "no_proxy",    "NO_PROXY"};
}

ProxyEnvCleared::ProxyEnvCleared() {
  for (const char* name : kProxyVars) {
    const char* v = std::getenv(name);
    // Copied before the variable is removed, with an empty optional for one that was not set, so
    // the destructor can unset it again instead of leaving it empty.
    saved_.emplace_back(name, v ? std::optional<std::string>(v) : std::nullopt);
    ::unsetenv(name);
  }
}

ProxyEnvCleared::~ProxyEnvCleared() {
  for (const auto& [name, value] : saved_) {
    if (value) {
      ::setenv(name.c_str(), value->c_str(), 1);
    } else {
      ::unsetenv(name.c_str());
    }
  }
}

}  // namespace qr::testing
