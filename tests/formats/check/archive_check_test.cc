// The last check of a redacted export: every original, in every form a part can hold it, in
// every part of the finished archive, decided by the export's own matcher.
#include "formats/check/archive_check.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "base/text.h"
#include "commands/document_export.h"
#include "formats/check/check_tools.h"
#include "formats/check/original_forms.h"
#include "formats/check/picture_metadata.h"
#include "formats/docx_rewrite.h"
#include "formats/drawing_fixtures.h"
#include "formats/export.h"
#include "formats/leak_check.h"
#include "formats/metadata_inspect.h"
#include "formats/office_fixtures.h"
#include "formats/text_decode.h"
#include "formats/writer_fixture.h"
#include "formats/zip_archive.h"
#include "redactor/engine/apply_mappings.h"
#include "redactor/engine/original_search.h"

namespace qr {
namespace {

namespace fs = std::filesystem;
using testing::ZipFixtureEntry;
using writer_testing::TempDir;

using testing::dict_entry;
using Tools = testing::CheckTools;

const std::vector<MappingEntry> kMappings = {
    dict_entry("〔人01〕", "张三", EntityCategory::person),
    dict_entry("〔人02〕", "王五", EntityCategory::person),
    dict_entry("〔企01〕", "北京星河科技有限公司", EntityCategory::org),
    dict_entry("〔企02〕", "星河&云", EntityCategory::org),
    dict_entry("〔号01〕", "13800138000", EntityCategory::phone),
    dict_entry("〔金01〕", "1,000", EntityCategory::amount),
    dict_entry("〔词01〕", "金", EntityCategory::term),
    dict_entry("〔企03〕", "方正", EntityCategory::org),
};

const Tools& tools() { return testing::check_tools<kMappings>(); }

std::string utf16le(std::string_view s) { return utf8_to_utf16(s, Utf16Order::little_endian); }
std::string gbk(std::string_view s) { return encode_with("GB18030", s).value(); }

// Bytes that are no text around `inside`: what a binary record holds before and after a string.
std::string in_binary(const std::string& inside) {
  return std::string("\x01\x02\xFE\xFF\x80\x00\x00\x00", 8) + inside +
         std::string("\x00\x00\x03\x9C", 4);
}

TEST(ArchiveCheck, FindsEveryFormAnOriginalCanTake) {
  struct Case {
    const char* name;
    std::string bytes;
    bool binary;
    OriginalForm form;
  };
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
       in_binary(utf8_to_utf16("联系人：张三", Utf16Order::big_endian) + std::string(2, '\0')),
       true, OriginalForm::kUtf16Be},
      {"UTF-8 in a binary record", in_binary("北京星河科技有限公司"), true, OriginalForm::kUtf8},
      {"percent-encoded in a binary record", in_binary("%E5%BC%A0%E4%B8%89"), true,
       OriginalForm::kPercent},
      {"a name in UTF-16 after its length and a flag byte, as spreadsheets store strings",
       std::string("\x9C\x02\x00\x01", 4) + utf16le("王五") + "\xC1\x07", true,
       OriginalForm::kUtf16Le},
      {"a name in GB18030 (Notepad's ANSI on Chinese Windows) in a binary record",
       in_binary(gbk("联系人：张三") + std::string(2, '\0')), true, OriginalForm::kGb18030},
      {"a company in GB18030 after its length, as a packaged text file holds it",
       std::string("\x16\x00\x00\x00", 4) + gbk("北京星河科技有限公司\r\n"), true,
       OriginalForm::kGb18030},
      {"percent-encoded with hex digits of mixed case", "mailto:%E5%bc%A0%e4%B8%89@x.cn", false,
       OriginalForm::kPercent},
      {"_xHHHH_ escapes with hex digits of mixed case", "_x5F20__x4e09_", false,
       OriginalForm::kUnderscore},
      {"one character as written, the other as a reference", "联系人张&#19977;", false,
       OriginalForm::kCharRef},
      {"one character percent-encoded, the other as written", "q=%E5%BC%A0三", false,
       OriginalForm::kPercent},
      {"one character as _xHHHH_, the other as written", "_x5F20_三", false,
       OriginalForm::kUnderscore},
      {"references and percent-encoding in one name", "&#24352;%E4%B8%89", false,
       OriginalForm::kCharRef},
      {"a reference escaped once more", "&amp;#24352;&amp;#19977;", false, OriginalForm::kCharRef},
      {"a reference to the start of a percent escape", "&#37;E5&#37;BC&#37;A0三", false,
       OriginalForm::kPercent},
  };
  const OriginalCheck& check = tools().check;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto found = c.binary ? check.binary_holds(c.bytes) : check.text_holds(c.bytes);
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(*found, c.form) << original_form_name(*found);
    // A text part is searched closely only where the quick look finds a reason to.
    if (!c.binary) {
      EXPECT_TRUE(check.may_hold(c.bytes));
    }
  }
}

