#include "redactor/engine/pipeline.h"

#include <gtest/gtest.h>

#include <atomic>

#include "redactor/engine/apply_mappings.h"
#include "restore/restore.h"
#include "support/sample_text.h"

namespace qr {
namespace {

// Marks every occurrence of its words, or fails every call.
class FakeClassifier : public TokenClassifier {
 public:
  struct Word {
    std::string text;
    EntityCategory category;
    float confidence;
  };
  explicit FakeClassifier(std::vector<Word> words, bool fail = false)
      : words_(std::move(words)), fail_(fail) {}

  Result<std::vector<Span>> detect_result(std::string_view text,
                                          const TextSet& whitelist) const override {
    ++calls;
    if (fail_) return Err("ONNX 模型推理失败：前向推理执行失败：boom");
    std::vector<Span> out;
    for (const Word& w : words_) {
      if (whitelist.contains(w.text)) continue;
      for (std::size_t p = text.find(w.text); p != std::string_view::npos;
           p = text.find(w.text, p + w.text.size())) {
        out.push_back(
            Span{w.text, p, p + w.text.size(), w.confidence, MatchSource::model, w.category});
      }
    }
    std::sort(out.begin(), out.end(), [](auto& a, auto& b) { return a.start < b.start; });
    return out;
  }
  ClassifierBackendStatus backend_status() const override {
    return {ExecutionProviderKind::cpu, false, std::nullopt};
  }

  mutable std::atomic<int> calls{0};

