// A home folder of the test's own, set as HOME while it lives, so the data folder
// (~/.qredaction) and every command that resolves it work on the test's files alone.
#ifndef QR_TESTS_SUPPORT_PRIVATE_HOME_H_
#define QR_TESTS_SUPPORT_PRIVATE_HOME_H_

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace qr::testing {

class PrivateHome {
 public:
  // Named after the running test, so tests of one process never share one.
  explicit PrivateHome(const std::string& prefix)
      : path_(std::filesystem::temp_directory_path() /
              (prefix + "_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name())) {
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
    const char* old = std::getenv("HOME");
    old_ = old ? old : "";
    ::setenv("HOME", path_.c_str(), 1);
  }
  ~PrivateHome() {
    ::setenv("HOME", old_.c_str(), 1);
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  PrivateHome(const PrivateHome&) = delete;
  PrivateHome& operator=(const PrivateHome&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
  std::string old_;
};

}  // namespace qr::testing

#endif  // QR_TESTS_SUPPORT_PRIVATE_HOME_H_
