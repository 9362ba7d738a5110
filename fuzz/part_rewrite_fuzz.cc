// The part rewriters must never crash. With a replacer that changes nothing, a Word part (or a
// chart) comes back byte for byte; with one that changes text (and adds characters XML forbids),
// whatever they write from a part that parsed parses again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/text.h"
#include "formats/docx_rewrite.h"
#include "formats/drawing_rewrite.h"
#include "formats/drawing_text.h"
#include "formats/metadata_scrub.h"
#include "formats/xlsx_rewrite.h"
#include "formats/xml_reader.h"

namespace {

std::string identity(std::string_view s) { return std::string(s); }

// Reverses the bytes of ASCII letters' runs and injects markup characters and a control.
std::string meddle(std::string_view s) {
  std::string out;
  for (char c : s) {
    if (c == 'a') {
      out += "&<>\"'\x0b";
    } else if (c != 'b') {
      out += c;
    }
  }
  return out.empty() && !s.empty() ? std::string("x") : out;
}

void expect_parses(const std::string& xml) {
  qr::XmlReader reader(xml);
  while (true) {
    auto ev = reader.next();
    if (!ev) std::abort();
    if (ev->kind == qr::XmlEventKind::kEof) return;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  if (!qr::is_valid_utf8(input)) return 0;  // the archive layer refuses such parts before

  auto same = qr::transform_word_xml(input, identity);
  if (same && *same != input) std::abort();
  if (auto word = qr::transform_word_xml(input, meddle)) {
    if (!same) std::abort();
    expect_parses(*word);
  }
  // A chart or drawing part: the same promise, with its values and formulas meddled with too.
  auto drawing = qr::transform_drawing_xml(input, identity, {identity, true});
  if (drawing && *drawing != input) std::abort();
  if (auto meddled = qr::transform_drawing_xml(input, meddle, {meddle, true})) {
    if (!drawing) std::abort();
    expect_parses(*meddled);
  }
  (void)qr::extract_drawing_texts(input);
  if (auto sheet = qr::transform_xlsx_xml(input, meddle)) expect_parses(*sheet);
  if (auto core = qr::scrub_core_properties_xml(input)) expect_parses(*core);
  (void)qr::scrub_app_properties_xml(input);
  return 0;
}
