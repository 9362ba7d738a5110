#include "formats/metadata_scrub.h"

#include "base/message.h"
#include "base/os_error.h"
#include "base/text.h"
#include "formats/xml_reader.h"

namespace qr {
namespace {

// The hyperlink base is where relative links lead, often a mailbox or a person's share.
bool is_app_privacy_tag(std::string_view local) {
  return local == "Company" || local == "Manager" || local == "HyperlinkBase";
}

// One pass: every event is copied as read, except character data and CDATA inside a privacy
// element (at any depth), which are dropped.
Result<std::string> scrub(std::string_view xml, bool (*is_private)(std::string_view),
                          std::string_view parse_failure, std::string_view utf8_failure) {
  XmlReader reader(xml, XmlTags::kForRewrite);
  std::string out;
  out.reserve(xml.size());
  std::size_t depth = 0;
  while (true) {
    auto event = reader.next();
    if (!event) return Err(message(parse_failure, event.error()));
    const XmlEvent& e = *event;
    if (e.kind == XmlEventKind::kEof) break;
    switch (e.kind) {
      case XmlEventKind::kStart:
        if (is_private(xml_local_name(e.name))) ++depth;
        break;
      case XmlEventKind::kEnd:
        if (is_private(xml_local_name(e.name)) && depth > 0) --depth;
        break;
      case XmlEventKind::kText:
      case XmlEventKind::kCData:
        if (depth > 0) continue;
        break;
      default:
        break;
    }
    out.append(e.raw);
  }
  if (!is_valid_utf8(out)) return Err(message(utf8_failure, kNotUtf8Cause));
  return out;
}

}  // namespace

bool is_privacy_metadata_tag(std::string_view local) {
  return local == "title" || local == "subject" || local == "creator" || local == "category" ||
         local == "keywords" || local == "lastPrinted" || local == "description" ||
         local == "lastModifiedBy";
}

Result<std::string> scrub_core_properties_xml(std::string_view xml) {
  return scrub(xml, is_privacy_metadata_tag, "解析 docProps/core.xml 失败: {}",
               "core.xml UTF-8 编码失败: {}");
}

Result<std::string> scrub_app_properties_xml(std::string_view xml) {
  return scrub(xml, is_app_privacy_tag, "解析 docProps/app.xml 失败: {}",
               "app.xml UTF-8 编码失败: {}");
}

}  // namespace qr
