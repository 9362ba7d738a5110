// Department lexicon import on arbitrary text: it must fail with a message, never crash.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "redactor/dictionary/department_toml.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto r = qr::parse_department_toml(text);
  if (r) {
    qr::DepartmentConfig config{r->version, r->whitelist, r->dictionary};
    auto again = qr::parse_department_toml(qr::serialize_department_toml(config));
    if (!again || again->dictionary != r->dictionary || again->whitelist != r->whitelist) {
      __builtin_trap();  // what the export writes must read back the same
    }
  }
  return 0;
}
