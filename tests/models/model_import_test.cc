/*
 * Feeds local model files and ZIP packages to the import code and compares the installed metadata
 * or the exact Chinese error text. An import goes from a source file, through `.staging` inside
 * the models folder, to a folder named after the model id, so the tests look at both ends: what
 * was installed and what staging still holds. Two tests step below the import and call the
 * unpacker and the folder swap directly, to reach byte limits, a failed move and a cancelled
 * token. The fixture keeps its source files outside the models folder, which leaves that folder's
 * content to the code under test.
 */
#include "models/model_import.h"

#include <gtest/gtest.h>

#include "download_fixture.h"
#include "formats/zip_fixture.h"
#include "models/model_adapter.h"
#include "models/zip_extract.h"

namespace qr {
namespace {
namespace fs = std::filesystem;
using testing::ZipFixtureEntry;

// Shared as the content of a valid weight file, so later checks can compare bytes and hashes after
// an import or a rollback.
const std::string kWeights = testing::random_bytes(4096, 5);

// Adds source files, Unix mode editing and a staging check to the download fixture, whose
// `models_` is the import destination.
class ImportTest : public testing::DownloadTest {
 protected:
  // Writes into a sibling of the models folder: with `models_` at `/t/m`, the file `p.zip` lands
  // in `/t/m-src/p.zip`. A second call with the same name reuses the path. The parent is recorded
  // on each call, so `sources_` can hold duplicates; removing a folder that is already gone is not
  // an error.
  fs::path source(const std::string& name, const std::string& bytes) {
    const fs::path p = models_.parent_path() / (models_.filename().string() + "-src") / name;
    write_file(p, bytes);
    sources_.push_back(p.parent_path());
    return p;
  }
  ~ImportTest() override {
    // The error_code overload keeps `remove_all` from reporting a file system error by exception,
    // which in a destructor would end the test program.
    std::error_code ec;
    for (const auto& d : sources_) fs::remove_all(d, ec);
  }
  // Marks entry `index` of the archive at `zip` as made on Unix with the given mode.
  static void set_unix_mode(const fs::path& zip, zip_uint64_t index, std::uint32_t mode) {
    int err = 0;
    // Flag 0 opens the existing archive for changes. They reach the disk in `zip_close`, so its
    // result is checked as well.
    zip_t* za = zip_open(zip.c_str(), 0, &err);
    ASSERT_NE(za, nullptr);
    // For Unix entries the upper 16 bits of the external attributes hold the file mode, hence the
    // shift. Mode 0120777 is the symbolic link type 0120000 with permissions 0777.
    zip_file_set_external_attributes(za, index, 0, ZIP_OPSYS_UNIX, mode << 16);
    ASSERT_EQ(zip_close(za), 0);
  }
  // A missing staging folder counts as empty, because a refusal can come before the folder is ever
  // created.
  bool staging_empty() {
    const fs::path s = models_ / ".staging";
    return !fs::exists(s) || fs::is_empty(s);
  }
  std::vector<fs::path> sources_;
};

// Every entry that could land outside the staging folder stops the import with its own text,
// and no staging folder remains.
TEST_F(ImportTest, HostileZipEntries) {
  const std::pair<ZipFixtureEntry, const char*> cases[] = {
      {{"lnk.onnx", "x"}, "ZIP 离线包不允许包含符号链接条目: lnk.onnx"},
      {{"../evil.onnx", "x"}, "ZIP 离线包包含非法路径条目（Zip Slip）: ../evil.onnx"},
      {{"a/../../b", "x"}, "ZIP 离线包包含非法路径条目（Zip Slip）: a/../../b"},
      {{"/etc/x", "x"}, "ZIP 离线包包含非法路径条目（Zip Slip）: /etc/x"},
      {{"\\x.onnx", "x"}, "ZIP 离线包包含非法绝对路径条目: \\x.onnx"},
      {{"a\\..\\b.onnx", "x"}, "ZIP 离线包包含路径穿越条目（Zip Slip）: a\\..\\b.onnx"},
      {{"a/../b.onnx", "x"}, "ZIP 离线包包含路径穿越条目（Zip Slip）: a/../b.onnx"},
      {{"C:x.onnx", "x"}, "ZIP 离线包包含非法盘符路径条目: C:x.onnx"},
  };
  for (const auto& [entry, want] : cases) {
    // The good entry comes first, at index 0, so the archive does hold an installable model and
    // the refusal must come from the second entry.
    const fs::path zip = source("p.zip", testing::build_zip({{"ok.onnx", kWeights}, entry}));
    // Index 1 is the hostile entry. Its name is harmless, so the link type in its mode is what has
    // to be noticed.
    if (entry.name == "lnk.onnx") set_unix_mode(zip, 1, 0120777);
    auto r = import_model_package_in_dir(models_, "uie", zip, std::nullopt);
    ASSERT_FALSE(r) << entry.name;
    EXPECT_EQ(r.error(), want);
    EXPECT_TRUE(staging_empty()) << entry.name;
    EXPECT_FALSE(fs::exists(models_ / "uie"));
  }
}

// A package unpacks with odd but harmless names cleaned, the hash of an inner weight file can
// verify it, and a re-import replaces the folder.
TEST_F(ImportTest, ZipPackageVerifiedByInnerFile) {
  // The `./` entry names nothing, and the dot segment and double slash in the second name drop
  // out, giving `model/x/model.onnx` as the primary file.
  const fs::path zip = source("pkg.zip", testing::build_zip({{"./", ""},
                                                             {"model/./x//model.onnx", kWeights},
                                                             {"model/tokenizer.json", "{}"}}));
  std::string upper = testing::sha256_hex(kWeights);
  // `toupper` is undefined for negative values other than EOF, so the char goes through `unsigned
  // char` first. The uppercase digest shows that letter case does not matter in the comparison.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  auto r = import_model_package_in_dir(models_, "uie", zip, upper);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->metadata.primaryFile, "model/x/model.onnx");
  EXPECT_EQ(r->metadata.verificationStatus, VerificationStatus::verified);
  // The recorded hash is that of the weight file inside the package, not of the ZIP file.
  EXPECT_EQ(r->metadata.sha256, testing::sha256_hex(kWeights));
  EXPECT_EQ(r->metadata.installOrigin, InstallOrigin::manual_import);
  EXPECT_FALSE(r->metadata.sourceUrl);

  const fs::path single = source("weights.onnx", kWeights);
  // Without an expected hash the import succeeds but is marked unverified. The new package is a
  // single file, so a leftover `model` folder would mean that the old package was merged instead
  // of replaced.
  auto again = import_model_package_in_dir(models_, "uie", single, std::nullopt);
  ASSERT_TRUE(again) << again.error();
  EXPECT_EQ(again->metadata.verificationStatus, VerificationStatus::unverified_custom);
  EXPECT_FALSE(fs::exists(models_ / "uie" / "model"));
  EXPECT_TRUE(staging_empty());
}

// Format detection by extension and first bytes, and the checks before any file is touched.
TEST_F(ImportTest, FormatsAndRefusals) {
  const std::string zip_bytes = testing::build_zip({{"m.onnx", kWeights}});
  struct Case {
    std::string id, name, bytes, want;  // want: error text, or the installed primary file
  } cases[] = {
      {"uie", "model.ONNX", kWeights, "model.ONNX"},
      {"uie", "model.txt", "abc",
       "不支持的模型包文件格式：model.txt（仅支持 .zip / .onnx / .gguf / .bin）"},
      {"uie", "weights", zip_bytes, "m.onnx"},
      {"uie", "x.gguf", "GGUF0000", "x.gguf"},
      {"uie", "y.gguf", "GGML0000", "无效的 GGUF 模型包文件：缺少 GGUF 文件头魔数"},
      {"uie", "p.zip", "PK\x05\x06" + std::string(18, '\0'),
       "离线压缩包中未包含有效的非空模型包文件（.onnx / .gguf / .bin）"},
      {"uie", "q.zip", "NOTAZIP", "无效的 ZIP 离线包：缺少 PK 文件头魔数"},
      {"uie", "readme.zip", testing::build_zip({{"README", "hi"}}),
       "离线压缩包中未包含有效的非空模型包文件（.onnx / .gguf / .bin）"},
      {"tessfold", "m.onnx", kWeights, "内置基线模型不可覆盖导入"},
      {"a b", "m.onnx", kWeights, "无效的模型 ID: a b"},
      {"uie", "empty.onnx", "", "所选离线模型文件为空"},
  };
  // A file without an extension is recognised as ZIP by its content, while a known extension does
  // not excuse a wrong header: `y.gguf` is refused for its first four bytes. The 22 bytes of
  // `p.zip` are a bare end-of-archive record, a valid ZIP with no entries, so it fails for lack of
  // a model and not for its header.
  for (const Case& c : cases) {
    const fs::path src = source(c.name, c.bytes);
    auto r = import_model_package_in_dir(models_, c.id, src, std::nullopt);
    // Success and failure both reduce to one string, so a wrong outcome prints the error or file
    // name that came instead.
    EXPECT_EQ(r ? r->metadata.primaryFile : r.error(), c.want) << c.name;
    EXPECT_TRUE(staging_empty()) << c.name;
  }
  EXPECT_EQ(
      import_model_package_in_dir(models_, "uie", models_ / "missing.onnx", std::nullopt).error(),
      "所选离线模型文件不存在");
  EXPECT_EQ(import_model_package_in_dir(models_, "uie", models_, std::nullopt).error(),
            "所选路径不是有效文件");
}

// Over the byte or entry cap, extraction fails and the import leaves nothing behind.
TEST_F(ImportTest, BombCaps) {
  const fs::path zip =
      source("bomb.zip", testing::build_zip({{"a.onnx", std::string(1 << 20, 'a')},
                                             {"b.onnx", std::string(1 << 20, 'b')}}));
  const fs::path dest = models_ / "out";
  fs::create_directories(dest);
  ZipExtractLimits bytes;
  // The cap is 1048576 + 100 = 1048676 bytes. One entry of 1 MiB fits and the two together,
  // 2097152 bytes, do not, so the limit must apply to the sum.
  bytes.max_total_bytes = (1 << 20) + 100;
  EXPECT_EQ(unpack_zip_package(zip, dest, bytes).error(),
            "解压模型文件失败: 解压后的内容超过 1048676 字节上限");
  ZipExtractLimits entries;
  entries.max_entries = 1;
  EXPECT_EQ(unpack_zip_package(zip, dest, entries).error(),
            "解压模型文件失败: 压缩包条目数超过 1 个上限");
}

// The swap rolls back when the staged folder cannot be moved in, and is skipped for a
// cancelled download.
TEST_F(ImportTest, SwapRollbackAndCancel) {
  const fs::path target = models_ / "uie";
  write_file(target / "model.onnx", kWeights);
  fs::create_directories(models_ / ".staging");
  // The staged folder does not exist, so moving it in fails with error 2, and the installed model
  // has to be back at `target` with its bytes unchanged.
  const Status r =
      atomic_replace_dir(models_ / ".staging" / "missing", target, models_ / ".staging", "uie");
  EXPECT_EQ(r.error(), "替换模型包目录失败（已回滚旧模型）: 文件或文件夹不存在（错误码 2）");
  // A failed swap must not look like a cancellation; callers can tell the two apart through this
  // flag.
  EXPECT_FALSE(r.cancelled());
  EXPECT_EQ(read_file(target / "model.onnx"), kWeights);

  const fs::path staged = models_ / ".staging" / "uie-new";
  write_file(staged / "model.onnx", "new");
  CancellationToken token;
  token.cancel();
  // The staged folder is complete here, so the token, cancelled before the call, is the sole
  // reason for the refusal.
  const Status refused = atomic_replace_dir(staged, target, models_ / ".staging", "uie", &token);
  EXPECT_EQ(refused.error(), "模型下载已取消");
  EXPECT_TRUE(refused.cancelled());
  EXPECT_EQ(read_file(target / "model.onnx"), kWeights);
  EXPECT_EQ(relative_unix_path("/m/uie", "/m/uie/onnx/model.onnx"), "onnx/model.onnx");
}

}  // namespace
}  // namespace qr