// The quick look over a text or XML part: never blind to what the close look would find, and not
// fooled into the close look by references that stand for no character of an original.
TEST(ArchiveCheck, TheQuickLookMissesNothingTheCloseLookFinds) {
  struct Case {
    const char* name;
    std::string xml;
    bool holds;
  };
  const std::vector<Case> cases = {
      {"a name as references escaped once more, resolved by the XML reader first",
       "<a>&amp;#24352;&amp;#19977;</a>", true},
      {"a name percent-encoded behind references",
       "<a>&#37;E5&#37;BC&#37;A0&#37;E4&#37;B8&#37;89</a>", true},
      {"a name as _xHHHH_ behind a reference", "<a>&#95;x5F20_&#95;x4E09_</a>", true},
      {"a name partly as a reference escaped once more", "<a>张&amp;#x4E09;</a>", true},
      {"a name in an attribute, partly percent-encoded", "<a href=\"q=%E5%BC%A0三\"/>", true},
      {"a name as _xHHHH_ in a shared string", "<si><t>_x5F20__x4E09_</t></si>", true},
      {"line breaks written as references", "<si><t>第一行&#10;第二行&#xA;</t></si>", false},
      {"links with their ampersands escaped", "<a href=\"http://x.cn/?a=1&amp;b=2\">R&amp;D</a>",
       false},
  };
  const OriginalCheck& check = tools().check;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto found = check.xml_holds(c.xml, nullptr);
    ASSERT_TRUE(found) << found.error();
    EXPECT_EQ(found->has_value(), c.holds);
    EXPECT_EQ(check.may_hold(c.xml), c.holds);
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
      {"an original that is a character of a token", "见〔金01〕与〔金01〕", false, false},
      {"the same character outside a token", "黄金", false, true},
      {"a name in the brackets tokens use", "【张三】", false, true},
      {"a name with its label in brackets", "【联系人：张三】", false, true},
      {"a name after a title in brackets", "〔承办人张三〕", false, true},
      {"a company in brackets", "【客户：北京星河科技有限公司】", false, true},
      {"a character of an original in brackets that are no token", "见【金02】", false, true},
  };
  const OriginalCheck& check = tools().check;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto found = c.binary ? check.binary_holds(c.bytes) : check.text_holds(c.bytes);
    EXPECT_EQ(found.has_value(), c.found);
  }
  // A whitelisted original is not one the export replaces, so it is not found either.
  const TextSet whitelist = {"张三"};
  const MappingApplier applier(kMappings, whitelist);
  const RuleConfig rules;  // the replacer keeps a reference
  const Replacer replacer = redacting_replacer(applier, rules);
  EXPECT_FALSE(original_check(applier, replacer).text_holds("联系人张三"));
}

// Chance does not refuse an export: 32 MB of random bytes searched for 300 two-character names
// in every form finds nothing. Under chance alone the UTF-16 forms (four bytes each) would match
// about 4.5 times here.
TEST(ArchiveCheck, RandomBytesHoldNoOriginal) {
  std::mt19937_64 rng(20240541);
  std::vector<MappingEntry> mappings;
  std::uniform_int_distribution<int> cp(0x4E00, 0x9FA5);
  for (int i = 0; i < 300; ++i) {
    std::string name;
    utf8_append(name, static_cast<char32_t>(cp(rng)));
    utf8_append(name, static_cast<char32_t>(cp(rng)));
    mappings.push_back(
        dict_entry("〔人" + std::to_string(100 + i) + "〕", name, EntityCategory::person));
  }
  const TextSet whitelist;
  const MappingApplier applier(mappings, whitelist);
  const RuleConfig rules;  // the replacer keeps a reference
  const Replacer replacer = redacting_replacer(applier, rules);
  const OriginalCheck check = original_check(applier, replacer);
  std::string bytes(32u << 20, '\0');
  for (std::size_t i = 0; i + 8 <= bytes.size(); i += 8) {
    const std::uint64_t r = rng();
    std::memcpy(bytes.data() + i, &r, 8);
  }
  EXPECT_FALSE(check.binary_holds(bytes).has_value());
  // Pictures' parsers read random bytes behind a picture's signature without fault.
  for (const std::string_view magic : {"\x89PNG\r\n\x1a\n", "\xFF\xD8\xFF", "GIF89a", "II*"}) {
    const std::string picture = std::string(magic) + bytes.substr(0, 1 << 20);
    (void)visit_picture_metadata(picture, kMaxPictureTextBytes, [&](const PictureSegment& s) {
      if (s.kind == SegmentKind::kBinary) {
        EXPECT_FALSE(check.binary_holds(s.bytes));
      }
      return true;
    });
  }
}

