// Word and Excel files that keep a name in the places templates, mail merges and intranet tools
// use besides the body: custom XML bound to content controls, a bibliography, a glossary of
// building blocks, altChunk parts, simple field codes, legacy VML drawings (a watermark, comment
// boxes, a form control's label), a conditional format's text and the hyperlink base. Each
// package spells out its content types and relationships as Word and Excel write them, so
// LibreOffice opens it too. The names are those of the leak tests' dictionary; one name in each
// file stands only in the place the file is about, so reading that place is what finds it.
#ifndef QR_TESTS_FORMATS_PLACE_FIXTURES_H_
#define QR_TESTS_FORMATS_PLACE_FIXTURES_H_

#include <string>
#include <utility>
#include <vector>

#include "formats/drawing_fixtures.h"
#include "formats/leak_check.h"
#include "formats/package_fixture.h"
#include "formats/zip_fixture.h"

namespace qr::testing {

inline constexpr char kXmlDecl[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
inline constexpr char kWml[] = "application/vnd.openxmlformats-officedocument.wordprocessingml.";
inline constexpr char kSml[] = "application/vnd.openxmlformats-officedocument.spreadsheetml.";
inline constexpr char kWordNs[] =
    "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
    "xmlns:v=\"urn:schemas-microsoft-com:vml\" xmlns:o=\"urn:schemas-microsoft-com:office:office\"";
inline constexpr char kSheetNs[] =
    "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"";

struct PackagePart {
  std::string name;
  std::string data;
  std::string type = {};  // the Override's content type; none: the Default of the extension
};

struct Related {
  std::string kind;  // the last segment of the relationship type
  std::string target;
};

// A relationships part: rId1, rId2, … in order.
inline std::string relationships_xml(const std::vector<Related>& related) {
  std::string out = std::string(kXmlDecl) + "<Relationships xmlns=\"" + kPackageRelNs + "\">";
  for (std::size_t i = 0; i < related.size(); ++i) {
    out += "<Relationship Id=\"rId" + std::to_string(i + 1) + "\" Type=\"" + kOfficeRel +
           related[i].kind + "\" Target=\"" + related[i].target + "\"/>";
  }
  return out + "</Relationships>";
}

// The package: its content types (Defaults for rels, xml and `defaults`, an Override for every
// typed part), the package's relationships to `main` and the property parts, the main part's to
// `related`, then the parts in order.
inline std::string office_package_bytes(
    const std::vector<PackagePart>& parts, const std::string& main,
    const std::vector<Related>& related,
    const std::vector<std::pair<std::string, std::string>>& defaults = {}) {
  std::string types = std::string(kXmlDecl) +
                      "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/"
                      "content-types\"><Default Extension=\"rels\" ContentType=\"application/"
                      "vnd.openxmlformats-package.relationships+xml\"/><Default Extension=\"xml\" "
                      "ContentType=\"application/xml\"/>";
  for (const auto& [ext, type] : defaults) {
    types += "<Default Extension=\"" + ext + "\" ContentType=\"" + type + "\"/>";
  }
  std::string package_rels = std::string(kXmlDecl) + "<Relationships xmlns=\"" + kPackageRelNs +
                             "\"><Relationship Id=\"rId1\" Type=\"" + kOfficeRel +
                             "officeDocument\" Target=\"" + main + "\"/>";
  for (const PackagePart& p : parts) {
    if (!p.type.empty()) {
      types += "<Override PartName=\"/" + p.name + "\" ContentType=\"" + p.type + "\"/>";
    }
    if (p.name == "docProps/core.xml") {
      package_rels +=
          "<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/package/2006/"
          "relationships/metadata/core-properties\" Target=\"docProps/core.xml\"/>";
    } else if (p.name == "docProps/app.xml") {
      package_rels += std::string("<Relationship Id=\"rId3\" Type=\"") + kOfficeRel +
                      "extended-properties\" Target=\"docProps/app.xml\"/>";
    }
  }
  std::vector<ZipFixtureEntry> entries = {
      {"[Content_Types].xml", types + "</Types>"},
      {"_rels/.rels", package_rels + "</Relationships>"},
  };
  const std::size_t slash = main.rfind('/');
  entries.push_back({main.substr(0, slash) + "/_rels/" + main.substr(slash + 1) + ".rels",
                     relationships_xml(related)});
  for (const PackagePart& p : parts) entries.push_back({p.name, p.data});
  return build_zip(entries);
}

inline std::string word_body(const std::string& body) {
  return std::string(kXmlDecl) + "<w:document " + kWordNs + "><w:body>" + body +
         "<w:sectPr/></w:body></w:document>";
}

inline std::string para(const std::string& text) {
  return "<w:p><w:r><w:t xml:space=\"preserve\">" + text + "</w:t></w:r></w:p>";
}

inline PackagePart word_main(const std::string& body) {
  return {"word/document.xml", word_body(body), std::string(kWml) + "document.main+xml"};
}

inline PackagePart core_part(const std::string& props) {
  return {"docProps/core.xml", core_xml(props),
          "application/vnd.openxmlformats-package.core-properties+xml"};
}

inline PackagePart app_part(const std::string& props) {
  return {"docProps/app.xml",
          std::string(kXmlDecl) +
              "<Properties xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/"
              "extended-properties\"><Application>Microsoft Office</Application>" +
              props + "</Properties>",
          "application/vnd.openxmlformats-officedocument.extended-properties+xml"};
}

// A content control whose text `shown` Word fills from the data store item `store` at `xpath`.
inline std::string bound_control(const std::string& mappings, const std::string& xpath,
                                 const std::string& store, const std::string& shown) {
  return "<w:sdt><w:sdtPr><w:dataBinding w:prefixMappings=\"" + mappings + "\" w:xpath=\"" + xpath +
         "\" w:storeItemID=\"" + store +
         "\"/><w:text/></w:sdtPr><w:sdtContent><w:p>"
         "<w:r><w:t>" +
         shown + "</w:t></w:r></w:p></w:sdtContent></w:sdt>";
}

inline constexpr char kContractNs[] = "http://xinghe.example/张三/contract";
inline constexpr char kContractStore[] = "{8D2A3F11-6C2B-4E55-9E2F-3B1D4C5A6E70}";
inline constexpr char kCoreStore[] = "{6C3C8BC8-F283-45AE-878A-BAB7291924A1}";

// 1. Custom XML: a control bound to the party of a contract item (whose schema, namespace and
// e-mail hold names; the e-mail only there), a control bound to the document's author, and a
// bibliography source whose author is split into surname and given name and whose title names a
// person nothing else does.
inline std::string custom_xml_docx() {
  const std::string contract_mappings = std::string("xmlns:ns0='") + kContractNs + "'";
  const std::string core_mappings =
      "xmlns:ns0='http://purl.org/dc/elements/1.1/' "
      "xmlns:ns1='http://schemas.openxmlformats.org/package/2006/metadata/core-properties'";
  const std::string body =
      para("甲方：北京星河科技有限公司") +
      bound_control(contract_mappings, "/ns0:contract[1]/ns0:party[1]", kContractStore, "张三") +
      bound_control(core_mappings, "/ns1:coreProperties[1]/ns0:creator[1]", kCoreStore, "王五") +
      para("参考文献：欧阳明轩（2020）");
  const std::string props_type =
      "application/vnd.openxmlformats-officedocument.customXmlProperties+xml";
  const auto item_props = [](const std::string& id, const std::string& uri) {
    return std::string(kXmlDecl) + "<ds:datastoreItem ds:itemID=\"" + id +
           "\" xmlns:ds=\"http://schemas.openxmlformats.org/officeDocument/2006/customXml\">"
           "<ds:schemaRefs><ds:schemaRef ds:uri=\"" +
           uri + "\"/></ds:schemaRefs></ds:datastoreItem>";
  };
  const std::string bibliography_ns =
      "http://schemas.openxmlformats.org/officeDocument/2006/bibliography";
  return office_package_bytes(
      {word_main(body),
       {"customXml/item1.xml",
        std::string(kXmlDecl) + "<ns0:contract xmlns:ns0=\"" + kContractNs +
            "\"><ns0:party>张三</ns0:party><ns0:company>北京星河科技有限公司</ns0:company>"
            "<ns0:email>zhangsan@xinghe.com</ns0:email></ns0:contract>"},
       {"customXml/itemProps1.xml", item_props(kContractStore, kContractNs), props_type},
       {"customXml/_rels/item1.xml.rels",
        relationships_xml({{"customXmlProps", "itemProps1.xml"}})},
       {"customXml/item2.xml",
        std::string(kXmlDecl) +
            "<b:Sources SelectedStyle=\"\\APASixthEditionOfficeOnline.xsl\" "
            "xmlns:b=\"" +
            bibliography_ns + "\" xmlns=\"" + bibliography_ns +
            "\"><b:Source><b:Tag>Ouy20</b:Tag><b:SourceType>Book</b:SourceType><b:Author>"
            "<b:Author><b:NameList><b:Person><b:Last>欧阳</b:Last><b:First>明轩</b:First>"
            "</b:Person></b:NameList></b:Author></b:Author><b:Title>赵六回忆录</b:Title>"
            "<b:Year>2020</b:Year><b:Publisher>北京星河科技有限公司</b:Publisher></b:Source>"
            "</b:Sources>"},
       {"customXml/itemProps2.xml",
        item_props("{5F1C2B9A-0D3E-4A7B-8C6D-2E9F1A3B4C5D}", bibliography_ns), props_type},
       {"customXml/_rels/item2.xml.rels",
        relationships_xml({{"customXmlProps", "itemProps2.xml"}})},
       core_part("<dc:creator>王五</dc:creator>")},
      "word/document.xml",
      {{"customXml", "../customXml/item1.xml"}, {"customXml", "../customXml/item2.xml"}});
}

// 2. A glossary whose building blocks hold the body's text, named after a person, and a name
// that only a building block holds.
inline std::string glossary_docx() {
  const std::string glossary =
      std::string(kXmlDecl) + "<w:glossaryDocument " + kWordNs +
      "><w:docParts><w:docPart><w:docPartPr><w:name w:val=\"张三签名\"/><w:category><w:name "
      "w:val=\"常规\"/><w:gallery w:val=\"autoTxt\"/></w:category><w:description "
      "w:val=\"北京星河科技有限公司专用\"/><w:guid "
      "w:val=\"{1A2B3C4D-0000-4000-8000-000000000001}\"/>"
      "</w:docPartPr><w:docPartBody>" +
      para("联系人：张三，北京星河科技有限公司") + para("经办：赵六") +
      "</w:docPartBody></w:docPart></w:docParts></w:glossaryDocument>";
  return office_package_bytes(
      {word_main(para("联系人：张三，北京星河科技有限公司")),
       {"word/glossary/document.xml", glossary, std::string(kWml) + "document.glossary+xml"}},
      "word/document.xml", {{"glossaryDocument", "glossary/document.xml"}});
}

// The UTF-16LE form of a text, with its byte-order mark.
inline std::string utf16le_with_mark(const std::string& text) {
  return "\xFF\xFE" + utf16_of(text, true);
}

// 3. altChunk parts: an HTML chunk (a name split by inline tags, references, a mailto link), a
// Word document chunk (whose properties name its author) and a UTF-16 plain-text chunk.
inline std::string alt_chunk_docx() {
  const std::string html =
      "<html><head><meta charset=\"utf-8\"><title>张三的报告</title></head><body>"
      "<p>甲方：<b>北京星河</b>科技有限公司</p><p>联系人：<span>欧阳</span>明轩&nbsp;&amp;&#32;赵六"
      "</p><p><a href=\"mailto:zhangsan@xinghe.com\">zhangsan@xinghe.com</a></p></body></html>";
  const std::string chunk_doc = document_bytes(
      "<w:p><w:r><w:t>嵌入文档块：欧阳明轩与赵六，北京星河科技有限公司</w:t></w:r></w:p>",
      {{"docProps/core.xml", core_xml("<dc:creator>张三</dc:creator>")}});
  const std::string body = para("正文：张三") + "<w:altChunk r:id=\"rId1\"/>" +
                           "<w:altChunk r:id=\"rId2\"/>" + "<w:altChunk r:id=\"rId3\"/>";
  return office_package_bytes(
      {word_main(body),
       {"word/afchunk1.htm", html},
       {"word/afchunk2.docx", chunk_doc, std::string(kWml) + "document.main+xml"},
       {"word/afchunk3.txt", utf16le_with_mark("附言：王五 13812345678\r\n")}},
      "word/document.xml",
      {{"aFChunk", "afchunk1.htm"}, {"aFChunk", "afchunk2.docx"}, {"aFChunk", "afchunk3.txt"}},
      {{"htm", "text/html"}, {"txt", "text/plain"}});
}

// A chunk no rewrite can handle.
inline std::string rtf_chunk_docx() {
  return office_package_bytes({word_main(para("正文：张三") + "<w:altChunk r:id=\"rId1\"/>"),
                               {"word/afchunk1.rtf", "{\\rtf1\\ansi 张三}"}},
                              "word/document.xml", {{"aFChunk", "afchunk1.rtf"}},
                              {{"rtf", "application/rtf"}});
}

// 4. Simple fields: a merge field and a mailto link whose codes repeat the body's names, and a
// complex field's code naming a person.
inline std::string field_code_docx() {
  const std::string body =
      para("甲方：北京星河科技有限公司，邮箱 zhangsan@xinghe.com") +
      "<w:p><w:fldSimple w:instr=\" MERGEFIELD 北京星河科技有限公司 \\* MERGEFORMAT \"><w:r><w:t>"
      "«北京星河科技有限公司»</w:t></w:r></w:fldSimple><w:fldSimple w:instr=\" HYPERLINK "
      "&quot;mailto:zhangsan@xinghe.com&quot; \"><w:r><w:t>写信给张三</w:t></w:r></w:fldSimple>"
      "</w:p><w:p><w:r><w:fldChar w:fldCharType=\"begin\"/></w:r><w:r><w:instrText "
      "xml:space=\"preserve\"> AUTHOR \"张三\" </w:instrText></w:r><w:r><w:fldChar "
      "w:fldCharType=\"separate\"/></w:r><w:r><w:t>张三</w:t></w:r><w:r><w:fldChar "
      "w:fldCharType=\"end\"/></w:r></w:p>";
  return office_package_bytes({word_main(body)}, "word/document.xml", {});
}

// 5a. A watermark in a header: a VML WordArt whose text names the company.
inline std::string watermark_docx() {
  const std::string header =
      std::string(kXmlDecl) + "<w:hdr " + kWordNs +
      "><w:p><w:r><w:pict><v:shape id=\"PowerPlusWaterMarkObject1\" "
      "type=\"#_x0000_t136\" style=\"position:absolute;width:400pt;height:100pt\" "
      "fillcolor=\"silver\" stroked=\"f\"><v:textpath style=\"font-family:&quot;宋体&quot;\" "
      "string=\"北京星河科技有限公司 赵六专用\"/></v:shape></w:pict></w:r></w:p></w:hdr>";
  const std::string body = para("甲方：北京星河科技有限公司") +
                           "<w:sectPr><w:headerReference w:type=\"default\" r:id=\"rId1\"/>"
                           "</w:sectPr>";
  return office_package_bytes({{"word/document.xml",
                                std::string(kXmlDecl) + "<w:document " + kWordNs + "><w:body>" +
                                    body + "</w:body></w:document>",
                                std::string(kWml) + "document.main+xml"},
                               {"word/header1.xml", header, std::string(kWml) + "header+xml"}},
                              "word/document.xml", {{"header", "header1.xml"}});
}

// A workbook of one sheet "Sheet1" holding `rows`, the sheet's relationships `sheet_related`,
// its `extra` parts and the Defaults `defaults`.
inline std::string sheet_xlsx(
    const std::string& sheet_xml, const std::vector<Related>& sheet_related,
    std::vector<PackagePart> extra,
    const std::vector<std::pair<std::string, std::string>>& defaults = {}) {
  std::vector<PackagePart> parts = {
      {"xl/workbook.xml",
       std::string(kXmlDecl) + "<workbook " + kSheetNs +
           "><sheets><sheet name=\"Sheet1\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>",
       std::string(kSml) + "sheet.main+xml"},
      {"xl/worksheets/sheet1.xml", sheet_xml, std::string(kSml) + "worksheet+xml"},
  };
  if (!sheet_related.empty()) {
    parts.push_back({"xl/worksheets/_rels/sheet1.xml.rels", relationships_xml(sheet_related)});
  }
  for (auto& p : extra) parts.push_back(std::move(p));
  return office_package_bytes(parts, "xl/workbook.xml", {{"worksheet", "worksheets/sheet1.xml"}},
                              defaults);
}

inline std::string inline_cell(const std::string& ref, const std::string& text) {
  return "<c r=\"" + ref + "\" t=\"inlineStr\"><is><t>" + text + "</t></is></c>";
}

// 5b. A workbook's legacy drawing: a comment's box, and a button whose label names a person
// nothing else does.
inline std::string vml_xlsx() {
  const std::string sheet = std::string(kXmlDecl) + "<worksheet " + kSheetNs +
                            "><sheetData><row r=\"1\">" + inline_cell("A1", "经办：张三") +
                            "</row></sheetData><legacyDrawing r:id=\"rId2\"/></worksheet>";
  const std::string comments =
      std::string(kXmlDecl) + "<comments " + kSheetNs +
      "><authors><author>张三</author></authors><commentList><comment ref=\"A1\" "
      "authorId=\"0\"><text><r><t>张三:请核对北京星河科技有限公司</t></r></text></comment>"
      "</commentList></comments>";
  const std::string vml =
      "<xml xmlns:v=\"urn:schemas-microsoft-com:vml\" "
      "xmlns:o=\"urn:schemas-microsoft-com:office:office\" "
      "xmlns:x=\"urn:schemas-microsoft-com:office:excel\">\n <o:shapelayout v:ext=\"edit\">"
      "<o:idmap v:ext=\"edit\" data=\"1\"/></o:shapelayout><v:shapetype id=\"_x0000_t202\" "
      "coordsize=\"21600,21600\" o:spt=\"202\" path=\"m,l,21600r21600,l21600,xe\"><v:stroke "
      "joinstyle=\"miter\"/><v:path gradientshapeok=\"t\" o:connecttype=\"rect\"/></v:shapetype>\n"
      " <v:shape id=\"_x0000_s1025\" type=\"#_x0000_t202\" style='position:absolute;"
      "margin-left:59.25pt;margin-top:1.5pt;width:108pt;height:59.25pt;z-index:1;"
      "visibility:hidden' fillcolor=\"#ffffe1\" o:insetmode=\"auto\"><v:fill "
      "color2=\"#ffffe1\"/><v:textbox style='mso-direction-alt:auto'><div "
      "style='text-align:left'><font face=\"宋体\" size=\"9\" color=\"#000000\">张三:</font>"
      "<font face=\"宋体\" size=\"9\" color=\"#000000\">请核对北京星河科技有限公司<br></font></div>"
      "</v:textbox><x:ClientData ObjectType=\"Note\"><x:MoveWithCells/><x:SizeWithCells/>"
      "<x:Anchor>1, 15, 0, 2, 3, 15, 3, 16</x:Anchor><x:AutoFill>False</x:AutoFill>"
      "<x:Row>0</x:Row><x:Column>0</x:Column></x:ClientData></v:shape>\n"
      " <v:shape id=\"_x0000_s1026\" type=\"#_x0000_t201\" style='position:absolute;"
      "margin-left:200pt;margin-top:30pt;width:96pt;height:24pt;z-index:2' o:button=\"t\" "
      "fillcolor=\"buttonFace [67]\" strokecolor=\"windowText [64]\" o:insetmode=\"auto\">"
      "<v:textbox style='mso-direction-alt:auto' o:singleclick=\"f\"><div "
      "style='text-align:center'><font face=\"宋体\" size=\"220\" color=\"auto\">按钮：</font>"
      "<font face=\"宋体\" size=\"220\" color=\"auto\">欧阳明轩</font></div></v:textbox>"
      "<x:ClientData ObjectType=\"Button\"><x:Anchor>4, 0, 2, 0, 5, 40, 3, 5</x:Anchor>"
      "<x:PrintObject>False</x:PrintObject><x:AutoFill>False</x:AutoFill><x:TextHAlign>Center"
      "</x:TextHAlign><x:TextVAlign>Center</x:TextVAlign></x:ClientData></v:shape>\n</xml>";
  return sheet_xlsx(
      sheet, {{"comments", "../comments1.xml"}, {"vmlDrawing", "../drawings/vmlDrawing1.vml"}},
      {{"xl/comments1.xml", comments, std::string(kSml) + "comments+xml"},
       {"xl/drawings/vmlDrawing1.vml", vml}},
      {{"vml", "application/vnd.openxmlformats-officedocument.vmlDrawing"}});
}

// 6. Conditional formats that look for a name: a contains rule whose text its formula repeats,
// and the newer kind kept in the extension list with its formula in xm:f.
inline std::string conditional_format_xlsx() {
  const std::string sheet =
      std::string(kXmlDecl) + "<worksheet " + kSheetNs +
      " xmlns:x14=\"http://schemas.microsoft.com/office/spreadsheetml/2009/9/main\" "
      "xmlns:xm=\"http://schemas.microsoft.com/office/excel/2006/main\"><sheetData><row r=\"1\">" +
      inline_cell("A1", "张三") + "</row><row r=\"2\">" + inline_cell("A2", "王五") +
      "</row></sheetData><conditionalFormatting sqref=\"A1:A2\"><cfRule type=\"containsText\" "
      "dxfId=\"0\" priority=\"1\" operator=\"containsText\" text=\"张三\"><formula>NOT(ISERROR("
      "SEARCH(\"张三\",A1)))</formula></cfRule></conditionalFormatting><extLst><ext "
      "uri=\"{78C0D931-6437-407d-A8EE-F0AAD7539E65}\"><x14:conditionalFormattings>"
      "<x14:conditionalFormatting><x14:cfRule type=\"containsText\" priority=\"2\" "
      "operator=\"containsText\" text=\"王五\" id=\"{00000000-0000-4000-8000-000000000002}\">"
      "<xm:f>NOT(ISERROR(SEARCH(\"王五\",A1)))</xm:f><x14:dxf><font><b/></font></x14:dxf>"
      "</x14:cfRule><xm:sqref>A1:A2</xm:sqref></x14:conditionalFormatting>"
      "</x14:conditionalFormattings></ext></extLst></worksheet>";
  return sheet_xlsx(sheet, {},
                    {{"xl/styles.xml",
                      std::string(kXmlDecl) + "<styleSheet " + kSheetNs +
                          "><dxfs count=\"1\"><dxf><font><b/></font></dxf></dxfs>"
                          "</styleSheet>",
                      std::string(kSml) + "styles+xml"}});
}

// 7. The hyperlink base of a document and of a workbook, a mailbox the body names too.
inline std::string hyperlink_base_docx() {
  return office_package_bytes(
      {word_main(para("联系人：张三，邮箱 zhangsan@xinghe.com")),
       app_part("<Company>北京星河科技有限公司</Company><HyperlinkBase>mailto:zhangsan@xinghe.com"
                "</HyperlinkBase>")},
      "word/document.xml", {});
}

inline std::string hyperlink_base_xlsx() {
  const std::string sheet = std::string(kXmlDecl) + "<worksheet " + kSheetNs +
                            "><sheetData><row r=\"1\">" +
                            inline_cell("A1", "联系人：张三，邮箱 zhangsan@xinghe.com") +
                            "</row></sheetData></worksheet>";
  return sheet_xlsx(sheet, {},
                    {app_part("<HyperlinkBase>mailto:zhangsan@xinghe.com</HyperlinkBase>")});
}

}  // namespace qr::testing

#endif  // QR_TESTS_FORMATS_PLACE_FIXTURES_H_
