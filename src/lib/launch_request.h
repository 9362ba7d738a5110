// What a second launch of the application hands the window already running on its data folder,
// and how that window takes it in (the channel itself: single_instance.h).
//
// The program accepts nothing on its command line that the window could carry out (no file, link
// or tray action; `--automation` belongs to a test build's own start), so a launch hands over one
// thing: that the user asked for the window, with the launcher's proof of it, the startup id or
// activation token, so that the window manager lets the window come to the front.
//
// On the wire: one line of compact JSON, `{"startupId":"…"}` and "\n"; unknown keys are skipped,
// so a newer launch can talk to an older window. The window answers one line: "shown" once it has
// shown and raised the window, "refused" to a peer that is not the same user.
#ifndef QR_LIB_LAUNCH_REQUEST_H_
#define QR_LIB_LAUNCH_REQUEST_H_

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "domain/json_reader.h"
#include "domain/json_writer.h"

namespace qr {

struct LaunchRequest {
  // X11's DESKTOP_STARTUP_ID or Wayland's XDG_ACTIVATION_TOKEN of the launch; empty for a launch
  // from a terminal, which has none.
  std::string startupId;

  friend bool operator==(const LaunchRequest&, const LaunchRequest&) = default;
};

Status read_json(json::Reader& r, LaunchRequest& out);
void write_json(json::Writer& w, const LaunchRequest& v);

// The request of this process's own launch: XDG_ACTIVATION_TOKEN when set, else
// DESKTOP_STARTUP_ID, else none.
LaunchRequest launch_request_from_environment();

inline constexpr char kLaunchShown[] = "shown";
inline constexpr char kLaunchRefused[] = "refused";

// A request line longer than this is not one of ours.
inline constexpr std::size_t kMaxLaunchRequestBytes = 4096;

// One accepted connection of the running window, read without blocking as its bytes arrive.
//
// Thread rule: one thread at a time (the window's main loop); it owns and closes its socket.
class LaunchConnection {
 public:
  explicit LaunchConnection(int fd) : fd_(fd) {}
  ~LaunchConnection();
  LaunchConnection(const LaunchConnection&) = delete;
  LaunchConnection& operator=(const LaunchConnection&) = delete;

  int fd() const { return fd_; }

  // Reads what has arrived. Answers the request once its line is complete, nothing while more is
  // to come, and fails when the peer hangs up first, sends more than kMaxLaunchRequestBytes or a
  // line that is not a request.
  Result<std::optional<LaunchRequest>> read_available();

  // Writes the answer line; a peer gone meanwhile is no failure of the window's.
  void answer(std::string_view word);

 private:
  int fd_;
  std::string buffer_;
};

// Accepts one waiting connection of a listening socket without blocking. A peer of another user
// is answered "refused" and closed; so is one whose user cannot be told. Answers the connection
// (non-blocking, closed on exec), or -1 when there is none to take now.
int accept_launch(int listen_fd);

}  // namespace qr

#endif  // QR_LIB_LAUNCH_REQUEST_H_
