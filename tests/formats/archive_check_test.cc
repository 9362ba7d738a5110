// The last check of a redacted export: every original, in every form a part can hold it, in
// every part of the finished archive, decided by the export's own matcher.
#include "formats/archive_check.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "base/text.h"
#include "commands/document_export.h"
#include "formats/drawing_fixtures.h"
#include "formats/export.h"
#include "formats/leak_check.h"
#include "formats/metadata_inspect.h"
#include "formats/office_fixtures.h"
#include "formats/original_forms.h"
#include "formats/picture_metadata.h"
#include "formats/writer_fixture.h"
#include "redactor/engine/apply_mappings.h"
#include "redactor/engine/original_search.h"

namespace qr {
namespace {

namespace fs = std::filesystem;
using testing::ZipFixtureEntry;
using writer_testing::TempDir;

// Every mapping in these tests comes from here with the same match source and an empty last field,
// so entries differ only in token, original and category.
MappingEntry entry(std::string token, std::string orig, EntityCategory category) {
  return {std::move(token), std::move(orig), category, MatchSource::dict, std::nullopt};
}

// The originals are picked for their edge cases. "星河&云" has a character that XML must escape,
// "13800138000" and "1,000" depend on what surrounds them, and "金" also occurs inside the token
// 〔金01〕, where it must not count as an original.
const std::vector<MappingEntry> kMappings = {
    entry("〔人01〕", "张三", EntityCategory::person),
    entry("〔人02〕", "王五", EntityCategory::person),
    entry("〔企01〕", "北京星河科技有限公司", EntityCategory::org),
    entry("〔企02〕", "星河&云", EntityCategory::org),
    entry("〔号01〕", "13800138000", EntityCategory::phone),
    entry("〔金01〕", "1,000", EntityCategory::amount),
    entry("〔词01〕", "金", EntityCategory::term),
};

// The export's own pieces over kMappings: its replacer, and the check that asks it.
struct Tools {
  // Members are initialised in declaration order and the later initialisers read the earlier
  // members: applier needs whitelist, replacer needs applier and rules, check needs applier and
  // replacer. Moving a line up would make it read a member that is not built yet.
  TextSet whitelist;
  RuleConfig rules;
  MappingApplier applier{kMappings, whitelist};
  Replacer replacer = redacting_replacer(applier, rules);
  OriginalCheck check = original_check(applier, replacer);
};

// Built on the first call, which comes from a running test, so kMappings is already initialised.
// The object is shared by the tests and never deleted, so no destructor runs for it at exit.
const Tools& tools() {
  static const Tools* t = new Tools;
  return *t;
}

// Gives the bare code units, low byte first: 张三 (U+5F20 U+4E09) becomes 20 5F 09 4E. Callers that
// want a byte-order mark or a terminating zero add it themselves.
std::string utf16le(std::string_view s) { return utf8_to_utf16(s, OriginalForm::kUtf16Le); }

// Bytes that are no text around `inside`: what a binary record holds before and after a string.
std::string in_binary(const std::string& inside) {
  // The lengths are passed explicitly because both literals contain zero bytes, at which a plain
  // literal would be cut off. Eight bytes in front put the string at an even offset.
  return std::string("\x01\x02\xFE\xFF\x80\x00\x00\x00", 8) + inside +
         std::string("\x00\x00\x03\x9C", 4);
}

// A hit alone is not enough here: the check must also name the form it found, since the refusal
// messages tell the user which encoding held the original.
TEST(ArchiveCheck, FindsEveryFormAnOriginalCanTake) {
  struct Case {
    const char* name;
    std::string bytes;
    bool binary;
    OriginalForm form;
  };
  // The encoded rows mostly spell the same name. 张 is U+5F20, which is 24352 in decimal and E5 BC
  // A0 in UTF-8, and 三 is U+4E09, which is 19977 and E4 B8 89. Both cases of the hexadecimal
  // digits are listed because writers differ in which they use.
  const std::vector<Case> cases = {
      {"as written", "联系人张三。", false, OriginalForm::kUtf8},
      {"XML-escaped", "合作方星河&amp;云", false, OriginalForm::kCharRef},
      {"decimal references", "联系人&#24352;&#19977;", false, OriginalForm::kCharRef},
      {"hexadecimal references, upper case", "&#x5F20;&#x4E09;", false, OriginalForm::kCharRef},
      {"hexadecimal references, lower case", "&#x5f20;&#x4e09;", false, OriginalForm::kCharRef},
      {"percent-encoded, upper case", "mailto:%E5%BC%A0%E4%B8%89@x.cn", false,
       OriginalForm::kPercent},
      {"percent-encoded, lower case", "q=%e5%bc%a0%e4%b8%89", false, OriginalForm::kPercent},
      {"_xHHHH_ escapes", "_x5F20__x4E09_", false, OriginalForm::kUnderscore},
      {"_xHHHH_ escapes, lower case", "_x5f20__x4e09_", false, OriginalForm::kUnderscore},
      {"UTF-16LE in a binary record", in_binary(utf16le("张三") + std::string(2, '\0')), true,
       OriginalForm::kUtf16Le},
      {"UTF-16BE in a binary record",
       in_binary(utf8_to_utf16("联系人：张三", OriginalForm::kUtf16Be) + std::string(2, '\0')),
       true, OriginalForm::kUtf16Be},
      {"UTF-8 in a binary record", in_binary("北京星河科技有限公司"), true, OriginalForm::kUtf8},
      {"percent-encoded in a binary record", in_binary("%E5%BC%A0%E4%B8%89"), true,
       OriginalForm::kPercent},
      {"a name in UTF-16 after its length and a flag byte, as spreadsheets store strings",
       std::string("\x9C\x02\x00\x01", 4) + utf16le("王五") + "\xC1\x07", true,
       OriginalForm::kUtf16Le},
  };
  // The shared check is used as the exports below use it, so a form recognised here is one that
  // can refuse a document there.
  const OriginalCheck& check = tools().check;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto found = c.binary ? check.binary_holds(c.bytes) : check.text_holds(c.bytes);
    // Must be an ASSERT, because the next line dereferences the optional. A miss therefore ends
    // the whole test and the remaining cases do not run.
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(*found, c.form) << original_form_name(*found);
  }
}

// Found means what the export would replace: the rules decide amounts and the boundary of
// number-like originals, in text and in binary records alike.
TEST(ArchiveCheck, AgreesWithTheExportsMatcher) {
  struct Case {
    const char* name;
    std::string bytes;
    bool binary;
    bool found;
  };
  // The long number 138001380001234 begins with the complete phone number and then goes on with
  // 1234, so a plain substring search would report it. The two amount rows share the digits 1,000
  // and differ only in the words around them, 元 against 人.
  const std::vector<Case> cases = {
      {"a phone number between Chinese characters", "电话13800138000转", false, true},
      {"a phone number inside a longer number", "单号138001380001234", false, false},
      {"an amount with its currency", "合计¥1,000元", false, true},
      {"the same digits as a head count", "共1,000人", false, false},
      {"a phone number inside a longer number in UTF-16",
       in_binary(utf16le("单号138001380001234") + std::string(2, '\0')), true, false},
      {"the same number alone in UTF-16",
       in_binary(utf16le("电话13800138000") + std::string(2, '\0')), true, true},
      {"a token where the original was", "联系人〔人01〕", false, false},
      {"an original that is a character of a token", "见〔金01〕与【金02】", false, false},
      {"the same character outside a token", "黄金", false, true},
  };
  const OriginalCheck& check = tools().check;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto found = c.binary ? check.binary_holds(c.bytes) : check.text_holds(c.bytes);
    EXPECT_EQ(found.has_value(), c.found);
  }
  // A whitelisted original is not one the export replaces, so it is not found either.
  const TextSet whitelist = {"张三"};
  // Uses the same kMappings as the shared tools, so the whitelist is the only difference. Without
  // it 联系人张三 is a hit, as the first case of the test above shows.
  const MappingApplier applier(kMappings, whitelist);
  const Replacer replacer = redacting_replacer(applier, RuleConfig{});
  EXPECT_FALSE(original_check(applier, replacer).text_holds("联系人张三"));
}

