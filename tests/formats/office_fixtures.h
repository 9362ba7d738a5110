// Small Word and Excel documents for the reading tests, built in memory: a LibreOffice-shaped
// contract (entries in LibreOffice's order, runs split at script changes, the text box stored
// twice, separator notes numbered 0 and 1) and helpers for one-part documents.
#ifndef QR_TESTS_FORMATS_OFFICE_FIXTURES_H_
#define QR_TESTS_FORMATS_OFFICE_FIXTURES_H_

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formats/package_fixture.h"
#include "formats/zip_fixture.h"

namespace qr::testing {

// These attributes carry no element name, leading space or closing bracket, so a caller puts
// "<w:document " or "<w:hdr " before them and ">" after. A prefix beyond these four has to be
// declared by the caller.
inline constexpr char kW[] =
    "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
    "xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\" "
    "xmlns:wps=\"http://schemas.microsoft.com/office/word/2010/wordprocessingShape\" "
    "xmlns:v=\"urn:schemas-microsoft-com:vml\"";

// The body is inserted as raw XML between the body tags. Callers pass whole block elements such as
// w:p and escape text themselves: "A&B" has to arrive as "A&amp;B".
inline std::string word_document(const std::string& body) {
  // The first literal is wrapped in std::string because kW is a char array, and two character
  // arrays cannot be joined with +.
  return std::string(
             "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<w:document ") +
         kW + "><w:body>" + body + "</w:body></w:document>";
}

// Properties may use the cp, dc, dcterms and xsi prefixes, which the root declares. They are
// inserted unescaped, and an element left out is simply absent from the part.
inline std::string core_xml(const std::string& props) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
         "<cp:coreProperties "
         "xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
         "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
         "xmlns:dcterms=\"http://purl.org/dc/terms/\" "
         "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">" +
         props + "</cp:coreProperties>";
}

