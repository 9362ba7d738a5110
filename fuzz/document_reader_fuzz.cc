// Whatever archive a user opens, reading it as a Word or Excel document, inspecting its hidden
// metadata and what is embedded in it, and rewriting it (embedded packages included) must end in
// a value or an error text: no crash, no hang, no unbounded memory.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "formats/docx_rewrite.h"
#include "formats/docx_text.h"
#include "formats/embedded_packages.h"
#include "formats/metadata_inspect.h"
#include "formats/xlsx_rewrite.h"
#include "formats/xlsx_text.h"
#include "formats/zip_archive.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  // Small limits keep each run quick; the cap logic is the same at any size.
  const qr::ZipLimits limits{.part_bytes = 4 << 20, .archive_bytes = 16 << 20};
  const qr::Replacer identity;
  for (int pass = 0; pass < 7; ++pass) {
    auto archive = qr::ZipArchive::open_memory(bytes, limits);
    if (!archive) return 0;
    switch (pass) {
      case 0:
        (void)qr::read_docx_text(*archive);
        break;
      case 1:
        (void)qr::read_xlsx_text(*archive);
        break;
      case 2:
        (void)qr::inspect_docx_metadata(*archive);
        break;
      case 3:
        (void)qr::inspect_xlsx_metadata(*archive);
        break;
      case 4:
        (void)qr::inspect_embedded(*archive, 0);
        break;
      case 5:
        (void)qr::rewrite_docx_entries(*archive, identity, /*scrub=*/true, 0);
        break;
      case 6:
        (void)qr::rewrite_xlsx_entries(*archive, identity, /*scrub=*/false, 0);
        break;
    }
  }
  return 0;
}