// Chance does not refuse an export: 32 MB of random bytes searched for 300 two-character names
// in every form finds nothing. Under chance alone the UTF-16 forms (four bytes each) would match
// about 4.5 times here.
TEST(ArchiveCheck, RandomBytesHoldNoOriginal) {
  // The fixed seed makes a failure repeatable with one standard library. Another library may draw
  // different names, because the standard does not fix the algorithm of uniform_int_distribution.
  std::mt19937_64 rng(20240541);
  std::vector<MappingEntry> mappings;
  // Both bounds are inclusive, which gives 20,902 possible characters, each three bytes in UTF-8
  // and two in UTF-16.
  std::uniform_int_distribution<int> cp(0x4E00, 0x9FA5);
  for (int i = 0; i < 300; ++i) {
    std::string name;
    utf8_append(name, static_cast<char32_t>(cp(rng)));
    utf8_append(name, static_cast<char32_t>(cp(rng)));
    // Starting at 100 keeps each number at three digits and each token distinct, from 〔人100〕 to
    // 〔人399〕.
    mappings.push_back(
        entry("〔人" + std::to_string(100 + i) + "〕", name, EntityCategory::person));
  }
  const TextSet whitelist;
  const MappingApplier applier(mappings, whitelist);
  const Replacer replacer = redacting_replacer(applier, RuleConfig{});
  const OriginalCheck check = original_check(applier, replacer);
  // This is 2^25 bytes. A given four-byte pattern matches at one position with chance 2^-32, so
  // 300 names give about 2.3 chance hits for each UTF-16 byte order. The size is a multiple of
  // eight, so the loop below fills the buffer to its end.
  std::string bytes(32u << 20, '\0');
  for (std::size_t i = 0; i + 8 <= bytes.size(); i += 8) {
    const std::uint64_t r = rng();
    std::memcpy(bytes.data() + i, &r, 8);
  }
  // Passing means the check asks for more than equal bytes before it reports a UTF-16 name in
  // binary data. Loosening that condition would show up here as a hit.
  EXPECT_FALSE(check.binary_holds(bytes).has_value());
  // Pictures' parsers read random bytes behind a picture's signature without fault.
  for (const std::string_view magic : {"\x89PNG\r\n\x1a\n", "\xFF\xD8\xFF", "GIF89a", "II*"}) {
    // One mebibyte of noise follows the signature, so lengths and offsets read from it are
    // arbitrary and often point past the end of the data.
    const std::string picture = std::string(magic) + bytes.substr(0, 1 << 20);
    for (const PictureSegment& s : picture_metadata(picture)) {
      // Only segments marked as binary go through the binary search. For the others the loop just
      // proves that parsing them comes to an end.
      if (s.kind == SegmentKind::kBinary) {
        EXPECT_FALSE(check.binary_holds(s.bytes));
      }
    }
  }
}

