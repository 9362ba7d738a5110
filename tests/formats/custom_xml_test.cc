/*
 * Runs sample XML through extraction and rewriting, part bytes through encoding and decoding, and
 * XPath strings through the collector of bound properties. Each XML sample goes three ways: its
 * texts are listed, it is rewritten with a map of names, and it is rewritten with an empty map,
 * which must give the input back unchanged. The tests share nothing but a constant name map.
 */
#include "formats/custom_xml.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formats/part_text.h"
#include "formats/writer_fixture.h"

namespace qr {
namespace {

using writer_testing::MapReplacer;

// The four-character personal name never stands whole in the samples, just as a last and a first
// name in separate elements. Its token can therefore appear only when the parts are joined before
// the lookup.
const MapReplacer kNames{{{"北京星河科技有限公司", "〔企01〕"},
                          {"欧阳明轩", "〔人01〕"},
                          {"张三", "〔人02〕"},
                          {"zhangsan@xinghe.com", "〔邮01〕"}}};

// A data item bound to content controls, and Word's bibliography sources: every value goes
// through the replacer, a person's name parts as one name, namespaces included.
TEST(CustomXml, ValuesAreReadAndRewrittenAndANameInPartsIsOneName) {
  struct Case {
    const char* name;
    std::string xml;
    // The expected list holds the repeated name once and leaves out the namespace address,
    // although the rewrite changes the name inside that address too.
    std::vector<std::string> texts;
    std::string rewritten;
  } cases[] = {
      {"a data item",
       "<?xml version=\"1.0\"?><ns0:contract xmlns:ns0=\"http://x.cn/张三\" id=\"张三\">\n"
       "  <ns0:party>张三</ns0:party>\n  <ns0:company>北京星河科技有限公司 &amp; "
       "分公司</ns0:company>"
       "<ns0:mail><![CDATA[zhangsan@xinghe.com]]></ns0:mail><ns0:empty/></ns0:contract>",
       {"张三", "北京星河科技有限公司 & 分公司", "zhangsan@xinghe.com"},
       "<?xml version=\"1.0\"?><ns0:contract xmlns:ns0=\"http://x.cn/〔人02〕\" id=\"〔人02〕\">\n"
       "  <ns0:party>〔人02〕</ns0:party>\n  <ns0:company>〔企01〕 &amp; 分公司</ns0:company>"
       "<ns0:mail><![CDATA[〔邮01〕]]></ns0:mail><ns0:empty/></ns0:contract>"},
      {"a bibliography source",
       "<b:Sources xmlns:b=\"http://schemas.openxmlformats.org/officeDocument/2006/bibliography\">"
       "<b:Source><b:Author><b:Author><b:NameList><b:Person>\n<b:Last>欧阳</b:Last>\n"
       "<b:First>明轩</b:First></b:Person></b:NameList></b:Author></b:Author>"
       "<b:Publisher>北京星河科技有限公司</b:Publisher></b:Source></b:Sources>",
       {"欧阳明轩", "北京星河科技有限公司"},
       "<b:Sources xmlns:b=\"http://schemas.openxmlformats.org/officeDocument/2006/bibliography\">"
       "<b:Source><b:Author><b:Author><b:NameList><b:Person>\n<b:Last>〔人01〕</b:Last>\n"
       "<b:First></b:First></b:Person></b:NameList></b:Author></b:Author>"
       "<b:Publisher>〔企01〕</b:Publisher></b:Source></b:Sources>"},
  };
  for (const Case& c : cases) {
    auto texts = extract_custom_xml_texts(c.xml);
    ASSERT_TRUE(texts) << c.name << ": " << texts.error();
    EXPECT_EQ(*texts, c.texts) << c.name;
    auto rewritten = transform_custom_xml(c.xml, kNames);
    ASSERT_TRUE(rewritten) << c.name << ": " << rewritten.error();
    EXPECT_EQ(*rewritten, c.rewritten) << c.name;
    // With nothing to replace, a joined name must also fall back into its original two elements,
    // and CDATA, white space and the self-closed element must survive byte for byte.
    auto same = transform_custom_xml(c.xml, MapReplacer{});
    ASSERT_TRUE(same) << c.name;
    EXPECT_EQ(*same, c.xml) << c.name;
  }
  // Power Query keeps its queries as base64 in a value: data, not text to read.
  const std::string blob = "<DataMashup>" + std::string(400, 'A') + "==</DataMashup>";
  // The fallback "?" keeps an error from passing as the expected empty list.
  EXPECT_EQ(extract_custom_xml_texts(blob).value_or(std::vector<std::string>{"?"}),
            std::vector<std::string>{});
  // The end tag of a arrives while b is still open, so the rewrite fails.
  auto broken = transform_custom_xml("<a><b>张三</a>", kNames);
  ASSERT_FALSE(broken);
  EXPECT_TRUE(broken.error().starts_with("解析自定义 XML 失败: ")) << broken.error();
}

// SharePoint stores some items in UTF-16: they are read and written back in the form they came in.
TEST(PartText, Utf16PartsComeBackInTheirOwnForm) {
  // The emoji lies above U+FFFF and takes a surrogate pair in UTF-16. The declaration says UTF-16
  // even for the UTF-8 forms, so the form has to come from the bytes.
  const std::string text = "<?xml version=\"1.0\" encoding=\"UTF-16\"?><a>张三 \U0001F600</a>";
  for (const TextBytes form : {TextBytes::kUtf8, TextBytes::kUtf8Mark, TextBytes::kUtf16LeMark,
                               TextBytes::kUtf16BeMark, TextBytes::kUtf16Le, TextBytes::kUtf16Be}) {
    const std::string bytes = encode_part_bytes(text, form);
    auto decoded = decode_part_bytes(bytes);
    ASSERT_TRUE(decoded) << static_cast<int>(form);
    EXPECT_EQ(decoded->text, text);
    EXPECT_EQ(decoded->form, form);
  }
  // The length is given because the literal holds NUL bytes: a two-byte mark plus four characters
  // of two bytes make 10.
  EXPECT_EQ(encode_part_bytes("<a/>", TextBytes::kUtf16LeMark),
            std::string("\xFF\xFE<\0a\0/\0>\0", 10));
  // Read as little-endian, 00 D8 is U+D800, half of a surrogate pair with nothing after it.
  EXPECT_EQ(decode_part_bytes(std::string("\xFF\xFE\x00\xD8", 4)).error(), kNotUtf16Cause);
  EXPECT_EQ(decode_part_bytes("\xC3(").error(), "内容不是有效的 UTF-8 文本");
}

TEST(BoundProperties, ABindingsPathNamesThePropertyItShows) {
  BoundProperties bound;
  // The prefixes vary because the parent's local name decides the set. A creator with no
  // coreProperties above it, a path into a data item and an empty path add nothing.
  for (const char* xpath :
       {"/ns1:coreProperties[1]/ns0:creator[1]", "/ns1:coreProperties[1]/ns1:contentStatus[1]",
        "/ns0:Properties[1]/ns0:Company[1]", "/ns0:contract[1]/ns0:party[1]", "/ns0:creator[1]",
        ""}) {
    bound.add(xpath);
  }
  EXPECT_EQ(bound.core, (PartSet{"contentStatus", "creator"}));
  EXPECT_EQ(bound.app, (PartSet{"Company"}));
}

}  // namespace
}  // namespace qr
