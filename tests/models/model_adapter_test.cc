/*
 * Runs the model catalogue against real folders: which files count as weights, how metadata or a
 * hash decides a model's origin and status, and how hashing, writing metadata and uninstalling
 * succeed or fail. Disk tests share a fixture that makes a temporary root, fills it through put
 * and mostly scans it with the default definitions. Scans keep the order of those definitions, so
 * tests may index row 0 as the built-in baseline or look a row up by id. The remaining tests need
 * no disk and cover the definitions, the extension rule and the id check.
 */
#include "models/model_adapter.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "domain/records_json.h"

namespace qr {
namespace {
namespace fs = std::filesystem;

// gtest builds a new fixture object for each test, so each one starts with an empty root and
// leaves no files for the next.
class ModelsDir : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp overwrites the X characters in place, so this must be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/qr_models_XXXXXX";
    // A fatal failure in SetUp makes gtest skip the test body, so no test writes below an empty
    // root_.
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    root_ = tmpl;
  }
  void TearDown() override { fs::remove_all(root_); }

  void put(const fs::path& rel, const std::string& bytes) {
    const fs::path p = root_ / rel;
    // An ofstream does not create missing folders, so the parents must exist first.
    fs::create_directories(p.parent_path());
    // The temporary stream is closed at the end of this statement, so a scan that follows sees the
    // written bytes.
    std::ofstream(p, std::ios::binary) << bytes;
  }
  const OfflineModelInfo& row(const std::vector<OfflineModelInfo>& rows, std::string_view id) {
    for (const auto& r : rows) {
      if (r.id == id) return r;
    }
    throw std::runtime_error("no row");
  }

  fs::path root_;
};

// SHA-256("abc").
constexpr char kAbcSha[] = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";

TEST(ModelCatalogue, FourBuiltInRowsInOrder) {
  const auto rows = default_model_definitions();
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0].id, "tessfold");
  EXPECT_EQ(rows[1].id, "uie");
  EXPECT_EQ(rows[2].id, "aiguard");
  EXPECT_EQ(rows[3].id, "lfm25");
  EXPECT_TRUE(rows[0].installed);
  EXPECT_EQ(rows[0].verificationStatus, VerificationStatus::builtin);
  EXPECT_EQ(rows[1].expectedBytes, 102899812u);
  EXPECT_EQ(rows[3].expectedBytes, 181371912u);
  EXPECT_FALSE(rows[2].engineReady);
  EXPECT_EQ(rows[2].engineNote, "GGUF 引擎即将支持，当前可预先导入管理");
  EXPECT_TRUE(rows[1].badgeRec);
  // An unset build constant means no expected hash, never an empty one.
  for (const auto& r : rows) {
    if (r.expectedSha256) {
      // A SHA-256 digest is 32 bytes, written as 64 hex digits.
      EXPECT_EQ(r.expectedSha256->size(), 64u) << r.id;
    }
  }
}

TEST(ModelCatalogue, WeightExtensionRule) {
  struct Case {
    const char* name;
    bool ok;
  } cases[] = {{"model.onnx", true}, {"MODEL.ONNX", true},       {"weights.Bin", true},
               {"x.gguf", true},     {".onnx", false},           {"model.", false},
               {"model", false},     {"model.onnx.part", false}, {"a.b.bin", true}};
  // Letter case is ignored and only the last extension counts, so "a.b.bin" passes and
  // "model.onnx.part" does not. A bare ".onnx" has no stem and is refused.
  for (const auto& c : cases) EXPECT_EQ(is_valid_weight_extension(c.name), c.ok) << c.name;
}

TEST_F(ModelsDir, EmptyOrMissingFolder) {
  // A missing root is no error: it yields the same four rows as an empty one.
  for (const fs::path& dir : {root_, root_ / "missing"}) {
    const auto rows = scan_catalog_in_dir(dir, default_model_definitions());
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_TRUE(rows[0].installed);
    // The baseline counts as installed without files, but it gets a path only once its folder
    // holds a weight.
    EXPECT_FALSE(rows[0].localPath);
    EXPECT_EQ(rows[0].installOrigin, InstallOrigin::builtin);
    for (std::size_t i = 1; i < 4; ++i) {
      EXPECT_FALSE(rows[i].installed);
      EXPECT_FALSE(rows[i].localPath);
      EXPECT_FALSE(rows[i].installOrigin);
      EXPECT_FALSE(rows[i].verificationStatus);
      EXPECT_FALSE(rows[i].installedAt);
    }
  }
}