// --- Whole documents -------------------------------------------------------------------------

std::string paragraph(const std::string& text) {
  // The text goes in unescaped, so a caller must pass text that is already valid XML content.
  return "<w:p><w:r><w:t>" + text + "</w:t></w:r></w:p>";
}

// The signature and 504 zeros fill a 512-byte header, and the stream follows directly, with no
// directory or allocation table. The padding is never empty: a stream of 18 bytes gets 494 zeros,
// and one of exactly 512 gets another 512.
std::string compound_file(const std::string& stream) {
  std::string cfb("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
  cfb += std::string(504, '\0');  // the rest of the header sector
  return cfb + stream + std::string(512 - stream.size() % 512, '\0');
}

// An OLE object whose workbook stream holds strings the way a spreadsheet stores them: a
// character count, a flag byte, then UTF-16LE.
std::string ole_object(const std::vector<std::string>& strings) {
  // The count is in UTF-16 code units, low byte first, so 张三 is stored as 02 00 01 20 5F 09 4E.
  // With four bytes here and three before each string, the first string starts at the odd offset
  // 7, so a search cannot rely on even alignment.
  std::string stream("\xFC\x00\x40\x00", 4);
  for (const std::string& s : strings) {
    const std::string units = utf16le(s);
    const std::size_t n = units.size() / 2;
    stream += static_cast<char>(n & 0xFF);
    stream += static_cast<char>(n >> 8);
    stream += '\x01';
    stream += units;
  }
  return compound_file(stream);
}

// The path is filled in even when the export failed, so that a test can check that no file is
// there.
struct Export {
  Status status;
  fs::path out;
};

// Runs one whole export with the shared replacer and check. The old output is removed first, so a
// file found afterwards was written by this call. Source and output names are fixed, so a second
// call in the same directory overwrites the first.
Export export_docx(const TempDir& dir, const std::string& bytes, bool scrub = true) {
  const fs::path source = dir / "source.docx", out = dir / "out.docx";
  testing::write_file(source.string(), bytes);
  fs::remove(out);
  const Tools& t = tools();
  return {export_document_with_options(source.string(), "docx", "", t.replacer, out.string(), scrub,
                                       &t.check),
          out};
}

// A missing part and an empty part both come back as an empty string. Comparisons with expected
// content fail in either case, but a test that some text is absent also passes when the part is
// gone.
std::string entry_of(const fs::path& package, const std::string& name) {
  for (const auto& e : writer_testing::read_zip(package)) {
    if (e.name == name) return e.data;
  }
  return {};
}

// The phone number is left out: it stands inside a longer number, where it is no original.
const std::vector<std::string> kOriginals = {"张三", "王五", "北京星河科技有限公司"};

// The content must be rewritten in place for parts of three kinds: XML under an unfamiliar path,
// plain text, and XML in UTF-16.
TEST(ArchiveCheck, APartNoWriterKnowsComesOutRewritten) {
  TempDir dir("qr_archive_check");
  // Puts originals in an attribute, a percent-encoded link, element text, a CDATA section and a
  // comment. The long number is the counterexample that has to survive unchanged.
  const std::string custom =
      "<?xml version=\"1.0\"?><data xmlns=\"urn:x\" owner=\"张三\" "
      "link=\"mailto:%E7%8E%8B%E4%BA%94@x.cn\">"
      "<name>张三</name><co><![CDATA[北京星河科技有限公司]]></co><!-- 王五 "
      "--><n>单号138001380001234</n>"
      "</data>";
  // Bound data as some servers write it: UTF-16 with a byte-order mark.
  const std::string bom("\xFF\xFE", 2);
  // The encoding declaration, the byte-order mark and the actual bytes agree, and the expected
  // result below keeps all three.
  const std::string item =
      bom + utf16le("<?xml version=\"1.0\" encoding=\"UTF-16\"?><p><name>王五</name></p>");
  const Export e = export_docx(
      dir, testing::document_bytes(paragraph("联系人张三"), {{"custom/data.xml", custom},
                                                             {"custom/note.txt", "备注：王五"},
                                                             {"customXml/item2.xml", item}}));
  ASSERT_TRUE(e.status) << e.status.error();
  // Searches the finished package for the plain names, which also covers the parts that are not
  // compared one by one below.
  EXPECT_EQ(testing::find_originals(e.out, kOriginals), std::vector<std::string>{});
  // The replacement takes the form of its surroundings: inside the link the token itself is
  // percent-encoded, with 〔 as %E3%80%94 and 〕 as %E3%80%95. The CDATA section comes back as
  // ordinary text.
  EXPECT_EQ(entry_of(e.out, "custom/data.xml"),
            "<?xml version=\"1.0\"?><data xmlns=\"urn:x\" owner=\"〔人01〕\" "
            "link=\"mailto:%E3%80%94%E4%BA%BA02%E3%80%95@x.cn\"><name>〔人01〕</name>"
            "<co>〔企01〕</co><!-- 〔人02〕 --><n>单号138001380001234</n></data>");
  EXPECT_EQ(entry_of(e.out, "custom/note.txt"), "备注：〔人02〕");
  EXPECT_EQ(
      entry_of(e.out, "customXml/item2.xml"),
      bom + utf16le("<?xml version=\"1.0\" encoding=\"UTF-16\"?><p><name>〔人02〕</name></p>"));
}

// The body paragraph can be redacted in each case, so the added part alone causes the refusal.
TEST(ArchiveCheck, WhatCannotBeRewrittenRefusesTheDocument) {
  struct Case {
    const char* name;
    ZipFixtureEntry part;
    const char* error;
  };
  const std::string jpeg_scan = std::string("\xFF\xD8\xFF\xDA\x00\x02", 6) + "张三" +
                                utf16le("张三") + std::string("\xFF\xD9", 2);
  // The wording follows the part's path: embedded object, macro project or other part, each with
  // its own advice. In the last case the content is harmless and only the part's name holds an
  // original.
  const std::vector<Case> cases = {
      {"an OLE object holding a name in UTF-16",
       {"word/embeddings/oleObject1.bin", ole_object({"客户", "张三"})},
       "嵌入对象 word/embeddings/oleObject1.bin 中含有已脱敏的原文（UTF-16LE 编码），无法改写，"
       "未导出此文档。请在 Office 中删除或替换该对象后重新导出。"},
      {"a macro project",
       {"word/vbaProject.bin", compound_file(std::string("\x00\x01", 2) + "北京星河科技有限公司")},
       "宏项目 word/vbaProject.bin 中含有已脱敏的原文（UTF-8 文本），无法改写，未导出此文档。"
       "请在 Office 中删除宏或另存为不含宏的文件后重新导出。"},
      {"a font or other binary part",
       {"word/fonts/font1.odttf", in_binary(utf16le("北京星河科技有限公司"))},
       "部件 word/fonts/font1.odttf 中含有已脱敏的原文（UTF-16LE 编码），无法改写，未导出此文档。"
       "请在 Office 中删除或替换该对象后重新导出。"},
      {"a part named after a name",
       {"word/media/张三.png", "x"},
       "部件名 word/media/张三.png 含有已脱敏的原文，未导出此文档。请在 Office "
       "中重命名或删除该对象后重新导出。"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir("qr_archive_check");
    const Export e = export_docx(dir, testing::document_bytes(paragraph("联系人张三"), {c.part}));
    ASSERT_FALSE(e.status);
    // The complete message is compared because it is what tells the user which part to deal with
    // and how.
    EXPECT_EQ(e.status.error(), c.error);
    // A refusal must leave no output behind, or a document that still holds an original could be
    // taken for a finished export.
    EXPECT_FALSE(fs::exists(e.out));
  }
}

// An object that holds no original is exported as it is, and the inspection still lists it.
TEST(ArchiveCheck, AnObjectWithoutOriginalsIsExportedAsItIs) {
  TempDir dir("qr_archive_check");
  // None of these strings is in kMappings. 李四 is a name too, but only mapped originals count.
  const std::string ole = ole_object({"客户", "李四", "合计"});
  const std::string source =
      testing::document_bytes(paragraph("联系人张三"), {{"word/embeddings/oleObject1.bin", ole}});
  const Export e = export_docx(dir, source);
  ASSERT_TRUE(e.status) << e.status.error();
  // Byte equality matters because the object's strings carry their own lengths, which any edit
  // could put out of step.
  EXPECT_EQ(entry_of(e.out, "word/embeddings/oleObject1.bin"), ole);
  const auto summary = inspect_document_metadata(e.out.string()).value();
  // Guards the index on the next line, which would be undefined on an empty list.
  ASSERT_FALSE(summary.items.empty());
  EXPECT_EQ(summary.items[0].kind, "embedded_objects");
}

// --- Pictures --------------------------------------------------------------------------------

std::string be32(std::uint32_t v) {
  // PNG stores its integers high byte first, so 13 becomes 00 00 00 0D. The braces build a string
  // of exactly four characters, zeros included.
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
          static_cast<char>(v)};
}

// The length counts the data alone, while the checksum covers type and data but not the length. An
// empty chunk such as IEND still carries both.
std::string png_chunk(const std::string& type, const std::string& data) {
  const std::string crc_input = type + data;
  const auto crc = crc32(0, reinterpret_cast<const Bytef*>(crc_input.data()),
                         static_cast<uInt>(crc_input.size()));
  return be32(static_cast<std::uint32_t>(data.size())) + crc_input +
         be32(static_cast<std::uint32_t>(crc));
}

// compress needs the worst-case buffer size on entry and writes the real size back through the
// same variable, so the string is trimmed afterwards. Without that, zero bytes would follow the
// stream.
std::string deflated(const std::string& text) {
  uLongf size = compressBound(static_cast<uLong>(text.size()));
  std::string out(size, '\0');
  compress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(text.data()),
           static_cast<uLong>(text.size()));
  out.resize(size);
  return out;
}

