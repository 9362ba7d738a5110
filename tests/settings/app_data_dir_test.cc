/*
 * Checks how the default data folder is chosen: under HOME when that holds text, otherwise under
 * the home in the user's password entry. A scoped guard changes HOME around each call and puts the
 * earlier state back, so the tests share the process environment without leaking into one another.
 */
#include "settings/app_data_dir.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <stdlib.h>
#include <unistd.h>

#include <optional>
#include <string>

namespace qr {
namespace {

// Sets HOME (or unsets it for nullopt) for the scope of one test.
class HomeOverride {
 public:
  explicit HomeOverride(std::optional<std::string> value) {
    // The text is copied into saved_ before setenv runs, because getenv's pointer leads into the
    // environment that setenv changes.
    if (const char* old = ::getenv("HOME")) saved_ = old;
    if (value) {
      ::setenv("HOME", value->c_str(), 1);
    } else {
      ::unsetenv("HOME");
    }
  }
  ~HomeOverride() {
    if (saved_) {
      ::setenv("HOME", saved_->c_str(), 1);
    } else {
      ::unsetenv("HOME");
    }
  }

 private:
  std::optional<std::string> saved_;
};

std::string password_home() {
  const passwd* pw = ::getpwuid(::getuid());
  return pw && pw->pw_dir ? pw->pw_dir : "";
}

TEST(DefaultAppDataDir, UsesHomeWhenSet) {
  HomeOverride home("/srv/someone");
  EXPECT_EQ(default_app_data_dir(), "/srv/someone/.qredaction");
}

TEST(DefaultAppDataDir, EmptyOrUnsetHomeFallsBackToThePasswordEntry) {
  const std::string pw_home = password_home();
  // With no home in the password entry either, the expected folder is the relative
  // "./.qredaction".
  const std::filesystem::path expected =
      std::filesystem::path(pw_home.empty() ? "." : pw_home) / ".qredaction";
  for (const auto& value : {std::optional<std::string>(""), std::optional<std::string>()}) {
    HomeOverride home(value);
    EXPECT_EQ(default_app_data_dir(), expected);
  }
}

}  // namespace
}  // namespace qr
