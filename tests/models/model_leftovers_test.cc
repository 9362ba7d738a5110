// What killed model installations leave in the models folder is removed at the next start, and
// nothing else: not a running download's files, not a fresh entry, not another name, not what a
// link points at; a backup that a killed swap left is put back as the model.
#include "models/model_leftovers.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "base/uuid.h"
#include "download_fixture.h"
#include "lib/app_setup.h"
#include "models/model_import.h"

namespace qr {
namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Sets the change time of `p` and everything in it two hours back.
void age(const fs::path& p) {
  const timespec old[2] = {{std::time(nullptr) - 7200, 0}, {std::time(nullptr) - 7200, 0}};
  if (fs::is_directory(fs::symlink_status(p))) {
    for (const auto& e : fs::recursive_directory_iterator(p)) {
      ::utimensat(AT_FDCWD, e.path().c_str(), old, AT_SYMLINK_NOFOLLOW);
    }
  }
  ::utimensat(AT_FDCWD, p.c_str(), old, AT_SYMLINK_NOFOLLOW);
}

class ModelLeftoversTest : public testing::DownloadTest {
 protected:
  fs::path staging() const { return models_ / ".staging"; }
  fs::path downloads() const { return models_ / ".downloads"; }
};

TEST_F(ModelLeftoversTest, OnlyQuietLeftoversOfIdleModelsGo) {
  const std::string u = new_uuid_v4();
  const fs::path outside = models_.parent_path() / (models_.filename().string() + "-outside");
  write_file(outside / "keep.onnx", "x");
  struct Case {
    const char* name;
    fs::path entry;
    std::function<void(const fs::path&)> make;
    bool aged;
    bool gone;
  };
  const auto folder = [](const fs::path& p) { write_file(p / "model.onnx", "weights"); };
  const auto file = [](const fs::path& p) { write_file(p, "partial"); };
  const Case cases[] = {
      {"a staging folder", staging() / ("uie-" + u), folder, true, true},
      {"a nested staging folder", staging() / ("lfm25-" + u),
       [&](const fs::path& p) { write_file(p / "a/b/c/d/e/model.onnx", "w"); }, true, true},
      {"a fresh staging folder", staging() / ("x1-" + u), folder, false, false},
      {"a backup beside its model", staging() / ("uie-backup-" + u), folder, true, true},
      {"a partial file", downloads() / "aiguard.part", file, true, true},
      {"a package folder", downloads() / "lfm25", folder, true, true},
      {"a fresh partial file", downloads() / "x2.part", file, false, false},
      {"the partial file of a running download", downloads() / "busy.part", file, true, false},
      {"the package of a running download", downloads() / "busy", folder, true, false},
      {"another name", staging() / "notes", folder, true, false},
      {"a name without a uuid", staging() / "uie-1234", folder, true, false},
      {"an invalid model id", downloads() / "a.b.part", file, true, false},
      {"a link in a staging name", staging() / ("x3-" + u),
       [&](const fs::path& p) { fs::create_directory_symlink(outside, p); }, true, false},
      {"a folder holding a link", staging() / ("x4-" + u),
       [&](const fs::path& p) {
         fs::create_directories(p);
         fs::create_symlink(outside / "keep.onnx", p / "model.onnx");
       },
       true, false},
  };
  write_file(models_ / "uie" / "model.onnx", "installed");
  for (const Case& c : cases) {
    c.make(c.entry);
    if (c.aged) age(c.entry);
  }
  ModelDownloadManager manager;
  auto slot = manager.acquire_slot("busy");
  ASSERT_TRUE(slot);

  remove_model_leftovers(models_, manager);

  for (const Case& c : cases) {
    EXPECT_EQ(!fs::exists(fs::symlink_status(c.entry)), c.gone) << c.name;
  }
  EXPECT_EQ(read_file(models_ / "uie" / "model.onnx"), "installed");
  EXPECT_EQ(read_file(outside / "keep.onnx"), "x");

  // A link in the place of the staging folder is not followed.
  const fs::path elsewhere = outside / ("uie-" + u);
  write_file(elsewhere / "model.onnx", "w");
  age(elsewhere);
  fs::remove_all(staging());
  fs::create_directory_symlink(outside, staging());
  remove_model_leftovers(models_, manager);
  EXPECT_TRUE(fs::exists(elsewhere / "model.onnx"));
  fs::remove_all(outside);
}

// A swap killed between moving the installed model aside and moving the new one in leaves the
// model's folder missing: its backup is put back, not removed with the staging folder.
TEST_F(ModelLeftoversTest, AKilledSwapGetsTheInstalledModelBack) {
  const fs::path backup = staging() / ("uie-backup-" + new_uuid_v4());
  const fs::path staged = staging() / ("uie-" + new_uuid_v4());
  write_file(backup / "model.onnx", "installed");
  write_file(staged / "model.onnx", "new, never swapped in");
  age(backup);
  age(staged);
  ModelDownloadManager manager;
  EXPECT_EQ(remove_model_leftovers(models_, manager), 2);
  EXPECT_EQ(read_file(models_ / "uie" / "model.onnx"), "installed");
  EXPECT_TRUE(fs::is_empty(staging()));
}

// An import killed (SIGKILL) in the middle leaves its staging folder, holding a part of the copy;
// the start-up clean-up removes it once it is an hour old, and not before.
TEST_F(ModelLeftoversTest, AnImportKilledMidwayIsCleanedUpAtTheNextStart) {
  const fs::path home = models_ / "home";
  const fs::path models = home / ".qredaction" / "models";
  fs::create_directories(models);
  const fs::path source = models_ / "big.onnx";
  write_file(source, testing::random_bytes(64u << 20, 4));
  const char* old_home = std::getenv("HOME");
  const std::string saved_home = old_home != nullptr ? old_home : "";
  ::setenv("HOME", home.c_str(), 1);

  // Stopped as soon as its staging folder holds bytes, killed there; tried again on the rare
  // run where the import finished first.
  bool killed_midway = false;
  for (int attempt = 0; attempt < 20 && !killed_midway; ++attempt) {
    std::error_code ec;
    fs::remove_all(models, ec);
    fs::create_directories(models);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      (void)import_model_package_in_dir(models, "uie", source, std::nullopt);
      ::_exit(0);
    }
    const auto started = std::chrono::steady_clock::now();
    for (;;) {
      bool copying = false;
      for (const auto& e : fs::recursive_directory_iterator(models / ".staging", ec)) {
        if (e.is_regular_file(ec) && e.file_size(ec) > 0) copying = true;
      }
      int status = 0;
      if (copying) ::kill(pid, SIGSTOP);
      if (::waitpid(pid, &status, WNOHANG) == pid) break;  // finished first
      if (copying) {
        killed_midway = !fs::exists(models / "uie");
        ::kill(pid, SIGKILL);
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFSIGNALED(status));
        break;
      }
      ASSERT_LT(std::chrono::steady_clock::now() - started, 30s);
      std::this_thread::sleep_for(100us);
    }
  }
  ASSERT_TRUE(killed_midway);
  ASSERT_FALSE(fs::is_empty(models / ".staging"));

  remove_leftover_temporaries(kStaleTempAge);  // the next start, at once: may be a live import
  EXPECT_FALSE(fs::is_empty(models / ".staging"));
  remove_leftover_temporaries(std::chrono::seconds(0));  // an hour later
  EXPECT_TRUE(fs::is_empty(models / ".staging"));
  EXPECT_FALSE(fs::exists(models / "uie"));
  // And the model installs cleanly afterwards.
  EXPECT_TRUE(import_model_package_in_dir(models, "uie", source, std::nullopt));
  ::setenv("HOME", saved_home.c_str(), 1);
}

