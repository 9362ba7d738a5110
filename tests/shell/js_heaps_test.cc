/*
 * Checks that collect_js_heaps_on_one_thread() sets its environment variable to "1" when it is
 * absent and leaves an existing value alone. The environment belongs to the whole process, so each
 * case first puts the variable in a known state, and the value found at the start is put back at
 * the end.
 */
#include "shell/js_heaps.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace qr::shell {
namespace {

// The setting reaches the environment the web processes inherit, and a value set before (a
// developer's) is kept.
TEST(JsHeaps, OneMarkingThreadUnlessSetBefore) {
  struct Case {
    const char* name;
    std::optional<std::string> before;
    const char* after;
  };
  const Case cases[] = {
      {"unset", std::nullopt, "1"},
      {"set by hand", "4", "4"},
  };
  const char* saved = std::getenv(kJsMarkersVariable);
  // Copied into a string because later setenv and unsetenv calls may invalidate the pointer from
  // getenv. The null check keeps "not set" apart from "set but empty".
  const std::optional<std::string> restore =
      saved ? std::optional<std::string>(saved) : std::nullopt;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.before) {
      setenv(kJsMarkersVariable, c.before->c_str(), 1);
    } else {
      unsetenv(kJsMarkersVariable);
    }
    ASSERT_TRUE(collect_js_heaps_on_one_thread());
    const char* now = std::getenv(kJsMarkersVariable);
    ASSERT_NE(now, nullptr);
    EXPECT_STREQ(now, c.after);
  }
  if (restore) {
    setenv(kJsMarkersVariable, restore->c_str(), 1);
  } else {
    unsetenv(kJsMarkersVariable);
  }
}

}  // namespace
}  // namespace qr::shell
