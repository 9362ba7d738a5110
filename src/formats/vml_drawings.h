// Legacy VML drawings (xl/drawings/vmlDrawing1.vml, and the like in a Word package): the boxes
// of cell comments, the labels of form controls ("按钮：…", check boxes, group boxes) and the
// text of a WordArt or watermark. What a box shows is the HTML-like content of its `v:textbox`;
// a WordArt's is the `string` of its `v:textpath`. Excel writes these parts with <br> tags it
// never closes, so they are read with the lenient markup scanner, not as XML.
#ifndef QR_FORMATS_VML_DRAWINGS_H_
#define QR_FORMATS_VML_DRAWINGS_H_

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "formats/office_package.h"
#include "formats/replacer.h"
#include "formats/xml_places.h"
#include "formats/zip_archive.h"

namespace qr {

// Every part whose content type is a VML drawing, and every part a vmlDrawing relationship
// points to.
using VmlParts = std::set<std::string, std::less<>>;
VmlParts find_vml_parts(const OfficePackage& package);

// The text of each textbox line and of each WordArt, in document order, blank ones left out.
std::vector<std::string> extract_vml_texts(std::string_view vml);

// The attributes of any shape that only scrubbing rewrites: its alternative text and title.
inline constexpr std::string_view kVmlScrubAttributes[] = {"alt", "title"};

// The part with its textbox text and WordArt strings through the replacer and, when scrubbing,
// the alternative texts and titles of its shapes too. A form control's formulas (its linked cell,
// its list's range) go through `formula` when given, so they follow renamed sheets.
std::string transform_vml(std::string_view vml, const Replacer& replacer, bool scrub,
                          const ValueFn* formula = nullptr);

// Appends the texts of every VML part of `archive`, in archive order. Failure: "读取 {} 失败: {}".
Status append_vml_texts(ZipArchive& archive, const VmlParts& parts,
                        std::vector<std::string>& lines);

}  // namespace qr

#endif  // QR_FORMATS_VML_DRAWINGS_H_
