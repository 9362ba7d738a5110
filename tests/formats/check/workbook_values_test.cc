// The last check reads a workbook's formulas, number formats and defined names as the texts they
// show, finds an original anywhere in them, and rewrites one the way the rewrite would, so that
// what it rewrites still computes and names what the rewrite renamed.
#include "formats/check/workbook_values.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "commands/document_export.h"
#include "formats/check/archive_check.h"
#include "formats/export.h"
#include "formats/leak_check.h"
#include "formats/workbook_name_fixtures.h"
#include "formats/writer_fixture.h"
#include "redactor/engine/apply_mappings.h"
#include "redactor/engine/original_search.h"

namespace qr {
namespace {

namespace fs = std::filesystem;
using writer_testing::entry_data;
using writer_testing::read_zip;
using writer_testing::TempDir;

MappingEntry entry(std::string token, std::string orig, EntityCategory category) {
  return {std::move(token), std::move(orig), category, MatchSource::dict, std::nullopt};
}

// The export's own pieces over a small table: its replacer, and the check that asks it.
struct Tools {
  std::vector<MappingEntry> mappings = {
      entry("〔人01〕", "张三", EntityCategory::person),
      entry("〔人02〕", "王五", EntityCategory::person),
      entry("〔企01〕", "北京星河科技有限公司", EntityCategory::org),
      entry("〔号01〕", "13800138000", EntityCategory::phone)};
  TextSet whitelist;
  RuleConfig rules;
  MappingApplier applier{mappings, whitelist};
  Replacer replacer = redacting_replacer(applier, rules);
  OriginalCheck check = original_check(applier, replacer);
};

const Tools& tools() {
  static const Tools* t = new Tools;
  return *t;
}

TEST(WorkbookValues, AnOriginalAnywhereInAFormulaIsFoundAndRewrittenValidly) {
  using Kind = XmlValueKind;
  struct Case {
    const char* name;
    const char* value;
    Kind kind;
    const char* rewritten;  // "" when the value holds no original
  };
  const Case cases[] = {
      {"a sheet name", "张三的表!B1*3", Kind::kFormula, "'〔人01〕的表'!B1*3"},
      {"a defined name", "SUM(张三名单)", Kind::kFormula, "SUM(_u3014_人01_u3015_名单)"},
      {"another workbook's sheet", "[1]张三!A1", Kind::kFormula, "'[1]〔人01〕'!A1"},
      {"a path and a file name", "'D:\\王五\\[张三.xlsx]Sheet1'!A1", Kind::kFormula,
       "'D:\\〔人02〕\\[〔人01〕.xlsx]Sheet1'!A1"},
      {"a table column", "SUM(表[张三])", Kind::kFormula, "SUM(表[〔人01〕])"},
      {"a name split across literals", "\"王\"&\"五\"", Kind::kFormula, "\"〔人02〕\""},
      {"a number", "IF(A1=13800138000,1,0)", Kind::kFormula, "IF(A1=\"〔号01〕\",1,0)"},
      {"the workbook's own sheet, kept", "张三的表!B1*3", Kind::kFormulaOwnNamesKept, ""},
      {"its own defined name, kept", "SUM(张三名单)", Kind::kFormulaOwnNamesKept, ""},
      {"another workbook's sheet is no own name", "[1]张三!A1", Kind::kFormulaOwnNamesKept,
       "'[1]〔人01〕'!A1"},
      {"a literal beside a kept name", "张三的表!A1&\"张三\"", Kind::kFormulaOwnNamesKept,
       "张三的表!A1&\"〔人01〕\""},
      {"a number format escaped character by character", "[$-804]\\北\\京\"星河科技有限公司\"0",
       Kind::kNumberFormat, "[$-804]\"〔企01〕\"0"},
      {"a number format holding none", "#,##0.00\"元\"", Kind::kNumberFormat, ""},
      {"a defined name", "切片器_张三", Kind::kDefinedName, "切片器__u3014_人01_u3015_"},
      {"a renamed defined name", "_u3014_人01_u3015_名单", Kind::kDefinedName, ""},
      {"a formula holding none", "SUM(A1:B2)*1.5", Kind::kFormula, ""},
      {"a renamed formula", "'〔人01〕的表'!B1&\"〔人02〕\"", Kind::kFormula, ""},
  };
  const OriginalCheck& check = tools().check;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const bool held = *c.rewritten != '\0';
    EXPECT_EQ(check.value_holds(c.value, c.kind).has_value(), held);
    const auto now = check.rewrite_value(c.value, c.kind);
    ASSERT_EQ(now.has_value(), held);
    if (held) {
      EXPECT_EQ(*now, c.rewritten);
      EXPECT_FALSE(check.value_holds(*now, c.kind).has_value());
    }
  }
}

TEST(WorkbookValues, TheWalkTellsWhichValuesAreWrittenInAWorkbooksLanguage) {
  const std::string part =
      "<worksheet><c><f>张三的表!A1</f></c><hyperlinks><hyperlink ref=\"A1\" "
      "location=\"张三的表!A1\" display=\"张三\"/></hyperlinks><x:FmlaLink>$A$1</x:FmlaLink>"
      "<numFmt numFmtId=\"176\" formatCode=\"\\张\"/><c:formatCode>0</c:formatCode>"
      "<definedName name=\"张三名单\">A1</definedName><table name=\"张三表\"/>"
      "<slicer name=\"张三\" cache=\"切片器_张三\"/></worksheet>";
  using Kind = XmlValueKind;
  const std::vector<std::pair<std::string, Kind>> every = {
      {"张三的表!A1", Kind::kFormula},    {"A1", Kind::kAttribute},
      {"张三的表!A1", Kind::kFormula},    {"张三", Kind::kAttribute},
      {"$A$1", Kind::kFormula},           {"176", Kind::kAttribute},
      {"\\张", Kind::kNumberFormat},      {"0", Kind::kNumberFormat},
      {"张三名单", Kind::kDefinedName},   {"A1", Kind::kFormula},
      {"张三表", Kind::kDefinedName},     {"张三", Kind::kAttribute},
      {"切片器_张三", Kind::kDefinedName}};
  for (const bool kept : {false, true}) {
    XmlValueScope scope;
    scope.formula_names = kept ? OwnNames::kKept : OwnNames::kRenamed;
    std::vector<std::pair<std::string, Kind>> got;
    ASSERT_TRUE(visit_xml_values(part, &scope, [&](std::string_view v, Kind k) {
      got.emplace_back(v, k);
      return true;
    }));
    auto want = every;
    for (auto& [v, k] : want) {
      if (kept && k == Kind::kFormula) k = Kind::kFormulaOwnNamesKept;
    }
    EXPECT_EQ(got, want) << kept;
  }
}

// A part whose bytes split a text a formula or number format shows is looked at closely even when
// no original stands in them as written; a part that splits none is not.
TEST(WorkbookValues, APartThatSplitsAShownTextIsLookedAtClosely) {
  const std::pair<const char*, bool> parts[] = {
      {"<numFmt formatCode=\"[$-804]\\北\\京&quot;星河科技有限公司&quot;0\"/>", true},
      {"<f>\"王\"&amp;\"五\"</f>", true},
      {"<f>&quot;王&quot; &amp; &quot;五&quot;</f>", true},
      {"<f>'O''Neil'!A1</f>", true},
      {"<f>A1&amp;\"五\"</f><numFmt formatCode=\"0.00\"/>", false},
      {"<t>王&amp;五</t>", false},
  };
  const OriginalCheck& check = tools().check;
  for (const auto& [part, split] : parts) {
    EXPECT_EQ(may_split_shown_text(part), split) << part;
    EXPECT_EQ(check.may_hold(part), split) << part;
  }
  // What such a part shows is found.
  EXPECT_TRUE(check.xml_holds(parts[0].first, nullptr).value().has_value());
  EXPECT_TRUE(check.xml_holds(parts[1].first, nullptr).value().has_value());
}

// A workbook whose rewrite changed nothing (as if it knew none of these places): the check alone
// rewrites every name, and names each alike wherever it stands, so the references still hold.
// With the scrub flag off the workbook's own sheet and defined names are kept, and so are the
// references to them.
TEST(WorkbookValues, TheCheckAloneRenamesAlikeWhatItFinds) {
  TempDir dir("qr_workbook_values");
  const fs::path source = dir / "source.xlsx";
  testing::write_file(source.string(), testing::sheet_names_xlsx());
  const Replacer unchanged;
  struct Case {
    bool scrub;
    std::vector<std::pair<const char*, const char*>> holds;
  };
  const Case cases[] = {
      {true,
       {{"xl/workbook.xml", "<sheet name=\"〔人01〕的表\""},
        {"xl/workbook.xml", "<definedName name=\"_u3014_人01_u3015_名单\">"},
        {"xl/worksheets/sheet1.xml", "<f>&apos;〔人01〕的表&apos;!B1*3</f>"},
        {"xl/worksheets/sheet1.xml", "<f>SUM(_u3014_人01_u3015_名单)</f>"},
        {"xl/worksheets/sheet1.xml", "<f>&apos;[1]〔人01〕&apos;!A1*2</f>"},
        {"xl/externalLinks/externalLink1.xml", "<sheetName val=\"〔人01〕\"/>"},
        {"xl/styles.xml", "formatCode=\"[$-804]&quot;〔企01〕&quot;0\""}}},
      {false,
       {{"xl/workbook.xml", "<sheet name=\"张三的表\""},
        {"xl/workbook.xml", "<definedName name=\"张三名单\">"},
        {"xl/worksheets/sheet1.xml", "<f>张三的表!B1*3</f>"},
        {"xl/worksheets/sheet1.xml", "<f>SUM(张三名单)</f>"},
        {"xl/worksheets/sheet1.xml", "<f>&apos;[1]〔人01〕&apos;!A1*2</f>"},
        {"xl/externalLinks/externalLink1.xml", "<sheetName val=\"〔人01〕\"/>"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scrub ? "scrub on" : "scrub off");
    const fs::path out = dir / (c.scrub ? "on.xlsx" : "off.xlsx");
    ASSERT_TRUE(export_document_with_options(source.string(), "xlsx", "", unchanged, out.string(),
                                             c.scrub, &tools().check));
    const auto entries = read_zip(out);
    for (const auto& [part, want] : c.holds) {
      EXPECT_NE(entry_data(entries, part).find(want), std::string::npos)
          << part << ": " << want << "\n"
          << entry_data(entries, part);
    }
  }
}

}  // namespace
}  // namespace qr