// Chinese text stored as UTF-8 in a binary part reads as Chinese in GB18030 too, at any of its
// byte offsets: a name whose GB18030 bytes stand there by chance is no original. "中国" in UTF-8
// (E4 B8 AD E5 9B BD) holds the GB18030 form of the two characters B8AD and E59B.
TEST(ArchiveCheck, UTF8TextIsNoGB18030Name) {
  const std::string name = decode_with("gb18030", "\xB8\xAD\xE5\x9B");
  ASSERT_EQ(name.find("\xEF\xBF\xBD"), std::string::npos) << "the bytes are two characters";
  const std::vector<MappingEntry> mappings = {dict_entry("〔人01〕", name, EntityCategory::person)};
  const TextSet whitelist;
  const MappingApplier applier(mappings, whitelist);
  const RuleConfig rules;  // the replacer keeps a reference
  const Replacer replacer = redacting_replacer(applier, rules);
  const OriginalCheck check = original_check(applier, replacer);
  const std::string text = "中华人民共和国中国人民银行关于进一步加强中国境内支付管理的通知";
  ASSERT_NE(in_binary(text + std::string(2, '\0')).find(gbk(name)), std::string::npos);
  EXPECT_FALSE(check.binary_holds(in_binary(text + std::string(2, '\0'))));
  // The same name stored in GB18030 is found.
  EXPECT_EQ(check.binary_holds(in_binary(gbk("客户：" + name) + std::string(2, '\0'))),
            OriginalForm::kGb18030);
}

// --- Whole documents -------------------------------------------------------------------------

std::string paragraph(const std::string& text) {
  return "<w:p><w:r><w:t>" + text + "</w:t></w:r></w:p>";
}