// IHDR has to come first with exactly 13 bytes of data, and IEND last. The field values are
// filler, since the tests never decode the image.
std::string png(const std::string& chunks) {
  return "\x89PNG\r\n\x1a\n" + png_chunk("IHDR", std::string(13, '\x01')) + chunks +
         png_chunk("IEND", "");
}

// The stored length includes its own two bytes but not the marker, high byte first: a payload of
// 10 bytes is written as 00 0C. A payload can therefore hold at most 65,533 bytes.
std::string jpeg_segment(char marker, const std::string& payload) {
  const std::size_t len = payload.size() + 2;
  return std::string("\xFF", 1) + marker + static_cast<char>(len >> 8) +
         static_cast<char>(len & 0xFF) + payload;
}

// A JPEG with one metadata segment and a scan whose compressed pixels happen to hold the name's
// bytes as UTF-8 and UTF-16.
std::string jpeg(const std::string& segments) {
  // Metadata segments must stand before the scan, because entropy-coded data follows the scan
  // header. The name's bytes contain no FF in either encoding, so they cannot be read as a marker.
  return std::string("\xFF\xD8", 2) + segments + jpeg_segment('\xDA', std::string(10, '\x01')) +
         "张三" + utf16le("张三") + std::string(2, '\0') + std::string("\xFF\xD9", 2);
}

