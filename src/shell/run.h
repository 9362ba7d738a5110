// The start function: builds the application in its fixed order and runs the event loop.
//
// Process rule: one window per data folder (lib/single_instance.h). A launch that finds a window
// running on its folder hands it its request and returns 0 before it opens the display; the
// running window serves such launches on its main loop and frees the folder before it ends or
// starts again after an update.
#ifndef QR_SHELL_RUN_H_
#define QR_SHELL_RUN_H_

namespace qr::shell {

int run(int argc, char** argv);

}  // namespace qr::shell

#endif  // QR_SHELL_RUN_H_
