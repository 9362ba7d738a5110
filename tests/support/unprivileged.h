// Running part of a test as an ordinary user. Root reads a file whatever its mode says, and CI runs
// as root, so a test of "this file cannot be read" would prove nothing there (or be skipped). Such
// a part runs through here instead: as it is when the process is not root, and as root in a forked
// child that has dropped to the user `nobody` (its group alone, no supplementary groups, no way
// back) before it runs the part.
//
// The part may use EXPECT_* and ASSERT_*: in the child gtest prints each failure at once, and the
// child's exit status fails the calling test in the parent. A child that cannot drop its privileges
// fails the test too; nothing is ever skipped.
//
//   testing::as_unprivileged_user([&] {
//     EXPECT_FALSE(read_regular_file(locked, 1024));
//   });
//
// Thread rule: call it from the test's own thread. The child of a fork copies only that thread, so
// the part must not wait for work of other threads the process started earlier (it runs no server
// or pool of the parent). What the child changes in memory is lost; it only reports.
#ifndef QR_TESTS_SUPPORT_UNPRIVILEGED_H_
#define QR_TESTS_SUPPORT_UNPRIVILEGED_H_

#include <functional>

namespace qr::testing {

// Runs `part` as an unprivileged user and waits for it (see above).
void as_unprivileged_user(const std::function<void()>& part);

}  // namespace qr::testing

#endif  // QR_TESTS_SUPPORT_UNPRIVILEGED_H_
