#include "formats/markup_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formats/alt_chunks.h"
#include "formats/markup_scan.h"
#include "formats/vml_drawings.h"
#include "formats/writer_fixture.h"

namespace qr {
namespace {

using writer_testing::MapReplacer;

const MapReplacer kNames{{{"北京星河科技有限公司", "〔企01〕"},
                          {"欧阳明轩", "〔人01〕"},
                          {"张三", "〔人02〕"},
                          {"zhangsan@xinghe.com", "〔邮01〕"},
                          {"A&B", "<A&B>"}}};

// Whatever the input, the tokens tile it, so a writer that copies them gives it back.
TEST(MarkupScan, TokensTileTheInput) {
  const char* inputs[] = {
      "<p class=\"a>b\">x</p>",
      "<div><font>a<br>b</font></div>",
      "<!-- c --><![CDATA[<x>]]><!DOCTYPE html><?xml version=\"1.0\"?>",
      "<script>if (a < b) { x = '</p>'; }</script>tail",
      "< not a tag <3 </ also not",
      "<a href='unclosed>text",
      "<title>A <b> title</title>",
      "",
  };
  for (const char* in : inputs) {
    std::string joined;
    for (const MarkupToken& t : scan_markup(in, MarkupDialect::kHtml)) joined += t.raw;
    EXPECT_EQ(joined, in);
    EXPECT_EQ(transform_html(in, MapReplacer{}), in) << in;
  }
}

TEST(MarkupScan, ReferencesResolveAsABrowserShowsThem) {
  const std::pair<const char*, const char*> cases[] = {
      {"A&amp;B &lt;x&gt; &quot;q&quot; &apos;", "A&B <x> \"q\" '"},
      {"&#x5F20;&#19977;&nbsp;&eacute;&hellip;", "张三\u00A0é…"},
      {"&unknown; &amp &#0; &#xD800;", "&unknown; &amp \uFFFD \uFFFD"},
      {"&ampxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx; &#000000065; &#x41;",
       "&ampxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx; &#000000065; A"},
  };
  for (const auto& [raw, text] : cases) EXPECT_EQ(resolve_html_references(raw), text) << raw;
}

// An HTML chunk is read and rewritten by stretches: a name split by inline tags is one name, and
// block tags, breaks and table cells end a stretch.
TEST(HtmlChunk, StretchesAreReadAndRewrittenAcrossInlineTags) {
  struct Case {
    const char* name;
    const char* html;
    std::vector<std::string> texts;
    const char* rewritten;
  } cases[] = {
      {"a name split by bold and span",
       "<p>甲方：<b>北京星河</b>科技有限公司</p><p><span>欧阳</span><i>明轩</i></p>",
       {"甲方：北京星河科技有限公司", "欧阳明轩"},
       "<p>甲方：<b>〔企01〕</b></p><p><span>〔人01〕</span><i></i></p>"},
      {"cells and breaks end a stretch",
       "<table><tr><td>张</td><td>三</td></tr></table><p>欧阳<br>明轩</p>",
       {"张", "三", "欧阳", "明轩"},
       "<table><tr><td>张</td><td>三</td></tr></table><p>欧阳<br>明轩</p>"},
      {"references resolved, and escaped again where text changed",
       "<p>&#x5F20;&#19977; A&amp;B&nbsp;</p><p>x &amp; y</p>",
       {"张三 A&B", "x & y"},
       "<p>〔人02〕 &lt;A&amp;B&gt;\u00A0</p><p>x &amp; y</p>"},
      {"attribute values, links percent-decoded, comments, scripts and titles",
       "<title>张三</title><a href=\"mailto:%E5%BC%A0%E4%B8%89@x.cn\" title='写信给张三'>写信</a>"
       "<img alt=张三 src=\"data:image/png;base64,张三\"><!-- 作者 张三 -->"
       "<script>var who = '张三';</script>",
       {"张三", "写信"},
       "<title>〔人02〕</title><a href=\"mailto:%E3%80%94%E4%BA%BA02%E3%80%95@x.cn\" "
       "title=\"写信给〔人02〕\">写信</a><img alt=\"〔人02〕\" src=\"data:image/png;base64,张三\">"
       "<!-- 作者 〔人02〕 --><script>var who = '〔人02〕';</script>"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(extract_html_texts(c.html), c.texts) << c.name;
    EXPECT_EQ(transform_html(c.html, kNames), c.rewritten) << c.name;
  }
}

// A rewritten piece of text is escaped again and reads back as the replacer wrote it: in HTML the
// apostrophe is &#39; and the controls HTML keeps stay; in VML, XML's escapes, and a control XML
// forbids is dropped.
TEST(MarkupText, RewrittenTextReadsBackAsWritten) {
  const std::string written = "O'N \"q\" <&> a\fb\x0b张";
  const MapReplacer r{{{"张三", written}}};
  const std::string html = transform_html("<p>张三</p>", r);
  EXPECT_EQ(html, "<p>O&#39;N &quot;q&quot; &lt;&amp;&gt; a\fb\x0b张</p>");
  EXPECT_EQ(extract_html_texts(html), std::vector<std::string>{written});
  const std::string vml = transform_vml("<v:textbox><div>张三</div></v:textbox>", r, false);
  EXPECT_EQ(vml, "<v:textbox><div>O&apos;N &quot;q&quot; &lt;&amp;&gt; ab张</div></v:textbox>");
}

TEST(PlainTextChunk, EachLineGoesThroughTheReplacerWithItsLineEndKept) {
  std::vector<std::string> calls;
  MapReplacer r = kNames;
  r.calls = &calls;
  EXPECT_EQ(transform_plain_text("联系人：张三\r\n\r\n北京星河科技有限公司\n", r),
            "联系人：〔人02〕\r\n\r\n〔企01〕\n");
  EXPECT_EQ(calls, (std::vector<std::string>{"联系人：张三", "北京星河科技有限公司"}));
}

// A VML drawing as Excel writes it: a comment box and a button whose label sits in a textbox,
// with a <br> never closed; what lies outside the textboxes (anchors, macros) is no text.
TEST(VmlDrawing, TextboxesAndWordArtAreTheText) {
  const std::string vml =
      "<xml xmlns:v=\"urn:schemas-microsoft-com:vml\" "
      "xmlns:o=\"urn:schemas-microsoft-com:office:office\" "
      "xmlns:x=\"urn:schemas-microsoft-com:office:excel\">\n"
      " <v:shape id=\"_x0000_s1025\" type=\"#_x0000_t202\" alt=\"张三的批注\">\n"
      "  <v:textbox style='mso-direction-alt:auto'><div style='text-align:left'><font "
      "face=\"宋体\" size=\"9\">张三:</font><font face=\"宋体\">请核对<br></font>北京星河科技有限"
      "公司</div></v:textbox>\n"
      "  <x:ClientData ObjectType=\"Note\"><x:Row>0</x:Row><x:Author>张三</x:Author>"
      "</x:ClientData>\n"
      " </v:shape>\n"
      " <v:shape id=\"_x0000_s1026\"><v:textbox><div style='text-align:center'><font>按钮：</font>"
      "<font>欧阳明轩</font></div></v:textbox><x:ClientData ObjectType=\"Button\"><x:FmlaMacro>"
      "[0]!张三</x:FmlaMacro></x:ClientData></v:shape>\n"
      " <v:shape><v:textpath style=\"font-family:&quot;宋体&quot;\" string=\"北京星河科技有限公司 "
      "内部资料\"/><v:imagedata o:title=\"张三\"/></v:shape>\n"
      "</xml>";
  EXPECT_EQ(extract_vml_texts(vml),
            (std::vector<std::string>{"张三:请核对", "北京星河科技有限公司", "按钮：欧阳明轩",
                                      "北京星河科技有限公司 内部资料"}));
  const std::string kept = transform_vml(vml, kNames, /*scrub=*/false);
  for (const char* want :
       {"<font face=\"宋体\" size=\"9\">〔人02〕:</font>", "请核对<br></font>〔企01〕</div>",
        "<font>〔人01〕</font>", "string=\"〔企01〕 内部资料\"", "alt=\"张三的批注\"",
        "o:title=\"张三\"", "<x:Author>张三</x:Author>", "[0]!张三"}) {
    EXPECT_NE(kept.find(want), std::string::npos) << want << "\n" << kept;
  }
  const std::string scrubbed = transform_vml(vml, kNames, /*scrub=*/true);
  for (const char* want : {"alt=\"〔人02〕的批注\"", "o:title=\"〔人02〕\""}) {
    EXPECT_NE(scrubbed.find(want), std::string::npos) << want << "\n" << scrubbed;
  }
  EXPECT_EQ(transform_vml(vml, MapReplacer{}, true), vml);
}

}  // namespace
}  // namespace qr