 private:
  std::vector<Word> words_;
  bool fail_;
};

LoadedModel model(std::string id, std::shared_ptr<FakeClassifier> c) {
  return LoadedModel{id, id + "名", std::move(c)};
}

std::vector<DocInput> docs(std::vector<std::string> texts) {
  std::vector<DocInput> out;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    out.push_back({"d" + std::to_string(i + 1), "doc", std::move(texts[i])});
  }
  return out;
}

DictGroup group(std::string primary, EntityCategory c, std::vector<std::string> aliases = {}) {
  return DictGroup{std::move(primary), std::move(aliases), c, false};
}

// The invariants every result must hold, whatever the input.
void check_segments(const DocRedactionResult& r) {
  std::string joined;
  bool last_plain = false;
  std::vector<std::string> tokens;
  for (const auto& seg : r.segments) {
    if (auto* p = std::get_if<PlainSegment>(&seg)) {
      ASSERT_FALSE(p->text.empty());
      ASSERT_FALSE(last_plain) << "adjacent plain segments";
      joined += p->text;
      last_plain = true;
    } else {
      const auto& t = std::get<TokenSegment>(seg);
      joined += t.token;
      if (std::find(tokens.begin(), tokens.end(), t.token) == tokens.end())
        tokens.push_back(t.token);
      last_plain = false;
    }
  }
  ASSERT_EQ(joined, r.redactedText);
  ASSERT_EQ(r.mappings.size(), tokens.size());
  for (std::size_t i = 0; i < tokens.size(); ++i) ASSERT_EQ(r.mappings[i].token, tokens[i]);
}

TEST(PipelineTest, DictionarySpanMakesSegments) {
  auto out =
      redact_batch_internal(docs({"联系人：甲公司"}), {}, {group("甲公司", EntityCategory::org)},
                            RuleConfig{}, false, false, {}, {});
  ASSERT_EQ(out.results.size(), 1u);
  const auto& r = out.results[0];
  EXPECT_EQ(r.redactedText, "联系人：〔企01〕");
  ASSERT_EQ(r.segments.size(), 2u);
  EXPECT_EQ(std::get<PlainSegment>(r.segments[0]).text, "联系人：");
  EXPECT_EQ(std::get<TokenSegment>(r.segments[1]).orig, "甲公司");
  EXPECT_EQ(r.layerStats, (LayerHitStats{1, 0, 0, 0}));
  check_segments(r);
}

TEST(PipelineTest, OrgPersonOffRunsOnlyRules) {
  auto fake = std::make_shared<FakeClassifier>(
      std::vector<FakeClassifier::Word>{{"甲某", EntityCategory::person, 0.9f}});
  RuleConfig rules;
  rules.orgPerson = false;
  auto out = redact_batch_internal(docs({"联系人：王某某，甲公司，甲某，13812345678"}), {},
                                   {group("甲公司", EntityCategory::org)}, rules, true, true,
                                   {model("m", fake)}, {});
  EXPECT_EQ(out.results[0].redactedText, "联系人：王某某，甲公司，甲某，〔号01〕");
  EXPECT_EQ(fake->calls, 0);
  EXPECT_TRUE(out.discoveredTerms.empty());
  EXPECT_EQ(out.activeInferenceBackends.size(), 1u);
}

TEST(PipelineTest, BaselineNeedsTheModelLayer) {
  auto off =
      redact_batch_internal(docs({"联系人：王某某"}), {}, {}, RuleConfig{}, false, true, {}, {});
  EXPECT_EQ(off.results[0].redactedText, "联系人：王某某");
  auto on =
      redact_batch_internal(docs({"联系人：王某某"}), {}, {}, RuleConfig{}, true, true, {}, {});
  EXPECT_EQ(on.results[0].redactedText, "联系人：〔人01〕");
  EXPECT_EQ(on.results[0].layerStats.modelCount, 1u);
  EXPECT_EQ(on.discoveredTerms, (std::vector<DiscoveredTerm>{{"王某某", EntityCategory::person}}));
}

TEST(PipelineTest, FailingModelWarnsOnceAndFallsBackPerDocument) {
  auto bad = std::make_shared<FakeClassifier>(std::vector<FakeClassifier::Word>{}, true);
  auto good = std::make_shared<FakeClassifier>(
      std::vector<FakeClassifier::Word>{{"乙项目", EntityCategory::project, 0.7f}});
  auto out = redact_batch_internal(
      docs({"联系人：王某某", "负责人：李某某，乙项目", "审核人：张某某"}), {}, {}, RuleConfig{},
      true, false, {model("bad", bad), model("good", good)}, {"前置警告"});
  ASSERT_EQ(out.modelWarnings.size(), 2u);
  EXPECT_EQ(out.modelWarnings[0], "前置警告");
  EXPECT_EQ(
      out.modelWarnings[1],
      "离线模型「bad名」推理失败（ONNX 模型推理失败：前向推理执行失败：boom），已自动降级为词库 + "
      "正则 + 内置启发式基线，请检查模型包文件并人工复核。");
  EXPECT_EQ(out.results[0].redactedText, "联系人：〔人01〕");
  EXPECT_EQ(out.results[1].redactedText, "负责人：〔人02〕，〔项01〕");
  EXPECT_EQ(out.results[1].layerStats.lowConfidenceCount, 1u);
  EXPECT_EQ(out.results[2].redactedText, "审核人：〔人03〕");
  EXPECT_EQ(bad->calls, 3);
  EXPECT_EQ(good->calls, 3);
}

TEST(PipelineTest, WhitelistIsTrimmedDictionaryTermsAreNot) {
  auto fake = std::make_shared<FakeClassifier>(
      std::vector<FakeClassifier::Word>{{"乙", EntityCategory::org, 0.95f},
                                        {"丙方", EntityCategory::org, 0.95f},
                                        {"甲公司", EntityCategory::org, 0.95f}});
  auto out = redact_batch_internal(docs({"甲公司与乙及丙方"}), {" 甲公司 ", "  "},
                                   {group(" 乙 ", EntityCategory::org, {"丙方"})}, RuleConfig{},
                                   true, false, {model("m", fake)}, {});
  const auto& r = out.results[0];
  // 乙 is found by the dictionary (trimmed there), so the model span loses.
  EXPECT_EQ(r.redactedText, "甲公司与〔企01〕及〔企02〕");
  EXPECT_EQ(r.layerStats, (LayerHitStats{2, 0, 0, 0}));
  EXPECT_TRUE(out.discoveredTerms.empty());
}

TEST(PipelineTest, DiscoveredTermsOncePerDocumentAndBatch) {
  auto fake = std::make_shared<FakeClassifier>(std::vector<FakeClassifier::Word>{
      {"星河计划", EntityCategory::project, 0.9f}, {"别名", EntityCategory::org, 0.9f}});
  auto out = redact_batch_internal(docs({"星河计划和星河计划，别名", "星河计划"}), {},
                                   {group("主名", EntityCategory::org, {"别名"})}, RuleConfig{},
                                   true, false, {model("m", fake)}, {});
  std::vector<DiscoveredTerm> want = {{"星河计划", EntityCategory::project}};
  EXPECT_EQ(out.discoveredTerms, want);
  EXPECT_EQ(out.results[0].discoveredTerms, want);
  EXPECT_EQ(out.results[1].discoveredTerms, want);
}

TEST(PipelineTest, SharedMappingNumbersAcrossDocuments) {
  auto fake = std::make_shared<FakeClassifier>(std::vector<FakeClassifier::Word>{
      {"甲某", EntityCategory::person, 0.9f}, {"乙某", EntityCategory::person, 0.9f}});
  auto batch = [&](bool shared) {
    RuleConfig rules;
    rules.sharedMapping = shared;
    return redact_batch_internal(docs({"甲某", "乙某和甲某"}), {}, {}, rules, true, false,
                                 {model("m", fake)}, {});
  };
  auto on = batch(true);
  EXPECT_EQ(on.results[1].redactedText, "〔人02〕和〔人01〕");
  EXPECT_EQ(on.globalMappings.size(), 2u);
  auto off = batch(false);
  EXPECT_EQ(off.results[1].redactedText, "〔人01〕和〔人02〕");
  // Global mappings keep the first entry per token; each document keeps all of its own.
  ASSERT_EQ(off.globalMappings.size(), 2u);
  EXPECT_EQ(off.globalMappings[0].orig, "甲某");
  EXPECT_EQ(off.globalMappings[1].orig, "甲某");
  ASSERT_EQ(off.results[1].mappings.size(), 2u);
  EXPECT_EQ(off.results[1].mappings[0].orig, "乙某");
  EXPECT_EQ(off.results[1].mappings[1].orig, "甲某");
}

// Without shared mappings the batch list keeps only the first entry per token, so document 2's
// own 〔人01〕 is missing there; its own mapping list holds every token it uses.
TEST(PipelineTest, PerDocumentMappingsHoldEveryTokenWithoutSharing) {
  auto fake = std::make_shared<FakeClassifier>(std::vector<FakeClassifier::Word>{
      {"甲某", EntityCategory::person, 0.9f}, {"乙某", EntityCategory::person, 0.9f}});
  RuleConfig rules;
  rules.sharedMapping = false;
  auto out = redact_batch_internal(docs({"甲某", "乙某，电话13812345678"}), {}, {}, rules, true,
                                   false, {model("m", fake)}, {});
  ASSERT_EQ(out.globalMappings.size(), 2u);
  EXPECT_EQ(out.globalMappings[0].orig, "甲某");
  const auto& second = out.results[1];
  EXPECT_EQ(second.redactedText, "〔人01〕，电话〔号01〕");
  ASSERT_EQ(second.mappings.size(), 2u);
  EXPECT_EQ(second.mappings[0].orig, "乙某");
  EXPECT_EQ(restore_document("d2", second.redactedText, second.mappings, false).restoredText,
            "乙某，电话13812345678");
}

TEST(PipelineTest, EmptyInputs) {
  auto none = redact_batch_internal({}, {}, {}, RuleConfig{}, true, true, {}, {});
  EXPECT_TRUE(none.results.empty());
  EXPECT_TRUE(none.globalMappings.empty());
  auto empty = redact_batch_internal(docs({""}), {}, {}, RuleConfig{}, true, true, {}, {});
  const auto& r = empty.results[0];
  EXPECT_EQ(r.docId, "d1");
  EXPECT_TRUE(r.redactedText.empty());
  EXPECT_TRUE(r.segments.empty());
  EXPECT_EQ(r.layerStats, LayerHitStats{});
}

TEST(PipelineTest, RepeatedOccurrenceCarriesItsOwnConfidence) {
  class TwoConfidences : public FakeClassifier {
   public:
    TwoConfidences() : FakeClassifier({}) {}
    Result<std::vector<Span>> detect_result(std::string_view text, const TextSet&) const override {
      return std::vector<Span>{
          Span{"甲某", 0, 6, 0.95f, MatchSource::model, EntityCategory::person},
          Span{"甲某", 9, 15, 0.6f, MatchSource::model, EntityCategory::person}};
    }
  };
  auto out = redact_batch_internal(docs({"甲某和甲某"}), {}, {}, RuleConfig{}, true, false,
                                   {model("m", std::make_shared<TwoConfidences>())}, {});
  const auto& r = out.results[0];
  EXPECT_EQ(std::get<TokenSegment>(r.segments[0]).confidence, 0.95f);
  EXPECT_EQ(std::get<TokenSegment>(r.segments[2]).confidence, 0.6f);
  ASSERT_EQ(r.mappings.size(), 1u);
  EXPECT_EQ(r.mappings[0].confidence, 0.95f);
  EXPECT_EQ(r.layerStats.lowConfidenceCount, 1u);
}

// Redact then restore gives back every generated document, with shared and per-document tables.
TEST(PipelineTest, RoundTripAndSegmentInvariantsOnGeneratedDocuments) {
  testing::SampleText gen(11);
  auto groups = gen.dictionary(30);
  std::vector<std::string> orgs;
  for (const auto& g : groups) orgs.push_back(g.primary);
  std::uint64_t hits = 0;
  for (bool shared : {true, false}) {
    for (int round = 0; round < 20; ++round) {
      std::vector<std::string> texts;
      for (int d = 0; d < 3; ++d) texts.push_back(gen.document(200 + gen.rng()() % 3000, orgs));
      RuleConfig rules;
      rules.sharedMapping = shared;
      rules.keepAmountUnit = round % 2 == 0;
      rules.placeholderStyle = round % 3 ? PlaceholderStyle::hex : PlaceholderStyle::lenticular;
      auto out = redact_batch_internal(docs(texts), {}, groups, rules, true, true, {}, {});
      for (std::size_t d = 0; d < texts.size(); ++d) {
        const auto& r = out.results[d];
        check_segments(r);
        hits += r.layerStats.dictCount + r.layerStats.regexCount + r.layerStats.modelCount;
        auto restored = restore_document(r.docId, r.redactedText, r.mappings, false);
        ASSERT_EQ(restored.restoredText, texts[d]);
        ASSERT_EQ(restored.fuzzyCount, 0u);
      }
    }
  }
  EXPECT_GT(hits, 500u);
}

// A number written in groups, after a country prefix or in full-width digits is one token, the
// mapping keeps it as written, and restore gives the text back byte for byte; the digits of a
// decimal number stay as they are.
TEST(PipelineTest, WrittenNumbersAreOneTokenAndComeBackAsWritten) {
  const std::vector<std::string> numbers = {
      "138-1234-5678",       "138 1234 5678",          "+86 138 1234 5678",
      "008613812345678",     "１３８１２３４５６７８", "6222 0212 3456 7894",
      "6222-0212-3456-7894", "110105 19900307 1239",   "91350100m000100y43"};
  std::string text = "图表缓存6.1676407285472443E-4。";
  for (const std::string& n : numbers) text += "号码：" + n + "。";
  for (bool shared : {true, false}) {
    RuleConfig rules;
    rules.sharedMapping = shared;
    auto out = redact_batch_internal(docs({text}), {}, {}, rules, true, false, {}, {});
    const auto& r = out.results[0];
    check_segments(r);
    std::vector<std::string> origs;
    for (const MappingEntry& e : r.mappings) origs.push_back(e.orig);
    EXPECT_EQ(origs, numbers);
    EXPECT_NE(r.redactedText.find("6.1676407285472443E-4"), std::string::npos);
    EXPECT_EQ(restore_document(r.docId, r.redactedText, r.mappings, false).restoredText, text);
  }
}

// A card in fours with other digits joined to it by its separator (a row number before, a count
// after) is read with them whole: no card unless all of it is one. The preview, the export applying
// the mappings again and restore agree, and the text comes back byte for byte.
TEST(PipelineTest, CardBesideOtherDigitsIsFoundAlikeByPreviewExportAndRestore) {
  const std::string text =
      "0001 6222 0212 3456 7894 12笔\n卡号6222-0212-3456-7894-7笔\n卡号6222-0212-3456-7894-5笔\n"
      "2812-0597-1218-3329-7842";
  auto out = redact_batch_internal(docs({text}), {}, {}, RuleConfig{}, true, false, {}, {});
  const auto& r = out.results[0];
  check_segments(r);
  std::vector<std::string> origs;
  for (const MappingEntry& e : r.mappings) origs.push_back(e.orig);
  EXPECT_EQ(origs, (std::vector<std::string>{"6222-0212-3456-7894-5"}));
  EXPECT_EQ(apply_mappings_safely(text, r.mappings, RuleConfig{}, {}), r.redactedText);
  EXPECT_EQ(restore_document(r.docId, r.redactedText, r.mappings, false).restoredText, text);
}

// The digits of a decimal number are no phone, card, identity number or credit code, on either
// side of the point or before an exponent, while a full stop, comma or unit after a number leaves
// it one; an amount in full-width figures is one token. The preview, the export and restore agree.
TEST(PipelineTest, DecimalsStayAndFullWidthAmountsAreOneToken) {
  const std::string text =
      "loss,0.056174991678528026\n6222234311340027e3\n19592872687.39\n110105199003071239.5\n"
      "6222021234567894.00\n１９５９２８７２６８７．３９\n"
      "电话13812345678.卡号6222 0212 3456 7894,身份证110105 19900307 1239。"
      "代码91350100M000100Y43.\n金额１，０００．５０元，￥１２，３４５．００元整";
  for (bool keep_unit : {true, false}) {
    RuleConfig rules;
    rules.keepAmountUnit = keep_unit;
    auto out = redact_batch_internal(docs({text}), {}, {}, rules, true, false, {}, {});
    const auto& r = out.results[0];
    check_segments(r);
    std::vector<std::string> origs;
    for (const MappingEntry& e : r.mappings) origs.push_back(e.orig);
    const std::vector<std::string> amounts =
        keep_unit ? std::vector<std::string>{"１，０００．５０", "１２，３４５．００"}
                  : std::vector<std::string>{"１，０００．５０元", "￥１２，３４５．００元"};
    std::vector<std::string> want = {"13812345678", "6222 0212 3456 7894", "110105 19900307 1239",
                                     "91350100M000100Y43"};
    want.insert(want.end(), amounts.begin(), amounts.end());
    EXPECT_EQ(origs, want);
    for (const char* stays :
         {"0.056174991678528026", "6222234311340027e3", "19592872687.39", "110105199003071239.5",
          "6222021234567894.00", "１９５９２８７２６８７．３９"}) {
      EXPECT_NE(r.redactedText.find(stays), std::string::npos) << stays;
    }
    EXPECT_EQ(apply_mappings_safely(text, r.mappings, rules, {}), r.redactedText);
    EXPECT_EQ(restore_document(r.docId, r.redactedText, r.mappings, false).restoredText, text);
  }
}

// Tokens that come back with other brackets, blanks and line breaks inside are fuzzy hits; once
// confirmed they restore the original exactly.
TEST(PipelineTest, MangledTokensRestoreOnceConfirmed) {
  testing::SampleText gen(5);
  auto groups = gen.dictionary(20);
  std::vector<std::string> orgs;
  for (const auto& g : groups) orgs.push_back(g.primary);
  const std::vector<std::string> opens = {"〔", "【", "[", "(", "（"};
  const std::vector<std::string> closes = {"〕", "】", "]", ")", "）"};
  const std::vector<std::string> blanks = {"", " ", "\n", "\u3000", "\t "};
  for (int round = 0; round < 20; ++round) {
    std::string text = gen.document(2000, orgs);
    auto out = redact_batch_internal(docs({text}), {}, groups, RuleConfig{}, true, true, {}, {});
    const auto& r = out.results[0];
    std::string mangled;
    std::uint64_t tokens = 0;
    for (const auto& seg : r.segments) {
      if (auto* p = std::get_if<PlainSegment>(&seg)) {
        mangled += p->text;
        continue;
      }
      const auto& t = std::get<TokenSegment>(seg);
      std::string inner = strip_brackets(t.token);  // code (3 bytes) and digits
      auto pick = [&](const std::vector<std::string>& v) { return v[gen.rng()() % v.size()]; };
      mangled += pick(opens) + pick(blanks) + inner.substr(0, 3) + pick(blanks) + inner.substr(3) +
                 pick(blanks) + pick(closes);
      ++tokens;
    }
    auto held = restore_document("d", mangled, r.mappings, false);
    EXPECT_EQ(held.restoredText, mangled);
    EXPECT_EQ(held.exactCount + held.fuzzyCount, tokens);
    auto confirmed = restore_document("d", mangled, r.mappings, true);
    ASSERT_EQ(confirmed.restoredText, text);
    EXPECT_EQ(confirmed.exactCount, tokens);
  }
}

// Text that already reads like a token keeps its meaning: minting steps over its numbers, so
// restoring the reply gives back the user's own text, not a name.
TEST(PipelineTest, MintingStepsOverTokenShapesInTheTexts) {
  const std::string first = "见〔人01〕及人02意见。联系人：王某某";
  for (bool shared : {true, false}) {
    RuleConfig rules;
    rules.sharedMapping = shared;
    auto out =
        redact_batch_internal(docs({first, "附表【人4】"}), {}, {}, rules, true, true, {}, {});
    const auto& r = out.results[0];
    EXPECT_EQ(r.redactedText, "见〔人01〕及人02意见。联系人：〔人03〕") << shared;
    auto back = restore_document("d", r.redactedText, out.globalMappings, true);
    EXPECT_EQ(back.restoredText, first) << shared;
    EXPECT_EQ(back.fuzzyCount, 0u);
  }
}

}  // namespace
}  // namespace qr