// An EXIF block (little-endian TIFF) with one byte-valued tag.
std::string exif(std::uint16_t tag, const std::string& value) {
  // The eight-byte header points to a directory at offset 8 that holds one entry. Two bytes of
  // count, twelve of entry and four of next-directory offset end at 8 + 18 = 26, which is the 1A
  // written below as the value's offset.
  std::string t("II*\x00\x08\x00\x00\x00\x01\x00", 10);
  // Tag, count and offset are low byte first, as the II mark demands: 40093 is written as 9D 9C.
  t += static_cast<char>(tag & 0xFF);
  t += static_cast<char>(tag >> 8);
  t += std::string("\x01\x00", 2);  // BYTE
  // The value must be longer than four bytes, because TIFF keeps shorter ones in the offset field
  // itself. The name in UTF-16 with its terminator has six.
  const auto n = static_cast<std::uint32_t>(value.size());
  t += std::string{static_cast<char>(n), static_cast<char>(n >> 8), static_cast<char>(n >> 16),
                   static_cast<char>(n >> 24)};
  t += std::string("\x1A\x00\x00\x00", 4);  // the value's offset: after this directory
  t += std::string(4, '\0');                // no next directory
  // Offsets count from the II mark, so the six-byte prefix goes on last and does not shift them.
  return std::string("Exif\0\0", 6) + t + value;
}

