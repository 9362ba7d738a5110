// Feeds arbitrary bytes to the strict JSON text reader: the generic value walk, typed records and
// the writer's round trip. Any crash, sanitizer report or broken invariant aborts.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string_view>
#include <vector>

#include "domain/records_json.h"

using namespace qr;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  // Whatever the strict reader accepts as a whole document is JSON to a general parser too.
  json::TextReader walk(text);
  if (walk.skip() && walk.finish()) {
    if (!nlohmann::json::accept(text)) std::abort();
  }

  (void)json::from_text<std::vector<MappingEntry>>(text);
  (void)json::from_text<InstalledModelMetadata>(text);
  (void)json::from_text<std::vector<DictGroup>>(text);

  // A preferences record that reads writes back to text that reads as the same record, in both
  // layouts.
  auto settings = json::from_text<AppSettings>(text);
  if (settings) {
    for (auto layout : {json::Layout::compact, json::Layout::pretty}) {
      auto again = json::from_text<AppSettings>(json::to_text(*settings, layout));
      if (!again || !(*again == *settings)) std::abort();
    }
  }
  return 0;
}
