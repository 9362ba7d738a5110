// How long the window waits while a large Word or Excel document loads: text extraction of a
// 500-page DOCX and of an XLSX with 100k shared strings, and the XML reader's raw throughput.
#include <benchmark/benchmark.h>
#include <unistd.h>
#include <zip.h>

#include <string>
#include <utility>
#include <vector>

#include "formats/docx_text.h"
#include "formats/xlsx_text.h"
#include "formats/xml_reader.h"

namespace {

// About 500 pages: 20k paragraphs of three runs each, Word-style run properties and rsids.
std::string big_document_xml() {
  std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<w:document "
      "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>";
  // Each paragraph has one plain text run between two formatted ones, so a reader has to join the
  // runs to get the line. At 500 pages this makes 40 paragraphs a page.
  for (int i = 0; i < 20000; ++i) {
    xml +=
        "<w:p w:rsidR=\"00A1B2C3\" w:rsidRDefault=\"00D4E5F6\"><w:pPr><w:spacing w:after=\"120\"/>"
        "</w:pPr><w:r><w:rPr><w:rFonts "
        "w:hint=\"eastAsia\"/><w:b/></w:rPr><w:t>甲方：北京星河科技有限"
        "公司</w:t></w:r><w:r w:rsidR=\"00B2C3D4\"><w:t xml:space=\"preserve\">联系人 张三，电话 "
        "13812345678，第 ";
    // The number makes each paragraph's text different.
    xml += std::to_string(i);
    // The third run brings in a tab element and an escaped ampersand, so the reader must also turn
    // markup into characters and decode an entity.
    xml +=
        " 段 </w:t></w:r><w:r><w:rPr><w:i/></w:rPr><w:tab/><w:t>合同金额 1,250,000.00 元 &amp; "
        "税费</w:t></w:r></w:p>";
  }
  return xml + "</w:body></w:document>";
}

std::string big_shared_strings_xml() {
  std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<sst "
      "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" count=\"100000\" "
      "uniqueCount=\"100000\">";
  for (int i = 0; i < 100000; ++i) {
    // Every tenth string is rich text whose content is split over two runs, which gives 10,000
    // split strings and 90,000 plain ones.
    if (i % 10 == 0) {
      xml += "<si><r><rPr><b/></rPr><t>客户</t></r><r><t xml:space=\"preserve\"> 张三 " +
             std::to_string(i) + "</t></r></si>";
    } else {
      xml += "<si><t>北京星河科技有限公司 13812345678 编号 " + std::to_string(i) + "</t></si>";
    }
  }
  return xml + "</sst>";
}

using Entries = std::vector<std::pair<std::string, std::string>>;

// Relationship types are made by appending a last word such as "worksheet" to this prefix, so it
// must keep its closing slash.
constexpr char kRel[] = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";

// A package whose main part is `main` (named through the package relationships), with `more`.
std::string write_archive(const char* file, const std::string& main, const std::string& xml,
                          const Entries& more = {}) {
  // The process id keeps two runs of the benchmark apart. The caller deletes the file.
  const std::string path = std::string("/tmp/qr_bench_") + std::to_string(::getpid()) + file;
  Entries entries = {
      {"_rels/.rels", "<Relationships><Relationship Id=\"rId1\" Type=\"" + std::string(kRel) +
                          "officeDocument\" Target=\"" + main + "\"/></Relationships>"},
      {main, xml}};
  entries.insert(entries.end(), more.begin(), more.end());
  int err = 0;
  zip_t* za = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  for (const auto& [name, data] : entries) {
    // The last argument, 0, leaves the buffer with the caller: libzip neither copies nor frees it,
    // and reads it only in zip_close. `entries` must therefore stay alive and unchanged until
    // then, and the loop must bind by reference, because pointers into a per-iteration copy would
    // dangle.
    zip_source_t* src = zip_source_buffer(za, data.data(), data.size(), 0);
    zip_file_add(za, name.c_str(), src, 0);
  }
  zip_close(za);
  return path;
}

// A workbook of one sheet whose shared strings are `shared`.
std::string write_workbook(const char* file, const std::string& shared, const std::string& sheet) {
  // A reader gets from the package relationships to the workbook, then by the sheet's rId1 to the
  // worksheet and by the sharedStrings type to the string table. The targets in the workbook's
  // relationships are relative to xl/, so they must match the entry names below them.
  return write_archive(
      file, "xl/workbook.xml",
      "<workbook xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
      "<sheets><sheet name=\"Sheet1\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>",
      {{"xl/_rels/workbook.xml.rels",
        "<Relationships><Relationship Id=\"rId1\" Type=\"" + std::string(kRel) +
            "worksheet\" Target=\"worksheets/sheet1.xml\"/><Relationship Id=\"rId2\" Type=\"" +
            kRel + "sharedStrings\" Target=\"sharedStrings.xml\"/></Relationships>"},
       {"xl/sharedStrings.xml", shared},
       {"xl/worksheets/sheet1.xml", sheet}});
}

// 50k rows of a ledger: a shared string, a phone and an amount typed as numbers, a text formula
// with a literal and its cached value.
std::string big_cells_xml() {
  std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<worksheet><sheetData>";
  for (int r = 1; r <= 50000; ++r) {
    const std::string n = std::to_string(r);
    // Row 1 gives A1 = shared string 0, B1 = 13810000001, C1 = 25.5 and D1 with the formula "客户
    // 张三"&A1, its ampersand escaped for XML. The number added to 10000000 keeps eight digits for
    // each row, so the phone has 11. Column A needs a string table with at least one entry.
    xml += "<row r=\"" + n + "\"><c r=\"A" + n + "\" t=\"s\"><v>0</v></c><c r=\"B" + n +
           "\"><v>138" + std::to_string(10000000 + r) + "</v></c><c r=\"C" + n + "\" s=\"1\"><v>" +
           std::to_string(r * 25) + ".5</v></c><c r=\"D" + n +
           "\" t=\"str\"><f>\"客户 张三\"&amp;A" + n + "</f><v>客户 张三 编号</v></c></row>";
  }
  return xml + "</sheetData></worksheet>";
}

void BM_ReadDocx500Pages(benchmark::State& state) {
  const std::string xml = big_document_xml();
  // The package is written once, before the timed loop, so an iteration covers opening, unpacking
  // and extracting but not building the file.
  const std::string path = write_archive("_500p.docx", "word/document.xml", xml);
  for (auto _ : state) {
    auto text = qr::read_docx_text(path);
    // SkipWithError marks the run as failed and ends the loop at its next step, so the cleanup
    // below still runs.
    if (!text) state.SkipWithError(text.error().c_str());
    benchmark::DoNotOptimize(text);
  }
  // The rate counts uncompressed XML, not the size of the zip, so it can be set against
  // BM_XmlReaderThroughput, which parses the same document without the package around it.
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(xml.size()));
  state.counters["xml_MB"] = static_cast<double>(xml.size()) / 1e6;
  ::unlink(path.c_str());
}
BENCHMARK(BM_ReadDocx500Pages)->Unit(benchmark::kMillisecond);

