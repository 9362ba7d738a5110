/*
 * Exercises the model session cache with real ONNX files: when a lookup reuses a session, when it
 * loads again and what removes entries. Each test works in its own temporary folder holding a
 * copied package. Most build their registry with counting_registry(), whose loader raises loads_
 * before calling the real one, so a test can tell a cached answer from a fresh load. The last two
 * tests call the file signature and package fingerprint functions directly.
 */
#include "models/session_registry.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <barrier>
#include <fstream>
#include <thread>

namespace qr {
namespace {

namespace fs = std::filesystem;
using K = ExecutionProviderKind;

// A private copy of the `full` package, so files can be touched and rewritten.
class SessionRegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and test name keep tests running side by side out of each other's folder; the
    // removal clears leftovers of an earlier run under the same id.
    dir_ = fs::temp_directory_path() /
           ("qr_registry_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    fs::copy(fs::path(QR_TEST_DATA_DIR) / "redactor/onnx/full", dir_ / "pkg");
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path pkg() const { return dir_ / "pkg"; }

  // The loader captures this to reach loads_, so the registry must not outlive the fixture; a
  // local in the test body meets that.
  ModelSessionRegistry counting_registry() {
    return ModelSessionRegistry(
        [this](const fs::path& f, const ProviderPlan& p, InferenceSettings s) {
          ++loads_;
          return OnnxTokenClassifier::load_with_config(f, p, s);
        });
  }

  static void set_mtime(const fs::path& p, long sec) {
    // Access and modification times are both set, to a whole second, so repeated calls with one
    // value give identical stamps.
    const struct timespec times[2] = {{sec, 0}, {sec, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, 0), 0);
  }

  // The provider lists are the same for every plan, so two plans differ only in their preference.
  static ProviderPlan plan(ComputePreference pref) { return {{K::cpu}, {K::cpu}, pref}; }

  fs::path dir_;
  // Atomic because the two-thread test raises it from both loaders at once.
  std::atomic<int> loads_{0};
};

TEST_F(SessionRegistryTest, LoadsOnceAndReloadsChangedPackages) {
  auto registry = counting_registry();
  auto a = registry.get_or_load_with_config("uie", pkg(), plan(ComputePreference::auto_), {});
  auto b = registry.get_or_load_with_config("uie", pkg(), plan(ComputePreference::auto_), {});
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->get(), b->get());
  EXPECT_EQ(loads_, 1);

  // A new modification time is a new package: loaded afresh, the stale entry dropped.
  set_mtime(pkg() / "model.onnx", 1'000'000'000);
  auto c = registry.get_or_load_with_config("uie", pkg(), plan(ComputePreference::auto_), {});
  ASSERT_TRUE(c);
  // The result a still holds the first session, so its address cannot be reused and different
  // pointers do mean different sessions.
  EXPECT_NE(c->get(), a->get());
  EXPECT_EQ(loads_, 2);
  EXPECT_EQ(registry.size(), 1u);

  // So is a rewritten installation record.
  std::ofstream(pkg() / ".installed.json") << R"({"installedAt":"2026-01-01T00:00:00Z"})";
  ASSERT_TRUE(registry.get_or_load_with_config("uie", pkg(), plan(ComputePreference::auto_), {}));
  EXPECT_EQ(loads_, 3);
  EXPECT_EQ(registry.size(), 1u);
}

TEST_F(SessionRegistryTest, PreferencesHaveTheirOwnEntriesAndInvalidation) {
  auto registry = counting_registry();
  ASSERT_TRUE(registry.get_or_load_with_config("uie", pkg(), plan(ComputePreference::auto_), {}));
  ASSERT_TRUE(
      registry.get_or_load_with_config("uie", pkg(), plan(ComputePreference::cpu_only), {}));
  ASSERT_TRUE(registry.get_or_load_with_config("lfm25", pkg(), plan(ComputePreference::auto_), {}));
  // One folder gives three entries: uie with auto_, uie with cpu_only, and lfm25 with auto_.
  // Invalidating uie therefore removes two and leaves one.
  EXPECT_EQ(registry.size(), 3u);
  EXPECT_EQ(registry.invalidate_model("absent"), 0u);
  EXPECT_EQ(registry.invalidate_model("uie"), 2u);
  EXPECT_EQ(registry.size(), 1u);
  registry.invalidate_all();
  EXPECT_EQ(registry.size(), 0u);
}

TEST_F(SessionRegistryTest, FailuresAreNotCached) {
  auto registry = counting_registry();
  auto ok = registry.get_or_load_with_config("uie", pkg(), plan(ComputePreference::auto_), {});
  ASSERT_TRUE(ok);
  fs::remove(pkg() / "model.onnx");
  auto gone = registry.get_or_load_with_config("uie", pkg(), plan(ComputePreference::auto_), {});
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error().kind, OnnxErrorKind::MissingFile);
  EXPECT_EQ(registry.size(), 1u);  // the old entry stays until replaced or invalidated

