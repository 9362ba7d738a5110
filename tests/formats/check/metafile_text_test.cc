// Reading the text of EMF, EMF+ and WMF pictures, and writing it back changed with every size and
// total right.
#include "formats/check/metafile_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formats/check/metafile_fixtures.h"
#include "formats/check/metafile_rewrite.h"
#include "formats/text_decode.h"

namespace qr {
namespace {

using namespace std::literals;
using testing::EmfBuilder;
using testing::WmfBuilder;

// GB18030 extends GBK, so the two-byte characters used in these fixtures have the same bytes in
// both, and one helper serves the cases that speak of either. A string that cannot be encoded
// fails at value() instead of yielding a wrong fixture.
std::string gbk(std::string_view s) { return encode_with("GB18030", s).value(); }

// Keeps the order in which the reader found the texts, so comparing the result checks order and
// duplicates as well as content.
std::vector<std::string> texts_of(const MetafileTextRead& read) {
  std::vector<std::string> out;
  for (const MetafileText& t : read.texts) out.push_back(t.text);
  return out;
}

// The lists texts and encodings run in parallel: entry i of each describes the i-th text the
// reader returns.
struct ReadCase {
  const char* name;
  std::string bytes;
  std::vector<std::string> texts;
  std::vector<std::string> encodings;
};

// The byte-encoded cases fix how the charset is chosen: the selected font decides (134 gives
// GB18030, 0 gives windows-1252), and with no font selected the reader falls back to GB18030.
// UTF-16 records ignore the font.
TEST(MetafileText, ReadsEveryTextRecordInItsEncoding) {
  // The descriptions are sv literals because they hold NULs, which a plain C string would end at.
  // The reader returns a description whole, NULs included, and ahead of the record texts. In the
  // dual file 张三 is expected twice, once from the EMF+ record and once from the EMF record that
  // draws the same thing.
  const std::vector<ReadCase> cases = {
      {"EMF ExtTextOutW and the header's description",
       EmfBuilder("Microsoft Excel\0张三的报价\0\0"sv).text_out_w("联系人：张三", 10, 20).bytes(),
       {std::string("Microsoft Excel\0张三的报价\0\0"sv), "联系人：张三"},
       {"UTF-16LE", "UTF-16LE"}},
      {"EMF ExtTextOutA under a GB2312_CHARSET font is GBK",
       EmfBuilder().font(1, 134).text_out(gbk("王五签收"), false, 0, 0).bytes(),
       {"王五签收"},
       {"GB18030"}},
      {"EMF ExtTextOutA with no font selected is GB18030",
       EmfBuilder().text_out(gbk("张三"), false, 0, 0).bytes(),
       {"张三"},
       {"GB18030"}},
      {"EMF ExtTextOutA under an ANSI_CHARSET font is Windows-1252",
       EmfBuilder().font(1, 0).text_out("Caf\xE9", false, 0, 0).bytes(),
       {"Café"},
       {"windows-1252"}},
      {"EMF ExtTextOutW without its rectangle (ETO_NO_RECT)",
       EmfBuilder().text_out(testing::u16("张三"), true, 0, 0, 12, /*no_rect=*/true).bytes(),
       {"张三"},
       {"UTF-16LE"}},
      {"EMF SmallTextOut, UTF-16 and small characters",
       EmfBuilder().small_text_out("张三", false).small_text_out("Zhang San", true).bytes(),
       {"张三", "Zhang San"},
       {"UTF-16LE", "ISO-8859-1"}},
      {"EMF PolyTextOutW, every string",
       EmfBuilder().poly_text_out_w({"甲方", "北京星河科技有限公司"}).bytes(),
       {"甲方", "北京星河科技有限公司"},
       {"UTF-16LE", "UTF-16LE"}},
      {"EMF+ DrawString and DrawDriverString with characters, in a dual file",
       EmfBuilder()
           .plus_comment(testing::plus_header() + testing::plus_draw_string("张三") +
                         testing::plus_draw_driver_string("王五", true))
           .text_out_w("张三", 10, 20)
           .bytes(),
       {"张三", "王五", "张三"},
       {"UTF-16LE", "UTF-16LE", "UTF-16LE"}},
      {"WMF TextOut under a GB2312_CHARSET font",
       WmfBuilder().font(134).text_out(gbk("联系人：张三"), 10, 20).bytes(),
       {"联系人：张三"},
       {"GB18030"}},
      {"WMF ExtTextOut where no font says its set",
       WmfBuilder().ext_text_out(gbk("王五"), 10, 20).bytes(),
       {"王五"},
       {"GB18030"}},
      {"WMF ExtTextOut under an ANSI_CHARSET font",
       WmfBuilder().font(0).ext_text_out("Zhang San", 10, 20).bytes(),
       {"Zhang San"},
       {"windows-1252"}},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.name);
    const MetafileTextRead read = read_metafile_text(c.bytes);
    EXPECT_TRUE(read.complete);
    // Beyond being complete, the reading must stop exactly at the last byte, so a reader that
    // ended early or overran would fail here.
    EXPECT_EQ(read.end, c.bytes.size());
    EXPECT_EQ(texts_of(read), c.texts);
    std::vector<std::string> encodings;
    for (const MetafileText& t : read.texts) encodings.push_back(t.encoding);
    EXPECT_EQ(encodings, c.encodings);
  }
}

// What the reader cannot read as characters, or not to its end, leaves the reading incomplete.
TEST(MetafileText, WhatCannotBeReadToTheEndIsSaid) {
  const std::string whole = EmfBuilder().text_out_w("张三", 10, 20).bytes();
  // The header record starts at offset 0 and holds its own size at offset 4, so that size is also
  // the offset of the record after it.
  const std::size_t text = testing::rd32(whole, 4);  // the text record, after the header
  // Each damaged variant starts as a copy of the good file and has one field changed, so the fault
  // can come only from that field. Offset 48 in the text record holds the string's offset, counted
  // from the start of the record.
  std::string lying = whole;  // the text record's string offset points past the record
  EmfBuilder::set32(lying, text + 48, 4000);
  std::string past_end = whole;  // a record whose size runs past the end
  EmfBuilder::set32(past_end, text + 4, 4096);
  // Cut below at 22 + 18 + 8 = 48 bytes: the placeable header, the WMF header, and the first 8
  // bytes of the text record, which end before its characters.
  const std::string wmf = WmfBuilder().text_out(gbk("张三"), 1, 2).bytes();
  // The two faults are kept apart: kDamaged means the structure contradicts itself or ends early,
  // while kGlyphIndices means a well-formed record holds glyph numbers, from which no characters
  // can be read.
  struct Case {
    const char* name;
    std::string bytes;
    MetafileFault fault;
  } cases[] = {
      {"an EMF cut short", whole.substr(0, whole.size() - 24), MetafileFault::kDamaged},
      {"a text record's string past its record", lying, MetafileFault::kDamaged},
      {"a record's size past the end", past_end, MetafileFault::kDamaged},
      {"a WMF cut short inside its text record", wmf.substr(0, 22 + 18 + 8),
       MetafileFault::kDamaged},
      {"ExtTextOutW of glyph numbers",
       EmfBuilder().text_out(testing::u16("\x01\x02"), true, 0, 0, 12, false, true).bytes(),
       MetafileFault::kGlyphIndices},
      {"EMF+ DrawDriverString of glyph numbers",
       EmfBuilder().plus_comment(testing::plus_draw_driver_string("ab", false)).bytes(),
       MetafileFault::kGlyphIndices},
      {"an EMF+ record past its comment",
       EmfBuilder().plus_comment(testing::plus_draw_string("张三").substr(0, 20)).bytes(),
       MetafileFault::kDamaged},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const MetafileTextRead read = read_metafile_text(c.bytes);
    EXPECT_FALSE(read.complete);
    EXPECT_EQ(read.fault, c.fault);
  }
}

// Bytes of no known structure are handed on to be searched as bytes; fonts and text read as such
// are not.
TEST(MetafileText, UnknownDataIsHandedOnAsBytes) {
  // The name sits in a comment record that starts with APPX, not with the EMF+ signature, so the
  // reader has no structure to parse it by.
  const std::string secret = testing::u16("备注张三");
  const std::string bytes =
      EmfBuilder().font(1, 134).comment("APPX" + secret).text_out_w("王五", 0, 0).bytes();
  const MetafileTextRead read = read_metafile_text(bytes);
  ASSERT_TRUE(read.complete);
  // The pieces are joined before searching, so the test does not depend on how the reader divides
  // the unknown bytes.
  std::string opaque;
  for (const std::string_view v : read.opaque) opaque += v;
  EXPECT_NE(opaque.find(secret), std::string::npos);
  EXPECT_EQ(opaque.find(testing::u16("宋体")), std::string::npos);
  EXPECT_EQ(opaque.find(testing::u16("王五")), std::string::npos);
}

// The field text is an index into the texts of the first reading, and now is the complete new
// text, not just the part that differs.
struct RewriteCase {
  const char* name;
  std::string bytes;
  std::size_t text;  // which text changes
  std::string now;
};

// Each case goes through read, rewrite, a check of sizes and totals, and a second read. The totals
// check catches stale sizes that a tolerant reader might pass over, and the second read catches
// wrong text or damage to its neighbours.
TEST(MetafileRewrite, ChangedTextsReadBackWithEverySizeRight) {
  // Lengths change in both directions: 联系人：张三 grows from 6 to 9 characters, and 北京星河科技有限公司 shrinks
  // from 10 to 5. In the dual file only text 0 is changed, so the EMF copy of 张三 must stay, which
  // shows that a change is addressed by index and not by content.
  const std::vector<RewriteCase> cases = {
      {"EMF ExtTextOutW, longer", EmfBuilder().text_out_w("联系人：张三", 10, 20).bytes(), 0,
       "联系人：〔人01〕"},
      {"EMF ExtTextOutW, shorter", EmfBuilder().text_out_w("北京星河科技有限公司", 0, 0).bytes(), 0,
       "〔企01〕"},
      {"EMF ExtTextOutA (GBK) becomes its UTF-16 twin",
       EmfBuilder().font(1, 134).text_out(gbk("王五签收"), false, 0, 0).bytes(), 0, "〔人02〕签收"},
      {"EMF ExtTextOutW without its rectangle",
       EmfBuilder().text_out(testing::u16("张三"), true, 0, 0, 12, true).bytes(), 0, "〔人01〕"},
      {"the EMF header's description",
       EmfBuilder("Excel\0张三\0\0"sv).text_out_w("x", 0, 0).bytes(), 0,
       std::string("Excel\0〔人01〕\0\0"sv)},
      {"EMF SmallTextOut of small characters that need UTF-16",
       EmfBuilder().small_text_out("Zhang San", true).bytes(), 0, "〔人01〕"},
      {"one string of a PolyTextOutW",
       EmfBuilder().poly_text_out_w({"甲方", "北京星河科技有限公司", "乙方"}).bytes(), 1,
       "〔企01〕"},
      {"EMF+ DrawString in a dual file",
       EmfBuilder()
           .plus_comment(testing::plus_header() + testing::plus_draw_string("张三") +
                         testing::plus_draw_string("备注"))
           .text_out_w("张三", 0, 0)
           .bytes(),
       0, "〔人01〕"},
      {"EMF+ DrawDriverString of characters",
       EmfBuilder().plus_comment(testing::plus_draw_driver_string("王五", true)).bytes(), 0,
       "〔人02〕"},
      {"WMF TextOut in GBK", WmfBuilder().font(134).text_out(gbk("联系人：张三"), 10, 20).bytes(),
       0, "联系人：〔人01〕"},
      {"WMF ExtTextOut in GB18030, advances per byte",
       WmfBuilder().ext_text_out(gbk("王五"), 10, 20).bytes(), 0, "〔人02〕"},
  };
  for (const RewriteCase& c : cases) {
    SCOPED_TRACE(c.name);
    const MetafileTextRead read = read_metafile_text(c.bytes);
    ASSERT_TRUE(read.complete);
    // The rewrite takes the reading along with the bytes, so both must come from the same picture
    // for the index to name the right record.
    const auto now = rewrite_metafile_text(c.bytes, read, {{c.text, c.now}});
    ASSERT_TRUE(now.has_value());
    EXPECT_EQ(testing::metafile_totals_error(*now), "");
    const MetafileTextRead again = read_metafile_text(*now);
    EXPECT_TRUE(again.complete);
    // This must stop the test on a mismatch, since the loop below indexes both lists by the same
    // i.
    ASSERT_EQ(again.texts.size(), read.texts.size());
    for (std::size_t i = 0; i < read.texts.size(); ++i) {
      EXPECT_EQ(again.texts[i].text, i == c.text ? c.now : read.texts[i].text) << i;
    }
  }
}

// The characters kept keep their advances; the new ones take the average of those they replace.
TEST(MetafileRewrite, KeptCharactersKeepTheirAdvances) {
  // Every character starts with an advance of 20. Replacing 张三 with 〔人01〕 turns 4 characters into
  // 1 + 5 + 1 = 7, and the five new ones take (20 + 20) / 2 = 20, so all seven must read 20.
  const std::string bytes = EmfBuilder().text_out(testing::u16("甲张三乙"), true, 0, 0, 20).bytes();
  const MetafileTextRead read = read_metafile_text(bytes);
  const auto now = rewrite_metafile_text(bytes, read, {{0, "甲〔人01〕乙"}});
  ASSERT_TRUE(now.has_value());
  const std::size_t record = testing::rd32(*now, 4);  // the text record follows the header
  // Type 84 is ExtTextOutW. The fixed offsets below hold only for that layout: 44 is the character
  // count and 72 the offset of the advances, counted from the start of the record.
  ASSERT_EQ(testing::rd32(*now, record), 84u);
  const std::uint32_t count = testing::rd32(*now, record + 44);
  const std::uint32_t dx = testing::rd32(*now, record + 72);
  ASSERT_EQ(count, 7u);
  for (std::uint32_t i = 0; i < count; ++i) {
    EXPECT_EQ(testing::rd32(*now, record + dx + 4 * i), 20u) << i;
  }
}

// A WMF text record holds bytes in the font's code page and has no UTF-16 twin to switch to, as an
// EMF one does. Under charset 0 the brackets and 人 have no windows-1252 byte, so the rewrite
// returns nothing, while the plain ASCII [P01] fits.
TEST(MetafileRewrite, AWmfCodePageThatLacksACharacterCannotBeWritten) {
  const std::string bytes = WmfBuilder().font(0).text_out("Zhang San", 0, 0).bytes();
  const MetafileTextRead read = read_metafile_text(bytes);
  EXPECT_FALSE(rewrite_metafile_text(bytes, read, {{0, "〔人01〕"}}).has_value());
  EXPECT_TRUE(rewrite_metafile_text(bytes, read, {{0, "[P01]"}}).has_value());
}

// The EMF input carries a name in its description as well as in a text record, so an empty list of
// texts shows that blanking clears the header's description too.
TEST(MetafileRewrite, ABlankMetafileDrawsNothingAndKeepsItsFrame) {
  for (const std::string& bytes : {EmfBuilder("Excel\0张三\0\0"sv).text_out_w("张三", 0, 0).bytes(),
                                   WmfBuilder().font(134).text_out(gbk("张三"), 0, 0).bytes()}) {
    const std::string blank = blank_metafile(bytes);
    EXPECT_EQ(testing::metafile_totals_error(blank), "");
    const MetafileTextRead read = read_metafile_text(blank);
    EXPECT_TRUE(read.complete);
    EXPECT_TRUE(read.texts.empty());
    // A placeable WMF starts with the byte D7. From offset 6, the 16 bytes compared run to the end
    // of its 22-byte header; from offset 8 in an EMF, they are the four 32-bit values of the
    // bounds.
    const std::size_t frame =
        bytes.starts_with("\xD7") ? 6 : 8;  // WMF bounds, EMF bounds and frame
    EXPECT_EQ(blank.substr(frame, 16), bytes.substr(frame, 16));
  }
}

}  // namespace
}  // namespace qr
