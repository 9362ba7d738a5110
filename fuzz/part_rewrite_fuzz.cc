// The part rewriters must never crash. With a replacer that changes nothing, a Word part, a chart,
// a worksheet, a pivot cache, an external link, custom XML, HTML, VML and plain text come back
// byte for byte; with one that changes
// text (and adds characters XML forbids), whatever they write from a part that parsed parses again.
// The same input read as a formula, a number format, a stored number and a defined name must not
// crash either, and a formula or number format nothing changes comes back as it was.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/text.h"
#include "formats/alt_chunks.h"
#include "formats/custom_xml.h"
#include "formats/docx_rewrite.h"
#include "formats/drawing_rewrite.h"
#include "formats/drawing_text.h"
#include "formats/metadata_scrub.h"
#include "formats/vml_drawings.h"
#include "formats/xlsx_caches.h"
#include "formats/xlsx_cells.h"
#include "formats/xlsx_formula.h"
#include "formats/xlsx_names.h"
#include "formats/xlsx_number_format.h"
#include "formats/xlsx_rewrite.h"
#include "formats/xlsx_sheet_rewrite.h"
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

  const qr::Replacer same_text = identity;
  const qr::Replacer changed_text = meddle;
  const qr::WorkbookRenames none;
  qr::WorkbookRenames some;
  some.sheets = {{"a", "〔企01〕"}};
  some.names = {{"b", "_u3014_人01_u3015_"}};
  some.columns = {{"c", "〔人02〕"}, {"a]", "#'"}};
  const qr::CellStyles styles = qr::read_cell_styles(input);
  const std::map<std::size_t, std::string> numbers = {{0, "1"}};
  auto cells = qr::transform_worksheet_xml(input, {same_text, none, styles, {}});
  if (cells && *cells != input) std::abort();
  if (auto changed = qr::transform_worksheet_xml(input, {changed_text, some, styles, numbers})) {
    if (!cells) std::abort();
    expect_parses(*changed);
  }
  // Pivot caches and external links: the same promises.
  auto records = qr::transform_pivot_records_xml(input, same_text);
  if (records && records->xml != input) std::abort();
  auto definition = qr::transform_pivot_cache_xml(input, same_text, none, nullptr);
  if (definition && *definition != input) std::abort();
  if (auto meddled = qr::transform_pivot_records_xml(input, changed_text)) {
    if (!records || !definition) std::abort();
    expect_parses(meddled->xml);
    auto cache = qr::transform_pivot_cache_xml(input, changed_text, some, &meddled->columns);
    if (!cache) std::abort();
    expect_parses(*cache);
  }
  auto link = qr::transform_external_link_xml(input, same_text);
  if (link && *link != input) std::abort();
  if (auto meddled = qr::transform_external_link_xml(input, changed_text)) expect_parses(*meddled);
  if (qr::rewrite_formula(input, &same_text, none) != input) std::abort();
  (void)qr::rewrite_formula(input, &changed_text, some);
  (void)qr::formula_string_literals(input);
  // Names renamed by a replacer that changes nothing stay; the check's readings never crash.
  const qr::FormulaRewrite unchanged{&same_text,
                                     qr::replaced_names(same_text, qr::OwnNames::kRenamed)};
  if (qr::rewrite_formula(input, unchanged) != input) std::abort();
  for (const qr::OwnNames own : {qr::OwnNames::kRenamed, qr::OwnNames::kKept}) {
    (void)qr::rewrite_formula(input, {&changed_text, qr::replaced_names(changed_text, own)});
    (void)qr::formula_texts(input, own);
  }
  some.external_sheets = {{"a", "〔人03〕"}};
  some.external_names = {{"b", "c"}};
  (void)qr::rewrite_formula(input, {&changed_text, qr::external_book_names(some)});
  // A number format: the same promises.
  if (qr::rewrite_number_format(input, same_text) != input) std::abort();
  (void)qr::rewrite_number_format(input, changed_text);
  (void)qr::number_format_texts(input);
  if (auto number = qr::general_number_text(input)) {
    if (qr::general_number_text(*number) != number) std::abort();
  }
  // A name holding no escape comes back from its escaped form.
  if (input.find("_u") == std::string_view::npos &&
      qr::decode_defined_name(qr::encode_defined_name(input)) != input) {
    std::abort();
  }
  if (auto core = qr::scrub_core_properties_xml(input)) expect_parses(*core);
  (void)qr::scrub_app_properties_xml(input);

  // Custom XML, HTML, VML and plain text: the same promises; the markup rewrites never fail.
  auto item = qr::transform_custom_xml(input, same_text);
  if (item && *item != input) std::abort();
  if (auto meddled = qr::transform_custom_xml(input, changed_text)) {
    if (!item) std::abort();
    expect_parses(*meddled);
  }
  (void)qr::extract_custom_xml_texts(input);
  if (qr::transform_html(input, same_text) != input) std::abort();
  (void)qr::transform_html(input, changed_text);
  (void)qr::extract_html_texts(input);
  const qr::ValueFn formula = identity;
  if (qr::transform_vml(input, same_text, true, &formula) != input) std::abort();
  (void)qr::transform_vml(input, changed_text, true, &formula);
  (void)qr::extract_vml_texts(input);
  if (qr::transform_plain_text(input, same_text) != input) std::abort();
  return 0;
}