std::string compound_file(const std::string& stream) {
  std::string cfb("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
  cfb += std::string(504, '\0');  // the rest of the header sector
  return cfb + stream + std::string(512 - stream.size() % 512, '\0');
}

// An OLE object whose workbook stream holds strings the way a spreadsheet stores them: a
// character count, a flag byte, then UTF-16LE.
std::string ole_object(const std::vector<std::string>& strings) {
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

struct Export {
  Status status;
  fs::path out;
};

Export export_docx(const TempDir& dir, const std::string& bytes, bool scrub = true) {
  const fs::path source = dir / "source.docx", out = dir / "out.docx";
  testing::write_file(source.string(), bytes);
  fs::remove(out);
  const Tools& t = tools();
  return {export_document_with_options(source.string(), "docx", "", t.replacer, out.string(), scrub,
                                       &t.check),
          out};
}

std::string entry_of(const fs::path& package, const std::string& name) {
  for (const auto& e : writer_testing::read_zip(package)) {
    if (e.name == name) return e.data;
  }
  return {};
}

// The phone number is left out: it stands inside a longer number, where it is no original.
const std::vector<std::string> kOriginals = {"张三", "王五", "北京星河科技有限公司"};

TEST(ArchiveCheck, APartNoWriterKnowsComesOutRewritten) {
  TempDir dir("qr_archive_check");
  const std::string custom =
      "<?xml version=\"1.0\"?><data xmlns=\"urn:x\" owner=\"张三\" "
      "link=\"mailto:%E7%8E%8B%E4%BA%94@x.cn\">"
      "<name>张三</name><co><![CDATA[北京星河科技有限公司]]></co><!-- 王五 "
      "--><n>单号138001380001234</n>"
      "</data>";
  // Bound data as some servers write it: UTF-16 with a byte-order mark.
  const std::string bom("\xFF\xFE", 2);
  const std::string item =
      bom + utf16le("<?xml version=\"1.0\" encoding=\"UTF-16\"?><p><name>王五</name></p>");
  const Export e = export_docx(
      dir, testing::document_bytes(
               paragraph("联系人张三"),
               {{"custom/data.xml", custom},
                {"custom/note.txt", "备注：王五"},
                {"custom/brackets.txt", "【张三】【联系人：王五】〔承办人张三〕见〔人01〕"},
                {"custom/link.xml", "<l href=\"mailto:%E5%bc%A0%e4%B8%89@x.cn\"/>"},
                {"custom/mixed.xml",
                 "<l href=\"http://x.cn/a b?q=%E5%BC%A0三&amp;r=1\">王&amp;#x4E94;，"
                 "_x5F20__x4E09_&#10;</l>"},
                {"customXml/item2.xml", item}}));
  ASSERT_TRUE(e.status) << e.status.error();
  EXPECT_EQ(testing::find_originals(e.out, kOriginals), std::vector<std::string>{});
  EXPECT_EQ(entry_of(e.out, "custom/brackets.txt"),
            "【〔人01〕】【联系人：〔人02〕】〔承办人〔人01〕〕见〔人01〕");
  EXPECT_EQ(entry_of(e.out, "custom/link.xml"),
            "<l href=\"mailto:%E3%80%94%E4%BA%BA01%E3%80%95@x.cn\"/>");
  EXPECT_EQ(entry_of(e.out, "custom/data.xml"),
            "<?xml version=\"1.0\"?><data xmlns=\"urn:x\" owner=\"〔人01〕\" "
            "link=\"mailto:%E3%80%94%E4%BA%BA02%E3%80%95@x.cn\"><name>〔人01〕</name>"
            "<co>〔企01〕</co><!-- 〔人02〕 --><n>单号138001380001234</n></data>");
  EXPECT_EQ(entry_of(e.out, "custom/note.txt"), "备注：〔人02〕");
  // Each name is replaced in the form that wrote it, the rest of the value as it was.
  EXPECT_EQ(entry_of(e.out, "custom/mixed.xml"),
            "<l href=\"http://x.cn/a b?q=%E3%80%94%E4%BA%BA01%E3%80%95&amp;r=1\">〔人02〕，"
            "〔人01〕\n</l>");
  EXPECT_EQ(
      entry_of(e.out, "customXml/item2.xml"),
      bom + utf16le("<?xml version=\"1.0\" encoding=\"UTF-16\"?><p><name>〔人02〕</name></p>"));
}

TEST(ArchiveCheck, WhatCannotBeRewrittenRefusesTheDocument) {
  struct Case {
    const char* name;
    ZipFixtureEntry part;
    const char* error;
  };
  const std::string jpeg_scan = std::string("\xFF\xD8\xFF\xDA\x00\x02", 6) + "张三" +
                                utf16le("张三") + std::string("\xFF\xD9", 2);
  const std::vector<Case> cases = {
      {"an OLE object holding a name in UTF-16",
       {"word/embeddings/oleObject1.bin", ole_object({"客户", "张三"})},
       "嵌入对象 word/embeddings/oleObject1.bin 中含有已脱敏的原文（UTF-16LE 编码），无法改写，"
       "未导出此文档。请在 Office 中删除或替换该对象后重新导出。"},
      {"a macro project",
       {"word/vbaProject.bin", compound_file(std::string("\x00\x01", 2) + "北京星河科技有限公司")},
       "宏项目 word/vbaProject.bin 中含有已脱敏的原文（UTF-8 文本），无法改写，未导出此文档。"
       "请在 Office 中删除宏或另存为不含宏的文件后重新导出。"},
      {"a binary part of no known kind",
       {"word/extra/data.dat", in_binary(utf16le("北京星河科技有限公司"))},
       "部件 word/extra/data.dat 中含有已脱敏的原文（UTF-16LE 编码），无法改写，未导出此文档。"
       "请在 Office 中删除或替换该对象后重新导出。"},
      {"an OLE package holding a text file saved in GB18030",
       {"word/embeddings/oleObject2.bin",
        compound_file(std::string("\x1A\x00\x00\x00", 4) + gbk("客户：北京星河科技有限公司\r\n"))},
       "嵌入对象 word/embeddings/oleObject2.bin 中含有已脱敏的原文（GB18030 编码），无法改写，"
       "未导出此文档。请在 Office 中删除或替换该对象后重新导出。"},
      {"bytes that begin as a metafile's header but are none",
       {"word/media/image1.wmf",
        std::string("\x01\x00\x09\x00\x00\x03", 6) + in_binary(utf16le("北京星河科技有限公司"))},
       "部件 word/media/image1.wmf 中含有已脱敏的原文（UTF-16LE 编码），无法改写，未导出此文档。"
       "请在 Office 中删除或替换该对象后重新导出。"},
      {"a part named after a name",
       {"word/media/张三.png", "x"},
       "部件名 word/media/张三.png 含有已脱敏的原文，未导出此文档。请在 Office "
       "中重命名或删除该对象后重新导出。"},
      {"a folder named after a name",
       {"word/张三/", ""},
       "部件名 word/张三/ 含有已脱敏的原文，未导出此文档。请在 Office "
       "中重命名或删除该对象后重新导出。"},
      {"an entity a document type declares",
       {"custom/dtd.xml", "<?xml version=\"1.0\"?><!DOCTYPE x [<!ENTITY n \"王五\">]><x>&n;</x>"},
       "部件 custom/dtd.xml 改写后仍含有已脱敏的原文（UTF-8 文本），未导出此文档。请在 Office "
       "中删除或修改该处内容后重新导出。"},
      {"a document type's system id",
       {"custom/system.xml", "<!DOCTYPE x SYSTEM \"file:///home/张三/x.dtd\"><x/>"},
       "部件 custom/system.xml 改写后仍含有已脱敏的原文（UTF-8 文本），未导出此文档。请在 Office "
       "中删除或修改该处内容后重新导出。"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir("qr_archive_check");
    const Export e = export_docx(dir, testing::document_bytes(paragraph("联系人张三"), {c.part}));
    ASSERT_FALSE(e.status);
    EXPECT_EQ(e.status.error(), c.error);
    EXPECT_FALSE(fs::exists(e.out));
  }
}

// An object that holds no original is exported as it is, and the inspection still lists it.
TEST(ArchiveCheck, AnObjectWithoutOriginalsIsExportedAsItIs) {
  TempDir dir("qr_archive_check");
  const std::string ole = ole_object({"客户", "李四", "合计"});
  const std::string source =
      testing::document_bytes(paragraph("联系人张三"), {{"word/embeddings/oleObject1.bin", ole}});
  const Export e = export_docx(dir, source);
  ASSERT_TRUE(e.status) << e.status.error();
  EXPECT_EQ(entry_of(e.out, "word/embeddings/oleObject1.bin"), ole);
  const auto summary = inspect_document_metadata(e.out.string()).value();
  ASSERT_FALSE(summary.items.empty());
  EXPECT_EQ(summary.items[0].kind, "embedded_objects");
}

// Font names are the layout's: a company's name in a font ("方正小标宋") is no value the user
// saw, and neither the names nor an embedded font holding one are changed or refused.
TEST(ArchiveCheck, FontsAreStructure) {
  const std::string font_table =
      std::string("<w:fonts ") + testing::kW +
      "><w:font w:name=\"方正小标宋简体\"><w:altName w:val=\"方正小标宋\"/></w:font></w:fonts>";
  const std::string styles = std::string("<w:styles ") + testing::kW +
                             "><w:style w:styleId=\"a\"><w:rPr><w:rFonts w:ascii=\"方正仿宋\" "
                             "w:eastAsia=\"方正仿宋_GBK\"/></w:rPr></w:style></w:styles>";
  const std::string theme =
      "<a:theme xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\"><a:fontScheme>"
      "<a:majorFont><a:latin typeface=\"方正黑体\"/><a:font script=\"Hans\" "
      "typeface=\"方正黑体\"/></a:majorFont></a:fontScheme></a:theme>";
  const std::string font = in_binary(utf16le("方正小标宋简体") + std::string(2, '\0'));
  const std::vector<ZipFixtureEntry> parts = {{"word/fontTable.xml", font_table},
                                              {"word/styles.xml", styles},
                                              {"word/theme/theme1.xml", theme},
                                              {"word/fonts/font1.odttf", font}};
  TempDir dir("qr_archive_check");
  const Export e = export_docx(dir, testing::document_bytes(paragraph("方正公司"), parts));
  ASSERT_TRUE(e.status) << e.status.error();
  for (const ZipFixtureEntry& part : parts) EXPECT_EQ(entry_of(e.out, part.name), part.data);
  EXPECT_NE(entry_of(e.out, "word/document.xml").find("〔企03〕公司"), std::string::npos);

  const std::string book_styles =
      "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><fonts>"
      "<font><sz val=\"11\"/><name val=\"方正书宋\"/></font></fonts></styleSheet>";
  // A rich-text run's font beside its text, and a name's value outside a font, in a part no
  // writer knows: the text and the value are values like any other.
  const std::string custom =
      "<data><si><r><rPr><rFont val=\"方正楷体\"/></rPr><t>方正公司</t></r></si>"
      "<font><name val=\"方正\"/></font><name val=\"方正\"/></data>";
  const fs::path source = dir / "book.xlsx", out = dir / "book_out.xlsx";
  testing::write_file(source.string(),
                      testing::workbook_bytes(
                          {"x"}, {{"xl/styles.xml", book_styles}, {"custom/data.xml", custom}}));
  const Tools& t = tools();
  const Status status = export_document_with_options(source.string(), "xlsx", "", t.replacer,
                                                     out.string(), true, &t.check);
  ASSERT_TRUE(status) << status.error();
  EXPECT_EQ(entry_of(out, "xl/styles.xml"), book_styles);
  EXPECT_EQ(entry_of(out, "custom/data.xml"),
            "<data><si><r><rPr><rFont val=\"方正楷体\"/></rPr><t>〔企03〕公司</t></r></si>"
            "<font><name val=\"方正\"/></font><name val=\"〔企03〕\"/></data>");
}

// What the check inflates is counted apart from what the rewrite inflated, and what the rewrite
// read is not read again: a document whose embedded document or body takes more than half the
// allowance is checked, not refused, blanking on or off.
TEST(ArchiveCheck, TheCheckHasAnAllowanceOfItsOwn) {
  const std::string big(200000, 'x');
  const struct {
    const char* name;
    std::string bytes;
    bool scrub;
  } cases[] = {
      {"embedded document",
       testing::document_bytes(paragraph("张三"), {{"word/embeddings/a.docx",
                                                    testing::document_bytes(paragraph(big))}}),
       true},
      {"body, blanking off", testing::document_bytes(paragraph("张三" + big)), false},
  };
  const std::uint64_t allowance = 350000;
  const Tools& t = tools();
  for (const auto& c : cases) {
    for (const bool checked : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (checked ? ", checked" : ", unchecked"));
      auto archive = ZipArchive::open_memory(c.bytes, {kMaxZipPartBytes, allowance});
      ASSERT_TRUE(archive);
      const DocxEntryCheck check = [&](const BoundProperties& bound) {
        return exported_entry_check(*archive, t.check, c.scrub, &bound);
      };
      auto rewritten =
          rewrite_docx_entries(*archive, t.replacer, c.scrub, 0, checked ? &check : nullptr);
      EXPECT_TRUE(rewritten) << rewritten.error();
      EXPECT_LE(archive->bytes_read(), allowance);
    }
  }
}

// --- Pictures --------------------------------------------------------------------------------

std::string be32(std::uint32_t v) {
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
          static_cast<char>(v)};
}

std::string png_chunk(const std::string& type, const std::string& data) {
  const std::string crc_input = type + data;
  const auto crc = crc32(0, reinterpret_cast<const Bytef*>(crc_input.data()),
                         static_cast<uInt>(crc_input.size()));
  return be32(static_cast<std::uint32_t>(data.size())) + crc_input +
         be32(static_cast<std::uint32_t>(crc));
}

std::string deflated(const std::string& text) {
  uLongf size = compressBound(static_cast<uLong>(text.size()));
  std::string out(size, '\0');
  compress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(text.data()),
           static_cast<uLong>(text.size()));
  out.resize(size);
  return out;
}