// The pictures are stored as image1.bin, so they must be recognised by their leading bytes and not
// by the file extension.
TEST(ArchiveCheck, PicturesAreSearchedInTheirMetadataNotTheirPixels) {
  struct Case {
    const char* name;
    std::string picture;
    const char* label;  // null: exported
  };
  const std::string pixels = "张三" + utf16le("张三");
  // The two picture kinds each have a row with the name only in the pixels, which must export. The
  // compressed zTXt row shows that text is inflated before the search. XMP keeps its own label
  // whether it sits in a PNG text chunk or a JPEG segment.
  const std::vector<Case> cases = {
      {"PNG pixels", png(png_chunk("IDAT", deflated(pixels)) + png_chunk("IDAT", pixels)), nullptr},
      {"PNG tEXt", png(png_chunk("tEXt", std::string("Author") + '\0' + "张三")), "PNG 文本块"},
      {"PNG zTXt", png(png_chunk("zTXt", std::string("Comment\0\0", 9) + deflated("作者：王五"))),
       "PNG 文本块"},
      {"PNG iTXt holding XMP",
       png(png_chunk("iTXt", std::string("XML:com.adobe.xmp\0\0\0\0\0", 22) +
                                 "<x:xmpmeta><dc:creator>张三</dc:creator></x:xmpmeta>")),
       "XMP 元数据"},
      {"JPEG pixels", jpeg(""), nullptr},
      {"JPEG comment", jpeg(jpeg_segment('\xFE', "拍摄：王五")), "JPEG 注释"},
      {"JPEG EXIF author (UTF-16)",
       jpeg(jpeg_segment('\xE1', exif(40093, utf16le("张三") + std::string(2, '\0')))),
       "EXIF 元数据"},
      {"JPEG XMP",
       jpeg(jpeg_segment('\xE1', std::string("http://ns.adobe.com/xap/1.0/\0", 29) +
                                     "<rdf:li>北京星河科技有限公司</rdf:li>")),
       "XMP 元数据"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir("qr_archive_check");
    const Export e = export_docx(
        dir, testing::document_bytes(paragraph("张三"), {{"word/media/image1.bin", c.picture}}));
    // A null label means the export has to succeed, and the refusal checks below are skipped.
    if (!c.label) {
      EXPECT_TRUE(e.status) << e.status.error();
      continue;
    }
    ASSERT_FALSE(e.status);
    EXPECT_EQ(e.status.error(), std::string("图片 word/media/image1.bin 的") + c.label +
                                    "中含有已脱敏的原文，无法改写，未导出此文档。请在 Office "
                                    "中删除或替换该图片后重新导出。");
  }
}

// --- What the user chose to keep ---------------------------------------------------------------

// With the scrub flag off the metadata stays as it was and is not searched; the content is, and a
// part that holds content is rewritten whatever the flag.
TEST(ArchiveCheck, MetadataKeptWithTheScrubFlagOffIsNotSearched) {
  // One part mixes both kinds of data: the author attribute is metadata, while the comment's
  // paragraph is content.
  const std::string comments = std::string("<w:comments ") + testing::kW +
                               "><w:comment w:id=\"0\" w:author=\"张三\" w:initials=\"ZS\">" +
                               paragraph("请王五确认") + "</w:comment></w:comments>";
  // Originals stand in body text, deleted text, document properties, a comment and bound data, so
  // a single export shows how the flag treats each of them.
  const std::string source = testing::document_bytes(
      "<w:p><w:r><w:t>联系人张三</w:t></w:r><w:r><w:delText>王五</w:delText></w:r></w:p>",
      {{"docProps/core.xml", testing::core_xml("<dc:creator>张三</dc:creator>")},
       {"word/comments.xml", comments},
       {"customXml/item1.xml", "<root><name>王五</name></root>"}});
  for (const bool scrub : {false, true}) {
    SCOPED_TRACE(scrub ? "scrub on" : "scrub off");
    TempDir dir("qr_archive_check");
    const Export e = export_docx(dir, source, scrub);
    // With the flag off this also proves that the check ignores kept metadata, since the author's
    // name is still in the package and the export succeeds.
    ASSERT_TRUE(e.status) << e.status.error();
    EXPECT_EQ(entry_of(e.out, "customXml/item1.xml"), "<root><name>〔人02〕</name></root>");
    // The properties keep the author exactly when scrubbing is off.
    const bool kept = entry_of(e.out, "docProps/core.xml").find("张三") != std::string::npos;
    EXPECT_EQ(kept, !scrub);
    EXPECT_EQ(entry_of(e.out, "word/comments.xml").find("请〔人02〕确认") != std::string::npos,
              true);
    // Deleted text follows the flag like metadata: it survives with the original inside when
    // scrubbing is off and is gone when it is on.
    EXPECT_EQ(entry_of(e.out, "word/document.xml").find("<w:delText>王五") != std::string::npos,
              !scrub);
  }
}

// --- Text exports ------------------------------------------------------------------------------

TEST(ArchiveCheck, TextExportsAreCheckedToo) {
  TempDir dir("qr_archive_check");
  const Tools& t = tools();
  const fs::path out = dir / "out.txt";
  // There is no source document here, so the output is made from the given text. The token already
  // in it passes through unchanged, and only 王五 is replaced.
  ASSERT_TRUE(export_document_with_options(std::nullopt, "txt", "〔人01〕与王五", t.replacer,
                                           out.string(), true, &t.check));
  EXPECT_EQ(writer_testing::read_file(out), "〔人01〕与〔人02〕");
  // In plain text the replacer leaves the percent-encoded name alone, unlike the link in the
  // custom XML part above, so the final check is what stops this export.
  const auto refused =
      export_document_with_options(std::nullopt, "md", "链接 mailto:%E5%BC%A0%E4%B8%89@x.cn",
                                   t.replacer, (dir / "b.md").string(), true, &t.check);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "导出的文本中仍含有已脱敏的原文（百分号编码），未导出此文档。");
  EXPECT_FALSE(fs::exists(dir / "b.md"));
}

}  // namespace
}  // namespace qr