TEST_F(ModelsDir, WhichFilesCountAsWeights) {
  // Each of these entries fails for its own reason: zero length, a dotted name, a dotted parent
  // folder, and an extension that is not a weight's.
  put("uie/empty.onnx", "");
  put("uie/.model.onnx", "x");
  put("uie/.staging/model.onnx", "x");
  put("uie/tokenizer.json", "{}");
  fs::create_directories(root_ / "lfm25");
  put("elsewhere/model.onnx", "x");
  // Symlinks do not count even when they lead to a real weight. The lfm25 folder holds nothing but
  // a link, so a folder's existence alone does not make a model installed.
  fs::create_symlink(root_ / "elsewhere/model.onnx", root_ / "uie/link.onnx");
  fs::create_symlink(root_ / "elsewhere/model.onnx", root_ / "lfm25/link.onnx");
  EXPECT_TRUE(find_valid_weight_files(root_ / "uie").empty());
  auto rows = scan_catalog_in_dir(root_, default_model_definitions());
  EXPECT_FALSE(row(rows, "uie").installed);
  EXPECT_FALSE(row(rows, "lfm25").installed);

  put("uie/onnx/deep/model.onnx", "x");
  put("uie/a.onnx", "y");
  put("uie/WEIGHTS.BIN", "z");
  const auto files = find_valid_weight_files(root_ / "uie");
  ASSERT_EQ(files.size(), 3u);
  // Order is by byte value: "W" is 0x57 and "a" is 0x61, so the upper-case name comes first.
  EXPECT_EQ(files[0], root_ / "uie/WEIGHTS.BIN");
  EXPECT_EQ(files[1], root_ / "uie/a.onnx");
  // Component order: "onnx/deep/…" after "a.onnx" because "a.onnx" < "onnx".
  EXPECT_EQ(files[2], root_ / "uie/onnx/deep/model.onnx");
  rows = scan_catalog_in_dir(root_, default_model_definitions());
  EXPECT_TRUE(row(rows, "uie").installed);
  // The path names the model's folder, not the weight file found in it.
  EXPECT_EQ(row(rows, "uie").localPath, (root_ / "uie").string());
}

TEST_F(ModelsDir, ComponentOrderPutsSubfolderBeforeDottedName) {
  put("m/a/b.onnx", "x");
  put("m/a.onnx", "x");
  const auto files = find_valid_weight_files(root_ / "m");
  ASSERT_EQ(files.size(), 2u);
  // Comparing by component sets "a" against "a.onnx", and the shorter prefix sorts first.
  // Comparing whole strings would reverse the two, because "." (0x2E) is below "/" (0x2F).
  EXPECT_EQ(files[0], root_ / "m/a/b.onnx");
}

TEST_F(ModelsDir, MetadataDecidesOriginElseHashing) {
  // Hashing is tested with a row whose expected value is the SHA-256 of "abc" in upper case.
  auto with_expected = [](std::optional<std::string> sha) {
    auto rows = default_model_definitions();
    // Row 1 is uie, the folder that this test fills.
    rows[1].expectedSha256 = std::move(sha);
    return rows;
  };
  std::string upper(kAbcSha);
  // toupper is undefined for negative values other than EOF, hence the cast to unsigned char.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));

  struct Case {
    const char* label;
    std::string weight;
    std::optional<std::string> expected;
    const char* meta_text;  // nullptr: no .installed.json
    InstallOrigin origin;
    VerificationStatus status;
  } cases[] = {
      {"matching file, upper-case expectation", "abc", upper, nullptr, InstallOrigin::local_scan,
       VerificationStatus::verified},
      {"other file", "abd", upper, nullptr, InstallOrigin::local_scan,
       VerificationStatus::unverified_custom},
      {"no expected value", "abc", std::nullopt, nullptr, InstallOrigin::local_scan,
       VerificationStatus::unverified_custom},
      {"broken metadata", "abc", upper, "{not json", InstallOrigin::local_scan,
       VerificationStatus::verified},
  };
  for (const auto& c : cases) {
    // Clearing the folder keeps one case's metadata from deciding the next.
    fs::remove_all(root_ / "uie");
    // This second weight matches no expected hash and sorts after model.onnx; the verified cases
    // show that it does not settle the status.
    put("uie/z.onnx", "nope");
    put("uie/model.onnx", c.weight);
    // Unreadable metadata counts as none, so the broken case still hashes the weight and comes out
    // verified.
    if (c.meta_text) put("uie/.installed.json", c.meta_text);
    const auto rows = scan_catalog_in_dir(root_, with_expected(c.expected));
    const auto& r = row(rows, "uie");
    EXPECT_TRUE(r.installed) << c.label;
    EXPECT_EQ(r.installOrigin, c.origin) << c.label;
    EXPECT_EQ(r.verificationStatus, c.status) << c.label;
    // The install time comes from metadata, so a row rated by scanning has none.
    EXPECT_FALSE(r.installedAt) << c.label;
  }

  // A valid file is taken as it stands, whatever its model id says, and nothing is hashed.
  fs::remove_all(root_ / "uie");
  // The expected hash belongs to "abc", so hashing "abd" would give unverified_custom. The
  // verified status below can therefore come only from the metadata.
  put("uie/model.onnx", "abd");
  InstalledModelMetadata meta;
  meta.modelId = "somebody-else";
  meta.installOrigin = InstallOrigin::downloaded;
  meta.verificationStatus = VerificationStatus::verified;
  meta.primaryFile = "model.onnx";
  meta.installedAt = "2026-01-02T03:04:05Z";
  ASSERT_TRUE(write_installed_metadata(root_ / "uie", meta));
  auto back = read_installed_metadata(root_ / "uie");
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, meta);
  const auto rows = scan_catalog_in_dir(root_, with_expected(upper));
  EXPECT_EQ(row(rows, "uie").installOrigin, InstallOrigin::downloaded);
  EXPECT_EQ(row(rows, "uie").verificationStatus, VerificationStatus::verified);
  EXPECT_EQ(row(rows, "uie").installedAt, "2026-01-02T03:04:05Z");
}

