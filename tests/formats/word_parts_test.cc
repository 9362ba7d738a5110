/*
 * Checks that the text parts of a Word package are found through its content types and
 * relationships and not by their usual file names. Each test builds a zip in memory, opens it as a
 * ZipArchive, reads it as an OfficePackage and hands that to find_word_parts, which gives a main
 * part with a kind for each text part, or an error.
 */
#include "formats/word_parts.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "formats/zip_fixture.h"

namespace qr {
namespace {

using testing::build_zip;
using Kind = WordPartKind;

constexpr char kRel[] = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";

std::string rel(int id, const char* kind, const char* target) {
  return "<Relationship Id=\"rId" + std::to_string(id) + "\" Type=\"" + kRel + kind +
         "\" Target=\"" + target + "\"/>";
}

TEST(WordPartsTest, TextPartsAreThoseThePackageNames) {
  const std::string wml = "application/vnd.openxmlformats-officedocument.wordprocessingml.";
  // Fuss.xml is named by its content type alone, the other text parts by relationships alone.
  // Targets resolve against the folder of the part that owns them, so notes/fn.xml becomes
  // word/notes/fn.xml, while the leading slash of /word/Haupt.xml starts at the package root.
  auto archive = ZipArchive::open_memory(build_zip({
      {"[Content_Types].xml", "<Types><Override PartName=\"/word/Fuss.xml\" ContentType=\"" + wml +
                                  "footer+xml\"/></Types>"},
      {"_rels/.rels",
       "<Relationships>" + rel(1, "officeDocument", "/word/Haupt.xml") + "</Relationships>"},
      {"word/_rels/Haupt.xml.rels",
       "<Relationships>" + rel(1, "header", "Kopf.xml") + rel(2, "footnotes", "notes/fn.xml") +
           rel(3, "endnotes", "en.xml") + rel(4, "comments", "c.xml") +
           rel(5, "styles", "styles.xml") + rel(6, "glossaryDocument", "glossary/document.xml") +
           "</Relationships>"},
      {"word/Haupt.xml", "<w:document/>"},
      {"word/Kopf.xml", "<w:hdr/>"},
      {"word/Fuss.xml", "<w:ftr/>"},
      {"word/notes/fn.xml", "<w:footnotes/>"},
      {"word/en.xml", "<w:endnotes/>"},
      {"word/c.xml", "<w:comments/>"},
      {"word/styles.xml", "<w:styles/>"},
      {"word/glossary/document.xml", "<w:glossaryDocument/>"},
      {"word/document.xml", "<w:document/>"},
      {"word/header1.xml", "<w:hdr/>"},
  }));
  ASSERT_TRUE(archive) << archive.error();
  auto parts = find_word_parts(OfficePackage::read(*archive));
  ASSERT_TRUE(parts) << parts.error();
  EXPECT_EQ(parts->main, "word/Haupt.xml");
  // The parts without a kind differ in reason: styles.xml is related but holds no document text,
  // and document.xml and header1.xml have the usual names but nothing refers to them.
  const std::pair<const char*, std::optional<Kind>> cases[] = {
      {"word/Haupt.xml", Kind::kMain},     {"word/Kopf.xml", Kind::kHeader},
      {"word/Fuss.xml", Kind::kFooter},    {"word/notes/fn.xml", Kind::kFootnotes},
      {"word/en.xml", Kind::kEndnotes},    {"word/c.xml", Kind::kComments},
      {"word/styles.xml", std::nullopt},   {"word/glossary/document.xml", std::nullopt},
      {"word/document.xml", std::nullopt}, {"word/header1.xml", std::nullopt},
  };
  for (const auto& [name, want] : cases) {
    // kind_of returns null for a part that is not a text part; copying into an optional compares
    // the kinds and not the pointers.
    const Kind* got = parts->kind_of(name);
    EXPECT_EQ(got ? std::optional<Kind>(*got) : std::nullopt, want) << name;
  }
  // The building blocks are no text part, but read and rewritten like one.
  EXPECT_EQ(parts->glossary, (std::set<std::string, std::less<>>{"word/glossary/document.xml"}));
}

TEST(WordPartsTest, ADocumentWithoutItsMainPartIsRefused) {
  // In turn: no relationships at all, a main part that is named but absent from the zip, and a
  // relationship list that is empty.
  const std::vector<std::vector<testing::ZipFixtureEntry>> packages = {
      {{"word/document.xml", "<w:document/>"}},
      {{"_rels/.rels",
        "<Relationships>" + rel(1, "officeDocument", "word/document.xml") + "</Relationships>"},
       {"word/styles.xml", "<w:styles/>"}},
      {{"[Content_Types].xml", "<Types/>"}, {"_rels/.rels", "<Relationships/>"}},
  };
  for (const auto& entries : packages) {
    auto archive = ZipArchive::open_memory(build_zip(entries));
    ASSERT_TRUE(archive) << archive.error();
    auto parts = find_word_parts(OfficePackage::read(*archive));
    ASSERT_FALSE(parts) << entries.front().name;
    EXPECT_EQ(parts.error(), kNoWordMainPart);
  }
}

}  // namespace
}  // namespace qr
