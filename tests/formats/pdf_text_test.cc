/*
 * Runs PDF text extraction on fixture files and compares the text or the Chinese error message
 * exactly. read_pdf_text is the outer call, whose extraction failures carry a fixed prefix;
 * extract_pdf_text is called directly where the bare cause is wanted. Shell scripts take the
 * extractor's place through PdfExtractOptions to produce hangs and chosen diagnostics. The last
 * test covers join_cjk_line_wraps, which works on plain strings and needs no PDF.
 */
#include "formats/pdf_text.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "formats/office_fixtures.h"

namespace qr {
namespace {

std::string fixture(const char* name) { return std::string(QR_TEST_DATA_DIR) + "/formats/" + name; }

// Expected as the whole error: unlike extraction failures, it has no "读取 PDF 文本层失败" prefix.
constexpr char kScanned[] =
    "检测到扫描版或纯图片 PDF（无可选中文本层），暂不支持直接脱敏，请先转为文字版 Word/PDF。";

TEST(PdfTextTest, TextLayer) {
  auto text = read_pdf_text(fixture("text.pdf"));
  ASSERT_TRUE(text) << text.error();
  // Blank lines around the text are trimmed; pages are joined with a line break.
  EXPECT_EQ(*text,
            "Contract between Alpha Ltd and Beta Ltd\nContact: Zhang San 13812345678\n\n\n"
            "Page two: amount 1,250,000.00");
  // A file with restricted permissions must give the same text as the unrestricted one.
  auto restricted = read_pdf_text(fixture("restricted.pdf"));
  ASSERT_TRUE(restricted) << restricted.error();
  EXPECT_EQ(*restricted, *text);
}

TEST(PdfTextTest, ScannedThresholdAndFailures) {
  struct Case {
    const char* file;
    std::string want;  // text, or the error when it starts with the failure prefix
    bool ok;
  };
  const std::string fail = "读取 PDF 文本层失败: ";
  // "abc def ghij" has ten characters when spaces are not counted and still passes as a text
  // layer. An empty page gets the scanned-file message and not a failure, because the extraction
  // itself worked.
  const Case cases[] = {
      {"ten.pdf", "abc def ghij", true},
      {"nine.pdf", kScanned, false},
      {"empty.pdf", kScanned, false},
      {"locked.pdf", fail + kPdfPasswordCause, false},
      {"truncated.pdf", fail + "PDF 文件已损坏或格式无效（pdftotext 退出码 1）", false},
      {"garbage.pdf", fail + "PDF 文件已损坏或格式无效（pdftotext 退出码 1）", false},
      {"no-such.pdf", fail + "文件或文件夹不存在（错误码 2）", false},
  };
  for (const auto& c : cases) {
    auto text = read_pdf_text(fixture(c.file));
    // Asserted first because the next line reads either the text or the error, and each exists
    // just in its own state.
    ASSERT_EQ(bool(text), c.ok) << c.file;
    EXPECT_EQ(c.ok ? *text : text.error(), c.want) << c.file;
  }
}

TEST(PdfTextTest, HangingExtractorIsStoppedAtTheTimeLimit) {
  // A stand-in extractor that never finishes.
  const std::string script = testing::temp_file("hang.sh", "#!/bin/sh\nexec sleep 30\n");
  // The script is started as a program, so it needs the execute bit before the extraction runs.
  ASSERT_EQ(::chmod(script.c_str(), 0700), 0);
  PdfExtractOptions options;
  options.program = script;
  // Far below the script's 30 seconds, so the limit is what ends the run. The message counts whole
  // seconds, so 300 ms shows as 0.
  options.time_limit = std::chrono::milliseconds(300);
  auto text = read_pdf_text(fixture("text.pdf"), options);
  ASSERT_FALSE(text);
  EXPECT_EQ(text.error(), "读取 PDF 文本层失败: 提取超过 0 秒仍未完成，已中止");
}

// What the extractor says on its error stream, in its own English, reaches the user as a Chinese
// cause with the exit code.
TEST(PdfTextTest, ExtractorDiagnosticsBecomeChineseCauses) {
  // The exit code alone cannot choose the cause: 1 stands for both a password and an unreadable
  // file, and 99 for both warnings and an internal error. The diagnostic text has to decide.
  struct Case {
    const char* name;
    const char* diagnostics;
    int exit_code;
    const char* cause;
  } cases[] = {
      {"a password", "Command Line Error: Incorrect password", 1, kPdfPasswordCause},
      {"copying not allowed",
       "Permission Error: Copying of text from this document is not allowed.", 3,
       "PDF 的权限设置不允许提取文本（pdftotext 退出码 3）"},
      {"an unreadable file", "I/O Error: Couldn't open file '/dev/fd/3'", 1,
       "读取 PDF 文件出错（pdftotext 退出码 1）"},
      {"warnings only", "Syntax Warning: Invalid Font Weight", 99,
       "PDF 文本提取程序异常退出（pdftotext 退出码 99）"},
      {"anything else", "Internal Error: xref num 7 not found", 99,
       "PDF 文本提取程序出错（pdftotext 退出码 99）"},
  };
  for (const auto& c : cases) {
    // The text goes through a file so that quotes in it, as in "Couldn't open file '/dev/fd/3'",
    // need no shell escaping.
    const std::string said = testing::temp_file("said.txt", std::string(c.diagnostics) + "\n");
    const std::string script = testing::temp_file(
        "say.sh", "#!/bin/sh\ncat '" + said + "' >&2\nexit " + std::to_string(c.exit_code) + "\n");
    ASSERT_EQ(::chmod(script.c_str(), 0700), 0);
    PdfExtractOptions options;
    options.program = script;
    auto text = extract_pdf_text(fixture("text.pdf"), options);
    ASSERT_FALSE(text) << c.name;
    EXPECT_EQ(text.error(), c.cause) << c.name;
  }
}

TEST(PdfTextTest, OutputCapAndMissingExtractor) {
  PdfExtractOptions options;
  // Sixteen bytes is less than the first line of text.pdf, so the cap is sure to be hit. The
  // result is an error, not shortened text.
  options.max_output_bytes = 16;
  auto capped = extract_pdf_text(fixture("text.pdf"), options);
  ASSERT_FALSE(capped);
  EXPECT_EQ(capped.error(), "提取的文本超过 16 字节 上限");
  // Resets the cap, so that the missing program is the sole cause of the next failure.
  options = {};
  options.program = "/nonexistent/pdftotext";
  auto missing = extract_pdf_text(fixture("text.pdf"), options);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "未找到 PDF 文本提取程序 pdftotext（需要安装 poppler-utils）");
}

}  // namespace
}  // namespace qr

