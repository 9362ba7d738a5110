/*
 * Checks that copies of cell values kept outside the sheets, in pivot cache records, pivot cache
 * definitions and external link cells, change in step with the cells when mapped texts become
 * tokens and when tokens are turned back. The records transform runs before the definition
 * transform, because it returns, beside the new XML, a summary per column that the definition
 * needs for fields whose values stand in the records. Most tests feed the redacted output into the
 * restore. Expected XML is compared as text, so attribute order and number spelling count as well
 * as the values.
 */
#include "formats/xlsx_caches.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formats/writer_fixture.h"

namespace qr {
namespace {

using writer_testing::MapReplacer;

// kRestore below holds the same four pairs turned round, so a redacted value can be traced back to
// exactly one original. A pair added to one map needs its mirror in the other, or the round trips
// stop matching.
const MapReplacer kRedact{{{"张三", "〔人01〕"},
                           {"王五", "〔人02〕"},
                           {"13812345678", "〔号01〕"},
                           {"13912345678", "〔号02〕"}}};
const MapReplacer kRestore{{{"〔人01〕", "张三"},
                            {"〔人02〕", "王五"},
                            {"〔号01〕", "13812345678"},
                            {"〔号02〕", "13912345678"}}};

// The count is fixed at 2, so pass exactly two rows, as kRecords and the expected results do.
std::string records(const std::string& rows) {
  return "<pivotCacheRecords count=\"2\">" + rows + "</pivotCacheRecords>";
}

// The source sheet is itself called by a mapped name, so comparing the whole part also covers the
// worksheetSource reference and not only the cache fields.
std::string definition(const std::string& fields) {
  return "<pivotCacheDefinition r:id=\"rId1\"><cacheSource type=\"worksheet\"><worksheetSource "
         "ref=\"A1:C3\" sheet=\"张三\"/></cacheSource><cacheFields>" +
         fields + "</cacheFields></pivotCacheDefinition>";
}

// These flags describe a field of whole numbers without text. The range is the lower and the
// higher phone in the second column of kRecords; change one and the other must follow, because the
// restored definition is compared with this text.
constexpr char kNumericPhones[] =
    "<sharedItems containsSemiMixedTypes=\"0\" containsString=\"0\" containsNumber=\"1\" "
    "containsInteger=\"1\" minValue=\"13812345678\" maxValue=\"13912345678\"/>";

// The records of a cache whose first field indexes shared items, whose second holds phones typed
// as numbers, and whose third holds text and amounts.
const std::string kRecords = records(
    "<r><x v=\"0\"/><n v=\"13812345678\"/><s v=\"张三经手\"/></r>"
    "<r><x v=\"1\"/><n v=\"1.3912345678E10\"/><n v=\"250\"/></r>");

TEST(XlsxCachesTest, RecordsFollowTheCellsTheyCopy) {
  // The second phone is stored as 1.3912345678E10 but the map knows only 13912345678, so the
  // number has to be spelled out in plain digits before it is looked up.
  auto got = transform_pivot_records_xml(kRecords, kRedact);
  ASSERT_TRUE(got) << got.error();
  // A token is no number, so a replaced n element must become an s element. The x elements are
  // indexes into shared items and stay, and 250 is unmapped and keeps its type.
  EXPECT_EQ(got->xml, records("<r><x v=\"0\"/><s v=\"〔号01〕\"/><s v=\"〔人01〕经手\"/></r>"
                              "<r><x v=\"1\"/><s v=\"〔号02〕\"/><n v=\"250\"/></r>"));
  // There is one summary for each position in a row, gathered over both rows.
  ASSERT_EQ(got->columns.size(), 3u);
  // Column 0 holds x elements only. Its values live in the definition's shared items, so the
  // records can say nothing about their type.
  EXPECT_FALSE(got->columns[0].text || got->columns[0].number) << "indexes hold no value";
  // Both phones went from number to text, which sets retyped. The text and number flags describe
  // the column after the change: text is true and number false, although the input held only
  // numbers.
  EXPECT_TRUE(got->columns[1].retyped);
  EXPECT_TRUE(got->columns[1].text);
  EXPECT_FALSE(got->columns[1].number);
  // The third column has a text and an amount both before and after. Its text changed, but no
  // value changed type, so retyped stays false and the definition may keep its old flags.
  EXPECT_FALSE(got->columns[2].retyped);
  EXPECT_TRUE(got->columns[2].text && got->columns[2].number);

  // Restoring turns the tokens back into numbers.
  auto back = transform_pivot_records_xml(got->xml, kRestore);
  ASSERT_TRUE(back) << back.error();
  // Restored numbers are written in plain digits: what was 1.3912345678E10 comes back as
  // 13912345678. The value is the same but the records are not byte for byte those of kRecords, so
  // the expected rows are spelled out here.
  EXPECT_EQ(back->xml, records("<r><x v=\"0\"/><n v=\"13812345678\"/><s v=\"张三经手\"/></r>"
                               "<r><x v=\"1\"/><n v=\"13912345678\"/><n v=\"250\"/></r>"));
  // Going from text back to number counts as retyped too. The smallest and largest values are kept
  // as text, in the spelling that minValue and maxValue need.
  EXPECT_TRUE(back->columns[1].retyped);
  EXPECT_EQ(back->columns[1].min_text, "13812345678");
  EXPECT_EQ(back->columns[1].max_text, "13912345678");
}

TEST(XlsxCachesTest, DefinitionFieldsFollowTheirHeadersAndDescribeWhatTheyHold) {
  WorkbookRenames renames;
  // The sheet's new name comes in through the renames, which hold names already planned for the
  // whole workbook, so that the cache source and the sheet itself agree.
  renames.sheets = {{"张三", "〔人01〕"}};
  // Four fields stand against three record columns. The last one, marked databaseField 0, is a
  // grouping with no value in the rows, so it comes after the others and has no column summary to
  // match.
  const std::string fields =
      "<cacheField name=\"姓名\" numFmtId=\"0\"><sharedItems count=\"2\"><s v=\"张三\"/>"
      "<s v=\"王五\"/></sharedItems></cacheField>"
      "<cacheField name=\"王五的电话\" numFmtId=\"0\">" +
      std::string(kNumericPhones) +
      "</cacheField>"
      "<cacheField name=\"备注\" numFmtId=\"0\"><sharedItems containsMixedTypes=\"1\" "
      "containsNumber=\"1\" containsInteger=\"1\" minValue=\"250\" maxValue=\"250\"/>"
      "</cacheField>"
      "<cacheField name=\"分组\" numFmtId=\"0\" databaseField=\"0\"><fieldGroup base=\"0\">"
      "<groupItems count=\"1\"><s v=\"张三组\"/></groupItems></fieldGroup></cacheField>";
  // The columns must come from the same direction of replacement as the definition call that uses
  // them: these are from kRedact, and the restore below computes its own set with kRestore.
  auto columns = transform_pivot_records_xml(kRecords, kRedact);
  ASSERT_TRUE(columns) << columns.error();
  auto got = transform_pivot_cache_xml(definition(fields), kRedact, renames, &columns->columns);
  ASSERT_TRUE(got) << got.error();
  // Shared items listed in the definition are replaced in place. The phone field has no items of
  // its own, so its retyped column decides: all its number flags and its range go, leaving a bare
  // sharedItems. The mixed field was not retyped and keeps its attributes with the range 250 to
  // 250. The group item is replaced though no column stands for it.
  const std::string want_fields =
      "<cacheField name=\"姓名\" numFmtId=\"0\"><sharedItems count=\"2\"><s v=\"〔人01〕\"/>"
      "<s v=\"〔人02〕\"/></sharedItems></cacheField>"
      "<cacheField name=\"〔人02〕的电话\" numFmtId=\"0\"><sharedItems/></cacheField>"
      "<cacheField name=\"备注\" numFmtId=\"0\"><sharedItems containsMixedTypes=\"1\" "
      "containsNumber=\"1\" containsInteger=\"1\" minValue=\"250\" maxValue=\"250\"/>"
      "</cacheField>"
      "<cacheField name=\"分组\" numFmtId=\"0\" databaseField=\"0\"><fieldGroup base=\"0\">"
      "<groupItems count=\"1\"><s v=\"〔人01〕组\"/></groupItems></fieldGroup></cacheField>";
  EXPECT_EQ(*got,
            "<pivotCacheDefinition r:id=\"rId1\"><cacheSource type=\"worksheet\">"
            "<worksheetSource ref=\"A1:C3\" sheet=\"〔人01〕\"/></cacheSource><cacheFields>" +
                want_fields + "</cacheFields></pivotCacheDefinition>");

  // Restored, the phone field says again that it holds integers only, with its range: the
  // source's definition comes back byte for byte.
  auto restored_columns = transform_pivot_records_xml(columns->xml, kRestore);
  ASSERT_TRUE(restored_columns) << restored_columns.error();
  WorkbookRenames back_renames;
  // For the restore the sheet pair is turned round just like the replacer's pairs; without it the
  // source sheet would have no planned name to return to.
  back_renames.sheets = {{"〔人01〕", "张三"}};
  auto back = transform_pivot_cache_xml(*got, kRestore, back_renames, &restored_columns->columns);
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(*back, definition(fields));
}

// A calculated field's formula names the fields it computes from, bare or quoted: each follows
// its field's new name, quoted where that needs it, and comes back on restore.
TEST(XlsxCachesTest, CalculatedFieldsFollowTheFieldsTheyName) {
  // One field name has a blank and must be quoted in the formula, the other can stand bare. The
  // entities are apostrophes inside an attribute value.
  const std::string fields =
      "<cacheField name=\"王五 电话\" numFmtId=\"0\"><sharedItems/></cacheField>"
      "<cacheField name=\"张三\" numFmtId=\"0\"><sharedItems/></cacheField>"
      "<cacheField name=\"合计\" numFmtId=\"0\" formula=\"&apos;王五 电话&apos;*2+张三+1\" "
      "databaseField=\"0\"/>";
  // No column summary is passed, since this part is transformed without any records.
  auto got = transform_pivot_cache_xml(definition(fields), kRedact, {}, nullptr);
  ASSERT_TRUE(got) << got.error();
  EXPECT_NE(got->find("<cacheField name=\"〔人02〕 电话\""), std::string::npos) << *got;
  // Both names end up quoted. The second was bare in the source, but the brackets of its token
  // cannot stand in a bare name.
  EXPECT_NE(got->find("formula=\"&apos;〔人02〕 电话&apos;*2+&apos;〔人01〕&apos;+1\""),
            std::string::npos)
      << *got;
  auto back = transform_pivot_cache_xml(*got, kRestore, {}, nullptr);
  ASSERT_TRUE(back) << back.error();
  // The full comparison also proves that the quotes added round the second name are dropped again,
  // while the name with a blank keeps its own.
  EXPECT_EQ(*back, definition(fields));
}

// Here the values are listed in the definition itself, so the flags and the range are worked out
// from the items and no column summary is needed.
TEST(XlsxCachesTest, SharedNumbersThatChangedBecomeTextAndTheFlagsFollow) {
  const std::string fields =
      "<cacheField name=\"电话\" numFmtId=\"0\"><sharedItems containsSemiMixedTypes=\"0\" "
      "containsString=\"0\" containsNumber=\"1\" containsInteger=\"1\" minValue=\"100\" "
      "maxValue=\"13812345678\" count=\"2\"><n v=\"13812345678\"/><n v=\"100\"/></sharedItems>"
      "</cacheField>";
  auto got = transform_pivot_cache_xml(definition(fields), kRedact, {}, nullptr);
  ASSERT_TRUE(got) << got.error();
  // Of 13812345678 and 100 only the first is mapped. One text and one number remain, so the field
  // is mixed, and 100 alone gives both ends of the range. The recomputed flags are written after
  // the kept count.
  EXPECT_NE(got->find("<sharedItems count=\"2\" containsMixedTypes=\"1\" containsNumber=\"1\" "
                      "containsInteger=\"1\" minValue=\"100\" maxValue=\"100\"><s v=\"〔号01〕\"/>"
                      "<n v=\"100\"/></sharedItems>"),
            std::string::npos)
      << *got;
  auto back = transform_pivot_cache_xml(*got, kRestore, {}, nullptr);
  ASSERT_TRUE(back) << back.error();
  // The range spans 100 to 13812345678 again. The source had its count last and it now stands
  // first, so only this fragment is looked for instead of comparing with the whole source.
  EXPECT_NE(back->find("<sharedItems count=\"2\" containsSemiMixedTypes=\"0\" "
                       "containsString=\"0\" containsNumber=\"1\" containsInteger=\"1\" "
                       "minValue=\"100\" maxValue=\"13812345678\"><n v=\"13812345678\"/>"
                       "<n v=\"100\"/></sharedItems>"),
            std::string::npos)
      << *back;
}

TEST(XlsxCachesTest, ExternalLinkCellsFollowTheCellsTheyCopy) {
  // The sheet name in this frame is not in either map, so the frame stays the same and any
  // difference comes from the cells.
  const auto link = [](const std::string& cells) {
    return "<externalLink><externalBook r:id=\"rId1\"><sheetNames><sheetName val=\"客户\"/>"
           "</sheetNames><sheetDataSet><sheetData sheetId=\"0\"><row r=\"1\">" +
           cells + "</row></sheetData></sheetDataSet></externalBook></externalLink>";
  };
  // A cell without a t attribute holds a number. When its value becomes a token it must gain
  // t="str", or the token would be read as a number. Error cells keep both their type and their
  // value.
  struct Case {
    const char* name;
    std::string in, out;
  } cases[] = {
      {"a text value", "<cell r=\"A1\" t=\"str\"><v>张三经理</v></cell>",
       "<cell r=\"A1\" t=\"str\"><v>〔人01〕经理</v></cell>"},
      {"a number becomes text", "<cell r=\"B1\"><v>13812345678</v></cell>",
       "<cell r=\"B1\" t=\"str\"><v>〔号01〕</v></cell>"},
      {"an untouched number stays", "<cell r=\"C1\" t=\"n\"><v>42</v></cell>",
       "<cell r=\"C1\" t=\"n\"><v>42</v></cell>"},
      {"an error stays", "<cell r=\"D1\" t=\"e\"><v>#N/A</v></cell>",
       "<cell r=\"D1\" t=\"e\"><v>#N/A</v></cell>"},
  };
  for (const Case& c : cases) {
    auto got = transform_external_link_xml(link(c.in), kRedact);
    ASSERT_TRUE(got) << c.name << ": " << got.error();
    EXPECT_EQ(*got, link(c.out)) << c.name;
  }
  auto back = transform_external_link_xml(link("<cell r=\"B1\" t=\"str\"><v>〔号01〕</v></cell>"),
                                          kRestore);
  ASSERT_TRUE(back) << back.error();
  // The number type is written out as t="n", while the redaction case began without any t
  // attribute. Both mean a number, as that is the default.
  EXPECT_EQ(*back, link("<cell r=\"B1\" t=\"n\"><v>13812345678</v></cell>"));
}

TEST(XlsxCachesTest, MalformedPartsFailWithTheReadersText) {
  struct Case {
    const char* name;
    const char* xml;
    const char* error_holds;
  };
  // A stray quote after a value: written back attribute by attribute, the tag would end earlier
  // and the bytes after it, never read as a value, would become markup and text.
  const Case cases[] = {
      {"an end tag that matches nothing", "<pivotCacheRecords><r></x></pivotCacheRecords>",
       "不匹配"},
      {"a stray quote after a value",
       "<pivotCacheRecords><r><s v=\"张三\"65\" x=\"/></r></pivotCacheRecords>", "属性无效"},
  };
  for (const auto& [name, xml, error_holds] : cases) {
    // Each broken text must make the records transform fail with a fixed opening and the reader's
    // own reason after it.
    auto records = transform_pivot_records_xml(xml, kRedact);
    ASSERT_FALSE(records) << name;
    EXPECT_TRUE(records.error().starts_with("解析 XLSX XML 失败: ")) << records.error();
    EXPECT_NE(records.error().find(error_holds), std::string::npos) << records.error();
    // The same text goes to the other two transforms, which must fail as well instead of returning
    // partly rewritten XML. Only the message of the records transform is examined.
    auto link = transform_external_link_xml(xml, kRedact);
    ASSERT_FALSE(link);
    auto definition = transform_pivot_cache_xml(xml, kRedact, {}, nullptr);
    ASSERT_FALSE(definition);
  }
}

}  // namespace
}  // namespace qr
