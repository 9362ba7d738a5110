/*
 * Checks a per-session store that lets a message send a large value once and name it by id
 * afterwards. A message's "held" list gives a path into args, an id and perhaps a value; expand()
 * puts the value where the path finds null and returns the message without the list. State carries
 * over from one message to the next, so the first test runs its steps in order on one instance.
 * The second test uses a fresh instance per case and expects refusals that leave the store empty.
 */
#include "lib/held_values.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qr {
namespace {

const std::string kMalformed = "invalid bridge message: malformed held value";
// A missing id has its own error text, apart from the one for malformed input, so the two refusals
// cannot be confused.
const std::string kMissing(kHeldValueMissing);

// One session's messages in order, on one instance: what each becomes, or its refusal.
TEST(HeldValues, KeepsSplicesAndForgetsInMessageOrder) {
  // For a refused step, `out` holds the error text instead of the expanded message.
  struct Step {
    const char* name;
    std::string in;
    std::string out;  // the expanded message, or the refusal's text
    bool refused = false;
  };
  const std::string ledger = R"([{"token":"[甲]","orig":"张三"}])";
  // The order of the steps matters. Id 1 is kept by the second step, reused by the third and
  // retired once id 7 arrives for the same path. The message with ids 3 and 4 fails because 4 was
  // never sent, and 3 must then be unknown although its value came along. In the array step the
  // entries name index 1 before index 0, yet each value lands at its own index.
  const std::vector<Step> steps = {
      {"no held: untouched", R"({"cmd":"c","args":{"a":1},"x":2})",
       R"({"cmd":"c","args":{"a":1},"x":2})"},
      {"a value is kept and put in its place",
       R"({"cmd":"c","args":{"req":{"text":"t","priorMappings":null}},"held":[{"path":["req","priorMappings"],"id":1,"value":)" +
           ledger + "}]}",
       R"({"cmd":"c","args":{"req":{"text":"t","priorMappings":)" + ledger + "}}}"},
      {"the id alone brings it back",
       R"({"cmd":"c","args":{"req":{"text":"u","priorMappings":null}},"held":[{"path":["req","priorMappings"],"id":1}]})",
       R"({"cmd":"c","args":{"req":{"text":"u","priorMappings":)" + ledger + "}}}"},
      {"an id never sent is missing",
       R"({"cmd":"c","args":{"req":{"priorMappings":null}},"held":[{"path":["req","priorMappings"],"id":2}]})",
       kMissing, true},
      {"a refused message keeps nothing new",
       R"({"cmd":"c","args":{"req":{"priorMappings":null},"d":null},"held":[{"path":["req","priorMappings"],"id":3,"value":[]},{"path":["d"],"id":4}]})",
       kMissing, true},
      {"so its id stays unknown, and the older one stays kept",
       R"({"cmd":"c","args":{"req":{"priorMappings":null}},"held":[{"path":["req","priorMappings"],"id":3}]})",
       kMissing, true},
      {"places in arrays, two in one message, held key first",
       R"({"held":[{"path":["docs",1,"m"],"id":5,"value":[2]},{"path":["docs",0,"m"],"id":6,"value":[1]}],"cmd":"r","args":{"docs":[{"m":null,"t":"a"},{"t":"b","m":null}]}})",
       R"({"cmd":"r","args":{"docs":[{"m":[1],"t":"a"},{"t":"b","m":[2]}]}})"},
      {"a newer value for a place retires the older id",
       R"({"cmd":"c","args":{"req":{"priorMappings":null}},"held":[{"path":["req","priorMappings"],"id":7,"value":[]}]})",
       R"({"cmd":"c","args":{"req":{"priorMappings":[]}}})"},
      {"the retired id is missing",
       R"({"cmd":"c","args":{"req":{"priorMappings":null}},"held":[{"path":["req","priorMappings"],"id":1}]})",
       kMissing, true},
  };
  // A single instance for all steps, as each one builds on what the earlier ones kept.
  HeldValues held;
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    Result<std::string> r = held.expand(s.in);
    if (s.refused) {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error(), s.out);
    } else {
      // ASSERT guards the dereference below and prints the refusal if there is one.
      ASSERT_TRUE(r) << r.error();
      EXPECT_EQ(*r, s.out);
    }
  }
  // One value is kept per path: id 7 for priorMappings, and ids 5 and 6 for the two array places.
  // Id 1 no longer counts, since id 7 took its place.
  EXPECT_EQ(held.size(), 3u);
  held.release();
  EXPECT_EQ(held.size(), 0u);
  // Id 7 was the live one just before the release, so its absence shows that the values themselves
  // are gone, not just the count.
  Result<std::string> after = held.expand(
      R"({"cmd":"c","args":{"req":{"priorMappings":null}},"held":[{"path":["req","priorMappings"],"id":7}]})");
  ASSERT_FALSE(after);
  EXPECT_EQ(after.error(), kMissing);
}