namespace qr {
namespace {

TEST(PdfTextTest, CjkLineWrapsInsideAParagraphAreJoined) {
  // A break is removed when a long CJK line stops mid-sentence: the first case's line has 11
  // characters and no closing punctuation. The three-character heading "第一章", a line ending in
  // "。", Latin lines and blank lines keep their breaks, since joining there would merge separate
  // paragraphs or words.
  struct Case {
    const char* name;
    std::string in, out;
  } cases[] = {
      {"a term wrapped between two lines", "本合同由北京星河科技有\n限公司与上海云帆签订。",
       "本合同由北京星河科技有限公司与上海云帆签订。"},
      {"a short heading keeps its break", "第一章\n本合同由北京星河科技有限公司签订。",
       "第一章\n本合同由北京星河科技有限公司签订。"},
      {"a wrap after punctuation is a paragraph end", "本合同由北京星河科技有限公。\n司签订",
       "本合同由北京星河科技有限公。\n司签订"},
      {"Latin text keeps its lines", "the quick brown fox jumps\nover the lazy dog",
       "the quick brown fox jumps\nover the lazy dog"},
      {"a blank line between paragraphs stays", "本合同由北京星河科技有限公\n\n司签订",
       "本合同由北京星河科技有限公\n\n司签订"},
  };
  for (const auto& c : cases) EXPECT_EQ(join_cjk_line_wraps(c.in), c.out) << c.name;
}

}  // namespace
}  // namespace qr
