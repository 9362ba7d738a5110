// Values the page leaves with the shell between calls, so that a large list it sends unchanged
// on every keystroke (the session's ledger) crosses the process boundary once, not each time.
//
// A message may carry, beside "cmd" and "args", `"held":[{"path":[…],"id":N,"value":…}, …]`.
// Each entry names a place in "args" (object keys as strings, array positions as numbers) where
// the page wrote `null`. With "value", the shell keeps that value's text under the place, tagged
// with the page's id, and puts it there; without, it puts there the text it keeps for that place,
// which must carry the same id. Anything else refuses the whole message, and a refused message
// changes nothing kept: an id the shell does not hold (older, or never sent, or released)
// answers kHeldValueMissing and the page sends the value again; the shell never substitutes a
// value it is unsure of. Everything kept is dropped when the page starts again (its numbers start
// again too) and when the session is wiped (kHeldReleaseCommand).
//
// Thread rules: not synchronised; one instance per view, used on the serial command worker only,
// which also orders the page's messages as they were posted.
#ifndef QR_LIB_HELD_VALUES_H_
#define QR_LIB_HELD_VALUES_H_

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "base/result.h"

namespace qr {

// The refusal the page answers by sending the value itself again.
inline constexpr std::string_view kHeldValueMissing = "held value missing";
// The page's command that drops every kept value (the session is wiped).
inline constexpr std::string_view kHeldReleaseCommand = "held_release";

class HeldValues {
 public:
  // The message as the commands read it: without "held", every named place filled in. A
  // message without "held" comes back as it is.
  Result<std::string> expand(std::string message);

  void release() { slots_.clear(); }
  std::size_t size() const { return slots_.size(); }

 private:
  struct Slot {
    std::uint64_t id = 0;
    std::string text;
  };
  // Keyed by the place's path as the page wrote it (a JSON array text).
  std::map<std::string, Slot, std::less<>> slots_;
};

}  // namespace qr

#endif  // QR_LIB_HELD_VALUES_H_
