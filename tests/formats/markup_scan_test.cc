// The tag-soup scanner against the plain one it replaces (tests/support/markup_scan_oracle.h), and
// its work on input crafted to make a scanner search to the end of the input from every "<".
#include "formats/markup_scan.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "../support/markup_scan_oracle.h"

namespace qr {
namespace {

constexpr MarkupDialect kDialects[] = {MarkupDialect::kHtml, MarkupDialect::kXml};

void expect_same_as_oracle(std::string_view in, std::string_view name) {
  for (const MarkupDialect dialect : kDialects) {
    ASSERT_EQ(testing::describe_tokens(in, scan_markup(in, dialect)),
              testing::describe_tokens(in, testing::scan_markup_oracle(in, dialect)))
        << name << " (" << (dialect == MarkupDialect::kHtml ? "HTML" : "XML") << "): " << in;
  }
}

std::string repeat(std::string_view unit, std::size_t times, std::string_view tail = {}) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += unit;
  return out += tail;
}

// Shapes where a tag, a quote or an element's content never ends, which the scanner answers from
// what it remembers instead of searching again.
TEST(MarkupScanOracle, SameTokensOnNamedCases) {
  const struct {
    const char* name;
    std::string input;
  } cases[] = {
      {"a page", "<p class=\"a>b\">x<br/><img src='y'/></p><!-- c --><?pi x?><!DOCTYPE html>"},
      {"script and style", "<script>if (a < b) { x = '</p>'; }</SCRIPT><style>p{}</style >t"},
      {"title and textarea", "<title>A <b> title</Title><textarea>x</textare</textarea>"},
      {"unclosed content elements", "<script>x<title>y</scrip"},
      {"no tags at all", "< not a tag <3 </ also not <! <? &amp;"},
      {"start tags never closed", repeat("<a", 200)},
      {"start tags with a space, never closed", repeat("<a ", 200)},
      {"end tags never closed", repeat("</a", 200)},
      {"end tags, one closed at the end", repeat("</a", 200, ">")},
      {"quoted attributes, no >", repeat("<a b='x'", 100)},
      {"an attribute quote never closed, > at the end", repeat("<a b=\"c\" d='", 100, ">")},
      {"alternating quotes, even", repeat("<a x='", 100, ">")},
      {"alternating quotes, odd", repeat("<a x='", 101, ">")},
      {"quotes of the other kind inside", repeat("<a x=\"'\" y='\"' z=\"", 50, ">")},
      {"quotes not after =", repeat("<a 'x' \"y\" = 'z", 50, "'>")},
      {"spaces between = and the quote", repeat("<a x = \t'y", 50, ">")},
      {"names running into the next tag", repeat("<a<b/<c>", 100)},
      {"a name holding =, inside a tag never closed", "<b <a= '>"},
      {"comments and declarations never closed", "<!-- x <a> <!x <?y <![CDATA[ z"},
      {"unclosed tags, then a valid page", repeat("<a b='", 33, "<p>text</p><x y=\"1\">")},
  };
  for (const auto& c : cases) expect_same_as_oracle(c.input, c.name);
}

// Random markup from the pieces that decide where a token ends.
TEST(MarkupScanOracle, SameTokensOnRandomMarkup) {
  static constexpr std::string_view kPieces[] = {
      "<",        "</",       "<a",      "<A:b",    " ",      "=",  "'",     "\"",        ">",
      "/",        "/>",       "x",       "<!--",    "-->",    "<!", "<?",    "<![CDATA[", "]]>",
      "<script>", "</script", "<title>", "</TITLE", "<style", "\t", "&amp;", "张三"};
  std::mt19937 rng(41);
  std::uniform_int_distribution<std::size_t> piece(0, std::size(kPieces) - 1);
  std::uniform_int_distribution<int> length(0, 40);
  for (int n = 0; n < 5000; ++n) {
    std::string in;
    for (int k = length(rng); k > 0; --k) in += kPieces[piece(rng)];
    expect_same_as_oracle(in, "random " + std::to_string(n));
    if (::testing::Test::HasFatalFailure()) return;
  }
}

// The work is counted, not timed: the bytes the scanner looks at stay within a fixed multiple of
// the input, where searching on from every "<" would look at about a quarter of the square of its
// size (some 10^9 bytes for these 64 KiB).
TEST(MarkupScanWork, LinearOnInputThatNeverCloses) {
  const struct {
    const char* name;
    std::string_view unit;
    std::string_view tail;
  } cases[] = {
      {"start tags never closed", "<a", ""},
      {"start tags with a space, never closed", "<a ", ""},
      {"end tags never closed", "</a", ""},
      {"quoted attributes, no >", "<a b='x'", ""},
      {"an attribute quote never closed, > at the end", "<a b=\"c\" d='", ">"},
      {"quotes of both kinds never closed", "<a b=\"'c=\"", ">"},
      {"script never closed", "<script></scrip", ""},
      {"comments never closed", "<!-", ""},
  };
  constexpr std::size_t kSize = 64 * 1024;
  for (const auto& c : cases) {
    const std::string in = repeat(c.unit, kSize / c.unit.size(), c.tail);
    for (const MarkupDialect dialect : kDialects) {
      std::size_t work = 0;
      std::string joined;
      for (const MarkupToken& t : scan_markup(in, dialect, &work)) joined += t.raw;
      EXPECT_EQ(joined, in) << c.name;
      EXPECT_LE(work, kMarkupScanWorkPerByte * (in.size() + 1)) << c.name;
    }
  }
}

}  // namespace
}  // namespace qr
