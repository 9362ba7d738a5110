#include "formats/xml_writer.h"

#include <gtest/gtest.h>

namespace qr {
namespace {

TEST(EscapeXmlText, FivePredefinedEntitiesAndForbiddenCharacters) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"", ""},
      {"A&B <C> \"引号\" '单'", "A&amp;B &lt;C&gt; &quot;引号&quot; &apos;单&apos;"},
      {"&amp;", "&amp;amp;"},
      {"tab\tLF\nCR\r", "tab\tLF\nCR\r"},  // the three allowed controls stay
      {std::string("a\0b", 3), "ab"},
      {"a\x01\x08\x0b\x0c\x0e\x1f"
       "b",
       "ab"},  // vertical tab from pasted Word text, etc.
      {"x\uFFFEy\uFFFFz", "xyz"},
      {"\uFFFD\uD7FF\uE000\U0010FFFF", "\uFFFD\uD7FF\uE000\U0010FFFF"},
      {"中文〔企01〕", "中文〔企01〕"},
      {"\x7f", "\x7f"},
      {"bad\xff\xfe", "bad\xff\xfe"},  // not UTF-8: left for the UTF-8 check
  };
  for (const auto& c : cases) EXPECT_EQ(escape_xml_text(c.in), c.out) << c.in;
}

TEST(PreserveStartTag, KeepsQualifiedName) {
  std::string out;
  append_preserve_start_tag(out, "w:t");
  append_preserve_start_tag(out, "t");
  EXPECT_EQ(out, "<w:t xml:space=\"preserve\"><t xml:space=\"preserve\">");
}

}  // namespace
}  // namespace qr
