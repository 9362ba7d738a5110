/*
 * Checks the tokenizer by loading JSON configurations and comparing its output or its error text
 * with fixed expectations. Accepted configurations come from the test data directory, and their
 * encodings are compared array by array with stored goldens, or with ids and offsets written out
 * here. Rejected ones are mostly made in memory: a valid configuration is parsed once, a copy is
 * damaged in one place, and the copy is serialised and handed to the loader. Loading and encoding
 * both return a result that must be tested before its value or error is read.
 */
#include "redactor/tokenizer/tokenizer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

namespace qr {
namespace {

using nlohmann::json;

std::string data_path(const std::string& name) {
  return std::string(QR_TEST_DATA_DIR) + "/redactor/tokenizer/" + name;
}

// A file that cannot be opened leaves the string empty, and parsing an empty string throws, so a
// lost fixture fails the test instead of passing as an empty object.
json read_json(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return json::parse(s.str());
}

// Every fixture configuration against the reference implementation's encodings of the same
// texts: ids, type ids, masks and byte offsets must agree token for token.
TEST(TokenizerTest, MatchesReferenceGoldens) {
  const json goldens = read_json(data_path("goldens.json"));
  // With no configurations the loop below would run zero times and the test would pass without
  // checking anything.
  ASSERT_FALSE(goldens.empty());
  // Each top-level key names a configuration, and its tokenizer file is found from that key, so a
  // key added without a matching file fails at the load.
  for (const auto& [config, cases] : goldens.items()) {
    auto tok = Tokenizer::from_file(data_path(config + ".tokenizer.json"));
    ASSERT_TRUE(tok) << config << ": " << tok.error();
    for (const auto& c : cases) {
      const std::string text = c["text"].get<std::string>();
      SCOPED_TRACE(config + " / " + json(text).dump());
      auto enc = (*tok)->encode(text);
      ASSERT_TRUE(enc) << enc.error();
      EXPECT_EQ(enc->ids, c["ids"].get<std::vector<int64_t>>());
      EXPECT_EQ(enc->type_ids, c["type_ids"].get<std::vector<int64_t>>());
      EXPECT_EQ(enc->attention_mask, c["attention_mask"].get<std::vector<int64_t>>());
      EXPECT_EQ(enc->special_tokens_mask, c["special_tokens_mask"].get<std::vector<uint8_t>>());
      // The encoding keeps starts and ends in two parallel arrays while the goldens store pairs,
      // so they are zipped before comparing.
      std::vector<std::pair<uint32_t, uint32_t>> offsets;
      for (std::size_t i = 0; i < enc->size(); ++i)
        offsets.emplace_back(enc->starts[i], enc->ends[i]);
      // The extra parentheses keep the comma inside the pair type from being read as a macro
      // argument separator.
      EXPECT_EQ(offsets, (c["offsets"].get<std::vector<std::pair<uint32_t, uint32_t>>>()));
    }
  }
}

TEST(TokenizerTest, WithoutSpecialTokensGivesContentOnly) {
  auto tok = Tokenizer::from_file(data_path("uncased.tokenizer.json"));
  ASSERT_TRUE(tok);
  auto enc = (*tok)->encode("王某", false);
  ASSERT_TRUE(enc);
  // Passing false leaves two ids for two characters, with nothing before or after them. Offsets
  // count UTF-8 bytes: 王 takes bytes 0 to 2, so 某 starts at 3.
  EXPECT_EQ(enc->ids, (std::vector<int64_t>{5, 6}));
  EXPECT_EQ(enc->starts, (std::vector<uint32_t>{0, 3}));
}

// Files outside the supported family, or broken ones, fail to load with a message naming the
// problem (the caller shows it and carries on without the model).
TEST(TokenizerTest, RejectsWhatItCannotRead) {
  json base = read_json(data_path("uncased.tokenizer.json"));
  struct Case {
    const char* name;
    std::function<void(json&)> edit;
    const char* message;
  };
  const Case cases[] = {
      {"bpe model", [](json& j) { j["model"]["type"] = "BPE"; }, "不支持的分词模型类型：BPE"},
      {"no model", [](json& j) { j.erase("model"); }, "tokenizer.json 缺少 model 字段"},
      {"unk missing", [](json& j) { j["model"]["unk_token"] = "<unk>"; },
       "词表中缺少未知词标记 <unk>"},
      {"empty vocab", [](json& j) { j["model"]["vocab"] = json::object(); },
       "WordPiece 词表缺失或为空"},
      {"nfkc normalizer",
       [](json& j) {
         j["normalizer"] = {{"type", "NFKC"}};
       },
       "不支持的规范化器类型：NFKC"},
      {"metaspace",
       [](json& j) {
         j["pre_tokenizer"] = {{"type", "Metaspace"}};
       },
       "不支持的预分词器类型：Metaspace"},
      {"roberta",
       [](json& j) {
         j["post_processor"] = {{"type", "RobertaProcessing"}};
       },
       "不支持的后处理器类型：RobertaProcessing"},
      {"template without sequence", [](json& j) { j["post_processor"]["single"] = json::array(); },
       "TemplateProcessing 的 single 模板缺少序列"},
      {"vocab id not a number", [](json& j) { j["model"]["vocab"]["王"] = "x"; },
       "词表项 \"王\" 的编号不是整数"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case edits its own copy, otherwise the damage of earlier cases would pile up and a
    // later one could fail for the wrong reason.
    json j = base;
    c.edit(j);
    auto tok = Tokenizer::from_json(j.dump());
    ASSERT_FALSE(tok);
    EXPECT_EQ(tok.error(), c.message);
  }
  // The reader's English messages stay out: the place of a syntax error, the number of a
  // type error.
  const std::pair<const char*, const char*> faults[] = {
      {"{\"model\": ", "JSON 格式无效（第 1 行第 11 列）"},
      {"{\n  \"model\": {},\n  x\n}", "JSON 格式无效（第 3 行第 3 列）"},
      {R"({"model": {"type": "WordPiece", "vocab": {"[UNK]": 0}, "unk_token": 5}})",
       "字段类型不符（错误号 302）"},
  };
  for (const auto& [text, error] : faults) {
    auto broken = Tokenizer::from_json(text);
    ASSERT_FALSE(broken) << text;
    EXPECT_EQ(broken.error(), error) << text;
  }
  auto missing = Tokenizer::from_file(data_path("no-such.tokenizer.json"));
  ASSERT_FALSE(missing);
  // Only the start of the message is compared, so the test does not depend on what follows it.
  EXPECT_THAT(missing.error(), ::testing::StartsWith("无法读取文件："));
}

}  // namespace
}  // namespace qr
