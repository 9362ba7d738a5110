// The running window's side of one instance per data folder (lib/single_instance.h): second
// launches are taken in on the main loop and each shows and raises the window "main".
//
// Thread rule: main thread only, from the call on until the process ends; a connection that does
// not send its request within two seconds is dropped, so no launch can hold the window up.
#ifndef QR_SHELL_LAUNCH_SERVER_H_
#define QR_SHELL_LAUNCH_SERVER_H_

namespace qr::shell {

class GtkApp;

// Serves the listening socket `listen_fd` (non-blocking), which stays open meanwhile.
void serve_launches(GtkApp& app, int listen_fd);

}  // namespace qr::shell

#endif  // QR_SHELL_LAUNCH_SERVER_H_
