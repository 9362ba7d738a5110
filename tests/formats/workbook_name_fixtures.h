// Workbooks whose names stand in more than one part and must be renamed alike: a sheet that other
// sheets' formulas and a defined name refer to, another workbook's sheet that an external link
// lists and formulas refer to by its index, a number format whose literal text is escaped
// character by character, and slicer and timeline caches whose names are defined names. Each
// package spells out its content types and relationships as Excel writes them, and its formulas
// carry no cached result, so LibreOffice computes every one when it opens the file. The names
// are those of the leak tests' dictionary.
#ifndef QR_TESTS_FORMATS_WORKBOOK_NAME_FIXTURES_H_
#define QR_TESTS_FORMATS_WORKBOOK_NAME_FIXTURES_H_

#include <string>
#include <vector>

#include "formats/place_fixtures.h"

namespace qr::testing {

inline std::string formula_cell(const std::string& ref, const std::string& formula) {
  return "<c r=\"" + ref + "\"><f>" + formula + "</f></c>";
}

// The number format of style 1: the company's name escaped character by character, then quoted.
inline constexpr char kEscapedCompanyFormat[] = "[$-804]\\北\\京&quot;星河科技有限公司&quot;0";

// Sheet "汇总" computes from sheet "张三的表", from the defined name "张三名单" over it and from
// sheet "张三" of another workbook (external link [1], whose cached A1 is 10):
//   A2 =张三的表!B1*3 (15), A3 =SUM(张三名单) (12), A4 =[1]张三!A1*2 (20),
//   A5 =IF(张三的表!A1="张三",1,0) (1), A6 =IF([1]张三!B1="王五",1,0) (1, the cached B1),
//   A7 42 shown through kEscapedCompanyFormat.
inline std::string sheet_names_xlsx() {
  const std::string summary =
      std::string(kXmlDecl) + "<worksheet " + kSheetNs + "><sheetData><row r=\"1\">" +
      inline_cell("A1", "联系人：张三，北京星河科技有限公司") + "</row><row r=\"2\">" +
      formula_cell("A2", "张三的表!B1*3") + "</row><row r=\"3\">" +
      formula_cell("A3", "SUM(张三名单)") + "</row><row r=\"4\">" +
      formula_cell("A4", "[1]张三!A1*2") + "</row><row r=\"5\">" +
      formula_cell("A5", "IF(张三的表!A1=&quot;张三&quot;,1,0)") + "</row><row r=\"6\">" +
      formula_cell("A6", "IF([1]张三!B1=&quot;王五&quot;,1,0)") +
      "</row><row r=\"7\"><c r=\"A7\" s=\"1\"><v>42</v></c></row></sheetData></worksheet>";
  const std::string named = std::string(kXmlDecl) + "<worksheet " + kSheetNs +
                            "><sheetData><row r=\"1\">" + inline_cell("A1", "张三") +
                            "<c r=\"B1\"><v>5</v></c></row><row r=\"2\"><c r=\"B2\"><v>7</v></c>"
                            "</row></sheetData></worksheet>";
  const std::string book =
      std::string(kXmlDecl) + "<workbook " + kSheetNs +
      "><sheets><sheet name=\"汇总\" sheetId=\"1\" r:id=\"rId1\"/><sheet name=\"张三的表\" "
      "sheetId=\"2\" r:id=\"rId2\"/></sheets><externalReferences><externalReference "
      "r:id=\"rId3\"/></externalReferences><definedNames><definedName name=\"张三名单\">"
      "张三的表!$B$1:$B$2</definedName></definedNames></workbook>";
  const std::string link =
      std::string(kXmlDecl) + "<externalLink " + kSheetNs +
      "><externalBook r:id=\"rId1\"><sheetNames><sheetName val=\"张三\"/></sheetNames>"
      "<sheetDataSet><sheetData sheetId=\"0\"><row r=\"1\"><cell r=\"A1\"><v>10</v></cell>"
      "<cell r=\"B1\" t=\"str\"><v>王五</v></cell></row></sheetData></sheetDataSet>"
      "</externalBook></externalLink>";
  const std::string link_rels =
      std::string(kXmlDecl) + "<Relationships xmlns=\"" + kPackageRelNs +
      "\"><Relationship Id=\"rId1\" Type=\"" + kOfficeRel +
      "externalLinkPath\" Target=\"file:///D:/共享/名单.xlsx\" TargetMode=\"External\"/>"
      "</Relationships>";
  const std::string styles =
      std::string(kXmlDecl) + "<styleSheet " + kSheetNs +
      "><numFmts count=\"1\"><numFmt numFmtId=\"176\" formatCode=\"" + kEscapedCompanyFormat +
      "\"/></numFmts><fonts count=\"1\"><font><sz val=\"11\"/></font></fonts><fills "
      "count=\"1\"><fill><patternFill patternType=\"none\"/></fill></fills><borders "
      "count=\"1\"><border/></borders><cellStyleXfs count=\"1\"><xf/></cellStyleXfs><cellXfs "
      "count=\"2\"><xf numFmtId=\"0\"/><xf numFmtId=\"176\" applyNumberFormat=\"1\"/>"
      "</cellXfs></styleSheet>";
  return office_package_bytes(
      {{"xl/workbook.xml", book, std::string(kSml) + "sheet.main+xml"},
       {"xl/worksheets/sheet1.xml", summary, std::string(kSml) + "worksheet+xml"},
       {"xl/worksheets/sheet2.xml", named, std::string(kSml) + "worksheet+xml"},
       {"xl/externalLinks/externalLink1.xml", link, std::string(kSml) + "externalLink+xml"},
       {"xl/externalLinks/_rels/externalLink1.xml.rels", link_rels},
       {"xl/styles.xml", styles, std::string(kSml) + "styles+xml"}},
      "xl/workbook.xml",
      {{"worksheet", "worksheets/sheet1.xml"},
       {"worksheet", "worksheets/sheet2.xml"},
       {"externalLink", "externalLinks/externalLink1.xml"},
       {"styles", "styles.xml"}});
}

// A table "张三表" whose column "张三" a slicer and a timeline filter by: each has a cache whose
// name ("切片器_张三", "NativeTimeline_张三") is a defined name of the workbook, and a shape in
// the sheet's drawing that names it ("张三").
inline std::string slicer_names_xlsx() {
  const std::string x14 = "http://schemas.microsoft.com/office/spreadsheetml/2009/9/main";
  const std::string x15 = "http://schemas.microsoft.com/office/spreadsheetml/2010/11/main";
  const std::string sheet = std::string(kXmlDecl) + "<worksheet " + kSheetNs +
                            "><sheetData><row r=\"1\">" + inline_cell("A1", "张三") +
                            "</row><row r=\"2\">" + inline_cell("A2", "王五") +
                            "</row><row r=\"3\">" + formula_cell("A3", "COUNTA(张三表[张三])") +
                            "</row></sheetData><drawing r:id=\"rId4\"/><tableParts "
                            "count=\"1\"><tablePart r:id=\"rId1\"/></tableParts></worksheet>";
  const std::string book =
      std::string(kXmlDecl) + "<workbook " + kSheetNs +
      "><sheets><sheet name=\"数据\" sheetId=\"1\" r:id=\"rId1\"/></sheets><definedNames>"
      "<definedName name=\"NativeTimeline_张三\">#N/A</definedName><definedName "
      "name=\"切片器_张三\">#N/A</definedName></definedNames><extLst><ext "
      "uri=\"{BBE1A952-AA13-448e-AADC-164F8A28A991}\" xmlns:x14=\"" +
      x14 +
      "\"><x14:slicerCaches><x14:slicerCache r:id=\"rId2\"/></x14:slicerCaches></ext><ext "
      "uri=\"{D0CA8CA8-9F24-4464-BF8E-62219DCF47F9}\" xmlns:x15=\"" +
      x15 +
      "\"><x15:timelineCacheRefs><x15:timelineCacheRef r:id=\"rId3\"/>"
      "</x15:timelineCacheRefs></ext></extLst></workbook>";
  const std::string table = std::string(kXmlDecl) + "<table " + kSheetNs +
                            " id=\"1\" name=\"张三表\" displayName=\"张三表\" ref=\"A1:A2\">"
                            "<autoFilter ref=\"A1:A2\"/><tableColumns count=\"1\"><tableColumn "
                            "id=\"1\" name=\"张三\"/></tableColumns></table>";
  const std::string cache = std::string(kXmlDecl) + "<slicerCacheDefinition xmlns=\"" + x14 +
                            "\" name=\"切片器_张三\" sourceName=\"张三\"><extLst><ext "
                            "uri=\"{2F2917AC-EB37-4324-AD4E-5DD8C200BD13}\" xmlns:x15=\"" +
                            x15 +
                            "\"><x15:tableSlicerCache tableId=\"1\" column=\"1\"/></ext>"
                            "</extLst></slicerCacheDefinition>";
  const std::string slicer = std::string(kXmlDecl) + "<slicers xmlns=\"" + x14 +
                             "\"><slicer name=\"张三\" cache=\"切片器_张三\" caption=\"张三\" "
                             "rowHeight=\"241300\"/></slicers>";
  const std::string timeline_cache = std::string(kXmlDecl) + "<timelineCacheDefinition xmlns=\"" +
                                     x15 + "\" name=\"NativeTimeline_张三\" sourceName=\"张三\"/>";
  const std::string timeline = std::string(kXmlDecl) + "<timelines xmlns=\"" + x15 +
                               "\"><timeline name=\"张三\" cache=\"NativeTimeline_张三\" "
                               "caption=\"张三\"/></timelines>";
  const std::string frame =
      [](const std::string& uri, const std::string& shape) {
        return "<xdr:twoCellAnchor><xdr:from><xdr:col>2</xdr:col><xdr:colOff>0</xdr:colOff>"
               "<xdr:row>0</xdr:row><xdr:rowOff>0</xdr:rowOff></xdr:from><xdr:to><xdr:col>4</"
               "xdr:col>"
               "<xdr:colOff>0</xdr:colOff><xdr:row>6</xdr:row><xdr:rowOff>0</xdr:rowOff></xdr:to>"
               "<xdr:graphicFrame macro=\"\"><xdr:nvGraphicFramePr><xdr:cNvPr id=\"2\" "
               "name=\"张三\"/>"
               "<xdr:cNvGraphicFramePr/></xdr:nvGraphicFramePr><xdr:xfrm><a:off x=\"0\" y=\"0\"/>"
               "<a:ext cx=\"0\" cy=\"0\"/></xdr:xfrm><a:graphic><a:graphicData uri=\"" +
               uri + "\">" + shape +
               "</a:graphicData></a:graphic></xdr:graphicFrame><xdr:clientData/></"
               "xdr:twoCellAnchor>";
      }("http://schemas.microsoft.com/office/drawing/2010/slicer",
        "<sle:slicer xmlns:sle=\"http://schemas.microsoft.com/office/drawing/2010/slicer\" "
        "name=\"张三\"/>");
  const std::string drawing =
      std::string(kXmlDecl) +
      "<xdr:wsDr xmlns:xdr=\"http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing\" "
      "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\">" +
      frame +
      "<xdr:absoluteAnchor><xdr:pos x=\"0\" y=\"0\"/><xdr:ext cx=\"0\" cy=\"0\"/><xdr:graphicFrame "
      "macro=\"\"><xdr:nvGraphicFramePr><xdr:cNvPr id=\"3\" name=\"张三 1\"/>"
      "<xdr:cNvGraphicFramePr/></xdr:nvGraphicFramePr><xdr:xfrm/><a:graphic><a:graphicData "
      "uri=\"http://schemas.microsoft.com/office/drawing/2012/timeslicer\"><tsle:timeslicer "
      "xmlns:tsle=\"http://schemas.microsoft.com/office/drawing/2012/timeslicer\" "
      "name=\"张三\"/></a:graphicData></a:graphic></xdr:graphicFrame><xdr:clientData/>"
      "</xdr:absoluteAnchor></xdr:wsDr>";
  return office_package_bytes(
      {{"xl/workbook.xml", book, std::string(kSml) + "sheet.main+xml"},
       {"xl/worksheets/sheet1.xml", sheet, std::string(kSml) + "worksheet+xml"},
       {"xl/worksheets/_rels/sheet1.xml.rels",
        relationships_xml({{"table", "../tables/table1.xml"},
                           {"slicer", "../slicers/slicer1.xml"},
                           {"timeline", "../timelines/timeline1.xml"},
                           {"drawing", "../drawings/drawing1.xml"}})},
       {"xl/tables/table1.xml", table, std::string(kSml) + "table+xml"},
       {"xl/slicerCaches/slicerCache1.xml", cache, "application/vnd.ms-excel.slicerCache+xml"},
       {"xl/slicers/slicer1.xml", slicer, "application/vnd.ms-excel.slicer+xml"},
       {"xl/timelineCaches/timelineCache1.xml", timeline_cache,
        "application/vnd.ms-excel.timelineCache+xml"},
       {"xl/timelines/timeline1.xml", timeline, "application/vnd.ms-excel.timeline+xml"},
       {"xl/drawings/drawing1.xml", drawing,
        "application/vnd.openxmlformats-officedocument.drawing+xml"}},
      "xl/workbook.xml",
      {{"worksheet", "worksheets/sheet1.xml"},
       {"slicerCache", "slicerCaches/slicerCache1.xml"},
       {"timelineCache", "timelineCaches/timelineCache1.xml"}});
}

}  // namespace qr::testing

#endif  // QR_TESTS_FORMATS_WORKBOOK_NAME_FIXTURES_H_