// A value may replace only an existing null, reached by keys in objects and by indexes in arrays;
// the string "0" is no index. The list is checked strictly too: ids start above zero, an unknown
// field such as "v" is refused, and two entries may not share a place. Even an empty "held" list
// needs args, and may not be given twice.
TEST(HeldValues, RefusesWhatItCannotPlaceExactly) {
  struct Case {
    const char* name;
    std::string in;
  };
  const std::vector<Case> cases = {
      {"place not null",
       R"({"cmd":"c","args":{"a":[]},"held":[{"path":["a"],"id":1,"value":[]}]})"},
      {"place absent",
       R"({"cmd":"c","args":{"a":null},"held":[{"path":["b"],"id":1,"value":[]}]})"},
      {"index past the end",
       R"({"cmd":"c","args":{"a":[null]},"held":[{"path":["a",1],"id":1,"value":[]}]})"},
      {"key into an array",
       R"({"cmd":"c","args":{"a":[null]},"held":[{"path":["a","0"],"id":1,"value":[]}]})"},
      {"empty path", R"({"cmd":"c","args":null,"held":[{"path":[],"id":1,"value":[]}]})"},
      {"path not a list",
       R"({"cmd":"c","args":{"a":null},"held":[{"path":"a","id":1,"value":[]}]})"},
      {"negative index",
       R"({"cmd":"c","args":{"a":[null]},"held":[{"path":["a",-1],"id":1,"value":[]}]})"},
      {"id zero", R"({"cmd":"c","args":{"a":null},"held":[{"path":["a"],"id":0,"value":[]}]})"},
      {"id missing", R"({"cmd":"c","args":{"a":null},"held":[{"path":["a"],"value":[]}]})"},
      {"unknown field", R"({"cmd":"c","args":{"a":null},"held":[{"path":["a"],"id":1,"v":[]}]})"},
      {"one place twice",
       R"({"cmd":"c","args":{"a":null},"held":[{"path":["a"],"id":1,"value":[]},{"path":["a"],"id":2,"value":[]}]})"},
      {"held not a list", R"({"cmd":"c","args":{"a":null},"held":{"path":["a"],"id":1}})"},
      {"no args", R"({"cmd":"c","held":[]})"},
      {"held twice", R"({"cmd":"c","args":{},"held":[],"held":[]})"},
      {"value malformed",
       R"({"cmd":"c","args":{"a":null},"held":[{"path":["a"],"id":1,"value":[1,]}]})"},
      {"text after the message", R"({"cmd":"c","args":{"a":null},"held":[]} x)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new store for each case keeps the size check below independent of the other rows.
    HeldValues held;
    Result<std::string> r = held.expand(c.in);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), kMalformed);
    // Several rows carry a valid id and value and fail only on the path, so this shows that
    // nothing is kept before the whole message is accepted.
    EXPECT_EQ(held.size(), 0u);
  }
}

}  // namespace
}  // namespace qr