  std::ofstream(pkg() / "model.onnx") << "not a model";
  auto corrupt = registry.get_or_load_with_config("uie", pkg(), plan(ComputePreference::auto_), {});
  ASSERT_FALSE(corrupt);
  EXPECT_EQ(corrupt.error().kind, OnnxErrorKind::SessionInit);
  EXPECT_EQ(registry.size(), 1u);
}

TEST_F(SessionRegistryTest, TwoThreadsLoadingOneKeyShareTheFirstInsert) {
  // The barrier opens only when both loaders have arrived. A registry that kept its lock while
  // loading would hold the second thread back, and this test would hang.
  std::barrier both_loading(2);
  ModelSessionRegistry registry([&](const fs::path& f, const ProviderPlan& p, InferenceSettings s) {
    ++loads_;
    both_loading.arrive_and_wait();  // neither finds the other's entry
    return OnnxTokenClassifier::load_with_config(f, p, s);
  });
  // Each thread writes only its own slot, and the slots are read after the joins, so they need no
  // lock.
  std::shared_ptr<OnnxTokenClassifier> got[2];
  std::thread threads[2];
  for (int i = 0; i < 2; ++i) {
    threads[i] = std::thread([&, i] {
      auto r = registry.get_or_load_with_config("uie", pkg(), plan(ComputePreference::auto_), {});
      if (r) got[i] = *r;
    });
  }
  for (auto& t : threads) t.join();
  ASSERT_TRUE(got[0] && got[1]);
  // Two loads but one shared session: the thread that inserts second gets the entry already there,
  // not the session it loaded.
  EXPECT_EQ(got[0], got[1]);
  EXPECT_EQ(loads_, 2);
  EXPECT_EQ(registry.size(), 1u);
}

// Files up to 64 KiB are hashed whole; above that only their first and last 4096 bytes count.
TEST_F(SessionRegistryTest, SignatureSamplesLargeFiles) {
  auto signature = [](const fs::path& p) {
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> d(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    EVP_DigestInit_ex(d.get(), EVP_sha256(), nullptr);
    EXPECT_FALSE(hash_file_signature(d.get(), p));
    unsigned char md[32];
    unsigned int len = 0;
    EVP_DigestFinal_ex(d.get(), md, &len);
    return std::string(reinterpret_cast<char*>(md), len);
  };
  // 65536 is the last size hashed whole and 65537 the first that is sampled. The byte changed is
  // at 32768 in both, well outside the first 4096 bytes and the last 4096, which start at 61441 in
  // the larger file.
  for (std::size_t size : {65536u, 65537u}) {
    SCOPED_TRACE(size);
    const fs::path p = dir_ / ("f" + std::to_string(size));
    std::string bytes(size, 'a');
    std::ofstream(p, std::ios::binary) << bytes;
    // With the time pinned for both writes, the middle byte is the only difference. The temporary
    // stream has closed by now, so no late flush can move the time again.
    set_mtime(p, 1'700'000'000);
    const std::string before = signature(p);
    bytes[size / 2] = 'b';
    std::ofstream(p, std::ios::binary) << bytes;
    set_mtime(p, 1'700'000'000);
    EXPECT_EQ(signature(p) == before, size > 65536);
  }
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> d(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  EVP_DigestInit_ex(d.get(), EVP_sha256(), nullptr);
  auto err = hash_file_signature(d.get(), dir_ / "missing");
  ASSERT_TRUE(err);
  EXPECT_THAT(err->display(),
              ::testing::StartsWith("初始化 ONNX 计算后端会话失败：读取模型包文件元信息失败（"));
}

TEST_F(SessionRegistryTest, FingerprintIsStableHex) {
  auto a = compute_model_fingerprint(pkg());
  auto b = compute_model_fingerprint(pkg());
  ASSERT_TRUE(a && b);
  EXPECT_EQ(*a, *b);
  EXPECT_THAT(*a, ::testing::MatchesRegex("[0-9a-f]{64}"));
}

}  // namespace
}  // namespace qr
