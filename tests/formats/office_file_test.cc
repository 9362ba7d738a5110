// Office files that are OLE compound files rather than zip packages: a password-protected
// document or workbook, and a legacy binary one under a new extension. Loading, inspection and
// export each say what the file is and what to do.
#include "formats/office_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formats/document_loader.h"
#include "formats/docx_rewrite.h"
#include "formats/metadata_inspect.h"
#include "formats/office_fixtures.h"
#include "formats/xlsx_rewrite.h"

namespace qr {
namespace {

constexpr char kMagic[] = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";

// One 128-byte directory entry: the name in UTF-16LE with its NUL, its byte length, the type.
std::string directory_entry(std::string_view name, unsigned char type) {
  std::string entry(128, '\0');
  for (std::size_t i = 0; i < name.size(); ++i) entry[2 * i] = name[i];
  entry[64] = static_cast<char>((name.size() + 1) * 2);
  entry[66] = static_cast<char>(type);
  return entry;
}

// A compound file of 512-byte sectors: the header, `filler` data sectors, then the directory
// (a root and the streams named), as Office writes it at the end of an encrypted file.
std::string compound_file(const std::vector<std::string_view>& streams, std::size_t filler = 2,
                          std::string_view data = {}) {
  std::string file(kMagic, 8);
  file.resize(512, '\0');
  file[30] = 9;  // 512-byte sectors
  std::string sectors(filler * 512, '\0');
  sectors.replace(0, data.size(), data);
  file += sectors;
  file += directory_entry("Root Entry", 5);
  for (std::string_view s : streams) file += directory_entry(s, 2);
  file.resize((file.size() + 511) / 512 * 512, '\0');
  return file;
}

// The name as a text inside a data stream, where no directory entry starts.
std::string utf16_text(std::string_view text) {
  std::string out;
  for (char c : text) out += {c, '\0'};
  return out;
}

TEST(OfficeFileTest, CompoundFilesAreRefusedOnLoadInspectionAndExport) {
  const std::string encrypted =
      compound_file({"\x06"
                     "DataSpaces",
                     "EncryptionInfo", "EncryptedPackage"});
  const std::string legacy_word = compound_file({"WordDocument", "1Table", "Data"});
  const std::string legacy_book = compound_file({"Workbook", "SummaryInformation"});
  const std::string named_in_text =
      compound_file({"WordDocument"}, 2, "  " + utf16_text("EncryptedPackage") + '\0');
  struct Case {
    std::string name;
    std::string bytes;
    std::string load_error;
    std::string export_error;
  };
  const Case cases[] = {
      {"password-protected document.docx", encrypted, kEncryptedOfficeFile, kEncryptedOfficeFile},
      {"password-protected workbook.xlsx", encrypted, kEncryptedOfficeFile, kEncryptedOfficeFile},
      {"legacy document.docx", legacy_word, legacy_office_refusal("doc"),
       "解压源 DOCX 失败: 不是有效的 ZIP 压缩包"},
      {"legacy workbook.xlsx", legacy_book, legacy_office_refusal("xls"),
       "解压源 XLSX 失败: 不是有效的 ZIP 压缩包"},
      {"the stream's name as text is no entry.docx", named_in_text, legacy_office_refusal("doc"),
       "解压源 DOCX 失败: 不是有效的 ZIP 压缩包"},
  };
  const Replacer identity = Replacer::from_edits([](std::string_view) { return TextEdits{}; });
  for (const auto& c : cases) {
    const std::string path = testing::temp_file(c.name, c.bytes);
    const bool docx = c.name.ends_with(".docx");
    auto loaded = load_document(path);
    ASSERT_FALSE(loaded) << c.name;
    EXPECT_EQ(loaded.error(), c.name + "：" + c.load_error) << c.name;
    auto inspected = docx ? inspect_docx_metadata(path) : inspect_xlsx_metadata(path);
    ASSERT_FALSE(inspected) << c.name;
    EXPECT_EQ(inspected.error(), c.load_error) << c.name;
    const std::string out = path + ".out";
    auto exported = docx ? transform_docx_file_with_options(path, out, identity, false)
                         : transform_xlsx_file_with_options(path, out, identity, false);
    ASSERT_FALSE(exported) << c.name;
    EXPECT_EQ(exported.error(), c.export_error) << c.name;
  }
}

}  // namespace
}  // namespace qr
