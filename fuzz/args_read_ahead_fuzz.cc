// Reads arbitrary bytes as a redact request's arguments object twice: with the command's own
// reader during the walk (as the bridge does when the name comes first) and as checked text
// decoded afterwards. Whatever the first accepts, the second must accept with the same record;
// whatever it refuses, the bridge reads as text anyway.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "commands/command_records.h"
#include "lib/dispatcher.h"

using namespace qr;

namespace {

bool same(const RedactBatchRequest& a, const RedactBatchRequest& b) {
  return a.docs == b.docs && a.whitelist == b.whitelist && a.dictRaw == b.dictRaw &&
         a.autoDictTerms == b.autoDictTerms && a.rules == b.rules &&
         a.offlineModelEnabled == b.offlineModelEnabled && a.enabledModelIds == b.enabledModelIds &&
         a.computePreference == b.computePreference && a.sessionTerms == b.sessionTerms;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const CommandEntry* entry = find_command("cmd_redact_batch");
  if (entry == nullptr || entry->read_args_ahead == nullptr) std::abort();
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  json::TextReader r(text, /*positions=*/false);
  auto ahead = CommandArgs::read(r, entry->read_args_ahead);
  if (!ahead || !r.finish()) return 0;
  auto from_text = CommandArgs::parse(text);
  if (!from_text) std::abort();  // accepted with the record read, refused as text
  if (ahead->text() != from_text->text()) std::abort();

  std::optional<std::string> refused_ahead, refused_text;
  auto a = decode_command_arg<RedactBatchRequest>(*ahead, entry->name, "req", refused_ahead);
  auto b = decode_command_arg<RedactBatchRequest>(*from_text, entry->name, "req", refused_text);
  if (refused_ahead != refused_text || a.has_value() != b.has_value()) std::abort();
  if (a && !same(*a, *b)) std::abort();
  return 0;
}
