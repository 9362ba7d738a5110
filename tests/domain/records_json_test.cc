/*
 * Checks the JSON form of the application's records: enumerations, mapping entries, dictionary
 * groups, settings, redaction and restore results, and installed model metadata. Many tests
 * compare written text byte for byte with a literal or a stored file, then read text back and
 * compare values or messages. Where one table of English messages serves both readers, the text
 * reader's place is cut off and the rest compared with in_chinese of the English. A further group
 * rebuilds the expected output from simpler writing steps and holds to_text to it for segments and
 * mapping lists.
 */
#include "domain/records_json.h"

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

namespace qr {
namespace {

// Serves both as expected output and as input, and is spliced into the settings text below.
// Comparison is by text, so key order matters as much as the values.
constexpr const char* kDefaultRules =
    R"({"orgPerson":true,"contact":true,"amount":true,"tech":true,"sharedMapping":true,)"
    R"("placeholderStyle":"hex","keepAmountUnit":true})";

// The compact text of untouched settings. A field that is added, renamed, moved or given another
// default must be changed here and in the stored pretty file together.
std::string default_settings_compact() {
  return std::string(
             R"({"version":1,"strictOfflineMode":false,"customModelSourceUrl":null,)"
             R"("offlineModelEnabled":true,"modelSelectMode":"single","enabledModelIds":["tessfold"],)"
             R"("computePreference":"auto","autoCheckUpdates":true,"acceptedDisclaimerVersion":0,)"
             R"("onboardingCompleted":false,"rules":)") +
         kDefaultRules +
         R"(,"appendGuardPrompt":true,"highlightRestored":true,"autoOpenFolder":true,)"
         R"("autoAddModelTerms":false,"themeMode":"system","customExportDir":null,)"
         R"("scrubOfficeMetadata":true,"globalShortcutEnabled":true,"globalShortcut":"Alt+Shift+R",)"
         R"("activeProfileId":"default"})";
}

std::string read_file(const std::string& path) {
  // Binary mode keeps line endings as they are on disk, which a byte comparison needs. A file that
  // cannot be opened gives an empty string and no error.
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Takes each value through three readings: the quoted name, the object form with a null value, and
// a parsed tree. A failed ASSERT leaves only this helper, so the calls for the other enumerations
// still run.
template <class E, std::size_t N>
void expect_enum_round_trips(const std::array<E, N>& values) {
  for (E v : values) {
    const std::string text = json::to_text(v);
    EXPECT_EQ(text, "\"" + std::string(json_name(v)) + "\"");
    auto back = json::from_text<E>(text);
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(*back, v) << text;
    auto obj = json::from_text<E>("{\"" + std::string(json_name(v)) + "\":null}");
    ASSERT_TRUE(obj) << obj.error();
    EXPECT_EQ(*obj, v);
    auto tree = json::from_value<E>(nlohmann::json(std::string(json_name(v))));
    ASSERT_TRUE(tree) << tree.error();
    EXPECT_EQ(*tree, v);
  }
}

TEST(RecordsJson, EveryEnumerationRoundTrips) {
  expect_enum_round_trips(kAllEntityCategories);
  expect_enum_round_trips(kAllMatchSources);
  expect_enum_round_trips(kAllPlaceholderStyles);
  expect_enum_round_trips(kAllModelSelectModes);
  expect_enum_round_trips(kAllComputePreferences);
  expect_enum_round_trips(kAllThemeModes);
  expect_enum_round_trips(kAllInstallOrigins);
  expect_enum_round_trips(kAllVerificationStatuses);
  // Provider kinds are checked in the writing direction only. Their texts are joined without a
  // separator, so the literal fixes both the names and the order of the table.
  std::string providers;
  for (auto k : kAllExecutionProviderKinds) providers += json::to_text(k);
  EXPECT_EQ(providers, R"("coreml""metal""directml""cuda""cpu")");
}

TEST(RecordsJson, EnumerationReadErrors) {
  struct Case {
    const char* text;
    std::string error;
  };
  // Turns a reading into one string, so that success and failure fit the same table column.
  auto category = [](const char* text) {
    auto r = json::from_text<EntityCategory>(text);
    return r ? std::string("(ok)") : r.error();
  };
  const std::string kCategories =
      "应为 org、person、project、term、phone、id_card、bank_card、credit_code、email、address、"
      "amount、doc_no、secret、ip、domain 之一";
  // Names must match exactly: other capitals, a hyphen or camel case are refused. The place is the
  // closing quote, so "Id_card", seven letters between quotes, reports column 9 and "idCard"
  // column 8.
  const Case cases[] = {
      {"\"id_card\"", "(ok)"},
      {"\"Id_card\"", "未知的取值 Id_card，" + kCategories + "（第 1 行第 9 列）"},
      {"\"id-card\"", "未知的取值 id-card，" + kCategories + "（第 1 行第 9 列）"},
      {"\"idCard\"", "未知的取值 idCard，" + kCategories + "（第 1 行第 8 列）"},
      {"\"ID_CARD\"", "未知的取值 ID_CARD，" + kCategories + "（第 1 行第 9 列）"},
      {"5", "类型不符：应为枚举 EntityCategory 的取值，实为整数 5（第 1 行第 1 列）"},
      {"null", "类型不符：应为枚举 EntityCategory 的取值，实为空值 null（第 1 行第 4 列）"},
  };
  for (const auto& c : cases) EXPECT_EQ(category(c.text), c.error) << c.text;

  auto style = json::from_text<PlaceholderStyle>("\"Hex\"");
  EXPECT_EQ(style.error(), "未知的取值 Hex，应为 hex、lenticular 之一（第 1 行第 5 列）");
  // From a tree the same mistake is told in English, with the names in backticks and no place.
  auto theme = json::from_value<ThemeMode>(nlohmann::json("Dark"));
  EXPECT_EQ(theme.error(), "unknown variant `Dark`, expected one of `system`, `light`, `dark`");
  EXPECT_FALSE(json::from_text<InstallOrigin>("\"manual-import\""));
  EXPECT_FALSE(json::from_text<VerificationStatus>("\"Verified\""));
}

TEST(RecordsJson, MappingEntryExamples) {
  // The exact text to_text must give for an entry without confidence: the key is left out
  // altogether.
  const std::string plain =
      R"({"token":"〔企01〕","orig":"甲公司","category":"org","source":"dict"})";
  auto e = json::from_text<MappingEntry>(plain);
  ASSERT_TRUE(e) << e.error();
  EXPECT_FALSE(e->confidence);
  EXPECT_EQ(json::to_text(*e), plain);

  // A null confidence means the same as a missing one, and the unknown key note is dropped, so
  // writing the entry gives the plain text again.
  auto with_null = json::from_text<MappingEntry>(
      R"({"token":"〔企01〕","orig":"甲公司","category":"org","source":"dict","confidence":null,"note":"x"})");
  ASSERT_TRUE(with_null) << with_null.error();
  EXPECT_EQ(json::to_text(*with_null), plain);

  // The integer 1 is accepted for a float field and comes back as 1.0, so a round trip keeps the
  // value but not the spelling.
  auto one = json::from_text<MappingEntry>(
      R"({"token":"t","orig":"o","category":"person","source":"model","confidence":1})");
  ASSERT_TRUE(one) << one.error();
  EXPECT_EQ(one->confidence, 1.0f);
  EXPECT_EQ(json::to_text(*one),
            R"({"token":"t","orig":"o","category":"person","source":"model","confidence":1.0})");

  struct Case {
    const char* text;
    const char* error;
  };
  // The second case lacks both token and source; the message names token, the earlier field. A
  // confidence given as a string is refused even though it spells a number.
  const Case cases[] = {
      {R"({"token":"t","category":"org","source":"dict"})", "missing field `orig`"},
      {R"({"orig":"o","category":"org"})", "missing field `token`"},
      {R"({"token":"t","orig":"o","category":"org","source":"dict","confidence":"0.9"})",
       "invalid type: string \"0.9\", expected f32"},
      {R"({"token":"a","token":"b","orig":"o","category":"org","source":"dict"})",
       "duplicate field `token`"},
  };
  for (const auto& c : cases) {
    auto r = json::from_text<MappingEntry>(c.text);
    // Must stop the test on an unexpected success, since error() is read next.
    ASSERT_FALSE(r) << c.text;
    // Cuts the message before the bracket that opens the place. Without a bracket, find returns
    // npos and substr keeps the whole message.
    EXPECT_EQ(r.error().substr(0, r.error().find("（第 ")), json::in_chinese(c.error));
  }
  // From a value tree, a repeated key is its last value (the bridge reads text and refuses it).
  auto tree = json::from_value<MappingEntry>(nlohmann::json::parse(
      R"({"token":"a","token":"b","orig":"o","category":"org","source":"dict"})"));
  ASSERT_TRUE(tree) << tree.error();
  EXPECT_EQ(tree->token, "b");
  // The array form, as a list.
  auto list = json::from_text<std::vector<MappingEntry>>(R"([["t","o","ip","regex"]])");
  ASSERT_TRUE(list) << list.error();
  EXPECT_EQ(list->at(0).category, EntityCategory::ip);
  // The first bad element fails the whole list.
  EXPECT_FALSE(json::from_text<std::vector<MappingEntry>>(
      R"([{"token":"t","orig":"o","category":"org","source":"dict"},{"token":1}])"));
}

TEST(RecordsJson, DictGroupDocInputAndRuleConfig) {
  // Missing aliases and autoAdded get an empty list and false, and both are written out. Leaving
  // aliases out is allowed, but giving it as null is a type error, as the next check shows.
  auto g = json::from_text<DictGroup>(R"({"primary":"甲公司","category":"org"})");
  ASSERT_TRUE(g) << g.error();
  EXPECT_EQ(json::to_text(*g),
            R"({"primary":"甲公司","aliases":[],"category":"org","autoAdded":false})");
  EXPECT_EQ(
      json::from_text<DictGroup>(R"({"primary":"a","aliases":null,"category":"org"})").error(),
      "类型不符：应为数组，实为空值 null（第 1 行第 29 列）");
  EXPECT_EQ(json::from_text<DictGroup>(R"({"primary":"a"})").error(),
            "缺少字段 category（第 1 行第 15 列）");

  // The empty content counts as present. Only a missing key is an error, as the check with no name
  // shows.
  auto d = json::from_value<std::vector<DocInput>>(
      nlohmann::json::parse(R"([{"id":"1","name":"a.txt","content":""}])"));
  ASSERT_TRUE(d) << d.error();
  EXPECT_EQ(d->at(0).content, "");
  EXPECT_EQ(json::from_value<DocInput>(nlohmann::json::parse(R"({"id":"1","content":""})")).error(),
            "missing field `name`");

  EXPECT_EQ(json::to_text(RuleConfig{}), kDefaultRules);
  auto rules = json::from_text<RuleConfig>(kDefaultRules);
  ASSERT_TRUE(rules) << rules.error();
  EXPECT_EQ(*rules, RuleConfig{});
  // RuleConfig{} has a value for keepAmountUnit, yet reading rules without that key fails; a
  // stored rules object is not filled up from defaults. The place is the closing brace.
  EXPECT_EQ(
      json::from_text<RuleConfig>(
          R"({"orgPerson":true,"contact":true,"amount":true,"tech":true,"sharedMapping":true,"placeholderStyle":"hex"})")
          .error(),
      "缺少字段 keepAmountUnit（第 1 行第 105 列）");
  auto lenticular = json::from_text<RuleConfig>(
      R"({"orgPerson":false,"contact":true,"amount":true,"tech":true,"sharedMapping":true,"placeholderStyle":"lenticular","keepAmountUnit":true})");
  ASSERT_TRUE(lenticular) << lenticular.error();
  EXPECT_EQ(brackets(lenticular->placeholderStyle).open, "【");
  // Numbers are not taken for booleans. Only part of the message is looked for, so its column is
  // left open.
  EXPECT_NE(json::from_text<RuleConfig>(R"({"orgPerson":1})")
                .error()
                .find("类型不符：应为布尔值，实为整数 1"),
            std::string::npos);
}

TEST(RecordsJson, DefaultSettingsGolden) {
  EXPECT_EQ(json::to_text(AppSettings::default_settings()), default_settings_compact());
  const std::string pretty = json::to_text(AppSettings::default_settings(), json::Layout::pretty);
  // The stored file must match in every byte, so indentation, line endings and even a final
  // newline count.
  EXPECT_EQ(pretty, read_file(std::string(QR_TEST_DATA_DIR) + "/domain/settings_default.json"));
  auto back = json::from_text<AppSettings>(pretty);
  ASSERT_TRUE(back) << back.error();
  // Compares the texts and not only the values, which shows that reading the pretty form loses
  // nothing the writer puts out.
  EXPECT_EQ(json::to_text(*back, json::Layout::pretty), pretty);
}

TEST(RecordsJson, SettingsReadingRules) {
  struct Case {
    const char* text;
    const char* error;  // nullptr: reads
  };
  // Every settings field may be missing, so both {} and [] read as the defaults. Null is fine for
  // customExportDir, which may be empty, but refused for a flag or for rules. A rules object that
  // is present must be complete.
  const Case cases[] = {
      {"{}", nullptr},
      {"[]", nullptr},
      {R"({"enabledModelIds":[]})", nullptr},
      {R"({"customExportDir":""})", nullptr},
      {R"({"customExportDir":null})", nullptr},
      {R"({"themeMode":{"dark":null}})", nullptr},
      {R"({"version":7,"unknown":{"x":[1,2]}})", nullptr},
      {R"({"strictOfflineMode":null})", "invalid type: null, expected a boolean"},
      {R"({"version":-1})", "invalid value: integer `-1`, expected u32"},
      {R"({"version":1.5})", "invalid type: floating point `1.5`, expected u32"},
      {R"({"acceptedDisclaimerVersion":4294967296})",
       "invalid value: integer `4294967296`, expected u32"},
      {R"({"themeMode":"Dark"})",
       "unknown variant `Dark`, expected one of `system`, `light`, `dark`"},
      {R"({"modelSelectMode":"both"})", "unknown variant `both`, expected `single` or `multi`"},
      {R"({"computePreference":"gpu"})", "unknown variant `gpu`, expected `auto` or `cpu_only`"},
      {R"({"rules":{"orgPerson":true}})", "missing field `contact`"},
      {R"({"rules":null})", "invalid type: null, expected struct RuleConfig"},
      {"7", "invalid type: integer `7`, expected struct AppSettings"},
  };
  // Each text goes through both readers, which must agree on the value or on the reason for
  // refusing it.
  for (const auto& c : cases) {
    auto text = json::from_text<AppSettings>(c.text);
    auto tree = json::from_value<AppSettings>(nlohmann::json::parse(c.text));
    if (c.error == nullptr) {
      // The message after << is built only when the check fails, so error() is not touched on a
      // result that holds a value.
      EXPECT_TRUE(text) << c.text << ": " << text.error();
      EXPECT_TRUE(tree) << c.text << ": " << tree.error();
      // EXPECT does not stop the test, so both results are checked again before they are
      // dereferenced.
      if (text && tree) {
        EXPECT_EQ(*text, *tree) << c.text;
      }
    } else {
      ASSERT_FALSE(text) << c.text;
      EXPECT_EQ(text.error().substr(0, text.error().find("（第 ")), json::in_chinese(c.error));
      ASSERT_FALSE(tree) << c.text;
      // The tree reader gives no place, so its message is compared whole.
      EXPECT_EQ(tree.error(), c.error);
    }
  }
  EXPECT_EQ(*json::from_text<AppSettings>("{}"), AppSettings::default_settings());
  EXPECT_EQ(*json::from_text<AppSettings>("[]"), AppSettings::default_settings());
  // Values that are given but empty must survive: an empty model list does not fall back to the
  // default model, and an empty export folder stays different from null. The version is kept as
  // read, and the unknown key x is gone after writing.
  auto empty = json::from_text<AppSettings>(
      R"({"enabledModelIds":[],"customExportDir":"","version":7,"x":1})");
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->enabledModelIds.empty());
  EXPECT_EQ(empty->customExportDir, "");
  const std::string written = json::to_text(*empty);
  EXPECT_NE(written.find(R"("version":7,)"), std::string::npos);
  EXPECT_NE(written.find(R"("customExportDir":"",)"), std::string::npos);
  EXPECT_NE(written.find(R"("enabledModelIds":[],)"), std::string::npos);
  EXPECT_EQ(written.find("\"x\""), std::string::npos);
  EXPECT_EQ(json::from_text<AppSettings>(R"({"themeMode":{"dark":null}})")->themeMode,
            ThemeMode::dark);
}

TEST(RecordsJson, EmptyBatchAndResultRecords) {
  BatchRedactionOutput out;
  // A result with nothing in it still writes every list as [] and every count as 0, so a consumer
  // finds all the keys.
  out.results.push_back(DocRedactionResult{"d1", "", {}, {}, {}, {}, {}});
  EXPECT_EQ(json::to_text(out),
            R"({"results":[{"docId":"d1","redactedText":"","segments":[],"mappings":[],)"
            R"("secretHits":[],"discoveredTerms":[],"layerStats":{"dictCount":0,"regexCount":0,)"
            R"("modelCount":0,"lowConfidenceCount":0}}],"globalMappings":[],"discoveredTerms":[],)"
            R"("activeInferenceBackends":[],"modelWarnings":[]})");

  // Each segment opens with a kind key that tells the alternatives apart. The first token has no
  // confidence and leaves the key out; the second writes it last.
  const std::vector<RedactedSegment> segments = {
      PlainSegment{"联系人："},
      TokenSegment{"〔企01〕", "甲公司", EntityCategory::org, MatchSource::dict, std::nullopt},
      TokenSegment{"〔人01〕", "张三", EntityCategory::person, MatchSource::model, 0.55f}};
  EXPECT_EQ(
      json::to_text(segments),
      R"([{"kind":"plain","text":"联系人："},)"
      R"({"kind":"token","token":"〔企01〕","orig":"甲公司","category":"org","source":"dict"},)"
      R"({"kind":"token","token":"〔人01〕","orig":"张三","category":"person","source":"model","confidence":0.55}])");

  // Here the missing reason is written as null, unlike a token's confidence, whose key disappears.
  // Which form applies depends on the record, so changing one changes the text a consumer sees.
  EXPECT_EQ(
      json::to_text(ActiveModelBackendInfo{"m", ExecutionProviderKind::cpu, false, std::nullopt}),
      R"({"modelId":"m","activeProvider":"cpu","fellBackToCpu":false,"fallbackReason":null})");

  // The four trailing ones are the exact, fuzzy, unknown and ambiguous counts, in the order they
  // are written. They are plain members set by the caller here, not worked out from the segments.
  DocRestoreResult restore{"d", "甲公司 〔企 01〕〔号04〕〔人01〕", {}, 1, 1, 1, 1};
  // One segment of each kind, plain included. The fuzzy one keeps both the text as found, with its
  // stray blank, and the token it was matched to; its key is spelled expected_token, unlike the
  // camel-case keys around it.
  restore.segments = {RestoredSegment{"〔企01〕", "甲公司"}, PlainSegment{" "},
                      FuzzySegment{"〔企 01〕", "〔企01〕", "甲公司"}, UnknownSegment{"〔号04〕"},
                      AmbiguousSegment{"〔人01〕", "〔人01〕", {"张三", "李四"}}};
  EXPECT_EQ(
      json::to_text(restore),
      R"({"docId":"d","restoredText":"甲公司 〔企 01〕〔号04〕〔人01〕","segments":[)"
      R"({"kind":"restored","token":"〔企01〕","orig":"甲公司"},{"kind":"plain","text":" "},)"
      R"({"kind":"fuzzy","raw":"〔企 01〕","expected_token":"〔企01〕","orig":"甲公司"},)"
      R"({"kind":"unknown","raw":"〔号04〕"},)"
      R"({"kind":"ambiguous","raw":"〔人01〕","token":"〔人01〕","candidates":["张三","李四"]}],)"
      R"("exactCount":1,"fuzzyCount":1,"unknownCount":1,"ambiguousCount":1})");

  // The error key is left out when there is no error and comes last when there is one.
  EXPECT_EQ(json::to_text(DocumentMetadataSummary{"/tmp/a.docx", "a.docx", {}, 0, std::nullopt}),
            R"({"docPath":"/tmp/a.docx","docName":"a.docx","items":[],"totalCount":0})");
  EXPECT_EQ(json::to_text(DocumentMetadataSummary{"/tmp/b.pdf", "b.pdf", {}, 0, "无法检查"}),
            R"({"docPath":"/tmp/b.pdf","docName":"b.pdf","items":[],"totalCount":0,)"
            R"("error":"无法检查"})");
  // What the export does with each item is always written, after the three keys it always had.
  EXPECT_EQ(json::to_text(HiddenMetadataItem{"author", "作者", "张三", MetadataHandling::scrubbed}),
            R"({"kind":"author","label":"作者","detail":"张三","handling":"scrubbed"})");
  EXPECT_EQ(json::to_text(
                HiddenMetadataItem{"comments", "批注", "批注 1 条", MetadataHandling::redacted}),
            R"({"kind":"comments","label":"批注","detail":"批注 1 条","handling":"redacted"})");
  EXPECT_EQ(json::to_text(HiddenMetadataItem{"pictures", "图片", "图片 1 张",
                                             MetadataHandling::unrewritable}),
            R"({"kind":"pictures","label":"图片","detail":"图片 1 张","handling":"unrewritable"})");
  EXPECT_EQ(json::to_text(DiscoveredTerm{"乙公司", EntityCategory::org}),
            R"({"text":"乙公司","category":"org"})");
}

// The segments' field-by-field form through the generic writer: the reference the compact
// segment writer is held to, byte for byte.
struct GenericSegmentWriter {
  // Refers to the caller's writer, which must outlive this object. Each overload writes only the
  // members, so the caller opens and closes the object around it. Because std::visit needs a call
  // for each alternative, a new segment kind without a matching overload will not compile.
  json::Writer& w;
  void operator()(const PlainSegment& s) const {
    w.field("kind", "plain");
    w.field("text", s.text);
  }
  void operator()(const TokenSegment& s) const {
    w.field("kind", "token");
    w.field("token", s.token);
    w.field("orig", s.orig);
    w.field("category", s.category);
    w.field("source", s.source);
    // Has to mirror the record's rule: without a value there is no key, not a null.
    if (s.confidence) w.field("confidence", *s.confidence);
  }
  void operator()(const RestoredSegment& s) const {
    w.field("kind", "restored");
    w.field("token", s.token);
    w.field("orig", s.orig);
  }
  void operator()(const FuzzySegment& s) const {
    w.field("kind", "fuzzy");
    w.field("raw", s.raw);
    w.field("expected_token", s.expected_token);
    w.field("orig", s.orig);
  }
  void operator()(const UnknownSegment& s) const {
    w.field("kind", "unknown");
    w.field("raw", s.raw);
  }
  void operator()(const AmbiguousSegment& s) const {
    w.field("kind", "ambiguous");
    w.field("raw", s.raw);
    w.field("token", s.token);
    w.field("candidates", s.candidates);
  }
};

// Works for both the redacted and the restored variant, since one visitor covers the alternatives
// of each. The array and object brackets come from here, and take hands over the finished text.
template <class Segment>
std::string generic_segments(const std::vector<Segment>& segments) {
  json::Writer w;
  w.begin_array();
  for (const Segment& s : segments) {
    w.begin_object();
    std::visit(GenericSegmentWriter{w}, s);
    w.end_object();
  }
  w.end_array();
  return w.take();
}

TEST(RecordsJson, CompactSegmentsMatchTheGenericWriter) {
  // Chosen to reach the different escape paths: nothing to escape, quotes and backslashes, control
  // characters, broken UTF-8 and characters of several bytes. The explicit length 13 keeps the
  // text with the NUL whole, as it would otherwise end after "nul".
  const std::vector<std::string> texts = {"",
                                          "联系人：",
                                          "a\"b\\c",
                                          std::string("nul\0tab\tline\n", 13),
                                          "\x7f\x1f\b\f\r",
                                          "bad \xe6\x96 utf-8 \xff",
                                          "\xf0\x9f\x98\x80 and é",
                                          "〔人01〕"};
  const std::vector<std::optional<float>> confidences = {std::nullopt, 0.55f, 1.0f, 0.0f, 1e-7f};
  std::vector<RedactedSegment> redacted;
  std::vector<RestoreSegment> restored;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    const std::string& a = texts[i];
    // Shifting by 3 and by 5 among eight texts gives each segment three different strings, and
    // over the whole loop every text takes its turn in each field.
    const std::string& b = texts[(i + 3) % texts.size()];
    redacted.push_back(PlainSegment{a});
    restored.push_back(PlainSegment{a});
    restored.push_back(RestoredSegment{a, b});
    restored.push_back(FuzzySegment{a, b, texts[(i + 5) % texts.size()]});
    restored.push_back(UnknownSegment{b});
    // An empty candidate list and one with three entries check both forms of the nested array.
    restored.push_back(AmbiguousSegment{a, b, {}});
    restored.push_back(AmbiguousSegment{b, a, {a, texts[(i + 5) % texts.size()], b}});
    for (EntityCategory c : kAllEntityCategories) {
      for (MatchSource source : kAllMatchSources) {
        redacted.push_back(
            TokenSegment{a, b, c, source, confidences[(i + redacted.size()) % confidences.size()]});
      }
    }
  }
  EXPECT_EQ(json::to_text(redacted), generic_segments(redacted));
  // Builds mapping entries from the same tokens, so that the mapping list is tested with the same
  // difficult strings.
  std::vector<MappingEntry> mappings;
  for (const RedactedSegment& s : redacted) {
    if (const auto* t = std::get_if<TokenSegment>(&s)) {
      mappings.push_back({t->token, t->orig, t->category, t->source, t->confidence});
    }
  }
  json::Writer generic_mappings;
  generic_mappings.begin_array();
  for (const MappingEntry& e : mappings) {
    generic_mappings.begin_object();
    // A mapping entry has a token segment's members in the same order but no kind key. It is
    // therefore written as a token here, and the tag is cut out afterwards.
    GenericSegmentWriter{generic_mappings}(
        TokenSegment{e.token, e.orig, e.category, e.source, e.confidence});
    generic_mappings.end_object();
  }
  generic_mappings.end_array();
  std::string expected = generic_mappings.take();
  // This search can hit only real tags: inside a string value the quotes would be written with
  // backslashes and not match. After an erase the search goes on from the same position.
  for (std::size_t at = 0; (at = expected.find(R"("kind":"token",)", at)) != std::string::npos;) {
    expected.erase(at, std::string_view(R"("kind":"token",)").size());
  }
  EXPECT_EQ(json::to_text(mappings), expected);
  EXPECT_EQ(json::to_text(restored), generic_segments(restored));
  // Segments inside a record, after other members, still get their separators.
  DocRestoreResult doc{"d", "x", restored, 1, 2};
  const std::string text = json::to_text(doc);
  EXPECT_NE(text.find(generic_segments(restored)), std::string::npos);
  // Comparing two writers would not show a mistake they share, so an independent parser confirms
  // that the result is valid JSON, broken UTF-8 in the input included.
  EXPECT_TRUE(nlohmann::json::accept(json::to_text(redacted)));
}

// A document's token segments are written knowing which of its mapping pairs need no escape;
// what is written stays the segment list's own text, whatever the pairs and segments hold.
TEST(RecordsJson, DocumentSegmentsMatchTheirListWrittenAlone) {
  // Some of these need no escape, while others hold a quote, a newline or cut-off UTF-8, so the
  // mapping list contains pairs of both sorts.
  const std::vector<std::string> texts = {"〔人01〕", "张三",       "a\"b",     "bad \xe6\x96",
                                          "",         "〔人01〕\n", "〔企02〕", "星河科技有限公司"};
  std::vector<MappingEntry> mappings;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    // Each text is the token of one entry and the original of the entry before it, with the last
    // wrapping round to the first.
    mappings.push_back({texts[i], texts[(i + 1) % texts.size()], EntityCategory::person,
                        MatchSource::dict, std::nullopt});
  }
  // The same token again with another original: the first entry speaks for the token.
  mappings.push_back({texts[0], texts[3], EntityCategory::org, MatchSource::regex, 0.5f});
  std::vector<RedactedSegment> segments;
  // Pairs every token with every original, 64 pairs in all. Only 8 of them agree with the first
  // entry listed for their token; in the others the segment's original differs, so text taken from
  // the mapping by token alone would be wrong.
  for (const std::string& token : texts) {
    for (const std::string& orig : texts) {
      segments.push_back(PlainSegment{orig});
      segments.push_back(
          TokenSegment{token, orig, EntityCategory::org, MatchSource::regex, std::nullopt});
      segments.push_back(
          TokenSegment{token, orig, EntityCategory::person, MatchSource::dict,
                       token.size() % 2 ? std::optional<float>(0.25f) : std::nullopt});
    }
  }
  // The second round lists no mappings at all, so every token is one the document's list does not
  // know.
  for (const auto& listed : {mappings, std::vector<MappingEntry>{}}) {
    DocRedactionResult doc;
    doc.docId = "d";
    doc.segments = segments;
    doc.mappings = listed;
    const std::string text = json::to_text(doc);
    // Searching with the keys on both sides makes the whole list match; a list with extra or
    // missing segments would not fit between them.
    EXPECT_NE(text.find(R"("segments":)" + json::to_text(segments) + R"(,"mappings":)"),
              std::string::npos);
  }
}

