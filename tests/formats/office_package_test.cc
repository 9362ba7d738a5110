/*
 * Feeds OPC-style packages, built as zips in memory, to OfficePackage and checks how parts are
 * found. The first two tests call the free path functions directly: resolving a relationship
 * target against its source part, and mapping a part to its .rels part and back. The later ones
 * build an archive with rel() and rels(), open it with ZipArchive, let OfficePackage::read gather
 * relationships and content types, then query the result. Part names in the expectations are
 * spelled as the archive stores them, even where the XML or the query spells them differently.
 */
#include "formats/office_package.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "formats/zip_fixture.h"

namespace qr {
namespace {

using testing::build_zip;

TEST(OfficePackageTest, RelationshipTargetsResolveInsideThePackage) {
  struct Case {
    const char* name;
    const char* source;
    const char* target;
    std::optional<std::string> want;
  };
  // A target is taken from the source's folder: "xl/worksheets/sheet1.xml" with
  // "../drawings/drawing1.xml" goes from xl/worksheets up to xl and ends at
  // xl/drawings/drawing1.xml. Percent-decoding has to take effect before dot segments are judged:
  // "%2E%2E/%2E%2E/x.xml" from word/ is two climbs, one more than the folder depth, so it gives no
  // part. A climb past the root is refused, not clamped to the root.
  const Case cases[] = {
      {"relative to the source's folder", "xl/workbook.xml", "worksheets/Sheet0.xml",
       "xl/worksheets/Sheet0.xml"},
      {"from the package", "", "xl/workbook.xml", "xl/workbook.xml"},
      {"absolute from the root", "xl/workbook.xml", "/xl/worksheets/sheet1.xml",
       "xl/worksheets/sheet1.xml"},
      {"up one folder", "xl/worksheets/sheet1.xml", "../drawings/drawing1.xml",
       "xl/drawings/drawing1.xml"},
      {"dot segments and doubled slashes", "word/document.xml", "./media//../header1.xml",
       "word/header1.xml"},
      {"percent-encoded", "xl/workbook.xml", "worksheets/%E8%A1%A8%201.xml",
       "xl/worksheets/表 1.xml"},
      {"undecodable percent text kept as written", "xl/workbook.xml", "a%FF.xml", "xl/a%FF.xml"},
      {"fragment dropped", "word/document.xml", "footnotes.xml#n1", "word/footnotes.xml"},
      {"backslashes read as slashes", "xl/workbook.xml", "worksheets\\sheet2.xml",
       "xl/worksheets/sheet2.xml"},
      {"climbing above the root", "word/document.xml", "../../etc/passwd", std::nullopt},
      {"absolute climbing above the root", "word/document.xml", "/../x.xml", std::nullopt},
      {"encoded climb", "word/document.xml", "%2E%2E/%2E%2E/x.xml", std::nullopt},
      {"a URI is no part", "word/document.xml", "http://example.com/a.xml", std::nullopt},
      {"a file URI is no part", "word/document.xml", "file:///etc/passwd", std::nullopt},
      {"empty", "word/document.xml", "", std::nullopt},
      {"only the folder", "word/document.xml", "/", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(resolve_relationship_target(c.source, c.target), c.want) << c.name;
  }
}

TEST(OfficePackageTest, RelationshipsPartNames) {
  // The empty source stands for the package itself, which is why its relationships sit in the root
  // "_rels" folder.
  const std::pair<const char*, const char*> pairs[] = {
      {"", "_rels/.rels"},
      {"word/document.xml", "word/_rels/document.xml.rels"},
      {"xl/worksheets/Sheet0.xml", "xl/worksheets/_rels/Sheet0.xml.rels"},
      {"root.xml", "_rels/root.xml.rels"},
  };
  // Both directions are checked on the same pair, so the two functions must stay exact inverses.
  // The optional matters for the first pair: an empty string means the package, while nullopt
  // means the name is no relationships part.
  for (const auto& [source, rels] : pairs) {
    EXPECT_EQ(relationships_part_name(source), rels) << source;
    EXPECT_EQ(relationships_source(rels), std::optional<std::string>(source)) << rels;
  }
  // The folder must be exactly "_rels" and the name must end in ".rels". "x_rels" and "_relsx"
  // guard against a loose suffix or prefix match, and "word/_rels/document.xml" against checking
  // the folder alone.
  for (const char* not_rels : {"word/document.xml", "word/x_rels/a.xml.rels", "a.rels",
                               "word/_rels/document.xml", "word/_relsx/a.rels"}) {
    EXPECT_EQ(relationships_source(not_rels), std::nullopt) << not_rels;
  }
}

// rel() appends the short kind to this prefix, while the tests ask related() for the short kind
// alone, such as "worksheet".
constexpr char kRel[] = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";

// The items go in verbatim, so callers must pass well-formed XML.
std::string rels(const std::string& items) {
  return "<?xml version=\"1.0\"?>\n<Relationships "
         "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" +
         items + "</Relationships>";
}

// A null mode leaves the TargetMode attribute out, which is how targets inside the package are
// written here. Values are not XML-escaped, so they must hold no quotes or ampersands.
std::string rel(const char* id, const std::string& kind, const char* target,
                const char* mode = nullptr) {
  return std::string("<Relationship Id=\"") + id + "\" Type=\"" + kRel + kind + "\" Target=\"" +
         target + "\"" + (mode ? std::string(" TargetMode=\"") + mode + "\"" : "") + "/>";
}

TEST(OfficePackageTest, PartsAreFoundThroughRelationshipsAndContentTypes) {
  // Spellings differ from the archive on purpose: the extension "XML", the override
  // "/XL/Workbook.xml" and a percent-encoded sheet name must still match parts stored as
  // "xl/workbook.xml" and "xl/worksheets/表.xml".
  const std::string types =
      "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
      "<Default Extension=\"XML\" ContentType=\"application/xml\"/>"
      "<Default Extension=\"rels\" ContentType=\"application/"
      "vnd.openxmlformats-package.relationships+xml\"/>"
      "<Override PartName=\"/XL/Workbook.xml\" ContentType=\"book\"/>"
      "<Override PartName=\"/xl/worksheets/%E8%A1%A8.xml\" ContentType=\"sheet\"/>"
      "<Override PartName=\"/xl/worksheets/loose.xml\" ContentType=\"sheet\"/></Types>";
  // The workbook's relationships are stored under "XL/" although the workbook is under "xl/", so
  // finding them needs a case-insensitive lookup. rId3 repeats rId1. rId4 climbs above the root
  // while "outside.xml" does exist there, so clamping the path would wrongly find it. loose.xml
  // has no relationship and can be reached just by its content type.
  auto archive = ZipArchive::open_memory(build_zip({
      {"[Content_Types].xml", types},
      {"_rels/.rels", rels(rel("rId1", "officeDocument", "/xl/workbook.xml") +
                           rel("rId2", "hyperlink", "https://example.com/", "External"))},
      {"xl/workbook.xml", "<workbook/>"},
      {"XL/_rels/workbook.xml.rels", rels(rel("rId1", "worksheet", "worksheets/Sheet0.xml") +
                                          rel("rId2", "worksheet", "worksheets/%E8%A1%A8.xml") +
                                          rel("rId3", "worksheet", "worksheets/Sheet0.xml") +
                                          rel("rId4", "worksheet", "../../outside.xml") +
                                          rel("rId5", "worksheet", "worksheets/missing.xml") +
                                          rel("rId6", "sharedStrings", "SharedStrings.XML"))},
      {"xl/worksheets/Sheet0.xml", "<worksheet/>"},
      {"xl/worksheets/表.xml", "<worksheet/>"},
      {"xl/worksheets/loose.xml", "<worksheet/>"},
      {"xl/sharedStrings.xml", "<sst/>"},
      {"outside.xml", "<worksheet/>"},
  }));
  ASSERT_TRUE(archive) << archive.error();
  const OfficePackage p = OfficePackage::read(*archive);

  // With no content types to fall back on, the answer can come from the officeDocument
  // relationship alone.
  EXPECT_EQ(p.main_part({}), "xl/workbook.xml");
  // Five worksheet relationships give two parts: the duplicate is merged, and the climbing and
  // missing targets drop out. The order is that of the relationships.
  EXPECT_EQ(p.related("xl/workbook.xml", "worksheet"),
            (std::vector<std::string>{"xl/worksheets/Sheet0.xml", "xl/worksheets/表.xml"}));
  EXPECT_EQ(p.related("xl/workbook.xml", "sharedStrings"),
            std::vector<std::string>{"xl/sharedStrings.xml"});
  // Unlike related(), this list keeps duplicates and unresolved targets in file order, so index 3
  // is rId4 and index 4 is rId5.
  const auto& all = p.relationships("xl/workbook.xml");
  // The size is asserted, not just expected, because the lines below index into the list.
  ASSERT_EQ(all.size(), 6u);
  EXPECT_EQ(all[3].part, std::nullopt) << "a target above the root names no part";
  EXPECT_EQ(all[4].part, std::nullopt) << "a target the archive lacks names no part";
  const auto& package_rels = p.relationships("");
  ASSERT_EQ(package_rels.size(), 2u);
  EXPECT_TRUE(package_rels[1].external);
  EXPECT_EQ(package_rels[1].part, std::nullopt);

  struct TypeCase {
    const char* part;
    const char* want;
  };
  // An Override beats the Default for the extension: the workbook is "book", while Sheet0.xml,
  // which has no Override, gets "application/xml". A leading slash is accepted. An extension
  // without a Default gives an empty type, and the dot in "xl.d" belongs to the folder, so it
  // counts as no extension.
  const TypeCase type_cases[] = {
      {"xl/workbook.xml", "book"},
      {"/xl/workbook.xml", "book"},
      {"xl/worksheets/表.xml", "sheet"},
      {"xl/worksheets/Sheet0.xml", "application/xml"},
      {"XL/_rels/workbook.xml.rels", "application/vnd.openxmlformats-package.relationships+xml"},
      {"xl/media/image1.png", ""},
      {"xl/noextension", ""},
      {"xl.d/noextension", ""},
  };
  for (const auto& c : type_cases) EXPECT_EQ(p.content_type(c.part), c.want) << c.part;
  const std::array<std::string_view, 1> sheet_type = {"sheet"};
  // Sheet0.xml is left out although a worksheet relationship names it, since its content type is
  // the default one.
  EXPECT_EQ(p.parts_of_type(sheet_type),
            (std::vector<std::string>{"xl/worksheets/表.xml", "xl/worksheets/loose.xml"}));
  // The lookup ignores case and a leading slash but returns the stored spelling, which callers can
  // then use as the part's name.
  EXPECT_EQ(p.find_part("/XL/SHAREDSTRINGS.xml"), "xl/sharedStrings.xml");
  EXPECT_EQ(p.find_part("xl/none.xml"), std::nullopt);
}

TEST(OfficePackageTest, MainPartFallsBackToItsContentType) {
  const std::array<std::string_view, 1> main_types = {"main"};
  struct Case {
    const char* name;
    std::vector<testing::ZipFixtureEntry> entries;
    std::optional<std::string> want;
  };
  const std::string typed =
      "<Types><Override PartName=\"/word/body.xml\" ContentType=\"main\"/></Types>";
  // The relationship is preferred when it leads to an existing part; otherwise the content type
  // decides. The encrypted case has no "[Content_Types].xml", so once its relationships are passed
  // over nothing can name the main part, even though word/main.xml is present. The usual name
  // word/document.xml is likewise not enough by itself.
  const Case cases[] = {
      {"relationship wins",
       {{"[Content_Types].xml", typed},
        {"_rels/.rels", rels(rel("r1", "officeDocument", "word/main.xml"))},
        {"word/main.xml", "<w/>"},
        {"word/body.xml", "<w/>"}},
       "word/main.xml"},
      {"relationship to a missing part: the content type decides",
       {{"[Content_Types].xml", typed},
        {"_rels/.rels", rels(rel("r1", "officeDocument", "word/document.xml"))},
        {"word/body.xml", "<w/>"}},
       "word/body.xml"},
      {"damaged relationships: the content type decides",
       {{"[Content_Types].xml", typed},
        {"_rels/.rels", "<Relationships><"},
        {"word/body.xml", "<w/>"}},
       "word/body.xml"},
      {"encrypted relationships are passed over",
       {{"_rels/.rels", rels(rel("r1", "officeDocument", "word/main.xml")), true},
        {"word/main.xml", "<w/>"}},
       std::nullopt},
      {"nothing names it", {{"word/document.xml", "<w/>"}}, std::nullopt},
  };
  for (const auto& c : cases) {
    auto archive = ZipArchive::open_memory(build_zip(c.entries));
    ASSERT_TRUE(archive) << c.name;
    EXPECT_EQ(OfficePackage::read(*archive).main_part(main_types), c.want) << c.name;
  }
}

}  // namespace
}  // namespace qr