// The contract as LibreOffice writes it: [Content_Types].xml last, no directory entries.
inline std::vector<ZipFixtureEntry> libreoffice_contract_entries() {
  // The same sentence sits in the Choice and the Fallback branch, so a reader that walks both gets
  // it twice. The value is a single w:r, so it has to be spliced inside a paragraph.
  const std::string text_box =
      "<w:r><mc:AlternateContent><mc:Choice Requires=\"wps\"><w:drawing><wps:txbx>"
      "<w:txbxContent><w:p><w:pPr><w:pStyle w:val=\"Frame\"/></w:pPr><w:r><w:t>文本框内：项目代号 "
      "青龙计划</w:t></w:r></w:p></w:txbxContent></wps:txbx></w:drawing></mc:Choice>"
      "<mc:Fallback><w:pict><v:rect><v:textbox><w:txbxContent><w:p><w:r><w:t>文本框内：项目代号 "
      "青龙计划</w:t></w:r></w:p></w:txbxContent></v:textbox></v:rect></w:pict></mc:Fallback>"
      "</mc:AlternateContent></w:r>";
  // Values run across w:t boundaries: the address is cut into three runs, and its number joins up
  // as "88 号" only if the space kept by xml:space survives. A tab and a line break stand between
  // other runs, a footnote reference follows the phone number, and the fourth paragraph uses all
  // five predefined XML entities. The header reference rId2 depends on the numbering of the
  // relationship loop below.
  const std::string document = word_document(
      "<w:p><w:pPr><w:pStyle w:val=\"Normal\"/><w:rPr></w:rPr></w:pPr><w:r><w:rPr></w:rPr>"
      "<w:t>甲方：北京星河科技有限公司</w:t></w:r></w:p>"
      "<w:p><w:r><w:t>乙方</w:t></w:r><w:r><w:tab/><w:t>上海云帆信息技术有限公司</w:t></w:r>"
      "<w:r><w:br/><w:t xml:space=\"preserve\">地址：上海市浦东新区张江路 </w:t></w:r>"
      "<w:r><w:t xml:space=\"preserve\">88 </w:t></w:r><w:r><w:t>号</w:t></w:r></w:p>"
      "<w:p><w:r><w:t>联系人：张三，电话 </w:t></w:r><w:r><w:t>13812345678</w:t></w:r>"
      "<w:r><w:rPr><w:rStyle w:val=\"FootnoteAnchor\"/></w:rPr><w:footnoteReference w:id=\"2\"/>"
      "</w:r><w:r><w:t>。</w:t></w:r></w:p>"
      "<w:p><w:r><w:t xml:space=\"preserve\">特殊字符：A&amp;B &lt;C&gt; &quot;引号&quot; "
      "&apos;单引号&apos;</w:t></w:r></w:p>"
      "<w:p><w:r><w:t>文本框前</w:t></w:r>" +
      text_box +
      "<w:r><w:t>文本框后</w:t></w:r></w:p>"
      "<w:sectPr><w:headerReference w:type=\"default\" r:id=\"rId2\"/></w:sectPr>");
  const std::string notes_head =
      std::string("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n");
  // Notes 0 and 1 hold only separator marks and no text. The first real note is therefore id 2,
  // which the footnoteReference in the third body paragraph points to.
  const std::string footnotes =
      notes_head + "<w:footnotes " + kW +
      "><w:footnote w:id=\"0\" w:type=\"separator\"><w:p><w:r><w:separator/></w:r></w:p>"
      "</w:footnote><w:footnote w:id=\"1\" w:type=\"continuationSeparator\"><w:p><w:r>"
      "<w:continuationSeparator/></w:r></w:p></w:footnote><w:footnote w:id=\"2\"><w:p><w:r>"
      "<w:t>脚注：身份证号 110101199003077777</w:t></w:r></w:p></w:footnote></w:footnotes>";
  // Endnotes have their own id sequence, so id 2 here does not clash with footnote 2. The body
  // holds no endnoteReference, so this text is found only by reading the part itself. The card
  // number is written in groups of four with spaces.
  const std::string endnotes =
      notes_head + "<w:endnotes " + kW +
      "><w:endnote w:id=\"0\" w:type=\"separator\"><w:p><w:r><w:separator/></w:r></w:p>"
      "</w:endnote><w:endnote w:id=\"1\" w:type=\"continuationSeparator\"><w:p><w:r>"
      "<w:continuationSeparator/></w:r></w:p></w:endnote><w:endnote w:id=\"2\"><w:p><w:r>"
      "<w:t>尾注：开户行 招商银行 6225 8801 2345 6789</w:t></w:r></w:p></w:endnote></w:endnotes>";
  // The commenter's name occurs only in the w:author attribute, so collecting w:t text alone
  // misses it.
  const std::string comments =
      notes_head + "<w:comments " + kW +
      "><w:comment w:id=\"0\" w:author=\"法务 赵六\" w:date=\"2024-05-01T10:00:00Z\"><w:p><w:r>"
      "<w:t>批注：请核对 王五 的授权书</w:t></w:r></w:p></w:comment></w:comments>";
  // Repeats the company name from the first body paragraph, so one value occurs in two parts.
  const std::string header =
      notes_head + "<w:hdr " + kW +
      "><w:p><w:r><w:t>页眉：北京星河科技有限公司 机密</w:t></w:r></w:p></w:hdr>";
  // The phone number from the body appears again, here within a single run rather than in a run of
  // its own.
  const std::string footer =
      notes_head + "<w:ftr " + kW +
      "><w:p><w:r><w:t>页脚：联系人 王五 13812345678</w:t></w:r></w:p></w:ftr>";
  // The xsi:type value "dcterms:W3CDTF" is itself a prefixed name, so it needs the dcterms
  // declaration in core_xml as well as xsi.
  const std::string core = core_xml(
      "<dc:title>采购合同（草稿）</dc:title><dc:subject>华东项目</dc:subject>"
      "<cp:keywords>合同</cp:keywords><dc:creator>市场部 张三</dc:creator>"
      "<dc:description>内部备注</dc:description><cp:lastModifiedBy>审校组 李四</cp:lastModifiedBy>"
      "<dcterms:created xsi:type=\"dcterms:W3CDTF\">2024-05-01T10:00:00Z</dcterms:created>"
      "<cp:revision>1</cp:revision>");
  const std::string app =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<Properties "
      "xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/extended-properties\">"
      "<Template></Template><TotalTime>0</TotalTime><Application>LibreOffice/7.4.7.2$Linux_X86_64"
      "</Application><Pages>1</Pages></Properties>";
  std::string document_rels = notes_head + "<Relationships xmlns=\"" + kPackageRelNs + "\">";
  int id = 0;
  // Order matters: ids are handed out by position, so styles gets rId1 and header1 gets rId2, the
  // id the body's header reference uses. Putting a part before header1 would break that link.
  for (const char* part : {"styles", "header1", "footer1", "footnotes", "endnotes", "comments"}) {
    std::string kind = part;
    // The relationship type has no part number: "header1" gives type "header" while the target
    // stays "header1.xml". Only a final 1 is removed, so a "header2" would keep its digit in the
    // type.
    if (kind.back() == '1') kind.pop_back();
    // Targets are relative to the folder of the main document, so "header1.xml" means
    // word/header1.xml.
    document_rels += "<Relationship Id=\"rId" + std::to_string(++id) + "\" Type=\"" + kOfficeRel +
                     kind + "\" Target=\"" + part + ".xml\"/>";
  }
  document_rels += "</Relationships>";
  // Each of the six relationship targets built above has an entry here under word/, so a part
  // added to or dropped from one list needs the same change in the other.
  return describe_package<ZipFixtureEntry>({
      {"_rels/.rels", ""},
      {"docProps/app.xml", app},
      {"docProps/core.xml", core},
      {"word/_rels/document.xml.rels", document_rels},
      {"word/document.xml", document},
      {"word/header1.xml", header},
      {"word/footer1.xml", footer},
      {"word/footnotes.xml", footnotes},
      {"word/endnotes.xml", endnotes},
      {"word/comments.xml", comments},
      {"word/styles.xml", "<w:styles/>"},
      {"[Content_Types].xml", ""},
  });
}

// A workbook from its shared strings and worksheets, in the order given.
inline std::string shared_strings(const std::string& items) {
  // Cells refer to a shared string by its zero-based position, so the order of the items decides
  // what each cell shows. The items are raw XML, already escaped.
  return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<sst "
         "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">" +
         items + "</sst>";
}

// Rows land inside sheetData, so elements that belong beside it, such as mergeCells, cannot be
// passed through this helper.
inline std::string worksheet(const std::string& rows) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<worksheet "
         "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>" +
         rows + "</sheetData></worksheet>";
}

// A file under the test's temporary folder holding `bytes`; returns its path.
inline std::string temp_file(const std::string& name, const std::string& bytes) {
  // TempDir ends with a path separator, so the name is appended directly. Calls with the same name
  // share one path, so tests should choose distinct names.
  const std::string path = ::testing::TempDir() + name;
  write_file(path, bytes);
  return path;
}

}  // namespace qr::testing

#endif  // QR_TESTS_FORMATS_OFFICE_FIXTURES_H_