// The batch's mapping list is copied from a document's list when the two are the same; the reply
// reads exactly as if it had been written afresh, whichever document (if any) it matches.
TEST(RecordsJson, BatchMappingsCopiedFromAnEqualDocumentListReadTheSame) {
  const MappingEntry a{"〔人01〕", "张三", EntityCategory::person, MatchSource::dict, std::nullopt};
  // The quote and newline in the original need escapes, so a copied list must carry them over
  // already escaped and not escape them again.
  const MappingEntry b{"〔企01〕", "a\"b\n", EntityCategory::org, MatchSource::model, 0.5f};
  // Differs from b in its confidence alone. Lists compared without that member would count as
  // equal, and the wrong number would be copied.
  MappingEntry b_other_confidence = b;
  b_other_confidence.confidence = 0.25f;
  // Only the id and the mapping list vary between documents; text and segments stay the same, so a
  // difference in the reply comes from the lists.
  auto doc = [](const std::string& id, std::vector<MappingEntry> mappings) {
    DocRedactionResult d;
    d.docId = id;
    d.redactedText = "〔人01〕";
    d.segments = {
        TokenSegment{"〔人01〕", "张三", EntityCategory::person, MatchSource::dict, std::nullopt}};
    d.mappings = std::move(mappings);
    return d;
  };
  struct Case {
    const char* name;
    std::vector<DocRedactionResult> results;
    std::vector<MappingEntry> global;
  };
  // The whole list may be held by the first document, by a later one or by none. The near misses
  // matter most: the same tokens with another confidence and the same entries in another order
  // must not count as equal. With nothing to list, an empty list must still be written as [].
  const std::vector<Case> cases = {
      {"one document, its own list", {doc("d1", {a, b})}, {a, b}},
      {"the second document's list", {doc("d1", {a}), doc("d2", {a, b})}, {a, b}},
      {"after a document without tokens", {doc("d1", {}), doc("d2", {b})}, {b}},
      {"no document holds the whole list", {doc("d1", {a}), doc("d2", {b})}, {a, b}},
      {"same tokens, another confidence", {doc("d1", {a, b_other_confidence})}, {a, b}},
      {"same entries in another order", {doc("d1", {b, a})}, {a, b}},
      {"nothing to list", {doc("d1", {})}, {}},
  };
  for (const Case& c : cases) {
    BatchRedactionOutput out;
    out.results = c.results;
    out.globalMappings = c.global;
    out.modelWarnings = {"警告"};
    // Puts the expected reply together from parts written on their own: each document, then the
    // global list. Because that list is written separately here, the comparison holds whether or
    // not the batch writer copied it.
    std::string expected = R"({"results":[)";
    for (std::size_t i = 0; i < c.results.size(); ++i) {
      expected += (i ? "," : "") + json::to_text(c.results[i]);
    }
    expected += R"(],"globalMappings":)" + json::to_text(c.global) +
                R"(,"discoveredTerms":[],"activeInferenceBackends":[],"modelWarnings":["警告"]})";
    EXPECT_EQ(json::to_text(out), expected) << c.name;
  }
}

