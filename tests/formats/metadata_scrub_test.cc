/*
 * Checks that scrubbing the two property parts of an office package blanks the identifying fields
 * and nothing else. The scrub tests hand over a whole part as a string and compare the returned
 * string byte for byte, so the declaration, attributes, comments and spelling of untouched tags
 * must come back as they went in. A part that does not parse gives an error whose text starts with
 * the path of that part. The last test pins the list of core tag names by itself.
 */
#include "formats/metadata_scrub.h"

#include <gtest/gtest.h>

namespace qr {
namespace {

constexpr char kDecl[] = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n";
constexpr char kRoot[] =
    "<cp:coreProperties xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/"
    "core-properties\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
    "xmlns:dcterms=\"http://purl.org/dc/terms/\" "
    "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">";

// Input and expected output get the same declaration and root, so a scrubber that reformatted
// either one, even the CRLF after the declaration, would fail the comparison.
std::string core(const std::string& inner) {
  return std::string(kDecl) + kRoot + inner + "</cp:coreProperties>";
}

// Only the text goes: lastPrinted keeps its xsi:type and loses its timestamp, while revision,
// created and modified keep their values. The prefix does not matter but case does, so a bare
// creator is blanked and Creator is not. Inside a blanked element the text and CDATA of nested
// tags go too, while the tags and comments stay.
TEST(ScrubCoreProperties, BlanksPrivacyFieldsAndKeepsEverythingElse) {
  struct Case {
    const char* name;
    std::string in, out;
  } cases[] = {
      {"all eight filled",
       core("<dc:title>采购合同</dc:title><dc:subject>华东项目</dc:subject><dc:creator>市场部 "
            "张三</dc:creator>"
            "<cp:keywords>合同</cp:keywords><dc:description>内部备注</dc:description>"
            "<cp:lastModifiedBy>审校组 李四</cp:lastModifiedBy><cp:revision>3</cp:revision>"
            "<cp:lastPrinted xsi:type=\"dcterms:W3CDTF\">2024-01-01T00:00:00Z</cp:lastPrinted>"
            "<dcterms:created xsi:type=\"dcterms:W3CDTF\">2024-05-01T10:00:00Z</dcterms:created>"
            "<dcterms:modified xsi:type=\"dcterms:W3CDTF\">2024-05-02T10:00:00Z</dcterms:modified>"
            "<cp:category>机密</cp:category>"),
       core("<dc:title></dc:title><dc:subject></dc:subject><dc:creator></dc:creator>"
            "<cp:keywords></cp:keywords><dc:description></dc:description>"
            "<cp:lastModifiedBy></cp:lastModifiedBy><cp:revision>3</cp:revision>"
            "<cp:lastPrinted xsi:type=\"dcterms:W3CDTF\"></cp:lastPrinted>"
            "<dcterms:created xsi:type=\"dcterms:W3CDTF\">2024-05-01T10:00:00Z</dcterms:created>"
            "<dcterms:modified xsi:type=\"dcterms:W3CDTF\">2024-05-02T10:00:00Z</dcterms:modified>"
            "<cp:category></cp:category>")},
      {"empty-element title stays", core("<dc:title/><dc:creator>A &amp; B</dc:creator>"),
       core("<dc:title/><dc:creator></dc:creator>")},
      {"comment and nested tags inside a privacy element stay",
       core("<dc:creator>张<!-- 注 -->三<x:b>李<![CDATA[四]]></x:b></dc:creator>"),
       core("<dc:creator><!-- 注 --><x:b></x:b></dc:creator>")},
      {"no prefix and other case", core("<creator>张三</creator><Creator>李四</Creator>"),
       core("<creator></creator><Creator>李四</Creator>")},
  };
  for (const auto& c : cases) {
    auto got = scrub_core_properties_xml(c.in);
    // ASSERT ends the test here, because the next step dereferences a result that would hold an
    // error.
    ASSERT_TRUE(got) << c.name << ": " << got.error();
    EXPECT_EQ(*got, c.out) << c.name;
  }
}

TEST(ScrubAppProperties, BlanksCompanyAndManagerOnly) {
  const std::string in =
      "<?xml version=\"1.0\"?>\n<Properties xmlns=\"urn:ep\" xmlns:vt=\"urn:vt\"><Application>"
      "Microsoft Excel</Application><Company>北京星河科技有限公司</Company><Manager>赵六</Manager>"
      "<company>小写</company><TitlesOfParts><vt:vector><vt:lpstr>销售数据</vt:lpstr></vt:vector>"
      "</TitlesOfParts><Pages>3</Pages></Properties>";
  auto got = scrub_app_properties_xml(in);
  ASSERT_TRUE(got) << got.error();
  EXPECT_EQ(
      *got,
      "<?xml version=\"1.0\"?>\n<Properties xmlns=\"urn:ep\" xmlns:vt=\"urn:vt\"><Application>"
      "Microsoft Excel</Application><Company></Company><Manager></Manager>"
      "<company>小写</company><TitlesOfParts><vt:vector><vt:lpstr>销售数据</vt:lpstr></vt:vector>"
      "</TitlesOfParts><Pages>3</Pages></Properties>");
  // Core tags are not privacy tags of the application part, and the other way round.
  EXPECT_EQ(*scrub_app_properties_xml("<P><title>t</title></P>"), "<P><title>t</title></P>");
  EXPECT_EQ(*scrub_core_properties_xml("<P><Company>c</Company></P>"),
            "<P><Company>c</Company></P>");
}

TEST(ScrubProperties, MalformedPartsNameThePart) {
  auto core_bad = scrub_core_properties_xml(core("<dc:title>x</dc:creator>"));
  ASSERT_FALSE(core_bad);
  // rfind with start 0 can match only at position 0, so the message must begin with the part's
  // path and may end with any parser detail.
  EXPECT_EQ(core_bad.error().rfind("解析 docProps/core.xml 失败: ", 0), 0u) << core_bad.error();
  auto app_bad = scrub_app_properties_xml("<Properties><Company>x</Properties>");
  ASSERT_FALSE(app_bad);
  EXPECT_EQ(app_bad.error().rfind("解析 docProps/app.xml 失败: ", 0), 0u) << app_bad.error();
}

TEST(PrivacyMetadataTag, ExactLocalNames) {
  for (const char* tag : {"title", "subject", "creator", "category", "keywords", "lastPrinted",
                          "description", "lastModifiedBy"}) {
    EXPECT_TRUE(is_privacy_metadata_tag(tag)) << tag;
  }
  // The predicate wants a bare local name: a caller that passes dc:creator with its prefix gets
  // false, as does one that passes an empty name or the wrong case.
  for (const char* tag :
       {"Title", "revision", "created", "modified", "Company", "dc:creator", ""}) {
    EXPECT_FALSE(is_privacy_metadata_tag(tag)) << tag;
  }
}

}  // namespace
}  // namespace qr
