// Feeds arbitrary bytes to the readers of what lies in the data folder and what a second launch
// sends the running window: the name a damaged pack file still shows, the name of a kept copy, and
// a launch's request line. Any crash, sanitizer report or broken invariant aborts.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/text.h"
#include "domain/json_reader.h"
#include "lib/launch_request.h"
#include "profiles/profile.h"
#include "settings/set_aside.h"

using namespace qr;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);

  // A recovered name is a name the pack rules accept as it stands.
  if (auto name = name_in_damaged_pack(bytes)) {
    auto valid = validate_profile_name(*name);
    if (!is_valid_utf8(*name) || !valid || *valid != *name) std::abort();
  }

  // A kept copy's name reads back into the name it was made from.
  if (auto aside = parse_set_aside_name(bytes)) {
    std::string again = aside->original + ".broken-" + aside->time;
    if (aside->copy != 1) again += "-" + std::to_string(aside->copy);
    if (again != bytes || aside->copy < 1) std::abort();
  }

  // A request that reads writes back to text that reads as the same request.
  if (auto request = json::from_text<LaunchRequest>(bytes)) {
    auto again = json::from_text<LaunchRequest>(json::to_text(*request));
    if (!again || !(*again == *request)) std::abort();
  }
  return 0;
}
