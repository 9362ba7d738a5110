// The road every export leak test drives, as the page drives it: load a file, redact it with a
// dictionary and every rule, export it with blanking on or off, then restore the export. The
// tests differ only in the dictionary, the file and the flag; what they look for is their own.
#ifndef QR_TESTS_COMMANDS_LEAK_ROAD_H_
#define QR_TESTS_COMMANDS_LEAK_ROAD_H_

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "commands/command_fixture.h"
#include "formats/docx_text.h"
#include "formats/xlsx_text.h"

namespace qr::testing {

class LeakRoadTest : public CommandTest {
 protected:
  // `dict` is the dictionary every redaction of the test uses.
  explicit LeakRoadTest(std::string dict) : dict_(std::move(dict)) {}

  struct Exported {
    nlohmann::json doc;         // the loaded document
    nlohmann::json batch;       // the redaction of the loaded text
    nlohmann::json summary;     // the export's answer, or its error text
    std::filesystem::path out;  // the written package, empty when refused
  };

  // Loads `file`, redacts it with the dictionary and every rule, exports it (with `scrub`);
  // `before_export` runs between the redaction and the export.
  Exported load_redact_export(const std::filesystem::path& file, bool scrub = true,
                              const std::function<void()>& before_export = {}) {
    using nlohmann::json;
    const auto loaded = call("cmd_load_files", {{"paths", {file.string()}}});
    EXPECT_TRUE(loaded[0].contains("Ok")) << loaded.dump();
    Exported e;
    e.doc = loaded[0]["Ok"];
    const json rules = {{"orgPerson", true},     {"contact", true},
                        {"amount", true},        {"tech", true},
                        {"sharedMapping", true}, {"placeholderStyle", "hex"},
                        {"keepAmountUnit", true}};
    e.batch =
        call("cmd_redact_batch",
             {{"req",
               {{"docs", {{{"id", "d0"}, {"name", e.doc["name"]}, {"content", e.doc["content"]}}}},
                {"whitelist", json::array()},
                {"dictRaw", dict_},
                {"autoDictTerms", json::array()},
                {"rules", rules},
                {"offlineModelEnabled", false}}}});
    EXPECT_TRUE(e.batch.contains("results")) << e.batch.dump();
    const json req = {{"items",
                       {{{"name", e.doc["name"]},
                         {"ext", e.doc["ext"]},
                         {"sourcePath", e.doc["path"]},
                         {"redactedText", e.batch["results"][0]["redactedText"]}}}},
                      {"mappings", e.batch["globalMappings"]},
                      {"rules", rules},
                      {"scrubOfficeMetadata", scrub},
                      {"autoOpenFolder", false}};
    if (before_export) before_export();
    e.summary = call("cmd_export_redacted", {{"req", req}});
    if (e.summary.is_object() && e.summary["exportedPaths"].size() == 1) {
      e.out = e.summary["exportedPaths"][0].get<std::string>();
    }
    return e;
  }

  // The restore command's answer for the export, restored as the restore tab restores it, with
  // the redaction's mappings.
  nlohmann::json export_restored(const Exported& e) {
    const nlohmann::json req = {{"items",
                                 {{{"docId", "d0"},
                                   {"name", e.out.filename().string()},
                                   {"ext", e.doc["ext"]},
                                   {"sourcePath", e.out.string()},
                                   {"aiText", e.batch["results"][0]["redactedText"]},
                                   {"fuzzyConfirmed", false}}}},
                                {"mappings", e.batch["globalMappings"]},
                                {"autoOpenFolder", false}};
    return call("cmd_export_restored", {{"req", req}});
  }

  // The one restored file the answer names, or an empty path.
  static std::filesystem::path restored_path(const nlohmann::json& back) {
    if (!back.is_object() || back["exportedPaths"].size() != 1) return {};
    return back["exportedPaths"][0].get<std::string>();
  }

  // The restored file's text, which must be the loaded text, or why it failed.
  std::string restored_text(const Exported& e) {
    const nlohmann::json back = export_restored(e);
    const std::filesystem::path path = restored_path(back);
    if (path.empty()) return "失败: " + back.dump();
    auto text =
        e.doc["ext"] == "xlsx" ? read_xlsx_text(path.string()) : read_docx_text(path.string());
    return text ? *text : "失败: " + text.error();
  }

  static std::vector<std::string> originals(const nlohmann::json& batch) {
    std::vector<std::string> out;
    for (const auto& m : batch["globalMappings"]) out.push_back(m["orig"].get<std::string>());
    return out;
  }

  // The token the redaction gave `original`, or "".
  static std::string token_of(const Exported& e, const std::string& original) {
    for (const auto& m : e.batch["globalMappings"]) {
      if (m["orig"] == original) return m["token"].get<std::string>();
    }
    return "";
  }

 private:
  std::string dict_;
};

}  // namespace qr::testing

#endif  // QR_TESTS_COMMANDS_LEAK_ROAD_H_
