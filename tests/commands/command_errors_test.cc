// Every error a command answers starts with its Chinese context: a bare library or system text
// ("数据校验（CRC）失败…", "文件已存在", "文件名过长（错误码 36）") tells the user nothing
// of what failed.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <string>
#include <vector>

#include "command_fixture.h"
#include "formats/zip_fixture.h"

namespace qr {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using qr::testing::build_zip;
using qr::testing::build_zip_raw;
using qr::testing::CommandTest;

// U+2E80 and above covers the CJK blocks and their punctuation ("【", "「").
bool starts_with_cjk(const std::string& text) {
  // A character in the wanted range takes at least three bytes in UTF-8, so a shorter text cannot
  // start with one; the check also keeps the three reads below in bounds.
  if (text.size() < 3) return false;
  const auto b = [&](int i) { return static_cast<unsigned char>(text[i]); };
  if (b(0) < 0xE2 || b(0) > 0xEF) return false;
  // Joins the payload bits of a three-byte sequence: 甲 is E7 94 B2, which gives 0x7000 + 0x500 +
  // 0x32 = 0x7532 and passes. A curly quote, E2 80 9C, gives 0x201C and fails, although its lead
  // byte is in range.
  const unsigned cp = ((b(0) & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F);
  return cp >= 0x2E80;
}

// What follows the file name a message starts with ("a.docx：打开…" gives "打开…").
std::string cause_after_name(const std::string& text) {
  const std::size_t colon = text.find("：");
  // Text without the full-width colon comes back whole, so a message that names no file is still
  // checked from its start. The colon takes three bytes, hence the size() instead of 1.
  return colon == std::string::npos ? text : text.substr(colon + std::string("：").size());
}

class CommandErrorsTest : public CommandTest {
 protected:
  // Creates the folder in on first use and returns the full path. The temporary stream closes at
  // the end of its statement, so the bytes are on disk before a command opens the file.
  std::string put(const std::string& name, const std::string& bytes) {
    const fs::path p = root_ / "in" / name;
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
    return p.string();
  }
};

TEST_F(CommandErrorsTest, EveryErrorAnswerStartsWithItsChineseContext) {
  const std::string doc =
      "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
      "<w:body><w:p><w:r><w:t>甲方</w:t></w:r></w:p></w:body></w:document>";
  std::string crc = build_zip({{"word/document.xml", doc, false, true}});
  // Flips one bit of the text inside the finished archive, so the data no longer matches its
  // recorded CRC. The entry must lie there as plain bytes, or find would not hit the text.
  crc[crc.find("甲方")] ^= 0x01;
  // Later code picks rows by position: 6 is a missing file, 7 a folder and 8 a name too long for
  // the file system. Add new rows at the end or adjust those indexes.
  const std::string sources[] = {
      put("crc.docx", crc),
      put("enc.docx", build_zip({{"word/document.xml", doc, true}})),
      put("dup.docx", build_zip_raw({{"word/document.xml", doc}, {"word/document.xml", doc}})),
      put("latin1.docx", build_zip({{"word/document.xml", "<w:document>\xE9</w:document>"}})),
      put("plain.docx", "not a zip"),
      put("empty.xlsx", ""),
      (root_ / "missing.docx").string(),
      (root_ / "in").string(),
      (root_ / "in" / (std::string(300, 'a') + ".docx")).string(),
  };
  const std::string bad_utf8 = put("bad.txt", "\xFF\xFE\xFD");
  const std::string garbage = put("garbage.json", "{not json");
  const json mapping = {{"token", "[人01]"},
                        {"orig", "张三"},
                        {"category", "person"},
                        {"source", "dict"},
                        {"confidence", nullptr}};

  std::vector<std::pair<std::string, json>> calls;
  for (const auto& source : sources) {
    // A source that is not there is written as text: no error.
    if (source == sources[6] || source == sources[8]) continue;
    const std::string ext = source.ends_with(".xlsx") ? "xlsx" : "docx";
    // The item carries both redactedText and aiText, so one request serves the redacted and the
    // restored export.
    const json item = {{"docId", "1"},           {"name", "a." + ext},  {"ext", ext},
                       {"sourcePath", source},   {"redactedText", "x"}, {"aiText", "x"},
                       {"fuzzyConfirmed", false}};
    const json req = {{"items", {item}}, {"mappings", {mapping}}, {"autoOpenFolder", false}};
    calls.push_back({"cmd_export_redacted", {{"req", req}}});
    calls.push_back({"cmd_export_restored", {{"req", req}}});
  }
  // An extension too long for any file name.
  const json long_ext = {{"docId", "1"},        {"name", "a"},   {"ext", std::string(300, 'e')},
                         {"redactedText", "x"}, {"aiText", "x"}, {"fuzzyConfirmed", false}};
  calls.push_back(
      {"cmd_export_redacted",
       {{"req", {{"items", {long_ext}}, {"mappings", json::array()}, {"autoOpenFolder", false}}}}});
  calls.push_back({"cmd_export_department_toml",
                   {{"whitelist", json::array()},
                    {"dictRaw", "张三"},
                    {"autoDictTerms", json::array()},
                    {"filename", "a." + std::string(300, 't')},
                    {"autoOpenFolder", false}}});
  // Five bad paths go through three importers each, which adds fifteen calls.
  for (const auto& path : {bad_utf8, garbage, sources[6], sources[7], sources[8]}) {
    calls.push_back({"cmd_import_qmap", {{"path", path}, {"passphrase", "pw"}}});
    calls.push_back({"cmd_import_profile_json", {{"path", path}}});
    calls.push_back({"cmd_import_department_toml", {{"path", path}}});
  }
  calls.push_back({"cmd_export_qmap",
                   {{"mappings", {mapping}}, {"passphrase", ""}, {"autoOpenFolder", false}}});
  calls.push_back({"cmd_get_profile", {{"profileId", "../x"}}});
  calls.push_back({"cmd_delete_profile", {{"profileId", "nope"}}});

  for (const auto& [command, args] : calls) {
    const json answer = call(command, args);
    // call turns an error into a JSON string, so an object or array here means the command went
    // through where it had to fail.
    ASSERT_TRUE(answer.is_string()) << command << " " << args.dump() << " → " << answer.dump();
    const std::string text = answer.get<std::string>();
    EXPECT_TRUE(starts_with_cjk(text)) << command << " " << args.dump() << " → " << text;
    // An export names each item that failed on a line of its own: "a.docx：{cause}".
    for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 1)) {
      // On the last line the inner find gives npos; the count is then far larger than what is
      // left, and substr cuts it at the end of the text.
      const std::string line = text.substr(at + 1, text.find('\n', at + 1) - at - 1);
      // args is const, and nlohmann::json does not define operator[] for a missing key there. The
      // lookup therefore relies on answers of several lines coming from the export calls, which
      // carry req.
      EXPECT_TRUE(line.starts_with(args["req"]["items"][0]["name"].get<std::string>() + "："))
          << command << " → " << text;
      EXPECT_TRUE(starts_with_cjk(cause_after_name(line))) << command << " → " << text;
    }
  }

  // Loading answers one result per path; each error names its file, then its Chinese context.
  json paths = json::array();
  for (const auto& source : sources) paths.push_back(source);
  // Appended after the sources, so its index equals std::size(sources) and the file-name check
  // below passes over it.
  paths.push_back(bad_utf8);
  const json loaded = call("cmd_load_files", {{"paths", paths}});
  ASSERT_TRUE(loaded.is_array()) << loaded.dump();
  for (std::size_t i = 0; i < loaded.size(); ++i) {
    const json& entry = loaded[i];
    // Not each path has to fail here; entries that loaded are skipped, and only the wording of the
    // errors is judged.
    if (!entry.contains("Err")) continue;
    const std::string text = entry["Err"].get<std::string>();
    if (i < std::size(sources)) {
      EXPECT_TRUE(text.starts_with(fs::path(sources[i]).filename().string() + "：")) << text;
    }
    EXPECT_TRUE(starts_with_cjk(cause_after_name(text))) << entry.dump();
  }
}

}  // namespace
}  // namespace qr