TEST(ModelLeftoverNames, OursAreRecognised) {
  const std::string u = "0f8fad5b-d9cb-469f-a165-70867728950e";
  struct Case {
    std::string name;
    std::optional<std::string> staging_model;
    bool backup;
    std::optional<std::string> download_model;
  } cases[] = {
      // In .downloads these would be package folders of models of that name.
      {"uie-" + u, "uie", false, "uie-" + u},
      {"lfm-25-" + u, "lfm-25", false, "lfm-25-" + u},
      {"uie-backup-" + u, "uie", true, "uie-backup-" + u},
      {"-" + u, std::nullopt, false, "-" + u},
      {"uie-" + u.substr(1), std::nullopt, false, "uie-" + u.substr(1)},
      {"uie-" + u + ".tmp", std::nullopt, false, std::nullopt},
      {"uie.part", std::nullopt, false, "uie"},
      {"uie", std::nullopt, false, "uie"},
      {".part", std::nullopt, false, std::nullopt},
      {"a b.part", std::nullopt, false, std::nullopt},
      {"x.onnx.part", std::nullopt, false, std::nullopt},
  };
  for (const Case& c : cases) {
    const auto staging = parse_staging_name(c.name);
    EXPECT_EQ(staging ? std::optional(staging->model_id) : std::nullopt, c.staging_model) << c.name;
    if (staging) {
      EXPECT_EQ(staging->backup, c.backup) << c.name;
    }
    EXPECT_EQ(download_leftover_model(c.name), c.download_model) << c.name;
  }
}

}  // namespace
}  // namespace qr
