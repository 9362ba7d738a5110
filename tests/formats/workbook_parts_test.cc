/*
 * Checks that the parts of a workbook are found by following the package's own references, however
 * they are named. The zip is built in memory, opened as a ZipArchive and read as an OfficePackage
 * before find_workbook_parts walks it from the root relationship. The result gives the workbook,
 * shared strings and styles as single paths and answers kind_of for any part name, while a package
 * without a reachable workbook yields an error.
 */
#include "formats/workbook_parts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formats/zip_fixture.h"

namespace qr {
namespace {

using testing::build_zip;
using Kind = WorkbookPartKind;

constexpr char kRel[] = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";

// Ids count up from rId1 in list order and start again in each call, which is enough because an id
// has to be unique only within its own relationships part.
std::string rels(std::vector<std::pair<std::string, std::string>> to) {
  std::string out = "<Relationships>";
  int id = 0;
  for (const auto& [kind, target] : to) {
    out += "<Relationship Id=\"rId" + std::to_string(++id) + "\" Type=\"" + kRel + kind +
           "\" Target=\"" + target + "\"/>";
  }
  return out + "</Relationships>";
}

// A workbook whose parts carry names no pattern would find, reached only through relationships,
// beside parts named as usual that nothing names.
TEST(WorkbookPartsTest, PartsAreThoseThePackageNames) {
  const std::string sml = "application/vnd.openxmlformats-officedocument.spreadsheetml.";
  // Some parts are several steps from the workbook: book.xml leads to Sheet0.xml, then t1.xml,
  // then q1.xml. Each target is relative to the part that owns it, so ../graphs/c1.xml in the
  // relationships of data/pics/d1.xml means data/graphs/c1.xml. Charts are reached along two
  // routes, from a worksheet's drawing and from a chartsheet's. The percent-encoded target spells
  // the UTF-8 bytes of 销售 and must match the zip entry stored under the plain name. Only typed.xml
  // has no relationship and depends on its content type.
  auto archive = ZipArchive::open_memory(build_zip({
      {"[Content_Types].xml", "<Types><Override PartName=\"/data/typed.xml\" ContentType=\"" + sml +
                                  "worksheet+xml\"/></Types>"},
      {"_rels/.rels", rels({{"officeDocument", "data/book.xml"}})},
      {"data/book.xml", "<workbook/>"},
      {"data/_rels/book.xml.rels", rels({{"worksheet", "sheets/Sheet0.xml"},
                                         {"worksheet", "sheets/%E9%94%80%E5%94%AE.xml"},
                                         {"sharedStrings", "strings.xml"},
                                         {"styles", "look.xml"},
                                         {"pivotCacheDefinition", "cache/def.xml"},
                                         {"externalLink", "links/other.xml"},
                                         {"connections", "conn.xml"},
                                         {"slicerCache", "slicers/cache1.xml"},
                                         {"chartsheet", "cs.xml"}})},
      {"data/sheets/Sheet0.xml", "<worksheet/>"},
      {"data/sheets/销售.xml", "<worksheet/>"},
      {"data/sheets/_rels/Sheet0.xml.rels", rels({{"comments", "../notes/n1.xml"},
                                                  {"table", "../lists/t1.xml"},
                                                  {"pivotTable", "../pivots/p1.xml"},
                                                  {"drawing", "../pics/d1.xml"}})},
      {"data/lists/_rels/t1.xml.rels", rels({{"queryTable", "../queries/q1.xml"}})},
      {"data/pics/_rels/d1.xml.rels", rels({{"chart", "../graphs/c1.xml"}})},
      {"data/cache/_rels/def.xml.rels", rels({{"pivotCacheRecords", "rec.xml"}})},
      {"data/_rels/cs.xml.rels", rels({{"drawing", "pics/d2.xml"}})},
      {"data/pics/_rels/d2.xml.rels", rels({{"chart", "../graphs/c2.xml"}})},
      {"data/typed.xml", "<worksheet/>"},
      {"data/strings.xml", "<sst/>"},
      {"data/look.xml", "<styleSheet/>"},
      {"data/notes/n1.xml", "<comments/>"},
      {"data/lists/t1.xml", "<table/>"},
      {"data/graphs/c1.xml", "<c/>"},
      {"data/graphs/c2.xml", "<c/>"},
      {"data/cache/def.xml", "<d/>"},
      {"data/cs.xml", "<chartsheet/>"},
      {"data/pics/d1.xml", "<xdr:wsDr/>"},
      {"data/pics/d2.xml", "<xdr:wsDr/>"},
      {"data/cache/rec.xml", "<r/>"},
      {"data/pivots/p1.xml", "<pivotTableDefinition/>"},
      {"data/queries/q1.xml", "<queryTable/>"},
      {"data/links/other.xml", "<externalLink/>"},
      {"data/conn.xml", "<connections/>"},
      {"data/slicers/cache1.xml", "<slicerCacheDefinition/>"},
      {"xl/worksheets/sheet1.xml", "<worksheet/>"},
      {"xl/sharedStrings.xml", "<sst/>"},
      {"xl/comments1.xml", "<comments/>"},
  }));
  ASSERT_TRUE(archive) << archive.error();
  auto parts = find_workbook_parts(OfficePackage::read(*archive));
  ASSERT_TRUE(parts) << parts.error();
  EXPECT_EQ(parts->workbook, "data/book.xml");
  EXPECT_EQ(parts->shared_strings, "data/strings.xml");
  EXPECT_EQ(parts->styles, "data/look.xml");
  // d1.xml has no kind although the walk passes through it to reach c1.xml: a drawing is followed
  // for its charts but is not itself reported. The three xl/ parts are present under their usual
  // names and still get none, since nothing refers to them.
  const std::pair<const char*, std::optional<Kind>> cases[] = {
      {"data/book.xml", Kind::kWorkbook},
      {"data/sheets/Sheet0.xml", Kind::kWorksheet},
      {"data/sheets/销售.xml", Kind::kWorksheet},
      {"data/typed.xml", Kind::kWorksheet},
      {"data/strings.xml", Kind::kSharedStrings},
      {"data/look.xml", Kind::kStyles},
      {"data/notes/n1.xml", Kind::kComments},
      {"data/lists/t1.xml", Kind::kTable},
      {"data/graphs/c1.xml", Kind::kChart},
      {"data/graphs/c2.xml", Kind::kChart},
      {"data/cache/def.xml", Kind::kPivotCache},
      {"data/cache/rec.xml", Kind::kPivotRecords},
      {"data/pivots/p1.xml", Kind::kPivotTable},
      {"data/queries/q1.xml", Kind::kQueryTable},
      {"data/links/other.xml", Kind::kExternalLink},
      {"data/conn.xml", Kind::kConnections},
      {"data/slicers/cache1.xml", Kind::kSlicer},
      {"data/pics/d1.xml", std::nullopt},
      {"xl/worksheets/sheet1.xml", std::nullopt},
      {"xl/sharedStrings.xml", std::nullopt},
      {"xl/comments1.xml", std::nullopt},
  };
  for (const auto& [name, want] : cases) EXPECT_EQ(parts->kind_of(name), want) << name;
}

TEST(WorkbookPartsTest, AWorkbookNobodyNamesIsRefused) {
  // The first package has usual names but no relationships. The second names a part that is
  // absent, and the xl/workbook.xml beside it must not be taken instead. In the third the target
  // climbs above the package root; it is refused and not trimmed to xl/workbook.xml, which does
  // exist.
  const std::vector<std::vector<testing::ZipFixtureEntry>> packages = {
      {{"xl/workbook.xml", "<workbook/>"}, {"xl/worksheets/sheet1.xml", "<worksheet/>"}},
      {{"_rels/.rels", rels({{"officeDocument", "xl/missing.xml"}})},
       {"xl/workbook.xml", "<workbook/>"}},
      {{"_rels/.rels", rels({{"officeDocument", "../xl/workbook.xml"}})},
       {"xl/workbook.xml", "<workbook/>"}},
  };
  for (const auto& entries : packages) {
    auto archive = ZipArchive::open_memory(build_zip(entries));
    ASSERT_TRUE(archive) << archive.error();
    auto parts = find_workbook_parts(OfficePackage::read(*archive));
    // This has to be fatal, because the next line reads the error, which is there only when the
    // search failed.
    ASSERT_FALSE(parts) << entries.front().name;
    EXPECT_EQ(parts.error(), kNoWorkbookPart);
  }
}

}  // namespace
}  // namespace qr