namespace qr {
namespace {

// With shared mappings a document lists every entry it uses once, in order of first use,
// including entries minted for an earlier document.
TEST(PipelineTest, SharedMappingListsEachEntryOncePerDocument) {
  auto fake = std::make_shared<FakeClassifier>(std::vector<FakeClassifier::Word>{
      {"甲某", EntityCategory::person, 0.9f}, {"乙某", EntityCategory::person, 0.9f}});
  RuleConfig rules;
  rules.sharedMapping = true;
  auto out = redact_batch_internal(docs({"甲某", "乙某和甲某，甲某与乙某"}), {}, {}, rules, true,
                                   false, {model("m", fake)}, {});
  ASSERT_EQ(out.results[0].mappings.size(), 1u);
  const auto& second = out.results[1].mappings;
  ASSERT_EQ(second.size(), 2u);
  EXPECT_EQ(second[0].orig, "乙某");
  EXPECT_EQ(second[1].orig, "甲某");
  EXPECT_EQ(second[1].token, "〔人01〕");
}

}  // namespace
}  // namespace qr

namespace qr {
namespace {

// A token never cuts a name with a compound surname in two: a name found one character into one
// takes that character too, unless a span before it holds it; a compound reading that loses to
// such a span leaves its reading from the second character, never the whole name in clear.
TEST(PipelineTest, CompoundSurnamesStayWhole) {
  struct Case {
    const char* name;
    std::string text;
    std::string redacted;
    std::vector<std::string> originals;
  } cases[] = {
      {"propagated into a compound",
       "联系人：侯天磊。夏侯天磊已签字。",
       "联系人：〔人01〕。〔人02〕已签字。",
       {"侯天磊", "夏侯天磊"}},
      {"found by a model one character in", "司马欣怡同志", "〔人01〕同志", {"司马欣怡"}},
      {"a dictionary term holds the first character",
       "星河科技有限公司马经理负责",
       "〔企01〕〔人01〕负责",
       {"星河科技有限公司", "马经理"}},
      {"a title word holds the first character",
       "王处长孙某经理",
       "〔人01〕〔人02〕",
       {"王处长", "孙某经理"}},
  };
  auto fake = std::make_shared<FakeClassifier>(
      std::vector<FakeClassifier::Word>{{"马欣怡", EntityCategory::person, 0.9f}});
  const std::vector<DictGroup> groups = {{"星河科技有限公司", {}, EntityCategory::org, false}};
  for (const auto& c : cases) {
    auto out = redact_batch_internal(docs({c.text}), {}, groups, RuleConfig{}, true, true,
                                     {model("m", fake)}, {});
    const auto& r = out.results[0];
    EXPECT_EQ(r.redactedText, c.redacted) << c.name;
    std::vector<std::string> originals;
    for (const auto& e : r.mappings) originals.push_back(e.orig);
    EXPECT_EQ(originals, c.originals) << c.name;
    check_segments(r);
  }
}

}  // namespace
}  // namespace qr
