// Base64 inside a part's values: what is taken for base64 (never an ordinary word or id), what the
// export's last check makes of what it decodes to, and how a rewritten payload is put back.
#include "formats/check/base64_values.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/base64.h"
#include "base/text.h"
#include "commands/document_export.h"
#include "formats/drawing_fixtures.h"
#include "formats/export.h"
#include "formats/office_fixtures.h"
#include "formats/writer_fixture.h"
#include "formats/zip_fixture.h"
#include "redactor/engine/apply_mappings.h"
#include "redactor/engine/original_search.h"

namespace qr {
namespace {

namespace fs = std::filesystem;
using writer_testing::TempDir;

std::string b64(const std::string& bytes) { return base64_encode(bytes); }

// `text` broken into lines of 76 characters by `separator`, as Office writes long base64.
std::string wrapped(const std::string& text, const std::string& separator) {
  // The separator goes before each line but the first, so none trails the last one. substr stops
  // at the end of the text, so 208 characters give lines of 76, 76 and 56 with two separators.
  std::string out;
  for (std::size_t i = 0; i < text.size(); i += 76) {
    if (i) out += separator;
    out += text.substr(i, 76);
  }
  return out;
}

// Bytes that are none of the kinds this reader knows: a password hash or a signature.
std::string hash_bytes() {
  std::string bytes;
  // 37 and 64 share no factor, so the 64 steps visit each value from 0x80 to 0xBF once: 0x80,
  // 0xA5, 0x8A and so on. Those are all UTF-8 continuation bytes, and no UTF-8 text can start with
  // one.
  for (int i = 0; i < 64; ++i) bytes += static_cast<char>(0x80 + (i * 37) % 64);
  return bytes;
}

std::string compound_file(const std::string& stream) {
  // The eight signature bytes and 504 zeros fill 512 bytes, the size of a compound file's header,
  // so `stream` starts at offset 512. The header's other fields stay zero, so only the signature
  // marks the kind.
  return std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + std::string(504, '\0') + stream;
}

// The 25 filler bytes take the room of an IHDR chunk but do not form one, so the value counts as a
// picture by its signature alone. The total of 33 bytes encodes to 44 characters without padding.
const std::string kPng = "\x89PNG\r\n\x1a\n" + std::string(25, '\x01');

// A VML shape's cached copy as Word stores it in o:gfxdata: a package holding the shape again,
// text box and all.
std::string shape_cache(const std::string& box_text) {
  return testing::build_zip(
      {{"[Content_Types].xml", "<Types/>"},
       {"drs/shapexml.xml",
        "<xml xmlns:v=\"urn:schemas-microsoft-com:vml\"><v:shape><v:textbox><div>" + box_text +
            "</div></v:textbox></v:shape></xml>"}});
}

// Each case pairs a value with the place it stands in, because the same characters can be read
// differently: the two-character name is left alone at kAny but decoded at kNamed, where the place
// itself says that base64 is expected.
TEST(Base64Values, DecodesOnlyWhatIsSafelyBase64) {
  struct Case {
    const char* name;
    std::string value;
    Base64Place place;
    std::optional<Base64Payload> kind;  // none: not decoded
  };
  // The text is 39 bytes, a multiple of three, so its base64 has no padding to lose. The case with
  // missing padding therefore adds one byte: 40 bytes encode to 56 characters ending in two
  // padding signs, and cutting those leaves 54, no multiple of four.
  const std::string text = "客户：北京星河科技有限公司";
  const std::vector<Case> cases = {
      {"an ordinary word", "Administrator", Base64Place::kAny, std::nullopt},
      {"a long word of a multiple of four letters", "internationalization", Base64Place::kAny,
       std::nullopt},
      {"words in a sentence", "Please sign here and send back", Base64Place::kAny, std::nullopt},
      {"a GUID", "{6C3C8BC8-F283-45AE-878A-BAB7291924A1}", Base64Place::kAny, std::nullopt},
      {"a revision id", "00A1B2C3", Base64Place::kAny, std::nullopt},
      {"a password hash", b64(hash_bytes()), Base64Place::kAny, std::nullopt},
      {"text", b64(text), Base64Place::kAny, Base64Payload::kText},
      {"text in UTF-16 with its mark",
       b64("\xFF\xFE" + utf8_to_utf16(text, Utf16Order::little_endian)), Base64Place::kAny,
       Base64Payload::kText},
      {"text too short to be told from a word", b64("张三"), Base64Place::kAny, std::nullopt},
      {"the same in a field's data", b64("张三"), Base64Place::kNamed, Base64Payload::kText},
      {"bytes of no kind in a field's data", b64(hash_bytes()), Base64Place::kNamed,
       Base64Payload::kUnknown},
      {"a package", b64(shape_cache("张三")), Base64Place::kAny, Base64Payload::kPackage},
      {"an OLE compound file", b64(compound_file("x")), Base64Place::kAny,
       Base64Payload::kCompoundFile},
      {"a picture", b64(kPng), Base64Place::kAny, Base64Payload::kPicture},
      {"a picture in a data URI", "data:image/png;base64," + b64(kPng), Base64Place::kAny,
       Base64Payload::kPicture},
      {"lines broken by line feeds", wrapped(b64(text + text + text + text), "\n"),
       Base64Place::kAny, Base64Payload::kText},
      {"padding missing", b64(text + "x").substr(0, b64(text + "x").size() - 2), Base64Place::kAny,
       std::nullopt},
      {"an empty field", "", Base64Place::kNamed, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto found = decode_base64_value(c.value, c.place);
    ASSERT_EQ(found.has_value(), c.kind.has_value());
    // Cases that expect no decoding end here, since the line above has shown that both sides are
    // empty. Everything below may dereference `found` and `c.kind`.
    if (!found) continue;
    EXPECT_EQ(found->kind, *c.kind);
    // Encoding the bytes again must give back the value as written, less its data URI head and its
    // line feeds. This proves that no byte was lost or added and that `head` covers exactly the
    // part before the base64.
    EXPECT_EQ(b64(found->bytes), [&] {
      std::string chars = c.value.substr(found->head.size());
      std::erase(chars, '\n');
      return chars;
    }());
    // The quick look over a part never misses what the close look decodes.
    if (c.place == Base64Place::kAny) {
      // The value is tried both as an attribute and as element text. Cases at kNamed are left out
      // because the names x and a used here do not mark a place for base64, and a short value
      // there would rightly be passed over.
      EXPECT_TRUE(may_hold_base64("<x a=\"" + c.value + "\"/>"));
      EXPECT_TRUE(may_hold_base64("<x>" + c.value + "</x>"));
    }
  }
}

// The quick look has to be right in both directions here: a false answer for a part with a payload
// would hide it from the close look, and a true one for ordinary text or password hashes would
// cost a close look for nothing.
TEST(Base64Values, TheQuickLookPassesOverPartsWithoutBase64) {
  struct Case {
    const char* name;
    std::string text;
    bool may_hold;
  };
  const std::vector<Case> cases = {
      {"a document",
       testing::word_document("<w:p><w:r><w:t>联系人张三 Administrator</w:t></w:r>"
                              "</w:p>"),
       false},
      {"a protected document's settings",
       "<w:settings><w:documentProtection w:hashValue=\"" + b64(hash_bytes()) +
           "\" w:saltValue=\"" + b64(hash_bytes().substr(0, 16)) + "\"/></w:settings>",
       false},
      {"a field's data, however short", "<w:r><w:fldData>AA==</w:fldData></w:r>", true},
      {"a shape's cached copy, broken into lines",
       "<v:shape o:gfxdata=\"" + wrapped(b64(shape_cache("张三")), "&#xA;") + "\"/>", true},
      {"a picture in HTML that is no XML",
       "<p>见图<br><img src=\"data:image/png;base64," + b64(kPng) + "\"></p>", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(may_hold_base64(c.text), c.may_hold) << c.name;
  }
}

// A check that rewrites a text payload's 张三 and refuses one holding 王五.
Base64Check fake_check(std::vector<std::string>* places = nullptr) {
  // The lambda answers in the three ways a check can: an error refuses the payload, an empty
  // optional leaves it as it is, and a string replaces its bytes. It holds only the pointer, so
  // the caller's vector must outlive the returned check.
  return
      [places](const Base64Value& v, std::string_view place) -> Result<std::optional<std::string>> {
        // The place is noted before any decision, so payloads that are refused or left unchanged
        // are listed too.
        if (places) places->emplace_back(place);
        if (v.bytes.find("王五") != std::string::npos)
          return Err(std::string("拒绝 ") + std::string(place));
        std::string now = v.bytes;
        if (now.find("张三") == std::string::npos) return std::optional<std::string>();
        // The name is two characters of three UTF-8 bytes each, hence the 6. The loop ends because
        // the token does not contain the name, so each round leaves one fewer.
        for (std::size_t at; (at = now.find("张三")) != std::string::npos;)
          now.replace(at, 6, "〔人01〕");
        return std::optional<std::string>(now);
      };
}

TEST(Base64Values, RewrittenPayloadsAreEncodedAgainInTheirPlace) {
  struct Case {
    const char* name;
    std::string text;
    std::string want;  // "": unchanged
    std::vector<std::string> places;
  };
  // Rewriting changes the length: the 21 bytes here become 26, so 28 characters of base64 become
  // 36, now with padding. The new value cannot be patched over the old one; the text around it has
  // to move.
  const std::string text = "备注：张三负责";
  const std::string now = b64("备注：〔人01〕负责");
  const std::vector<Case> cases = {
      {"an attribute",
       "<x a=\"" + b64(text) + "\" b=\"1\"/>",
       "<x a=\"" + now + "\" b=\"1\"/>",
       {"a"}},
      {"a field's data, short and in lines",
       "<w:r><w:fldData xml:space=\"preserve\">" + b64("张三") + "</w:fldData></w:r>",
       "<w:r><w:fldData xml:space=\"preserve\">" + b64("〔人01〕") + "</w:fldData></w:r>",
       {"w:fldData"}},
      {"lines broken by references",
       "<v:s o:gfxdata=\"" + wrapped(b64(text + text + text), "&#xA;") + "\"/>",
       "<v:s o:gfxdata=\"" + b64("备注：〔人01〕负责备注：〔人01〕负责备注：〔人01〕负责") + "\"/>",
       {"o:gfxdata"}},
      {"a data URI keeps its head",
       "<img src=\"data:text/plain;base64," + b64(text) + "\"/>",
       "<img src=\"data:text/plain;base64," + now + "\"/>",
       {"src"}},
      {"a payload without the name", "<x>" + b64("备注：李四负责") + "</x>", "", {"x"}},
      {"text that is no XML",
       "<p>附件<br>" + b64(text) + "\n</p>",
       "<p>附件<br>" + now + "\n</p>",
       {"base64"}},
  };
  // The lists of places are compared whole, so each payload must be offered exactly once and under
  // the expected name: the attribute, the element, or plain "base64" where the text is no XML and
  // has no such name to give.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> places;
    const auto out = rewrite_base64_values(c.text, nullptr, fake_check(&places));
    ASSERT_TRUE(out) << out.error();
    // An empty optional means that nothing changed, and value_or turns it into the "" that the
    // table uses for that.
    EXPECT_EQ(out->value_or(""), c.want);
    EXPECT_EQ(places, c.places);
  }
}

TEST(Base64Values, ARefusalEndsTheRewriteAndTheScopeIsKept) {
  const auto refused =
      rewrite_base64_values("<w:fldData>" + b64("王五") + "</w:fldData>", nullptr, fake_check());
  ASSERT_FALSE(refused);
  // The check's own message must come through unaltered, with the element's name as its place.
  EXPECT_EQ(refused.error(), "拒绝 w:fldData");
  // A scope naming only other values offers none of these.
  XmlValueScope only;
  only.mode = XmlValueScope::Mode::kOnly;
  only.places.texts = {{"creator", {}}};
  std::vector<std::string> places;
  const auto kept = rewrite_base64_values("<p><d>" + b64("备注：张三负责") + "</d></p>", &only,
                                          fake_check(&places));
  ASSERT_TRUE(kept);
  // Success with an empty optional, not a copy of the same text, is the answer when nothing was
  // offered.
  EXPECT_FALSE(kept->has_value());
  EXPECT_TRUE(places.empty());
}

// --- Through the export and its last check ---------------------------------------------------

MappingEntry entry(std::string token, std::string orig, EntityCategory category) {
  return {std::move(token), std::move(orig), category, MatchSource::dict, std::nullopt};
}

// Members are initialized in the order they are declared, and each of the last three is built from
// those above it. Moving `applier`, `replacer` or `check` upwards would hand them members that are
// not yet constructed.
struct Tools {
  std::vector<MappingEntry> mappings = {
      entry("〔人01〕", "张三", EntityCategory::person),
      entry("〔企01〕", "北京星河科技有限公司", EntityCategory::org)};
  TextSet whitelist;
  RuleConfig rules;
  MappingApplier applier{mappings, whitelist};
  Replacer replacer = redacting_replacer(applier, rules);
  OriginalCheck check = original_check(applier, replacer);
};

const Tools& tools() {
  // Built on the first call and never deleted, so the cases share one set and no destructor runs
  // at exit.
  static const Tools* t = new Tools;
  return *t;
}

// Returns an empty string when the package has no such entry, so a test that only looks for the
// absence of something would pass on a missing part.
std::string entry_of(const fs::path& package, const std::string& name) {
  for (const auto& e : writer_testing::read_zip(package)) {
    if (e.name == name) return e.data;
  }
  return {};
}

std::string between(const std::string& text, const std::string& open, const std::string& close) {
  const std::size_t from = text.find(open);
  if (from == std::string::npos) return "";
  const std::size_t start = from + open.size();
  // Without `close`, find gives npos and substr takes the rest of the text, so a lost end tag
  // shows up as a wrong value and not as an empty one.
  return text.substr(start, text.find(close, start) - start);
}

TEST(Base64Values, TheExportRewritesRemovesOrRefusesWhatBase64Holds) {
  // The line breaks are written as references because an XML reader turns a literal line feed in
  // an attribute into a space.
  const std::string shape = "<w:p><w:r><w:pict><v:shape id=\"s1\" o:gfxdata=\"" +
                            wrapped(b64(shape_cache("张三")), "&#xA;") +
                            "\"><v:textbox><w:txbxContent><w:p><w:r><w:t>张三</w:t></w:r></w:p>"
                            "</w:txbxContent></v:textbox></v:shape></w:pict></w:r></w:p>";
  const auto field = [](const std::string& data) {
    return "<w:p><w:r><w:fldChar w:fldCharType=\"begin\"><w:fldData xml:space=\"preserve\">" +
           data + "</w:fldData></w:fldChar></w:r><w:r><w:t>张三</w:t></w:r></w:p>";
  };
  struct Case {
    const char* name;
    std::string body;
    std::vector<testing::ZipFixtureEntry> parts;
    const char* error;  // null: exported
    std::function<void(const fs::path&)> check;
  };
  const std::vector<Case> cases = {
      {"a VML shape's cached copy goes, the shape is rewritten",
       shape,
       {},
       nullptr,
       [](const fs::path& out) {
         const std::string doc = entry_of(out, "word/document.xml");
         EXPECT_EQ(doc.find("gfxdata"), std::string::npos) << doc;
         // The closing bracket right after the id shows that the whole attribute went, not only
         // its value. This and the next check also fail on an empty `doc`, which the check above
         // would let pass.
         EXPECT_NE(doc.find("<v:shape id=\"s1\"><v:textbox>"), std::string::npos) << doc;
         EXPECT_NE(doc.find("〔人01〕"), std::string::npos) << doc;
       }},
      {"a field's data holding text is rewritten",
       field(b64("<data author=\"张三\"/>")),
       {},
       nullptr,
       [](const fs::path& out) {
         const std::string data =
             between(entry_of(out, "word/document.xml"), "preserve\">", "</w:fldData>");
         EXPECT_EQ(base64_decode_strict(data), "<data author=\"〔人01〕\"/>");
       }},
      {"a field's data holding a name among bytes of no known kind is refused",
       field(b64(hash_bytes() + utf8_to_utf16("北京星河科技有限公司", Utf16Order::little_endian) +
                 std::string(4, '\0'))),
       {},
       "部件 word/document.xml → w:fldData 中含有已脱敏的原文（UTF-16LE 编码），无法改写，"
       "未导出此文档。请在 Office 中删除或替换该对象后重新导出。",
       nullptr},
      {"a package in custom XML is rewritten entry by entry",
       "<w:p><w:r><w:t>张三</w:t></w:r></w:p>",
       {{"custom/item.xml", "<root><blob>" + b64(shape_cache("联系人张三")) + "</blob></root>"}},
       nullptr,
       [](const fs::path& out) {
         const auto blob =
             base64_decode_strict(between(entry_of(out, "custom/item.xml"), "<blob>", "</blob>"));
         // In a lambda a failed ASSERT returns from the lambda only, which is enough to keep the
         // dereference below from running on an empty optional.
         ASSERT_TRUE(blob);
         EXPECT_NE(
             writer_testing::entry_data(writer_testing::read_zip_bytes(*blob), "drs/shapexml.xml")
                 .find("<div>联系人〔人01〕</div>"),
             std::string::npos);
       }},
      {"a value that only looks like base64 is left as it is",
       "<w:p><w:r><w:t>张三</w:t></w:r></w:p>",
       {{"custom/item.xml", "<root code=\"internationalization\">Administrator</root>"}},
       nullptr,
       [](const fs::path& out) {
         EXPECT_EQ(entry_of(out, "custom/item.xml"),
                   "<root code=\"internationalization\">Administrator</root>");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir("qr_base64_values");
    const fs::path source = dir / "source.docx", out = dir / "out.docx";
    testing::write_file(source.string(), testing::document_bytes(c.body, c.parts));
    const Tools& t = tools();
    const Status status = export_document_with_options(source.string(), "docx", "", t.replacer,
                                                       out.string(), /*scrub=*/false, &t.check);
    if (c.error) {
      ASSERT_FALSE(status);
      EXPECT_EQ(status.error(), c.error);
      // A refused export must leave no output behind, not even a partial one.
      EXPECT_FALSE(fs::exists(out));
      // Refused cases carry no `check`, and calling an empty std::function would throw.
      continue;
    }
    ASSERT_TRUE(status) << status.error();
    c.check(out);
  }
}

// HTML that is no XML (a chunk with open tags) holding a picture whose text chunk names someone:
// the picture cannot be rewritten, and the refusal names where it lies.
TEST(Base64Values, APictureInTextThatIsNoXmlIsCheckedToo) {
  TempDir dir("qr_base64_values");
  const fs::path source = dir / "source.docx", out = dir / "out.docx";
  // Builds a real PNG chunk: the length of the data alone, the type, the data, then a CRC over
  // type and data. IHDR with 13 data bytes thus takes 4 + 4 + 13 + 4 = 25 bytes.
  const auto chunk = [](const std::string& type, const std::string& data) {
    const std::string crc_input = type + data;
    const auto crc = crc32(0, reinterpret_cast<const Bytef*>(crc_input.data()),
                           static_cast<uInt>(crc_input.size()));
    // PNG numbers are big-endian, so 13 becomes 00 00 00 0D whatever the byte order of the
    // machine.
    const auto be32 = [](std::uint32_t v) {
      return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16),
                         static_cast<char>(v >> 8), static_cast<char>(v)};
    };
    return be32(static_cast<std::uint32_t>(data.size())) + crc_input +
           be32(static_cast<std::uint32_t>(crc));
  };
  // A tEXt chunk is a keyword, a zero byte and the text. The zero is added as a char, since inside
  // a string literal it would end the string early and drop the name.
  const std::string png = "\x89PNG\r\n\x1a\n" + chunk("IHDR", std::string(13, '\x01')) +
                          chunk("tEXt", std::string("Author") + '\0' + "张三") + chunk("IEND", "");
  testing::write_file(
      source.string(),
      testing::document_bytes("<w:p><w:r><w:t>张三</w:t></w:r></w:p>",
                              {{"custom/note.htm", "<p>签名<br><img src=\"data:image/png;base64," +
                                                       b64(png) + "\"></p>"}}));
  const Tools& t = tools();
  const Status status = export_document_with_options(source.string(), "docx", "", t.replacer,
                                                     out.string(), /*scrub=*/true, &t.check);
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error(),
            "图片 custom/note.htm → base64 的PNG 文本块中含有已脱敏的原文，无法改写，未导出此文档。"
            "请在 Office 中删除或替换该图片后重新导出。");
}

}  // namespace
}  // namespace qr
