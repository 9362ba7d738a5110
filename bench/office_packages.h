// Office packages the benchmarks write: the parts that name a document's main part, as every
// office program writes them, so that the readers find what they are measured on.
#ifndef QR_BENCH_OFFICE_PACKAGES_H_
#define QR_BENCH_OFFICE_PACKAGES_H_

#include <zip.h>

#include <filesystem>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "base/text.h"

namespace qr::bench {

// Draws from 3000 code points, U+4E00 to U+59B7 with both ends included. Each takes three bytes in
// UTF-8, so 1000 characters give 3000 bytes, and none needs escaping in XML. The caller's
// generator advances with each call, so the order of calls shapes the text.
inline std::string cjk_text(std::mt19937& rng, std::size_t chars) {
  std::uniform_int_distribution<int> cp(0x4E00, 0x4E00 + 2999);
  std::string s;
  for (std::size_t i = 0; i < chars; ++i) utf8_append(s, static_cast<char32_t>(cp(rng)));
  return s;
}

inline void write_archive(const std::filesystem::path& path,
                          const std::vector<std::pair<std::string, std::string>>& e) {
  int err = 0;
  // The truncate flag drops the entries of an archive already at this path, so the result holds
  // just the parts given.
  zip_t* za = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  for (const auto& [name, data] : e) {
    // The final 0 leaves the buffer with the caller: libzip keeps a pointer and reads it at
    // zip_close. Hence the loop binds by reference; a copy made per round would be gone by then.
    zip_file_add(za, name.c_str(), zip_source_buffer(za, data.data(), data.size(), 0),
                 ZIP_FL_ENC_GUESS);
  }
  // The parts are compressed and written to disk here, so e must stay alive and unchanged up to
  // this call.
  zip_close(za);
}

// The two parts that name a Word document's main part.
inline std::vector<std::pair<std::string, std::string>> word_package(
    std::string document, std::vector<std::pair<std::string, std::string>> more = {}) {
  // The main part's path appears three times and has to change together: with a leading slash in
  // the content types, without one in the relationship target and the entry name.
  std::vector<std::pair<std::string, std::string>> e = {
      {"[Content_Types].xml",
       "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
       "<Default Extension=\"xml\" ContentType=\"application/xml\"/><Override "
       "PartName=\"/word/document.xml\" ContentType=\"application/"
       "vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/></Types>"},
      {"_rels/.rels",
       "<Relationships><Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/"
       "officeDocument/2006/relationships/officeDocument\" "
       "Target=\"word/document.xml\"/></Relationships>"},
      {"word/document.xml", std::move(document)}};
  // The content types above are already fixed, so an added .xml part falls under the default
  // application/xml.
  for (auto& m : more) e.push_back(std::move(m));
  return e;
}

// A workbook package: its parts named through the content types and relationships, as every
// office program writes them.
inline std::vector<std::pair<std::string, std::string>> workbook_package(std::string shared,
                                                                         std::string sheet) {
  // The trailing slash lets a relationship type be appended directly; the r namespace in the
  // workbook is the same address without it, hence the substr below.
  const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
  const std::string ct = "application/vnd.openxmlformats-officedocument.spreadsheetml.";
  // A reader goes from _rels/.rels to the workbook, whose sheet names rId1, and the workbook's own
  // relationships resolve that to worksheets/sheet1.xml, relative to xl/. Ids count per
  // relationships file, so both can use rId1.
  return {
      {"[Content_Types].xml",
       "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
       "<Default Extension=\"rels\" "
       "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
       "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
       "<Override PartName=\"/xl/workbook.xml\" ContentType=\"" +
           ct +
           "sheet.main+xml\"/><Override PartName=\"/xl/worksheets/sheet1.xml\" ContentType=\"" +
           ct + "worksheet+xml\"/><Override PartName=\"/xl/sharedStrings.xml\" ContentType=\"" +
           ct + "sharedStrings+xml\"/></Types>"},
      {"_rels/.rels", "<Relationships><Relationship Id=\"rId1\" Type=\"" + rel +
                          "officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>"},
      {"xl/workbook.xml",
       "<workbook xmlns:r=\"" + rel.substr(0, rel.size() - 1) +
           "\"><sheets><sheet name=\"Sheet1\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
      {"xl/_rels/workbook.xml.rels",
       "<Relationships><Relationship Id=\"rId1\" Type=\"" + rel +
           "worksheet\" Target=\"worksheets/sheet1.xml\"/><Relationship Id=\"rId2\" Type=\"" + rel +
           "sharedStrings\" Target=\"sharedStrings.xml\"/></Relationships>"},
      {"xl/sharedStrings.xml", std::move(shared)},
      {"xl/worksheets/sheet1.xml", std::move(sheet)},
  };
}

}  // namespace qr::bench

#endif  // QR_BENCH_OFFICE_PACKAGES_H_
