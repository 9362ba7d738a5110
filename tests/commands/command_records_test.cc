/*
 * Pins how the command records are read from JSON and written back. JSON text goes through the
 * same decoder as a real command argument, and refusal turns the result into an error text, empty
 * on acceptance, that the tables can compare. Together the cases fix which keys are required,
 * which may be null or absent, how the positional array form counts its elements, and the exact
 * text of an answer.
 */
#include "commands/command_records.h"

#include <gtest/gtest.h>

#include "app/command_args.h"
#include "domain/json_reader.h"

namespace qr {
namespace {

constexpr const char* kRules =
    R"({"orgPerson":true,"contact":true,"amount":true,"tech":true,"sharedMapping":true,"placeholderStyle":"hex","keepAmountUnit":true})";

std::string with_rules(std::string text) {
  // Each pass replaces one RULES marker by the full rules object. The loop ends because kRules
  // holds no upper-case RULES itself; a marker that occurred in its own replacement would run
  // forever.
  for (std::size_t p; (p = text.find("RULES")) != std::string::npos;) text.replace(p, 5, kRules);
  return text;
}

// Decodes through the same path as a command argument; "" means accepted.
template <class T>
std::string refusal(const std::string& text, T* out = nullptr) {
  // The text alone does not tell the decoder which record to build; the empty type_identity
  // argument carries T.
  auto r = read_command_arg(std::string_view(text), std::type_identity<T>{});
  if (!r) return r.error();
  // out is filled only on success, so after a refusal the caller's record still has its old
  // values.
  if (out != nullptr) *out = std::move(*r);
  return "";
}

TEST(CommandRecords, RedactBatchRequestKeys) {
  // Kept without the outer braces, so a row can append keys before closing the object.
  const std::string base =
      R"("docs":[{"id":"d1","name":"a.txt","content":"张三"}],"whitelist":[],"dictRaw":"","autoDictTerms":[],"rules":RULES,"offlineModelEnabled":true)";
  // The array form fills the ten fields by position. The first six are required, so five elements
  // are refused with their count; the last four may be left off, so six and ten pass and eleven is
  // one too many. Null suits enabledModelIds, computePreference and priorMappings but not
  // sessionTerms. Unknown keys are ignored.
  struct Case {
    std::string json;
    std::string error;  // "" = accepted
  } cases[] = {
      {"{" + base + "}", ""},
      {"{" + base + R"(,"enabledModelIds":null,"computePreference":null})", ""},
      {"{" + base + R"(,"version":3,"extra":{"x":[1]}})", ""},
      {"{" + base + R"(,"computePreference":"gpu"})", "unknown variant `gpu`"},
      {"{" + base + R"(,"sessionTerms":null})", "invalid type: null"},
      {R"({"docs":[],"whitelist":[],"dictRaw":"","autoDictTerms":[],"rules":RULES})",
       "missing field `offlineModelEnabled`"},
      {R"({"whitelist":[],"rules":RULES})", "missing field `docs`"},
      {R"({"docs":null,"whitelist":[],"dictRaw":"","autoDictTerms":[],"rules":RULES,"offlineModelEnabled":true})",
       "invalid type: null"},
      {R"([[],[],"",[],RULES,true])", ""},
      {R"([[],[],"",[],RULES])", "invalid length 5"},
      {R"([[],[],"",[],RULES,true,null,null,[],null])", ""},
      {R"([[],[],"",[],RULES,true,null,null,[],null,null])", "invalid length 11"},
      {"{" + base + R"(,"priorMappings":null})", ""},
      {"{" + base + R"(,"priorMappings":[{"token":"〔人01〕"}]})", "missing field `orig`"},
      {R"("text")", "struct RedactBatchRequest"},
  };
  for (const auto& c : cases) {
    std::string err = refusal<RedactBatchRequest>(with_rules(c.json));
    if (c.error.empty()) {
      EXPECT_EQ(err, "") << c.json;
    } else {
      // The expected text is looked up inside the message, so a row names the part that matters
      // and not the whole wording.
      EXPECT_NE(err.find(c.error), std::string::npos) << c.json << " -> " << err;
    }
  }
}

TEST(CommandRecords, RedactBatchRequestOptionalsAndDefaults) {
  const std::string base =
      R"("docs":[],"whitelist":["甲"],"dictRaw":"x","autoDictTerms":[],"rules":RULES,"offlineModelEnabled":false)";
  RedactBatchRequest absent, empty, listed;
  ASSERT_EQ(refusal<RedactBatchRequest>(with_rules("{" + base + "}"), &absent), "");
  // An absent list must stay apart from the empty one tested below: absent falls back to the
  // preferences, while empty asks for no model.
  EXPECT_FALSE(absent.enabledModelIds.has_value());
  EXPECT_FALSE(absent.computePreference.has_value());
  // sessionTerms has no absent state; a missing key simply gives an empty list.
  EXPECT_TRUE(absent.sessionTerms.empty());
  ASSERT_EQ(
      refusal<RedactBatchRequest>(with_rules("{" + base + R"(,"enabledModelIds":[]})"), &empty),
      "");
  ASSERT_TRUE(empty.enabledModelIds.has_value());
  EXPECT_TRUE(empty.enabledModelIds->empty());
  ASSERT_EQ(
      refusal<RedactBatchRequest>(
          with_rules(
              "{" + base +
              R"(,"enabledModelIds":["m1"],"computePreference":"cpu_only","sessionTerms":[{"primary":"王五","aliases":[],"category":"person","autoAdded":false}]})"),
          &listed),
      "");
  EXPECT_EQ(listed.computePreference, ComputePreference::cpu_only);
  ASSERT_EQ(listed.sessionTerms.size(), 1u);
  EXPECT_EQ(listed.sessionTerms[0].primary, "王五");
}

TEST(CommandRecords, NestedRecordsAndItemForms) {
  struct Case {
    std::string json;
    std::string error;
  } restore_cases[] = {
      {R"({"docId":"a","aiText":"t","mappings":[],"fuzzyConfirmed":false})", ""},
      {R"({"docId":"a","aiText":"t","mappings":[]})", "missing field `fuzzyConfirmed`"},
      {R"({"docId":"a","aiText":"t","mappings":[{"orig":"张三","category":"person","source":"dict"}],"fuzzyConfirmed":true})",
       "missing field `token`"},
  };
  for (const auto& c : restore_cases) {
    std::string err = refusal<RestoreDocRequest>(c.json);
    if (c.error.empty()) {
      EXPECT_EQ(err, "") << c.json;
    } else {
      EXPECT_NE(err.find(c.error), std::string::npos) << c.json << " -> " << err;
    }
  }

  ExportRedactedItem without, with_null, arr;
  ASSERT_EQ(refusal<ExportRedactedItem>(R"({"name":"a","ext":"txt","redactedText":"x"})", &without),
            "");
  ASSERT_EQ(refusal<ExportRedactedItem>(
                R"({"name":"a","ext":"txt","sourcePath":null,"redactedText":"x"})", &with_null),
            "");
  // A missing key and an explicit null both end as no source path, so a page may send either.
  EXPECT_FALSE(without.sourcePath.has_value());
  EXPECT_FALSE(with_null.sourcePath.has_value());
  // Array form: an optional key in the middle takes null.
  ASSERT_EQ(refusal<ExportRedactedItem>(R"(["a","txt",null,"x"])", &arr), "");
  EXPECT_EQ(arr.redactedText, "x");
  // Three elements stop short of redactedText, which is required. The null for sourcePath still
  // counts as an element, hence length 3.
  EXPECT_NE(refusal<ExportRedactedItem>(R"(["a","txt",null])").find("invalid length 3"),
            std::string::npos);
  EXPECT_EQ(refusal<ExportRestoredItem>(R"(["d","a","txt",null,"x",true])"), "");
  // One element less than the row above: fuzzyConfirmed is missing, and no default may stand in
  // for the user's confirmation.
  EXPECT_NE(refusal<ExportRestoredItem>(R"(["d","a","txt",null,"x"])"), "");

  ExportRedactedRequest req;
  ASSERT_EQ(
      refusal<ExportRedactedRequest>(
          R"({"items":[{"name":"a","ext":"docx","sourcePath":"/x/a.docx","redactedText":"r"}],"mappings":[],"autoOpenFolder":false,"scrubOfficeMetadata":false})",
          &req),
      "");
  EXPECT_EQ(req.items[0].sourcePath, "/x/a.docx");
  // The false must arrive as given; if it were lost, the export would follow the preference, which
  // scrubs by default.
  EXPECT_EQ(req.scrubOfficeMetadata, false);
  EXPECT_FALSE(req.rules.has_value());
  EXPECT_NE(refusal<ExportRestoredRequest>(R"({"items":[],"mappings":[]})")
                .find("missing field `autoOpenFolder`"),
            std::string::npos);
}

TEST(CommandRecords, AnswersAreCompactInKeyOrder) {
  // Comparing the whole string fixes the key order, the lack of spaces and the unescaped Chinese.
  // The empty summary below shows that empty fields are written and not dropped.
  EXPECT_EQ(write_command_answer(ExportSummary{"/out/已脱敏", {"/out/已脱敏/a.docx", "/b"}}),
            R"({"outputDir":"/out/已脱敏","exportedPaths":["/out/已脱敏/a.docx","/b"]})");
  EXPECT_EQ(write_command_answer(ExportSummary{}), R"({"outputDir":"","exportedPaths":[]})");
}

}  // namespace
}  // namespace qr
