// Whatever archive a user opens, reading it as a Word or Excel document and inspecting its hidden
// metadata must end in text or an error text: no crash, no hang, no unbounded memory.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "formats/docx_text.h"
#include "formats/metadata_inspect.h"
#include "formats/xlsx_text.h"
#include "formats/zip_archive.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  // Small limits keep each run quick; the cap logic is the same at any size.
  const qr::ZipLimits limits{.part_bytes = 4 << 20, .archive_bytes = 16 << 20};
  for (int pass = 0; pass < 4; ++pass) {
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
    }
  }
  return 0;
}
