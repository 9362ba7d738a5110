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
#include <string_view>

#include "base/result.h"

namespace qr {

// The cause of a PDF with an open password, which the extractor cannot read.
inline constexpr char kPdfPasswordCause[] =
    "PDF 设置了打开密码，无法读取。请先取消密码保护后再导入。";

struct PdfExtractOptions {
  std::string program = "/usr/bin/pdftotext";
  std::chrono::milliseconds time_limit{60'000};
  std::uint64_t max_output_bytes = 256ull << 20;
};

// The text of all pages in reading order, pages joined with "\n", or the extractor's failure as a
// Chinese cause (not yet wrapped in the user-facing text): kPdfPasswordCause, or "PDF
// 文件已损坏或格式无效", "PDF 的权限设置不允许提取文本", "读取 PDF 文件出错", "PDF
// 文本提取程序出错" or "PDF 文本提取程序异常退出", each followed by "（pdftotext 退出码 N）".
Result<std::string> extract_pdf_text(const std::string& path,
                                     const PdfExtractOptions& options = {});

// Joins the lines a page wrapped inside a paragraph where the wrap falls between two CJK
// characters (a name or term split over two lines would never be matched). A line counts as
// wrapped when it is nearly as long as the longest line of the text, so a short heading or the
// last line of a paragraph keeps its break.
std::string join_cjk_line_wraps(std::string_view text);

// The PDF's text for the workspace (CJK line wraps joined): fails with "读取 PDF 文本层失败: {}"
// (the cause says whether the file is damaged, protected or no regular file), refuses a text layer
// of fewer than 10 non-white-space characters as a scanned PDF, and trims white space at both ends.
Result<std::string> read_pdf_text(const std::string& path, const PdfExtractOptions& options = {});

}  // namespace qr

#endif  // QR_FORMATS_PDF_TEXT_H_
