#include "formats/check/metafile_check.h"

#include <vector>

#include "base/message.h"
#include "formats/check/metafile_rewrite.h"
#include "formats/check/metafile_text.h"
#include "formats/run_replace.h"

namespace qr {
namespace {

constexpr char kHolds[] =
    "图片 {} 的{}中含有已脱敏的原文，无法改写，未导出此文档。请在 Office "
    "中删除或替换该图片后重新导出。";
constexpr char kUnwritable[] =
    "图片 {} 的文字记录无法以其字体的字符集写入替换文字，未导出此文档。请在 Office "
    "中删除或替换该图片后重新导出。";
constexpr char kStill[] =
    "图片 {} 的文字记录改写后仍含有已脱敏的原文，未导出此文档。请在 Office "
    "中删除或替换该图片后重新导出。";
constexpr char kUnread[] =
    "图片 {} 的图元文件记录不完整或已损坏，无法检查，未导出此文档。请在 Office "
    "中删除或替换该图片后重新导出。";
constexpr char kGlyphs[] =
    "图片 {} 中的文字以字形编号记录，无法检查，未导出此文档。请在 Office "
    "中删除或替换该图片后重新导出。";

constexpr char kNestedLabel[] = "嵌套图元文件中的文字";
constexpr char kOpaqueLabel[] = "图元文件数据";
constexpr char kRecordLabel[] = "文字记录";

using Line = std::vector<std::size_t>;  // indices into a reading's texts

// Whether `b` goes on the line `a` drew: the next text record of the same kind on the same
// baseline, to the right.
bool continues_line(const MetafileText& a, const MetafileText& b) {
  const bool drawn = a.place == MetafilePlace::kTextOut || a.place == MetafilePlace::kPlusString;
  return drawn && a.place == b.place && a.rewritable == b.rewritable && a.y == b.y && b.x >= a.x;
}

std::vector<Line> lines_of(const MetafileTextRead& read) {
  std::vector<Line> lines;
  for (std::size_t i = 0; i < read.texts.size(); ++i) {
    if (!lines.empty() && continues_line(read.texts[lines.back().back()], read.texts[i])) {
      lines.back().push_back(i);
    } else {
      lines.push_back({i});
    }
  }
  return lines;
}

std::string joined(const MetafileTextRead& read, const Line& line) {
  std::string out;
  for (const std::size_t i : line) out += read.texts[i].text;
  return out;
}

// What the check found, and where.
enum class Finding { kNone, kText, kNested, kOpaque };

// Whether some text may hold an original at all: one quick look over every line (each piece
// alone and every line joined are slices of it), so a picture of many records without one costs
// one search.
bool texts_may_hold(const MetafileTextRead& read, const std::vector<Line>& lines,
                    const OriginalCheck& check) {
  std::string all;
  for (const Line& line : lines) all += joined(read, line) + '\n';
  return check.may_hold(all);
}

Finding find_original(const MetafileTextRead& read, const OriginalCheck& check) {
  const std::vector<Line> lines = lines_of(read);
  const bool texts = texts_may_hold(read, lines, check);
  for (std::size_t n = 0; texts && n < lines.size(); ++n) {
    const Line& line = lines[n];
    bool found = line.size() > 1 && check.text_holds(joined(read, line)).has_value();
    for (std::size_t k = 0; k < line.size() && !found; ++k) {
      found = check.text_holds(read.texts[line[k]].text).has_value();
    }
    if (found) return read.texts[line[0]].rewritable ? Finding::kText : Finding::kNested;
  }
  for (const std::string_view bytes : read.opaque) {
    if (check.binary_holds(bytes)) return Finding::kOpaque;
  }
  return Finding::kNone;
}

// The export's replacement of `text`: none when it holds no original; failure when it holds one
// only through escapes a record cannot keep.
Result<std::optional<std::string>> replaced(std::string_view text, const OriginalCheck& check,
                                            const std::string& where) {
  if (!check.text_holds(text)) return std::optional<std::string>();
  auto now = check.rewrite_text(text, Readings::kEvery);
  if (!now) return Err(message(kHolds, where, kRecordLabel));
  return std::optional<std::string>(std::move(*now));
}

// The changes that put the export's replacement into one line: each piece on its own first (a
// cell's text stays in its cell), then an original still standing across pieces, spread over
// them.
Status plan_line(const MetafileTextRead& read, const Line& line, const OriginalCheck& check,
                 const std::string& where, std::vector<MetafileTextChange>& changes) {
  std::vector<RunPiece> pieces;
  for (const std::size_t i : line) {
    QR_ASSIGN_OR_RETURN(auto now, replaced(read.texts[i].text, check, where));
    pieces.push_back({now ? std::move(*now) : read.texts[i].text});
  }
  if (line.size() > 1) {
    std::string whole;
    for (const RunPiece& p : pieces) whole += p.text;
    QR_ASSIGN_OR_RETURN(const auto now, replaced(whole, check, where));
    if (now) {
      if (auto spread = spread_edits(pieces, diff_text_edits(whole, *now))) {
        for (std::size_t k = 0; k < pieces.size(); ++k) pieces[k].text = std::move((*spread)[k]);
      }
    }
  }
  for (std::size_t k = 0; k < line.size(); ++k) {
    if (pieces[k].text != read.texts[line[k]].text) changes.push_back({line[k], pieces[k].text});
  }
  return Ok();
}

Result<std::vector<MetafileTextChange>> plan_changes(const MetafileTextRead& read,
                                                     const OriginalCheck& check,
                                                     const std::string& where) {
  std::vector<MetafileTextChange> changes;
  const std::vector<Line> lines = lines_of(read);
  if (!texts_may_hold(read, lines, check)) return changes;
  for (const Line& line : lines) {
    // A nested metafile's text cannot be written back; searching it is the final look's job.
    if (read.texts[line[0]].rewritable) QR_TRY(plan_line(read, line, check, where, changes));
  }
  return changes;
}

std::string unread_message(MetafileFault fault, const std::string& where) {
  return message(fault == MetafileFault::kGlyphIndices ? kGlyphs : kUnread, where);
}

std::string finding_message(Finding finding, const std::string& where) {
  switch (finding) {
    case Finding::kNested:
      return message(kHolds, where, kNestedLabel);
    case Finding::kOpaque:
      return message(kHolds, where, kOpaqueLabel);
    default:
      return message(kStill, where);
  }
}

// The text of the metafile with the replacements made, or why it cannot be.
Result<std::optional<std::string>> rewritten(std::string_view bytes, const std::string& where,
                                             const OriginalCheck& check) {
  const MetafileTextRead read = read_metafile_text(bytes);
  if (!read.complete) return Err(unread_message(read.fault, where));
  QR_ASSIGN_OR_RETURN(const auto changes, plan_changes(read, check, where));
  // A copy of the drawing in the other format shows the old text: it goes with any change, and
  // when an original stands only there (or anywhere else: what remains is searched again).
  const bool cached = !read.cache_records.empty();
  if (changes.empty()) {
    const Finding found = find_original(read, check);
    if (found == Finding::kNone) return std::optional<std::string>();
    if (!cached) return Err(finding_message(found, where));
  }
  auto now = rewrite_metafile_text(bytes, read, changes,
                                   cached ? MetafileCaches::kLeaveOut : MetafileCaches::kKeep);
  if (!now) return Err(message(kUnwritable, where));
  const MetafileTextRead again = read_metafile_text(*now);
  if (!again.complete) return Err(message(kStill, where));
  const Finding found = find_original(again, check);
  if (found != Finding::kNone) return Err(finding_message(found, where));
  return std::optional<std::string>(std::move(*now));
}

}  // namespace

Result<std::optional<std::string>> check_metafile(std::string_view bytes, const std::string& where,
                                                  const OriginalCheck& check,
                                                  const std::function<bool()>& redrawn) {
  auto now = rewritten(bytes, where, check);
  if (now || !redrawn()) return now;
  return std::optional<std::string>(blank_metafile(bytes));
}

}  // namespace qr