std::string png(const std::string& chunks) {
  return "\x89PNG\r\n\x1a\n" + png_chunk("IHDR", std::string(13, '\x01')) + chunks +
         png_chunk("IEND", "");
}

std::string jpeg_segment(char marker, const std::string& payload) {
  const std::size_t len = payload.size() + 2;
  return std::string("\xFF", 1) + marker + static_cast<char>(len >> 8) +
         static_cast<char>(len & 0xFF) + payload;
}

// A JPEG with one metadata segment and a scan whose compressed pixels happen to hold the name's
// bytes as UTF-8 and UTF-16.
std::string jpeg(const std::string& segments) {
  return std::string("\xFF\xD8", 2) + segments + jpeg_segment('\xDA', std::string(10, '\x01')) +
         "张三" + utf16le("张三") + std::string(2, '\0') + std::string("\xFF\xD9", 2);
}

// An EXIF block (little-endian TIFF) with one byte-valued tag.
std::string exif(std::uint16_t tag, const std::string& value) {
  std::string t("II*\x00\x08\x00\x00\x00\x01\x00", 10);
  t += static_cast<char>(tag & 0xFF);
  t += static_cast<char>(tag >> 8);
  t += std::string("\x01\x00", 2);  // BYTE
  const auto n = static_cast<std::uint32_t>(value.size());
  t += std::string{static_cast<char>(n), static_cast<char>(n >> 8), static_cast<char>(n >> 16),
                   static_cast<char>(n >> 24)};
  t += std::string("\x1A\x00\x00\x00", 4);  // the value's offset: after this directory
  t += std::string(4, '\0');                // no next directory
  return std::string("Exif\0\0", 6) + t + value;
}