void BM_ReadXlsx100kStrings(benchmark::State& state) {
  const std::string xml = big_shared_strings_xml();
  // The sheet has no rows, so the string table makes up nearly all the work.
  const std::string path = write_workbook("_100k.xlsx", xml, "<worksheet><sheetData/></worksheet>");
  for (auto _ : state) {
    auto text = qr::read_xlsx_text(path);
    if (!text) state.SkipWithError(text.error().c_str());
    benchmark::DoNotOptimize(text);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(xml.size()));
  state.counters["xml_MB"] = static_cast<double>(xml.size()) / 1e6;
  ::unlink(path.c_str());
}
BENCHMARK(BM_ReadXlsx100kStrings)->Unit(benchmark::kMillisecond);

void BM_ReadXlsx200kCells(benchmark::State& state) {
  const std::string xml = big_cells_xml();
  // One shared string is enough, because each cell in column A refers to index 0. The 50,000 rows
  // of four cells carry the load here.
  const std::string path = write_workbook("_200k.xlsx", "<sst><si><t>客户</t></si></sst>", xml);
  for (auto _ : state) {
    auto text = qr::read_xlsx_text(path);
    if (!text) state.SkipWithError(text.error().c_str());
    benchmark::DoNotOptimize(text);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(xml.size()));
  state.counters["xml_MB"] = static_cast<double>(xml.size()) / 1e6;
  ::unlink(path.c_str());
}
BENCHMARK(BM_ReadXlsx200kCells)->Unit(benchmark::kMillisecond);

void BM_XmlReaderThroughput(benchmark::State& state) {
  const std::string xml = big_document_xml();
  for (auto _ : state) {
    // A reader goes through its input once, so each iteration starts a new one.
    qr::XmlReader reader(xml);
    std::size_t events = 0;
    while (true) {
      auto ev = reader.next();
      // `ev` is tested before it is dereferenced, as it holds no event when reading fails. The end
      // event is not counted.
      if (!ev || ev->kind == qr::XmlEventKind::kEof) break;
      ++events;
    }
    benchmark::DoNotOptimize(events);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(xml.size()));
}
BENCHMARK(BM_XmlReaderThroughput)->Unit(benchmark::kMillisecond);

}  // namespace
