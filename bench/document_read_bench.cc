// How long the window waits while a large Word or Excel document loads: text extraction of a
// 500-page DOCX and of an XLSX with 100k shared strings, and the XML reader's raw throughput.
#include <benchmark/benchmark.h>
#include <unistd.h>
#include <zip.h>

#include <string>

#include "formats/docx_text.h"
#include "formats/xlsx_text.h"
#include "formats/xml_reader.h"

namespace {

// About 500 pages: 20k paragraphs of three runs each, Word-style run properties and rsids.
std::string big_document_xml() {
  std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<w:document "
      "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>";
  for (int i = 0; i < 20000; ++i) {
    xml +=
        "<w:p w:rsidR=\"00A1B2C3\" w:rsidRDefault=\"00D4E5F6\"><w:pPr><w:spacing w:after=\"120\"/>"
        "</w:pPr><w:r><w:rPr><w:rFonts "
        "w:hint=\"eastAsia\"/><w:b/></w:rPr><w:t>甲方：北京星河科技有限"
        "公司</w:t></w:r><w:r w:rsidR=\"00B2C3D4\"><w:t xml:space=\"preserve\">联系人 张三，电话 "
        "13812345678，第 ";
    xml += std::to_string(i);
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
    if (i % 10 == 0) {
      xml += "<si><r><rPr><b/></rPr><t>客户</t></r><r><t xml:space=\"preserve\"> 张三 " +
             std::to_string(i) + "</t></r></si>";
    } else {
      xml += "<si><t>北京星河科技有限公司 13812345678 编号 " + std::to_string(i) + "</t></si>";
    }
  }
  return xml + "</sst>";
}

std::string write_archive(const char* file, const char* entry, const std::string& xml) {
  const std::string path = std::string("/tmp/qr_bench_") + std::to_string(::getpid()) + file;
  int err = 0;
  zip_t* za = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  zip_source_t* src = zip_source_buffer(za, xml.data(), xml.size(), 0);
  zip_file_add(za, entry, src, 0);
  zip_close(za);
  return path;
}

void BM_ReadDocx500Pages(benchmark::State& state) {
  const std::string xml = big_document_xml();
  const std::string path = write_archive("_500p.docx", "word/document.xml", xml);
  for (auto _ : state) {
    auto text = qr::read_docx_text(path);
    if (!text) state.SkipWithError(text.error().c_str());
    benchmark::DoNotOptimize(text);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(xml.size()));
  state.counters["xml_MB"] = static_cast<double>(xml.size()) / 1e6;
  ::unlink(path.c_str());
}
BENCHMARK(BM_ReadDocx500Pages)->Unit(benchmark::kMillisecond);

void BM_ReadXlsx100kStrings(benchmark::State& state) {
  const std::string xml = big_shared_strings_xml();
  const std::string path = write_archive("_100k.xlsx", "xl/sharedStrings.xml", xml);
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

void BM_XmlReaderThroughput(benchmark::State& state) {
  const std::string xml = big_document_xml();
  for (auto _ : state) {
    qr::XmlReader reader(xml);
    std::size_t events = 0;
    while (true) {
      auto ev = reader.next();
      if (!ev || ev->kind == qr::XmlEventKind::kEof) break;
      ++events;
    }
    benchmark::DoNotOptimize(events);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(xml.size()));
}
BENCHMARK(BM_XmlReaderThroughput)->Unit(benchmark::kMillisecond);

}  // namespace
