/*
 * Tests the pull parser and its helpers. XmlReader hands out one event per next() call, and
 * tokenize loops until the end event or a failure, copying events into Tok values that can be
 * compared and printed. An event's raw field is its exact source text, so the raw fields joined in
 * order must give back the input. Splitting attributes (XmlAttributes) and decoding references
 * (xml_unescape) are separate steps, tested on strings of their own.
 */
#include "formats/xml_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qr {
namespace {

struct Tok {
  XmlEventKind kind;
  std::string raw;
  std::string name;
  std::string body;
  bool operator==(const Tok&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Tok& t) {
  return os << static_cast<int>(t.kind) << " raw=[" << t.raw << "] name=[" << t.name << "] body=["
            << t.body << "]";
}

// All events up to the end, or the error text as the last element's raw (kind kEof).
std::vector<Tok> tokenize(std::string_view input, std::string* error = nullptr,
                          XmlTags tags = XmlTags::kLenient) {
  XmlReader reader(input, tags);
  std::vector<Tok> out;
  while (true) {
    auto ev = reader.next();
    if (!ev) {
      // A failure is reported through `error`, if one was given, and the events read before it are
      // still returned, so the vector alone does not tell a failure from a normal end. On success
      // `error` is left untouched, which is why callers pass in an empty string.
      if (error) *error = ev.error();
      return out;
    }
    if (ev->kind == XmlEventKind::kEof) return out;
    out.push_back({ev->kind, std::string(ev->raw), std::string(ev->name), std::string(ev->body)});
  }
}

std::string concat_raw(const std::vector<Tok>& toks) {
  std::string s;
  for (const auto& t : toks) s += t.raw;
  return s;
}

using K = XmlEventKind;

TEST(XmlReaderTest, EventsCarryExactSourceBytes) {
  const std::string input =
      "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
      "<!DOCTYPE w [<!ENTITY x \"a>b\">]>"
      "<w:document xmlns:w='urn:x' a = \"1\">"
      "<w:p><w:r><w:t xml:space=\"preserve\"> a&amp;b&#x4E2D;\"'&gt;\r\nc </w:t></w:r>"
      "<w:tab /><w:tab></w:tab><!-- note --><?mso-application progid?>"
      "<![CDATA[<raw>&amp;]]></w:p ></w:document>\n";
  const auto toks = tokenize(input);
  EXPECT_EQ(concat_raw(toks), input);
  // A self-closing tag is one kEmpty event, while the same element written with a start and an end
  // tag gives two. References stay undecoded in the body, and the byte order mark arrives as text.
  const std::vector<Tok> want = {
      {K::kText, "\xEF\xBB\xBF", "", "\xEF\xBB\xBF"},
      {K::kDecl, "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>", "xml",
       " version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\""},
      {K::kText, "\r\n", "", "\r\n"},
      {K::kDocType, "<!DOCTYPE w [<!ENTITY x \"a>b\">]>", "", " w [<!ENTITY x \"a>b\">]"},
      {K::kStart, "<w:document xmlns:w='urn:x' a = \"1\">", "w:document",
       " xmlns:w='urn:x' a = \"1\""},
      {K::kStart, "<w:p>", "w:p", ""},
      {K::kStart, "<w:r>", "w:r", ""},
      {K::kStart, "<w:t xml:space=\"preserve\">", "w:t", " xml:space=\"preserve\""},
      {K::kText, " a&amp;b&#x4E2D;\"'&gt;\r\nc ", "", " a&amp;b&#x4E2D;\"'&gt;\r\nc "},
      {K::kEnd, "</w:t>", "w:t", ""},
      {K::kEnd, "</w:r>", "w:r", ""},
      {K::kEmpty, "<w:tab />", "w:tab", " "},
      {K::kStart, "<w:tab>", "w:tab", ""},
      {K::kEnd, "</w:tab>", "w:tab", ""},
      {K::kComment, "<!-- note -->", "", " note "},
      {K::kPi, "<?mso-application progid?>", "mso-application", " progid"},
      {K::kCData, "<![CDATA[<raw>&amp;]]>", "", "<raw>&amp;"},
      {K::kEnd, "</w:p >", "w:p", ""},
      {K::kEnd, "</w:document>", "w:document", ""},
      {K::kText, "\n", "", "\n"},
  };
  EXPECT_EQ(toks, want);
}

TEST(XmlReaderTest, QuotedGreaterThanDoesNotEndATag) {
  // A tag that ended at the first closing bracket would be cut inside the title value; within
  // either kind of quote the bracket is part of the value.
  const auto toks = tokenize("<a title='x>y' b=\"/>\"/>");
  ASSERT_EQ(toks.size(), 1u);
  EXPECT_EQ(toks[0].kind, K::kEmpty);
  EXPECT_EQ(toks[0].body, " title='x>y' b=\"/>\"");
}

TEST(XmlReaderTest, OpenElementsAtEndOfInputAreNotAnError) {
  std::string error;
  const auto toks = tokenize("<a><b>text", &error);
  EXPECT_EQ(error, "");
  EXPECT_EQ(toks.size(), 3u);
  XmlReader reader("<a><b>");
  (void)reader.next();
  (void)reader.next();
  // Depth counts elements opened and not yet closed, here a and b. Since next() reports no error
  // for them, this is how a caller can tell that the input stopped early.
  EXPECT_EQ(reader.depth(), 2u);
}

TEST(XmlReaderTest, ReportsMalformedMarkup) {
  struct Case {
    const char* input;
    const char* error;
  };
  // Offsets count from zero and give the start of the offending markup: in the first case a and b
  // take three bytes each, so the end tag is at 6. Names are compared with their prefix, so p does
  // not close w:p.
  const Case cases[] = {
      {"<a><b></a>", "第 6 字节处的结束标签 </a> 与开始标签 <b> 不匹配"},
      {"<a></a></a>", "第 7 字节处的结束标签 </a> 没有对应的开始标签"},
      {"<w:p></p>", "第 5 字节处的结束标签 </p> 与开始标签 <w:p> 不匹配"},
      {"<a", "第 0 字节处的标签 <a> 没有结束"},
      {"<a b='>", "第 0 字节处的标签 <a> 没有结束"},
      {"x <", "第 2 字节处的标记没有结束"},
      {"a < b", "第 2 字节处的标签名无效"},
      {"<>", "第 0 字节处的标签名无效"},
      {"</>", "第 0 字节处的结束标签名无效"},
      {"<a></a x>", "第 3 字节处的结束标签 </a> 没有正确结束"},
      {"<!-- open", "第 0 字节处的注释没有结束"},
      {"<![CDATA[ open", "第 0 字节处的 CDATA 段没有结束"},
      {"<!DOCTYPE x [ <!ENTITY y '>'> ", "第 0 字节处的文档类型声明没有结束"},
      {"<!ELEMENT x>", "第 0 字节处的 <! 标记无法识别"},
      {"<?xml version='1.0'", "第 0 字节处的处理指令没有结束"},
      {"<? ?>", "第 0 字节处的处理指令缺少目标名"},
  };
  for (const auto& c : cases) {
    std::string error;
    tokenize(c.input, &error);
    EXPECT_EQ(error, c.error) << c.input;
  }
}

// A rewriter writes a changed tag back attribute by attribute: a tag out of form would come back
// as other markup, so read for a rewrite it is refused; a reader that only looks passes over it.
TEST(XmlReaderTest, AttributesOutOfFormAreRefusedForARewrite) {
  struct Case {
    const char* input;
    const char* error;
  };
  // The offset is that of the faulty attribute, not of the tag. In the first case v="a" fills
  // bytes 3 to 7, so the 65 at byte 8 follows without a space. Where the value is missing or
  // unquoted, the offset is that of the name, byte 3.
  const Case cases[] = {
      {"<s v=\"a\"65\" f=\"><b/>", "第 8 字节处的标签 <s> 的属性无效"},
      {"<s v=\"a\"w=\"b\"/>", "第 8 字节处的标签 <s> 的属性无效"},
      {"<s v=\"a\" $/>", "第 9 字节处的标签 <s> 的属性无效"},
      {"<s v=a/>", "第 3 字节处的标签 <s> 的属性无效"},
      {"<s v>", "第 3 字节处的标签 <s> 的属性无效"},
      {"<s / v=\"1\">", "第 3 字节处的标签 <s> 的属性无效"},
      {"<s\tv = 'a>b'\n w=\"\"/><t/>", ""},
  };
  for (const auto& c : cases) {
    std::string strict;
    std::string lenient;
    const auto read = tokenize(c.input, &strict, XmlTags::kForRewrite);
    tokenize(c.input, &lenient);
    EXPECT_EQ(strict, c.error) << c.input;
    EXPECT_EQ(lenient, "") << c.input;
    // A refused tag cuts the token list short, so the raw text is compared just for accepted
    // input.
    if (strict.empty()) {
      EXPECT_EQ(concat_raw(read), c.input);
    }
  }
}

TEST(XmlReaderTest, ErrorIsSticky) {
  XmlReader reader("</x><a/>");
  auto first = reader.next();
  ASSERT_FALSE(first);
  // The reader stays at its failure and does not go on to the a element behind it, so calling
  // again cannot resume past broken markup.
  auto second = reader.next();
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error(), first.error());
}

// The cut is at the last colon, so a name that ends in a colon gives an empty string.
TEST(XmlReaderTest, LocalName) {
  EXPECT_EQ(xml_local_name("w:t"), "t");
  EXPECT_EQ(xml_local_name("t"), "t");
  EXPECT_EQ(xml_local_name("a:b:c"), "c");
  EXPECT_EQ(xml_local_name("x:"), "");
}

TEST(XmlReaderTest, AttributesSkipMalformedOnes) {
  struct Case {
    const char* body;
    std::vector<std::pair<std::string, std::string>> want;
  };
  // A malformed piece is skipped and the scan goes on: the unquoted a=1 is lost, but the b after
  // it is found. An unterminated value yields nothing. Values come back raw, with references
  // undecoded.
  const Case cases[] = {
      {" a=\"1\" b='2'", {{"a", "1"}, {"b", "2"}}},
      {" w:id = \"-1\"\tw:type='separator' ", {{"w:id", "-1"}, {"w:type", "separator"}}},
      {" junk a=\"1\"", {{"a", "1"}}},
      {" a=1 b=\"2\"", {{"b", "2"}}},
      {" =\"x\" c=\"3\"", {{"c", "3"}}},
      {" name=\"A&amp;B\"", {{"name", "A&amp;B"}}},
      {" a=\"unterminated", {}},
      {" a= ", {}},
      {"", {}},
  };
  for (const auto& c : cases) {
    XmlAttributes attrs(c.body);
    XmlAttribute a;
    std::vector<std::pair<std::string, std::string>> got;
    while (attrs.next(&a)) got.emplace_back(std::string(a.name), std::string(a.raw_value));
    EXPECT_EQ(got, c.want) << c.body;
  }
}

TEST(XmlReaderTest, Unescape) {
  struct Case {
    const char* raw;
    const char* want;  // nullptr: fails with `error`
    const char* error;
  };
  // One bad reference fails the whole string, even after two good ones. Refused are character 0,
  // the surrogate D800, 110000 (one past the last code point) and an upper-case X as the hex
  // marker. 1F600 becomes four UTF-8 bytes.
  const Case cases[] = {
      {"plain", "plain", ""},
      {"&amp;&lt;&gt;&quot;&apos;", "&<>\"'", ""},
      {"&#20013;&#x6587;&#X41;", nullptr, "无效的字符引用: &#X41;"},
      {"&#20013;&#x6587;&#x1F600;", "中文\xF0\x9F\x98\x80", ""},
      {"a&#10;b", "a\nb", ""},
      {"x&nbsp;y", nullptr, "未定义的实体引用: &nbsp;"},
      {"a & b", nullptr, "实体引用缺少结束符“;”: & b"},
      {"&#0;", nullptr, "无效的字符引用: &#0;"},
      {"&#xD800;", nullptr, "无效的字符引用: &#xD800;"},
      {"&#x110000;", nullptr, "无效的字符引用: &#x110000;"},
      {"&#99999999999;", nullptr, "无效的字符引用: &#99999999999;"},
      {"&#;", nullptr, "未定义的实体引用: &#;"},
      {"&#x;", nullptr, "无效的字符引用: &#x;"},
      {"&;", nullptr, "未定义的实体引用: &;"},
  };
  for (const auto& c : cases) {
    auto got = xml_unescape(c.raw);
    if (c.want) {
      ASSERT_TRUE(got) << c.raw << ": " << got.error();
      EXPECT_EQ(*got, c.want) << c.raw;
    } else {
      ASSERT_FALSE(got) << c.raw;
      EXPECT_EQ(got.error(), c.error) << c.raw;
    }
  }
}

}  // namespace
}  // namespace qr