TEST(RecordsJson, OfflineModelInfoWritesEveryKey) {
  // Only id and name are set. Every other key still appears: texts as "", numbers as 0, flags as
  // false and optional values as null.
  OfflineModelInfo row;
  row.id = "tessfold";
  row.name = "基线";
  EXPECT_EQ(json::to_text(row),
            R"({"id":"tessfold","name":"基线","size":"","ramMb":0,"runtime":"","badge":"",)"
            R"("badgeRec":false,"desc":"","installed":false,"enabled":false,"localPath":null,)"
            R"("installOrigin":null,"verificationStatus":null,"downloadAvailable":false,)"
            R"("artifactFilename":null,"expectedBytes":null,"expectedSha256":null,)"
            R"("installedAt":null,"engineReady":false,"engineNote":null})");
  row.installOrigin = InstallOrigin::manual_import;
  // Larger than a 32-bit integer can hold, whose limit is 4294967295, so a narrower size field
  // would show up as a changed number.
  row.expectedBytes = 123456789012ull;
  const std::string text = json::to_text(row);
  EXPECT_NE(text.find(R"("installOrigin":"manual_import")"), std::string::npos);
  EXPECT_NE(text.find(R"("expectedBytes":123456789012,)"), std::string::npos);
}

TEST(RecordsJson, InstalledMetadataFileIsByteExact) {
  const std::string golden = read_file(std::string(QR_TEST_DATA_DIR) + "/domain/installed.json");
  // A missing file reads as empty text, and this check reports that directly instead of leaving a
  // parse error to explain it.
  ASSERT_FALSE(golden.empty());
  auto meta = parse_installed_metadata(golden);
  ASSERT_TRUE(meta) << meta.error();
  EXPECT_EQ(meta->installOrigin, InstallOrigin::downloaded);
  EXPECT_EQ(meta->primaryFile, "onnx/model.int8.onnx");
  // Parsing and writing must give back the stored bytes, which fixes key order, indentation and
  // the ending as well as the values.
  EXPECT_EQ(installed_metadata_text(*meta), golden);

  // Values are given in declaration order: id, origin, status, checksum, primary file, time and
  // source address. The two empty ones are written as null, not left out, and the text ends
  // without a newline.
  InstalledModelMetadata bare{"m",
                              InstallOrigin::manual_import,
                              VerificationStatus::unverified_custom,
                              std::nullopt,
                              "model.onnx",
                              "2025-01-31T08:05:09Z",
                              std::nullopt};
  const std::string written = installed_metadata_text(bare);
  EXPECT_EQ(written,
            "{\n  \"modelId\": \"m\",\n  \"installOrigin\": \"manual_import\",\n"
            "  \"verificationStatus\": \"unverified_custom\",\n  \"sha256\": null,\n"
            "  \"primaryFile\": \"model.onnx\",\n  \"installedAt\": \"2025-01-31T08:05:09Z\",\n"
            "  \"sourceUrl\": null\n}");
  // Reading the nulls back gives empty optionals again, so the record equals the one that was
  // written.
  EXPECT_EQ(*parse_installed_metadata(written), bare);

  struct Case {
    std::string text;
    const char* error;  // prefix
  };
  // The last two cases concern what surrounds the object: a letter after the closing brace is
  // refused as trailing characters, and a byte order mark in front is refused as no value at all,
  // even though the rest is the valid stored file.
  const Case cases[] = {
      {R"({"modelId":"m","installOrigin":"builtin","verificationStatus":"builtin","installedAt":"t"})",
       "missing field `primaryFile`"},
      {R"({"modelId":"m","installOrigin":"manual-import","verificationStatus":"builtin","primaryFile":"p","installedAt":"t"})",
       "unknown variant `manual-import`, expected one of `builtin`, `downloaded`, `manual_import`, "
       "`local_scan`"},
      {R"({"modelId":"m","installOrigin":"builtin","verificationStatus":"Verified","primaryFile":"p","installedAt":"t"})",
       "unknown variant `Verified`, expected one of `verified`, `unverified_custom`, `builtin`"},
      {R"({"modelId":"m","modelId":"n","installOrigin":"builtin","verificationStatus":"builtin","primaryFile":"p","installedAt":"t"})",
       "duplicate field `modelId`"},
      {R"({"modelId":"m","installOrigin":"builtin","verificationStatus":"builtin","primaryFile":"p","installedAt":"t"}x)",
       "trailing characters"},
      {"\xEF\xBB\xBF" + golden, "expected value"},
  };
  for (const auto& c : cases) {
    auto r = parse_installed_metadata(c.text);
    ASSERT_FALSE(r) << c.text;
    // The expected text is the message without its place, so the cases need no column numbers.
    EXPECT_EQ(r.error().substr(0, r.error().find("（第 ")), json::in_chinese(c.error));
  }
  // Shows what is tolerated: an unknown key with a nested value, a blank after the object, and a
  // missing checksum and source address. A missing primaryFile, by contrast, was refused above.
  auto extra = parse_installed_metadata(
      R"({"modelId":"m","installOrigin":"builtin","verificationStatus":"builtin","primaryFile":"p","installedAt":"t","note":[1]} )");
  ASSERT_TRUE(extra) << extra.error();
  EXPECT_FALSE(extra->sha256);
}

}  // namespace
}  // namespace qr
