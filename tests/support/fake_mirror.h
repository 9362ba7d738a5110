// An in-process HTTP/HTTPS server on 127.0.0.1 standing in for download mirrors, manifest hosts
// and update servers, with scripted faults. Each connection carries one request and is closed
// after the answer. Every request is recorded.
//
//   FakeMirror mirror(FakeMirror::Tls::on);
//   mirror.route("/m/model.onnx", {MirrorRoute::file(bytes)});
//   ... client.get({mirror.url("/m/model.onnx")}) with mirror.ca_pem() as the test CA ...
//   EXPECT_EQ(mirror.requests()[0].range, "bytes=1000-");
#ifndef QR_TESTS_SUPPORT_FAKE_MIRROR_H_
#define QR_TESTS_SUPPORT_FAKE_MIRROR_H_

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qr::testing {

// How one request to a path is answered.
struct MirrorRoute {
  std::string body;
  // 0: 200, or 206 / 416 by the Range header when `honour_range`.
  int status = 0;
  bool honour_range = true;
  // Overrides the start of the Content-Range of a 206 (a misplaced range).
  std::optional<std::uint64_t> range_start_override;
  std::vector<std::pair<std::string, std::string>> headers;
  // Announce the full length, send only this many body bytes, then close.
  std::optional<std::size_t> cut_after;
  // After this many body bytes, send nothing for `stall_for` (then go on).
  std::optional<std::size_t> stall_after;
  std::chrono::milliseconds stall_for{0};
  // Chunked framing; with `cut_after`, the stream ends without its last chunk.
  bool chunked = false;
  // Before anything is sent, wait this long.
  std::chrono::milliseconds delay{0};

  static MirrorRoute file(std::string bytes);
  static MirrorRoute ignoring_range(std::string bytes);
  static MirrorRoute answer(int status, std::string body = {});
  static MirrorRoute redirect(std::string location, int status = 302);
  static MirrorRoute text(std::string body, std::string content_type);
};

struct MirrorRequest {
  std::string method;
  std::string target;  // as sent: a path, or an absolute URL when sent to a proxy
  std::string path;    // without the query
  std::string range;   // the Range header, empty when none
  std::string user_agent;
};

class FakeMirror {
 public:
  enum class Tls { off, on };
  explicit FakeMirror(Tls tls = Tls::off);
  ~FakeMirror();
  FakeMirror(const FakeMirror&) = delete;
  FakeMirror& operator=(const FakeMirror&) = delete;

  // Answers to successive requests for `path`; the last one repeats. Unknown paths get 404.
  void route(const std::string& path, std::vector<MirrorRoute> answers);

  // "http://127.0.0.1:PORT/path" (https with TLS).
  std::string url(std::string_view path) const;
  std::uint16_t port() const;
  // The self-signed certificate made for this server (subject names 127.0.0.1 and localhost).
  const std::string& ca_pem() const;

  std::vector<MirrorRequest> requests() const;
  std::size_t request_count(std::string_view path) const;
  // Connections accepted, whether or not a request followed.
  std::size_t connection_count() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

// Random bytes of the given length, the same for the same seed.
std::string random_bytes(std::size_t length, std::uint32_t seed = 1);
// Lower-case hex SHA-256 of the bytes.
std::string sha256_hex(std::string_view bytes);

// Clears the proxy environment variables for the life of the guard (and restores them).
class ProxyEnvCleared {
 public:
  ProxyEnvCleared();
  ~ProxyEnvCleared();

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace qr::testing

#endif  // QR_TESTS_SUPPORT_FAKE_MIRROR_H_
