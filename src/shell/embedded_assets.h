// The front end built into this executable (a generated source defines it).
#ifndef QR_SHELL_EMBEDDED_ASSETS_H_
#define QR_SHELL_EMBEDDED_ASSETS_H_

#include "app/app_context.h"

namespace qr {

EmbeddedAssets embedded_assets();

}  // namespace qr

#endif  // QR_SHELL_EMBEDDED_ASSETS_H_
