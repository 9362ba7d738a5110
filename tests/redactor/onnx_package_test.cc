#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "redactor/onnx_engine/model_config.h"
#include "redactor/onnx_engine/package_files.h"

namespace qr {
namespace {

namespace fs = std::filesystem;

class OnnxPackageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("qr_package_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  void write(const fs::path& rel, std::string_view content) {
    fs::create_directories((dir_ / rel).parent_path());
    std::ofstream(dir_ / rel, std::ios::binary) << content;
  }

  fs::path dir_;
};

TEST_F(OnnxPackageTest, Layouts) {
  struct Case {
    const char* name;
    std::vector<std::pair<const char*, const char*>> files;  // path, content
    const char* model;  // expected, relative; nullptr: MissingFile "*.onnx"
  };
  const Case cases[] = {
      {"subfolder model.onnx beats top quantized",
       {{"model_quantized.onnx", "q"}, {"sub/model.onnx", "m"}},
       "sub/model.onnx"},
      {"empty model.onnx does not count",
       {{"model.onnx", ""}, {"model_quantized.onnx", "q"}},
       "model_quantized.onnx"},
      {"b.onnx sorts before sub", {{"b.onnx", "b"}, {"sub/a.onnx", "a"}}, "b.onnx"},
      {"sub sorts before z.onnx", {{"z.onnx", "z"}, {"sub/a.onnx", "a"}}, "sub/a.onnx"},
      {"hidden subfolder is not searched", {{".cache/model.onnx", "m"}, {"x.onnx", "x"}}, "x.onnx"},
      {"hidden file ignored, capitals accepted", {{".a.onnx", "h"}, {"B.ONNX", "b"}}, "B.ONNX"},
      {"no network at all", {{"readme.txt", "x"}}, nullptr},
      {"only an empty one", {{"net.onnx", ""}}, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    write("tokenizer.json", "{}");
    write("sub2/config.json", "{}");  // the three files may come from different folders
    for (const auto& [path, content] : c.files) write(path, content);
    auto files = resolve_model_package_files(dir_);
    if (!c.model) {
      ASSERT_FALSE(files);
      EXPECT_EQ(files.error().display(),
                "模型包文件缺失：目录 " + dir_.string() + " 中缺少 *.onnx");
      continue;
    }
    ASSERT_TRUE(files) << files.error().display();
    EXPECT_EQ(files->model, dir_ / c.model);
    EXPECT_EQ(files->tokenizer, dir_ / "tokenizer.json");
    EXPECT_EQ(files->config, dir_ / "sub2/config.json");
  }
}

TEST_F(OnnxPackageTest, MissingPieces) {
  write("file", "x");
  auto not_a_folder = resolve_model_package_files(dir_ / "file");
  ASSERT_FALSE(not_a_folder);
  EXPECT_EQ(not_a_folder.error().detail, "模型包目录");
  write("pkg/model.onnx", "m");
  auto no_tokenizer = resolve_model_package_files(dir_ / "pkg");
  ASSERT_FALSE(no_tokenizer);
  EXPECT_EQ(no_tokenizer.error().detail, "tokenizer.json");
  write("pkg/tokenizer.json", "t");
  auto no_config = resolve_model_package_files(dir_ / "pkg");
  ASSERT_FALSE(no_config);
  EXPECT_EQ(no_config.error().detail, "config.json");
  // A symbolic link to a regular file counts.
  fs::create_symlink(dir_ / "pkg/tokenizer.json", dir_ / "pkg/config.json");
  EXPECT_TRUE(resolve_model_package_files(dir_ / "pkg"));
}

TEST_F(OnnxPackageTest, ConfigJson) {
  struct Case {
    const char* json;
    const char* error;  // nullptr: loads
  };
  const Case cases[] = {
      {R"({"id2label": {}})", "id2label 标签映射为空"},
      {R"({"label2id": {"O": 0}})", "缺少 id2label 标签映射字段"},
      {R"({"id2label": null})", "缺少 id2label 标签映射字段"},
      {R"({"id2label": {"-1": "O"}})", "id2label 键 \"-1\" 不是合法整数：含有数字以外的字符"},
      {R"({"id2label": {"": "O"}})", "id2label 键 \"\" 不是合法整数：键为空"},
      {R"({"id2label": {"+": "O"}})", "id2label 键 \"+\" 不是合法整数：含有数字以外的字符"},
      {R"({"id2label": {" 1": "O"}})", "id2label 键 \" 1\" 不是合法整数：含有数字以外的字符"},
      {R"({"id2label": {"18446744073709551616": "O"}})",
       "id2label 键 \"18446744073709551616\" 不是合法整数：数字过大"},
      {"{\"id2label\": {\"0\": \"O\"},\n  \"id2label\": {\"0\": \"O\"}}",
       "JSON 格式无效：字段 id2label 重复（第 2 行第 13 列）"},
      {R"({"id2label": {"0": 5}})",
       "JSON 格式无效：类型不符：应为字符串，实为整数 5（第 1 行第 20 列）"},
      {R"({"id2label": [], "x": 1})",
       "JSON 格式无效：类型不符：应为对象，实为数组（第 1 行第 14 列）"},
      {R"({"id2label": {"0": "O"}} x)",
       "JSON 格式无效：内容结束后还有多余的字符（第 1 行第 26 列）"},
      {"{\"id2label\": ", "JSON 格式无效：值未写完文件就结束了（第 1 行第 13 列）"},
      {R"({"id2label": {"+3": "B-PER", "007": "O", "18446744073709551615": "S-LOC"}})", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    write("config.json", c.json);
    auto labels = load_id2label((dir_ / "config.json").string());
    if (c.error) {
      ASSERT_FALSE(labels);
      EXPECT_EQ(labels.error().display(),
                std::string("解析模型包文件 config.json 失败：") + c.error);
    } else {
      ASSERT_TRUE(labels) << labels.error().display();
      EXPECT_EQ(*labels, (std::map<uint64_t, std::string>{
                             {3, "B-PER"}, {7, "O"}, {18446744073709551615ull, "S-LOC"}}));
    }
  }
  write("config.json", R"({"id2label": {"1": "B-PER", "+1": "I-PER"}})");
  auto later_wins = load_id2label((dir_ / "config.json").string());
  ASSERT_TRUE(later_wins);
  EXPECT_EQ(later_wins->at(1), "I-PER");

  auto unreadable = load_id2label((dir_ / "absent.json").string());
  ASSERT_FALSE(unreadable);
  EXPECT_EQ(unreadable.error().display(),
            "解析模型包文件 config.json 失败：无法读取文件：文件或文件夹不存在（错误码 2）");
}

}  // namespace
}  // namespace qr