TEST_F(ModelsDir, BaselineWithFilesGetsLocalPath) {
  put("tessfold/x.onnx", "x");
  const auto rows = scan_catalog_in_dir(root_, default_model_definitions());
  EXPECT_EQ(rows[0].localPath, (root_ / "tessfold").string());
  // Having files does not change the baseline's status: it stays builtin and is not rated as a
  // custom model.
  EXPECT_EQ(rows[0].verificationStatus, VerificationStatus::builtin);
}

TEST_F(ModelsDir, Sha256OfFiles) {
  put("empty", "");
  put("abc", "abc");
  put("big", std::string(200000, 'q'));
  EXPECT_EQ(*compute_file_sha256(root_ / "empty"),
            "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(*compute_file_sha256(root_ / "abc"), kAbcSha);
  EXPECT_EQ(compute_file_sha256(root_ / "big")->size(), 64u);
  auto missing = compute_file_sha256(root_ / "nope");
  ASSERT_FALSE(missing);
  // rfind with position 0 finds a match only at the start, so this pins the message's prefix and
  // leaves its tail free.
  EXPECT_EQ(missing.error().rfind("打开模型文件失败: ", 0), 0u);
  // On Linux a folder can be opened for reading but the read itself fails, so the error is the
  // reading one and not the opening one.
  auto dir = compute_file_sha256(root_);
  ASSERT_FALSE(dir);
  EXPECT_EQ(dir.error().rfind("读取模型文件失败: ", 0), 0u);
}

TEST_F(ModelsDir, WriteMetadataFailsWhenFolderIsAFile) {
  // A regular file stands where the parent folder would have to be, so creating the model folder
  // fails whatever the user's permissions.
  put("blocker", "x");
  InstalledModelMetadata meta;
  meta.modelId = "uie";
  auto st = write_installed_metadata(root_ / "blocker" / "uie", meta);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().rfind("创建模型目录失败: ", 0), 0u);
}

TEST_F(ModelsDir, Uninstall) {
  // The baseline is refused by name, and a malformed id is refused with the id echoed in the
  // message. A well-formed id with nothing on disk succeeds, so uninstalling can be repeated.
  struct Case {
    const char* id;
    const char* error;  // nullptr: succeeds
  } cases[] = {{"tessfold", "内置基线模型不可卸载"}, {"../x", "无效的模型 ID: ../x"},
               {"a.b", "无效的模型 ID: a.b"},        {"", "无效的模型 ID: "},
               {"a/b", "无效的模型 ID: a/b"},        {"nothing_here", nullptr}};
  for (const auto& c : cases) {
    auto st = uninstall_model_in_dir(root_, c.id);
    if (c.error) {
      ASSERT_FALSE(st) << c.id;
      EXPECT_EQ(st.error(), c.error);
    } else {
      EXPECT_TRUE(st) << c.id;
    }
  }
  put("uie/model.onnx", "x");
  // Uninstalling also clears the model's own download leftovers, both the part file and the
  // folder, while another model's part file must survive.
  put(".downloads/uie.part", "x");
  put(".downloads/uie/a.bin", "x");
  put(".downloads/lfm25.part", "x");
  ASSERT_TRUE(uninstall_model_in_dir(root_, "uie"));
  EXPECT_FALSE(fs::exists(root_ / "uie"));
  EXPECT_FALSE(fs::exists(root_ / ".downloads/uie.part"));
  EXPECT_FALSE(fs::exists(root_ / ".downloads/uie"));
  EXPECT_TRUE(fs::exists(root_ / ".downloads/lfm25.part"));
}

TEST(ModelCatalogue, ValidateModelId) {
  EXPECT_TRUE(validate_model_id("uie"));
  EXPECT_TRUE(validate_model_id("A-z_09"));
  // The explicit length of 4 keeps the embedded NUL in the string; built from a plain C string it
  // would end at "ui" and be accepted.
  EXPECT_FALSE(validate_model_id(std::string("ui\0e", 4)));
  EXPECT_FALSE(validate_model_id("模型"));
  EXPECT_FALSE(validate_model_id(" uie"));
}

}  // namespace
}  // namespace qr
