#include "base/result.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace qr {
namespace {

Result<int> number_or_error(bool fail, int value) {
  if (fail) return Err("读取失败");
  return value;
}

// Two unwraps in a row, the second after the first succeeded; `steps` records how far it got.
Result<int> sum_of_two(bool fail_first, bool fail_second, std::vector<std::string>& steps) {
  QR_ASSIGN_OR_RETURN(const int a, number_or_error(fail_first, 2));
  steps.push_back("first");
  QR_ASSIGN_OR_RETURN(const int b, number_or_error(fail_second, 3));
  steps.push_back("second");
  return a + b;
}

TEST(ResultTest, AssignOrReturnStopsAtTheFirstError) {
  struct Case {
    const char* name;
    bool fail_first, fail_second;
    bool ok;
    std::vector<std::string> steps;
  } cases[] = {
      {"both succeed", false, false, true, {"first", "second"}},
      {"first fails", true, false, false, {}},
      {"second fails", false, true, false, {"first"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> steps;
    auto r = sum_of_two(c.fail_first, c.fail_second, steps);
    ASSERT_EQ(r.has_value(), c.ok) << c.name;
    if (c.ok) {
      EXPECT_EQ(*r, 5) << c.name;
    } else {
      EXPECT_EQ(r.error(), "读取失败") << c.name;
    }
    EXPECT_EQ(steps, c.steps) << c.name;
  }
}

// A move-only value moves out, an existing variable is assigned, and a function returning a
// Status passes the error on unchanged.
TEST(ResultTest, AssignOrReturnMovesIntoNewOrExistingVariables) {
  auto make = [](bool fail) -> Result<std::unique_ptr<int>> {
    if (fail) return Err("没有值");
    return std::make_unique<int>(7);
  };
  auto read = [&](bool fail, int& out) -> Status {
    QR_ASSIGN_OR_RETURN(std::unique_ptr<int> p, make(fail));
    out = 0;
    QR_ASSIGN_OR_RETURN(out, number_or_error(fail, *p));
    return Ok();
  };
  int out = -1;
  ASSERT_TRUE(read(false, out));
  EXPECT_EQ(out, 7);
  out = -1;
  Status failed = read(true, out);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "没有值");
  EXPECT_EQ(out, -1);
}

// A cancellation stays a cancellation through every early return, and a plain failure is never
// taken for one: callers tell the two apart by the kind, not by the text.
TEST(ResultTest, EarlyReturnsKeepTheErrorKind) {
  auto source = [](ErrorKind kind) -> Result<int> {
    if (kind == ErrorKind::cancelled) return ErrCancelled("已取消");
    return Err("已取消");  // the same text, but a failure
  };
  auto through_try = [&](ErrorKind kind) -> Status {
    QR_TRY(source(kind));
    return Ok();
  };
  auto through_assign = [&](ErrorKind kind) -> Result<std::string> {
    QR_ASSIGN_OR_RETURN(const int n, source(kind));
    return std::to_string(n);
  };
  auto through_failure = [&](ErrorKind kind) -> Result<double> {
    auto r = source(kind);
    if (!r) return std::move(r).failure();
    return 1.0;
  };
  struct Case {
    const char* name;
    ErrorKind kind;
    bool cancelled;
  } cases[] = {
      {"cancelled", ErrorKind::cancelled, true},
      {"failed with the same text", ErrorKind::failed, false},
  };
  for (const auto& c : cases) {
    const Status tried = through_try(c.kind);
    const Result<std::string> assigned = through_assign(c.kind);
    const Result<double> passed = through_failure(c.kind);
    for (const auto& [how, cancelled, text] :
         {std::tuple{"QR_TRY", tried.cancelled(), tried.error()},
          std::tuple{"QR_ASSIGN_OR_RETURN", assigned.cancelled(), assigned.error()},
          std::tuple{"failure()", passed.cancelled(), passed.error()}}) {
      EXPECT_EQ(cancelled, c.cancelled) << c.name << " via " << how;
      EXPECT_EQ(text, "已取消") << c.name << " via " << how;
    }
  }
  EXPECT_FALSE(Result<int>(3).cancelled());
}

}  // namespace
}  // namespace qr