TEST(ArchiveCheck, PicturesAreSearchedInTheirMetadataNotTheirPixels) {
  struct Case {
    const char* name;
    std::string picture;
    const char* label;  // null: exported
  };
  const std::string pixels = "张三" + utf16le("张三");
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

std::string le16(std::uint32_t v) { return {static_cast<char>(v), static_cast<char>(v >> 8)}; }
std::string le32(std::uint32_t v) { return le16(v & 0xFFFF) + le16(v >> 16); }

// A Windows metafile: its header, one TextOut record holding `text` (its bytes' count, the
// bytes, the reference point), the end-of-file record.
std::string wmf(const std::string& text) {
  const std::string record = le32(3 + 1 + static_cast<std::uint32_t>(text.size() + 1) / 2 + 2) +
                             le16(0x0521) + le16(static_cast<std::uint32_t>(text.size())) + text +
                             std::string(text.size() % 2, '\0') + le16(20) + le16(10);
  const std::string eof = le32(3) + le16(0);
  const auto words = static_cast<std::uint32_t>((18 + record.size() + eof.size()) / 2);
  return le16(1) + le16(9) + le16(0x300) + le32(words) + le16(0) + le32(words) + le16(0) + record +
         eof;
}

// A metafile's text records are text, rewritten with the token (metafile_check_test.cc); what
// follows its end is searched as bytes, and a header whose records do not end where it says makes
// no metafile.
TEST(ArchiveCheck, AMetafileIsSearchedInItsTextAndPastItsEnd) {
  struct Case {
    const char* name;
    std::string picture;
    bool metafile;
    const char* error;  // null: exported
  };
  const std::string name = "北京星河科技有限公司";
  const std::string damaged = wmf(name).substr(0, 30) + in_binary(utf16le(name));
  const std::vector<Case> cases = {
      {"the text of its records, rewritten", wmf(gbk(name)), true, nullptr},
      {"bytes appended after its end", wmf("封面") + in_binary(utf16le(name)), true,
       "图片 word/media/image1.wmf 的图片末尾附加数据中含有已脱敏的原文，无法改写，未导出此文档。"
       "请在 Office 中删除或替换该图片后重新导出。"},
      {"a header whose records do not end where it says", damaged, false,
       "部件 word/media/image1.wmf 中含有已脱敏的原文（UTF-16LE 编码），无法改写，未导出此文档。"
       "请在 Office 中删除或替换该对象后重新导出。"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(picture_format(c.picture) == PictureFormat::kMetafile, c.metafile);
    TempDir dir("qr_archive_check");
    const Export e = export_docx(
        dir, testing::document_bytes(paragraph("张三"), {{"word/media/image1.wmf", c.picture}}));
    if (!c.error) {
      EXPECT_TRUE(e.status) << e.status.error();
    } else {
      ASSERT_FALSE(e.status);
      EXPECT_EQ(e.status.error(), c.error);
    }
  }
}

// A picture's metadata is read within its own bytes and a budget for its compressed text, however
// its structure points into itself: a TIFF whose many tags point at one value, and tags whose
// values overlap, hand on no more than the picture's bytes; compressed text past the budget is
// cut, and the document is refused rather than exported unchecked.
TEST(ArchiveCheck, PicturesAreReadWithinTheirBytesAndBudget) {
  // A little-endian TIFF: one directory of `count` UNDEFINED tags, tag i holding `size(i)` bytes
  // at offset 8 + 2 + count * 12 + 4.
  const auto tiff = [](std::uint32_t count,
                       const std::function<std::uint32_t(std::uint32_t)>& size) {
    std::string t = "II*" + std::string(1, '\0') + le32(8) + le16(count);
    const std::uint32_t data = 8 + 2 + count * 12 + 4;
    for (std::uint32_t i = 0; i < count; ++i) {
      t += le16(50000 + i % 1000) + le16(7) + le32(size(i)) + le32(data);
    }
    return t + le32(0) + std::string(64 * 1024, 'x');
  };
  struct Case {
    const char* name;
    std::string picture;
  };
  const std::vector<Case> cases = {
      {"every tag points at the same value", tiff(4000, [](std::uint32_t) { return 60000; })},
      {"tags point at values that overlap",
       tiff(4000, [](std::uint32_t i) { return 100 + i * 16; })},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::size_t total = 0;
    const PictureRead read =
        visit_picture_metadata(c.picture, kMaxPictureTextBytes, [&](const PictureSegment& seg) {
          total += seg.bytes.size();
          return true;
        });
    EXPECT_TRUE(read.complete());
    EXPECT_LE(total, 2 * c.picture.size());
  }

  // Forty text chunks of 1 MiB each, a few hundred bytes compressed.
  std::string chunks;
  for (int i = 0; i < 40; ++i) {
    chunks +=
        png_chunk("zTXt", std::string("Comment\0\0", 9) + deflated(std::string(1 << 20, ' ')));
  }
  const std::string bomb = png(chunks);
  const PictureRead read = visit_picture_metadata(bomb, kMaxPictureTextBytes,
                                                  [](const PictureSegment&) { return true; });
  EXPECT_EQ(read.unread, PictureUnread::kPastBudget);
  EXPECT_LE(read.inflated, kMaxPictureTextBytes);
  TempDir dir("qr_archive_check");
  const Export e = export_docx(
      dir, testing::document_bytes(paragraph("张三"), {{"word/media/image1.png", bomb}}));
  ASSERT_FALSE(e.status);
  EXPECT_EQ(e.status.error(),
            "图片 word/media/image1.png 的压缩文字元数据解压后过大，无法检查，未导出此文档。"
            "请在 Office 中删除或替换该图片后重新导出。");
}

// --- What the user chose to keep ---------------------------------------------------------------

// With the scrub flag off the metadata stays as it was and is not searched; the content is, and a
// part that holds content is rewritten whatever the flag.
TEST(ArchiveCheck, MetadataKeptWithTheScrubFlagOffIsNotSearched) {
  const std::string comments = std::string("<w:comments ") + testing::kW +
                               "><w:comment w:id=\"0\" w:author=\"张三\" w:initials=\"ZS\">" +
                               paragraph("请王五确认") + "</w:comment></w:comments>";
  const std::string source = testing::document_bytes(
      "<w:p><w:r><w:t>联系人张三</w:t></w:r><w:r><w:delText>王五</w:delText></w:r></w:p>",
      {{"docProps/core.xml", testing::core_xml("<dc:creator>张三</dc:creator>")},
       {"word/comments.xml", comments},
       {"customXml/item1.xml", "<root><name>王五</name></root>"}});
  for (const bool scrub : {false, true}) {
    SCOPED_TRACE(scrub ? "scrub on" : "scrub off");
    TempDir dir("qr_archive_check");
    const Export e = export_docx(dir, source, scrub);
    ASSERT_TRUE(e.status) << e.status.error();
    EXPECT_EQ(entry_of(e.out, "customXml/item1.xml"), "<root><name>〔人02〕</name></root>");
    const bool kept = entry_of(e.out, "docProps/core.xml").find("张三") != std::string::npos;
    EXPECT_EQ(kept, !scrub);
    EXPECT_EQ(entry_of(e.out, "word/comments.xml").find("请〔人02〕确认") != std::string::npos,
              true);
    EXPECT_EQ(entry_of(e.out, "word/document.xml").find("<w:delText>王五") != std::string::npos,
              !scrub);
  }
}

// Blanking off keeps only what blanking covers, where the rewrite keeps it: a property a content
// control shows is content and searched, the rest of the properties is kept; an author or a tag in
// a part no writer knows is searched like any value there.
TEST(ArchiveCheck, BlankingOffKeepsOnlyWhatBlankingCovers) {
  const std::string bound_body =
      "<w:sdt><w:sdtPr><w:dataBinding w:xpath=\"/ns1:coreProperties[1]/ns0:creator[1]\" "
      "w:storeItemID=\"{6C3C8BC8-F283-45AE-878A-BAB7291924A1}\"/></w:sdtPr><w:sdtContent>" +
      paragraph("张三") + "</w:sdtContent></w:sdt>";
  // The creator as a link would store it, which the property rewrite does not read.
  const std::string core = testing::core_xml(
      "<dc:creator>%E5%BC%A0%E4%B8%89</dc:creator><cp:lastModifiedBy>王五</cp:lastModifiedBy>");
  const std::string unknown =
      "<r><author>王五</author><tag val=\"张三\"/><p initials=\"王五\"/></r>";
  const std::string source = testing::document_bytes(
      bound_body, {{"docProps/core.xml", core}, {"custom/data.xml", unknown}});
  TempDir dir("qr_archive_check");
  const Export e = export_docx(dir, source, /*scrub=*/false);
  ASSERT_TRUE(e.status) << e.status.error();
  EXPECT_EQ(entry_of(e.out, "docProps/core.xml"),
            testing::core_xml("<dc:creator>%E3%80%94%E4%BA%BA01%E3%80%95</dc:creator>"
                              "<cp:lastModifiedBy>王五</cp:lastModifiedBy>"));
  EXPECT_EQ(entry_of(e.out, "custom/data.xml"),
            "<r><author>〔人02〕</author><tag val=\"〔人01〕\"/><p initials=\"〔人02〕\"/></r>");
}

// --- Text exports ------------------------------------------------------------------------------

TEST(ArchiveCheck, TextExportsAreCheckedToo) {
  TempDir dir("qr_archive_check");
  const Tools& t = tools();
  const fs::path out = dir / "out.txt";
  ASSERT_TRUE(export_document_with_options(std::nullopt, "txt", "〔人01〕与王五", t.replacer,
                                           out.string(), true, &t.check));
  EXPECT_EQ(writer_testing::read_file(out), "〔人01〕与〔人02〕");
  const auto refused =
      export_document_with_options(std::nullopt, "md", "链接 mailto:%E5%BC%A0%E4%B8%89@x.cn",
                                   t.replacer, (dir / "b.md").string(), true, &t.check);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "导出的文本中仍含有已脱敏的原文（百分号编码），未导出此文档。");
  EXPECT_FALSE(fs::exists(dir / "b.md"));
}

}  // namespace
}  // namespace qr
