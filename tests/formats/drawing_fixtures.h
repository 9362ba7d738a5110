// DrawingML parts and embedded packages for the chart and embedding tests, shaped as Word and
// Excel write them: a bar chart whose title is split over two formatted runs, an axis title with
// a line break, a series name, category and value caches, a string literal and the reference to
// the embedded workbook that holds the chart's data.
#ifndef QR_TESTS_FORMATS_DRAWING_FIXTURES_H_
#define QR_TESTS_FORMATS_DRAWING_FIXTURES_H_

#include <string>
#include <vector>

#include "formats/office_fixtures.h"
#include "formats/package_fixture.h"
#include "formats/zip_fixture.h"

namespace qr::testing {

inline constexpr char kChartNs[] =
    "xmlns:c=\"http://schemas.openxmlformats.org/drawingml/2006/chart\" "
    "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"";

// A chart titled "{first}{second}" (two runs), its series named `series` and drawn from the
// categories `cats` with the values `vals`; the sheet it refers to is `sheet`.
inline std::string chart_xml(const std::string& first, const std::string& second,
                             const std::string& series, const std::vector<std::string>& cats,
                             const std::vector<std::string>& vals,
                             const std::string& sheet = "Sheet1") {
  const auto points = [](const std::vector<std::string>& v) {
    std::string out = "<c:ptCount val=\"" + std::to_string(v.size()) + "\"/>";
    for (std::size_t i = 0; i < v.size(); ++i) {
      out += "<c:pt idx=\"" + std::to_string(i) + "\"><c:v>" + v[i] + "</c:v></c:pt>";
    }
    return out;
  };
  return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<c:chartSpace " +
         std::string(kChartNs) +
         "><c:lang val=\"zh-CN\"/><c:chart><c:title><c:tx><c:rich><a:bodyPr/><a:p><a:pPr>"
         "<a:defRPr/></a:pPr><a:r><a:rPr lang=\"zh-CN\" b=\"1\"/><a:t>" +
         first + "</a:t></a:r><a:r><a:rPr lang=\"zh-CN\"/><a:t>" + second +
         "</a:t></a:r></a:p></c:rich></c:tx><c:overlay val=\"0\"/></c:title><c:plotArea>"
         "<c:barChart><c:barDir val=\"col\"/><c:ser><c:idx val=\"0\"/><c:tx><c:strRef><c:f>" +
         sheet + "!$B$1</c:f><c:strCache><c:ptCount val=\"1\"/><c:pt idx=\"0\"><c:v>" + series +
         "</c:v></c:pt></c:strCache></c:strRef></c:tx><c:cat><c:strRef><c:f>" + sheet +
         "!$A$2:$A$" + std::to_string(cats.size() + 1) + "</c:f><c:strCache>" + points(cats) +
         "</c:strCache></c:strRef></c:cat><c:val><c:numRef><c:f>" + sheet + "!$B$2:$B$" +
         std::to_string(vals.size() + 1) +
         "</c:f><c:numCache><c:formatCode>General</c:formatCode>" + points(vals) +
         "</c:numCache></c:numRef></c:val></c:ser></c:barChart><c:valAx><c:title><c:tx><c:rich>"
         "<a:p><a:r><a:t>单位</a:t></a:r><a:br><a:rPr lang=\"zh-CN\"/></a:br><a:r><a:t>万元</a:t>"
         "</a:r></a:p></c:rich></c:tx></c:title></c:valAx></c:plotArea></c:chart>"
         "<c:externalData r:id=\"rId1\"><c:autoUpdate val=\"0\"/></c:externalData></c:chartSpace>";
}

// A workbook of one sheet holding `cells` as shared strings in column A, its content types and
// relationships written as Excel writes them.
inline std::string workbook_bytes(const std::vector<std::string>& cells,
                                  std::vector<ZipFixtureEntry> extra = {}) {
  std::string items, rows;
  for (std::size_t i = 0; i < cells.size(); ++i) {
    items += "<si><t>" + cells[i] + "</t></si>";
    rows += "<row r=\"" + std::to_string(i + 1) + "\"><c r=\"A" + std::to_string(i + 1) +
            "\" t=\"s\"><v>" + std::to_string(i) + "</v></c></row>";
  }
  std::vector<ZipFixtureEntry> entries = {
      {"[Content_Types].xml", "<Types/>"},
      {"xl/workbook.xml",
       "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheets>"
       "<sheet name=\"Sheet1\" sheetId=\"1\"/></sheets></workbook>"},
      {"xl/sharedStrings.xml", shared_strings(items)},
      {"xl/worksheets/sheet1.xml", worksheet(rows)},
  };
  for (auto& e : extra) entries.push_back(std::move(e));
  return build_zip(describe_package(std::move(entries)));
}

// A Word document whose body is `body` (paragraph markup), with `extra` entries after it.
inline std::string document_bytes(const std::string& body,
                                  std::vector<ZipFixtureEntry> extra = {}) {
  std::vector<ZipFixtureEntry> entries = {{"[Content_Types].xml", "<Types/>"},
                                          {"word/document.xml", word_document(body)}};
  for (auto& e : extra) entries.push_back(std::move(e));
  return build_zip(describe_package(std::move(entries)));
}

}  // namespace qr::testing

#endif  // QR_TESTS_FORMATS_DRAWING_FIXTURES_H_
