// What a redacted workbook export leaves of the names that stand in more than one part, driven as
// the page drives it (load, redact, export with the last check, restore): a sheet that formulas
// and a defined name refer to, another workbook's sheet that an external link lists and formulas
// refer to, a number format whose text is escaped character by character, and slicer and timeline
// caches with their defined names. Each comes out rewritten, never with the original, and named
// alike wherever it stands; the restored export gives the source's text and formulas back.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "commands/leak_road.h"
#include "formats/leak_check.h"
#include "formats/workbook_name_fixtures.h"
#include "formats/writer_fixture.h"
#include "formats/xlsx_text.h"

namespace qr {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;
using writer_testing::entry_data;
using writer_testing::read_zip;

constexpr char kDict[] = "张三 => 人\n王五 => 人\n北京星河科技有限公司 => 企";

class ExportLeakXlsxTest : public testing::LeakRoadTest {
 protected:
  ExportLeakXlsxTest() : LeakRoadTest(kDict) {}

  // The restored copy of the export, as the restore tab writes it.
  fs::path restore(const Exported& e) { return restored_path(export_restored(e)); }
};

// The formulas of every sheet of a package, sheet by sheet.
std::vector<std::string> formulas(const fs::path& file) {
  std::vector<std::string> out;
  for (const auto& entry : read_zip(file)) {
    if (!entry.name.starts_with("xl/worksheets/sheet")) continue;
    const std::string& xml = entry.data;
    for (std::size_t at = 0; (at = xml.find("<f>", at)) != std::string::npos; at += 3) {
      out.push_back(entry.name + ": " + xml.substr(at + 3, xml.find("</f>", at) - at - 3));
    }
  }
  return out;
}

void erase_all(std::string& s, const std::string& what) {
  for (std::size_t at; (at = s.find(what)) != std::string::npos;) s.erase(at, what.size());
}

TEST_F(ExportLeakXlsxTest, NamesInSeveralPartsLeaveRewrittenAndAlikeBlankingOrNot) {
  struct Case {
    const char* name;
    std::string bytes;
    bool scrub;
    // Part, then what it holds in the export.
    std::vector<std::pair<const char*, const char*>> holds;
  };
  const Case cases[] = {
      {"a renamed sheet referred to from another sheet and a defined name",
       testing::sheet_names_xlsx(),
       true,
       {{"xl/workbook.xml", "<sheet name=\"〔人01〕的表\""},
        {"xl/workbook.xml", "&apos;〔人01〕的表&apos;!$B$1:$B$2</definedName>"},
        {"xl/worksheets/sheet1.xml", "<f>&apos;〔人01〕的表&apos;!B1*3</f>"},
        {"xl/worksheets/sheet1.xml", "<f>SUM(_u3014_人01_u3015_名单)</f>"}}},
      {"another workbook's sheet, blanking on",
       testing::sheet_names_xlsx(),
       true,
       {{"xl/externalLinks/externalLink1.xml", "<sheetName val=\"〔人01〕\"/>"},
        {"xl/worksheets/sheet1.xml", "<f>&apos;[1]〔人01〕&apos;!A1*2</f>"}}},
      {"another workbook's sheet, blanking off",
       testing::sheet_names_xlsx(),
       false,
       {{"xl/externalLinks/externalLink1.xml", "<sheetName val=\"〔人01〕\"/>"},
        {"xl/worksheets/sheet1.xml", "<f>&apos;[1]〔人01〕&apos;!A1*2</f>"},
        {"xl/worksheets/sheet1.xml", "<f>张三的表!B1*3</f>"}}},
      {"a number format escaped character by character",
       testing::sheet_names_xlsx(),
       false,
       {{"xl/styles.xml", "formatCode=\"[$-804]&quot;〔企01〕&quot;0\""}}},
      {"a slicer cache and its defined name",
       testing::slicer_names_xlsx(),
       false,
       {{"xl/workbook.xml", "<definedName name=\"切片器__u3014_人01_u3015_\">"},
        {"xl/slicerCaches/slicerCache1.xml", "name=\"切片器__u3014_人01_u3015_\""},
        {"xl/slicers/slicer1.xml", "cache=\"切片器__u3014_人01_u3015_\""},
        {"xl/drawings/drawing1.xml", "name=\"〔人01〕\"/></a:graphicData>"}}},
      {"a timeline cache and its defined name",
       testing::slicer_names_xlsx(),
       true,
       {{"xl/workbook.xml", "<definedName name=\"NativeTimeline__u3014_人01_u3015_\">"},
        {"xl/timelineCaches/timelineCache1.xml", "name=\"NativeTimeline__u3014_人01_u3015_\""},
        {"xl/timelines/timeline1.xml", "cache=\"NativeTimeline__u3014_人01_u3015_\""}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path file = root_ / "名单.xlsx";
    testing::write_file(file.string(), c.bytes);
    const Exported e = load_redact_export(file, c.scrub);
    ASSERT_FALSE(e.out.empty()) << e.summary.dump();
    const auto origs = originals(e.batch);
    ASSERT_NE(std::find(origs.begin(), origs.end(), "张三"), origs.end()) << e.batch.dump();
    const auto entries = read_zip(e.out);
    for (const auto& [part, want] : c.holds) {
      EXPECT_NE(entry_data(entries, part).find(want), std::string::npos)
          << part << ": " << want << "\n"
          << entry_data(entries, part);
    }
    // Blanking off, the sheet and defined names stay in the workbook, and formulas keep naming
    // them, as the shapes keep their names; nothing else holds an original.
    for (auto entry : entries) {
      if (!c.scrub) {
        if (entry.name == "xl/workbook.xml" || entry.name.ends_with(".rels")) continue;
        erase_all(entry.data, "张三的表!");
        erase_all(entry.data, "张三名单");
        erase_all(entry.data, "<xdr:cNvPr id=\"2\" name=\"张三\"/>");
        erase_all(entry.data, "<xdr:cNvPr id=\"3\" name=\"张三 1\"/>");
      }
      for (const std::string& orig : origs) {
        EXPECT_EQ(entry.data.find(orig), std::string::npos) << entry.name << ": " << orig;
      }
    }
    if (c.scrub) {
      EXPECT_EQ(testing::find_originals(e.out, origs), std::vector<std::string>{});
    }

    const fs::path back = restore(e);
    ASSERT_FALSE(back.empty()) << last_error_;
    EXPECT_EQ(formulas(back), formulas(file));
    auto read_back = read_xlsx_text(back.string());
    ASSERT_TRUE(read_back) << read_back.error();
    EXPECT_EQ(*read_back, e.doc["content"].get<std::string>());
    fs::remove_all(redacted_dir());
    fs::remove_all(restored_dir());
  }
}

}  // namespace
}  // namespace qr
