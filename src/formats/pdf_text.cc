/*
 * Runs pdftotext as a child process and turns its output into text for the workspace.
 * extract_pdf_text opens the file, spawns the child with its streams on two pipes, drains both
 * until they close or a limit is hit, reaps the child and only then judges the result.
 * read_pdf_text builds on it: it joins wrapped CJK lines, refuses a text layer with hardly any
 * visible characters and trims the rest. Failures of the extraction come back as a bare cause,
 * which read_pdf_text wraps in its user-facing sentence.
 */
#include "formats/pdf_text.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <vector>

#include "base/message.h"
#include "base/os_error.h"
#include "base/text.h"
#include "formats/file_io.h"

extern char** environ;

namespace qr {
namespace {

constexpr char kPdfFailure[] = "读取 PDF 文本层失败: {}";
// Limits what is kept of the diagnostics, not what is read. The test precedes the append, so one
// last full buffer can still go in and the text stays below 128 KiB.
constexpr std::size_t kMaxStderrBytes = 64 * 1024;
// The descriptor the child reads the PDF from.
constexpr int kChildPdfFd = 3;

struct Pipe {
  UniqueFd read, write;
};

Result<Pipe> make_pipe() {
  int fds[2];
  // Close-on-exec keeps the original pipe descriptors out of the spawned program. It gets just the
  // copies made by the dup2 actions, so no stray write end holds a pipe open.
  if (::pipe2(fds, O_CLOEXEC) != 0) return Err(os_error_text(errno));
  return Pipe{UniqueFd(fds[0]), UniqueFd(fds[1])};
}

// The last line of the extractor's diagnostics that says what went wrong, without warnings.
std::string_view last_diagnostic(std::string_view err) {
  std::string_view best;
  std::size_t pos = 0;
  while (pos < err.size()) {
    std::size_t end = err.find('\n', pos);
    if (end == std::string_view::npos) end = err.size();
    const std::string_view line = trim(err.substr(pos, end - pos));
    // Later lines overwrite earlier ones, so the last match remains. The result is empty when
    // there are only blank lines and warnings, which failure_cause reports as an abnormal exit.
    if (!line.empty() && line.find("Warning") == std::string_view::npos) best = line;
    pos = end + 1;
  }
  return best;
}

// The extractor's failure as a Chinese cause. Its diagnostics are English lines led by their
// category ("Syntax Error: Couldn't read xref table", "Command Line Error: Incorrect password");
// the category and a few known messages say enough, and the exit code is kept as the detail.
std::string failure_cause(std::string_view err, int exit_code) {
  const std::string_view line = last_diagnostic(err);
  // Tested before the categories, because the password message arrives under a general category
  // such as "Command Line Error" and has a cause text of its own, without the exit code.
  if (line.find("Incorrect password") != std::string_view::npos) return kPdfPasswordCause;
  std::string_view cause = "PDF 文本提取程序出错";
  if (line.empty()) {
    cause = "PDF 文本提取程序异常退出";
  } else if (exit_code == 3 || line.starts_with("Permission Error")) {
    cause = "PDF 的权限设置不允许提取文本";
  } else if (line.starts_with("Syntax Error")) {
    cause = "PDF 文件已损坏或格式无效";
  } else if (line.starts_with("I/O Error")) {
    cause = "读取 PDF 文件出错";
  }
  return message("{}（pdftotext 退出码 {}）", cause, exit_code);
}

}  // namespace

Result<std::string> extract_pdf_text(const std::string& path, const PdfExtractOptions& options) {
  // Opened here, so a missing file, a folder or a FIFO fails with our own text and never reaches
  // (or blocks) the child.
  QR_ASSIGN_OR_RETURN(const UniqueFd pdf, open_regular_file(path));
  QR_ASSIGN_OR_RETURN(Pipe out_pipe, make_pipe());
  QR_ASSIGN_OR_RETURN(Pipe err_pipe, make_pipe());

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The actions run in the child in the order they are added. Standard input becomes /dev/null, so
  // the child cannot read from the input of this process.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out_pipe.write.get(), 1);
  posix_spawn_file_actions_adddup2(&actions, err_pipe.write.get(), 2);
  posix_spawn_file_actions_adddup2(&actions, pdf.get(), kChildPdfFd);
  const std::string input = "/dev/fd/" + std::to_string(kChildPdfFd);
  std::vector<std::string> args = {"pdftotext", "-enc", "UTF-8", input, "-"};
  std::vector<char*> argv;
  // The pointers refer to the strings in `args`, which must stay unchanged until posix_spawn has
  // returned. The list has to end with a null pointer.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int rc =
      ::posix_spawn(&pid, options.program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawn returns its error number instead of setting errno.
  if (rc != 0) {
    if (rc == ENOENT) return Err("未找到 PDF 文本提取程序 pdftotext（需要安装 poppler-utils）");
    return Err(os_error_text(rc));
  }
  // The parent must give up its write ends. While it held them, the pipes would not report end of
  // file after the child exits, and the loop below would run on to the time limit.
  out_pipe.write = UniqueFd();
  err_pipe.write = UniqueFd();

  std::string out, err;
  bool over_cap = false, timed_out = false;
  const auto deadline = std::chrono::steady_clock::now() + options.time_limit;
  std::array<pollfd, 2> fds = {pollfd{out_pipe.read.get(), POLLIN, 0},
                               pollfd{err_pipe.read.get(), POLLIN, 0}};
  int open_streams = 2;
  char buf[1 << 16];
  // Both pipes are drained together: if one were read to its end first, the child could block on
  // the other once that filled up.
  while (open_streams > 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      timed_out = true;
      break;
    }
    const int n =
        ::poll(fds.data(), fds.size(), static_cast<int>(std::min<long long>(left.count(), 1000)));
    if (n < 0 && errno != EINTR) break;
    for (std::size_t i = 0; i < fds.size(); ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      const ssize_t got = ::read(fds[i].fd, buf, sizeof buf);
      if (got < 0 && errno == EINTR) continue;
      // End of file or a read error finishes this stream. poll ignores entries with a negative
      // descriptor, so the other stream can go on alone.
      if (got <= 0) {
        fds[i].fd = -1;
        --open_streams;
        continue;
      }
      if (i == 0) {
        // Checked before appending, so `out` never grows past the cap. The break leaves only the
        // inner loop; `over_cap` ends the outer one.
        if (out.size() + static_cast<std::size_t>(got) > options.max_output_bytes) {
          over_cap = true;
          break;
        }
        out.append(buf, static_cast<std::size_t>(got));
      } else if (err.size() < kMaxStderrBytes) {
        err.append(buf, static_cast<std::size_t>(got));
      }
    }
    if (over_cap) break;
  }
  // The kill has to come before the wait, which would otherwise last as long as the child goes on
  // running.
  if (timed_out || over_cap) ::kill(pid, SIGKILL);
  int wstatus = 0;
  while (::waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
  }
  // Our own limits are reported before the signal test, since the SIGKILL sent above would
  // otherwise read as a crash of pdftotext.
  if (timed_out) {
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(options.time_limit).count();
    return Err(message("提取超过 {} 秒仍未完成，已中止", seconds));
  }
  if (over_cap) {
    return Err(message("提取的文本超过 {} 上限", byte_limit_text(options.max_output_bytes)));
  }
  if (WIFSIGNALED(wstatus)) {
    return Err(message("pdftotext 异常终止（信号 {}）", WTERMSIG(wstatus)));
  }
  const int code = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
  if (code != 0) return Err(failure_cause(err, code));
  if (!is_valid_utf8(out)) out = utf8_lossy(out);
  // pdftotext ends every page with a form feed; pages are joined with "\n" instead.
  std::string joined;
  joined.reserve(out.size());
  std::size_t pos = 0;
  bool first = true;
  // The form feed after the last page adds no newline: "A\fB\f" gives "A\nB", as `pos` then equals
  // the size and the loop ends. An empty page still adds its separator.
  while (pos < out.size()) {
    std::size_t ff = out.find('\f', pos);
    if (ff == std::string::npos) ff = out.size();
    if (!first) joined += '\n';
    joined.append(out, pos, ff - pos);
    first = false;
    pos = ff + 1;
  }
  return joined;
}

namespace {

// Kana, Han ideographs and Hangul syllables. CJK punctuation such as U+3002 (。) lies outside these
// ranges, so a line that ends a sentence keeps its break.
bool is_cjk(char32_t cp) {
  return (cp >= 0x3040 && cp <= 0x30FF) || (cp >= 0x3400 && cp <= 0x4DBF) ||
         (cp >= 0x4E00 && cp <= 0x9FFF) || (cp >= 0xAC00 && cp <= 0xD7AF) ||
         (cp >= 0xF900 && cp <= 0xFAFF) || (cp >= 0x20000 && cp <= 0x3FFFF);
}

// The last code point of `s`, or 0.
char32_t last_char(std::string_view s) {
  // Steps back over continuation bytes (10xxxxxx) until `start - 1` is the lead byte of the last
  // character. The 0 returned for an empty line is not CJK, so a blank line never joins its
  // neighbour.
  std::size_t start = s.size();
  while (start > 0 && (static_cast<unsigned char>(s[start - 1]) & 0xC0) == 0x80) --start;
  if (start == 0) return 0;
  std::size_t len = 0;
  return utf8_decode(s, start - 1, &len).value_or(0);
}

char32_t first_char(std::string_view s) {
  std::size_t len = 0;
  return s.empty() ? 0 : utf8_decode(s, 0, &len).value_or(0);
}

}  // namespace

std::string join_cjk_line_wraps(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t longest = 0;
  for (std::size_t pos = 0;;) {
    const std::size_t nl = text.find('\n', pos);
    const std::string_view line = text.substr(pos, nl == std::string_view::npos ? nl : nl - pos);
    lines.push_back(line);
    longest = std::max(longest, utf8_char_count(line));
    if (nl == std::string_view::npos) break;
    pos = nl + 1;
  }
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    out += lines[i];
    if (i + 1 == lines.size()) break;
    // The line must have at least 80 percent of the characters of the longest one, in integer
    // arithmetic: with a longest line of 40, 32 characters pass (160 >= 160) and 31 do not (155).
    // Texts whose longest line is under 10 characters are left alone, as length says little there.
    const bool wrapped = longest >= 10 && utf8_char_count(lines[i]) * 5 >= longest * 4 &&
                         is_cjk(last_char(lines[i])) && is_cjk(first_char(lines[i + 1]));
    if (!wrapped) out += '\n';
  }
  return out;
}

Result<std::string> read_pdf_text(const std::string& path, const PdfExtractOptions& options) {
  auto text = extract_pdf_text(path, options);
  if (!text) return Err(message(kPdfFailure, text.error()));
  *text = join_cjk_line_wraps(*text);
  std::size_t visible = 0;
  std::size_t pos = 0;
  // Stops at the tenth visible character, so a long text costs no full pass. A byte that does not
  // decode counts as visible, and the step is at least 1 so the loop always advances.
  while (pos < text->size() && visible < 10) {
    std::size_t len = 1;
    const auto cp = utf8_decode(*text, pos, &len);
    if (!cp || !is_white_space(*cp)) ++visible;
    pos += len ? len : 1;
  }
  if (visible < 10) {
    return Err(
        "检测到扫描版或纯图片 PDF（无可选中文本层），暂不支持直接脱敏，请先转为文字版 Word/PDF。");
  }
  return std::string(trim(*text));
}

}  // namespace qr
