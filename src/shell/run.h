// The start function: builds the application in its fixed order and runs the event loop.
#ifndef QR_SHELL_RUN_H_
#define QR_SHELL_RUN_H_

namespace qr::shell {

int run(int argc, char** argv);

}  // namespace qr::shell

#endif  // QR_SHELL_RUN_H_
