// Blanking the identifying fields of an Office document's property parts (docProps/core.xml and
// docProps/app.xml): the text inside each such element goes, everything else stays as read.
#ifndef QR_FORMATS_METADATA_SCRUB_H_
#define QR_FORMATS_METADATA_SCRUB_H_

#include <string>
#include <string_view>

#include "base/result.h"

namespace qr {

// title, subject, creator, category, keywords, lastPrinted, description, lastModifiedBy
// (local names, exact case).
bool is_privacy_metadata_tag(std::string_view local_name);

// Failure: "解析 docProps/core.xml 失败: {}" or "core.xml UTF-8 编码失败: {}".
Result<std::string> scrub_core_properties_xml(std::string_view xml);

// Blanks Company, Manager and HyperlinkBase. Failure: "解析 docProps/app.xml 失败: {}" or
// "app.xml UTF-8 编码失败: {}".
Result<std::string> scrub_app_properties_xml(std::string_view xml);

}  // namespace qr

#endif  // QR_FORMATS_METADATA_SCRUB_H_
