// The text layer of a PDF, extracted by poppler's pdftotext in a child process.
//
// A malformed or hostile PDF can make a PDF parser crash, loop or eat memory; in a child process
// that costs only the child. It gets a time limit and an output cap, and reads the file through
// an inherited descriptor, so the path can never be taken for an option.
#ifndef QR_FORMATS_PDF_TEXT_H_
#define QR_FORMATS_PDF_TEXT_H_

#include <chrono>
#include <cstdint>
#include <string>

#include "base/result.h"

namespace qr {

struct PdfExtractOptions {
  std::string program = "/usr/bin/pdftotext";
  std::chrono::milliseconds time_limit{60'000};
  std::uint64_t max_output_bytes = 256ull << 20;
};

// The text of all pages in reading order, pages joined with "\n", or the extractor's failure as a
// cause (not yet wrapped in the user-facing text).
Result<std::string> extract_pdf_text(const std::string& path,
                                     const PdfExtractOptions& options = {});

// The PDF's text for the workspace: fails with "读取 PDF 文本层失败（可能为加密或损坏文件）: {}",
// refuses a text layer of fewer than 10 non-white-space characters as a scanned PDF, and trims
// white space at both ends.
Result<std::string> read_pdf_text(const std::string& path, const PdfExtractOptions& options = {});

}  // namespace qr

#endif  // QR_FORMATS_PDF_TEXT_H_
