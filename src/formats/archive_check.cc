/*
 * Searches an export for originals that are still in it, rewrites the text parts that hold one and
 * refuses the export where that is impossible. In ArchiveChecker, package walks the entries of a
 * zip and entry sorts each into nested zip, picture, text or binary; a nested zip leads back to
 * package. New bytes travel up the same path, so every package around a changed part is rebuilt,
 * while an empty optional means nothing changed. The checker runs either over a finished archive
 * or entry by entry through a callback, and plain text has a shorter path of its own.
 */
#include "formats/archive_check.h"

#include <map>
#include <optional>

#include "base/message.h"
#include "base/text.h"
#include "formats/check_scope.h"
#include "formats/picture_metadata.h"
#include "formats/zip_archive.h"
#include "formats/zip_writer.h"

namespace qr {
namespace {

// The first placeholder takes a noun as well as the path: binary puts "嵌入对象 " or "部件 " in front of
// it.
constexpr char kCannotRewrite[] =
    "{} 中含有已脱敏的原文（{}），无法改写，未导出此文档。请在 Office "
    "中删除或替换该对象后重新导出。";
constexpr char kMacroProject[] =
    "宏项目 {} 中含有已脱敏的原文（{}），无法改写，未导出此文档。请在 Office "
    "中删除宏或另存为不含宏的文件后重新导出。";
constexpr char kPicture[] =
    "图片 {} 的{}中含有已脱敏的原文，无法改写，未导出此文档。请在 Office "
    "中删除或替换该图片后重新导出。";
constexpr char kStillThere[] =
    "部件 {} 改写后仍含有已脱敏的原文（{}），未导出此文档。请在 Office "
    "中删除或修改该处内容后重新导出。";
constexpr char kInName[] =
    "部件名 {} 含有已脱敏的原文，未导出此文档。请在 Office 中重命名或删除该对象后重新导出。";
constexpr char kTooDeep[] = "嵌入文档 {} 嵌套超过 {} 层，无法检查，未导出此文档";
constexpr char kTextStill[] = "导出的文本中仍含有已脱敏的原文（{}），未导出此文档。";

constexpr std::string_view kCompoundFile("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
constexpr std::string_view kZipEntry("PK\x03\x04", 4);
constexpr std::string_view kUtf8Bom("\xEF\xBB\xBF", 3);

// The text of a part, and how to write it back: UTF-8 as it is, or UTF-16 (with its byte-order
// mark when it had one).
struct PartText {
  std::string decoded;    // the text of a UTF-16 part
  // Borrowed from the caller's buffer, which must outlive this object. It still includes a UTF-8
  // byte-order mark; `bom` concerns UTF-16 only.
  std::string_view utf8;  // the bytes of a UTF-8 part
  std::optional<OriginalForm> utf16;
  bool bom = false;

  std::string_view text() const { return utf16 ? std::string_view(decoded) : utf8; }

  std::string encode(std::string_view now) const {
    if (!utf16) return std::string(now);
    // The mark is the character U+FEFF, written here in UTF-8, so converting it with the text's
    // own form gives FF FE or FE FF as needed.
    std::string out = bom ? utf8_to_utf16("\xEF\xBB\xBF", *utf16) : std::string();
    return out + utf8_to_utf16(now, *utf16);
  }
};

// The part's text (a view of `bytes` when they are UTF-8: a worksheet can be tens of megabytes),
// or none when the part is not text.
std::optional<PartText> read_as_text(std::string_view bytes) {
  const auto utf16 = [&](OriginalForm form, bool bom) {
    return PartText{utf16_to_utf8(bytes.substr(bom ? 2 : 0), form), {}, form, bom};
  };
  if (bytes.starts_with("\xFF\xFE")) return utf16(OriginalForm::kUtf16Le, true);
  if (bytes.starts_with("\xFE\xFF")) return utf16(OriginalForm::kUtf16Be, true);
  // Without a mark, UTF-16 is recognised by an opening "<?". The length 4 is spelled out because
  // the literal contains zero bytes. These tests must precede the next one, which takes a zero
  // byte as a sign of binary data.
  if (bytes.starts_with(std::string_view("<\0?\0", 4))) return utf16(OriginalForm::kUtf16Le, false);
  if (bytes.starts_with(std::string_view("\0<\0?", 4))) return utf16(OriginalForm::kUtf16Be, false);
  if (bytes.find('\0') != std::string_view::npos || !is_valid_utf8(bytes)) return std::nullopt;
  return PartText{{}, bytes, std::nullopt, false};
}

// A cheap guess from the first character that is not white space; HTML passes too, and xml_holds
// then decides whether the text really parses. Blank text gives false.
bool looks_like_xml(std::string_view text) {
  if (text.starts_with(kUtf8Bom)) text.remove_prefix(kUtf8Bom.size());
  const std::size_t first = text.find_first_not_of(" \t\r\n");
  return first != std::string_view::npos && text[first] == '<';
}

std::string path_of(const std::string& prefix, const std::string& name) {
  return prefix.empty() ? name : prefix + " → " + name;
}

std::string latin1_or_utf8(std::string_view bytes) {
  if (is_valid_utf8(bytes)) return std::string(bytes);
  std::string out;
  // The cast matters where char is signed: byte 0xE9 must become U+00E9, not a negative number.
  for (const char c : bytes) utf8_append(out, static_cast<unsigned char>(c));
  return out;
}

class ArchiveChecker {
 public:
  ArchiveChecker(const OriginalCheck& check, bool scrub) : check_(check), scrub_(scrub) {}

  using Rewritten = Result<std::optional<std::string>>;

  // The package's new bytes when a part of it was rewritten, else none.
  Rewritten package(std::string_view bytes, const std::string& prefix, int depth,
                    ZipArchive* outer);
  // The entry's new bytes when it was rewritten, else none. `holder`: the archive the entry lies
  // in, whose allowance a package inside it shares.
  Rewritten entry(std::string_view bytes, const std::string& name, const std::string& where,
                  const CheckScope& scope, int depth, ZipArchive& holder);

 private:
  Rewritten text_part(const PartText& part, const std::string& where, const CheckScope& scope);
  Status picture(std::string_view bytes, const std::string& where);
  Status binary(std::string_view bytes, const std::string& name, const std::string& where);

  const OriginalCheck& check_;
  const bool scrub_;
};

// Copies the package entry by entry in its old order, putting in the new bytes where there are
// some. The keys are entry indices from the walk in package, so `bytes` must be the same buffer
// that was walked. The values are moved out, which leaves the map spent.
Result<std::string> rebuild(std::string_view bytes, std::map<std::size_t, std::string>& rewritten) {
  auto archive = ZipArchive::open_memory(bytes);
  if (!archive) return Err(message("检查导出文件失败: {}", archive.error()));
  auto writer = ZipWriter::create();
  if (!writer) return Err(message("生成压缩包失败: {}", writer.error()));
  for (std::size_t i = 0; i < archive->entry_count(); ++i) {
    const std::string& name = archive->name(i);
    Status added = Ok();
    if (archive->is_directory(i)) {
      added = writer->add_directory(name);
    } else if (auto it = rewritten.find(i); it != rewritten.end()) {
      added = writer->add_file(name, std::move(it->second));
    } else {
      auto data = archive->read(i);
      if (!data) return Err(message("读取 {} 失败: {}", name, data.error()));
      added = writer->add_file(name, std::move(*data));
    }
    if (!added) return Err(message("写入 {} 失败: {}", name, added.error()));
  }
  auto done = writer->finish();
  if (!done) return Err(message("生成压缩包失败: {}", done.error()));
  return done;
}

Result<std::optional<std::string>> ArchiveChecker::package(std::string_view bytes,
                                                           const std::string& prefix, int depth,
                                                           ZipArchive* outer) {
  // A nested package is opened within what its holder's limits still allow; only the outermost has
  // no holder.
  auto archive = outer ? ZipArchive::open_memory(bytes, outer->nested_limits())
                       : ZipArchive::open_memory(bytes);
  if (!archive) return Err(message("检查导出文件失败: {}", archive.error()));
  const CheckScope scope = check_scope(*archive, scrub_);
  std::map<std::size_t, std::string> rewritten;
  for (std::size_t i = 0; i < archive->entry_count(); ++i) {
    const std::string& name = archive->name(i);
    const std::string where = path_of(prefix, name);
    // Names come before the skip test, so directories and entries outside the scope have theirs
    // checked too. A name is never rewritten, only refused.
    if (check_.text_holds(name)) return Err(message(kInName, where));
    if (archive->is_directory(i) || scope.skips(name)) continue;
    // This `bytes` is the entry's and hides the package's, which rebuild needs after the loop.
    auto bytes = archive->read(i);
    if (!bytes) return Err(message("读取 {} 失败: {}", where, bytes.error()));
    auto now = entry(*bytes, name, where, scope, depth, *archive);
    if (!now) return Err(std::move(now).error());
    if (*now) rewritten.emplace(i, std::move(**now));
  }
  // Charged before the early return, so that a nested package counts against the allowance even
  // when nothing in it changed.
  if (outer) outer->charge_nested(archive->bytes_read());
  if (rewritten.empty()) return std::optional<std::string>();
  QR_ASSIGN_OR_RETURN(std::string rebuilt, rebuild(bytes, rewritten));
  return std::optional<std::string>(std::move(rebuilt));
}

Result<std::optional<std::string>> ArchiveChecker::entry(std::string_view bytes,
                                                         const std::string& name,
                                                         const std::string& where,
                                                         const CheckScope& scope, int depth,
                                                         ZipArchive& holder) {
  if (bytes.starts_with(kZipEntry)) {
    // The outermost package is at depth 0, so packages are entered down to depth kMaxCheckDepth
    // and the next level is refused.
    if (depth + 1 > kMaxCheckDepth) return Err(message(kTooDeep, where, kMaxCheckDepth));
    // A trial opening: bytes that merely begin like a zip but do not open fall through and are
    // searched as a picture, text or binary data.
    if (ZipArchive::open_memory(bytes, holder.nested_limits())) {
      return package(bytes, where, depth + 1, &holder);
    }
  }
  if (picture_format(bytes) != PictureFormat::kNone) {
    QR_TRY(picture(bytes, where));
    return std::optional<std::string>();
  }
  if (auto part = read_as_text(bytes)) return text_part(*part, where, scope);
  QR_TRY(binary(bytes, name, where));
  return std::optional<std::string>();
}

Result<std::optional<std::string>> ArchiveChecker::text_part(const PartText& part,
                                                             const std::string& where,
                                                             const CheckScope& scope) {
  if (!check_.may_hold(part.text())) return std::optional<std::string>();
  if (looks_like_xml(part.text())) {
    // The result has two layers: the outer is empty when the text does not parse as XML, the inner
    // when it parses and no original was found.
    if (auto found = check_.xml_holds(part.text(), &scope.kept)) {
      if (!*found) return std::optional<std::string>();
      auto now = rewrite_xml_values(
          part.text(), &scope.kept,
          [this](std::string_view v, XmlValueKind k) { return check_.rewrite_value(v, k); });
      if (!now) return Err(message(kStillThere, where, original_form_name(**found)));
      auto again = check_.xml_holds(*now, &scope.kept);
      // The rewritten text must parse again and hold no original. If it no longer parses there is
      // no new form to report, so the message names the one found first.
      if (!again || *again) {
        return Err(message(kStillThere, where, original_form_name(again ? **again : **found)));
      }
      return std::optional<std::string>(part.encode(*now));
    }
    // Not well-formed (an HTML chunk): searched and rewritten as text.
  }
  const auto found = check_.text_holds(part.text());
  if (!found) return std::optional<std::string>();
  const auto now = check_.rewrite_text(part.text());
  // With no rewrite, `again` keeps the first finding and the next line refuses the part. Getting
  // past that line therefore proves that `now` has a value.
  const auto again = now ? check_.text_holds(*now) : found;
  if (again) return Err(message(kStillThere, where, original_form_name(*again)));
  return std::optional<std::string>(part.encode(*now));
}

Status ArchiveChecker::picture(std::string_view bytes, const std::string& where) {
  for (const PictureSegment& s : picture_metadata(bytes)) {
    bool found = false;
    switch (s.kind) {
      case SegmentKind::kXml:  // an XMP packet is read whole, its references included
      case SegmentKind::kText:
        // Segments that are not valid UTF-8 are read as Latin-1, so that accented letters in old
        // metadata can still be matched.
        found = check_.text_holds(latin1_or_utf8(s.bytes)).has_value();
        break;
      case SegmentKind::kBinary:
        found = check_.binary_holds(s.bytes).has_value();
        break;
    }
    if (found) return Err(message(kPicture, where, s.label));
  }
  return Ok();
}

Status ArchiveChecker::binary(std::string_view bytes, const std::string& name,
                              const std::string& where) {
  const auto found = check_.binary_holds(bytes);
  if (!found) return Ok();
  const std::string_view form = original_form_name(*found);
  if (bytes.starts_with(kCompoundFile)) {
    // Only the advice differs: a macro project has to be removed by saving without macros. The
    // test is on the name's end, so "word/vbaProject.bin" matches in whatever folder it lies.
    if (name.ends_with("vbaProject.bin") || name.ends_with("vbaProjectSignature.bin")) {
      return Err(message(kMacroProject, where, form));
    }
    return Err(message(kCannotRewrite, "嵌入对象 " + where, form));
  }
  return Err(message(kCannotRewrite, "部件 " + where, form));
}

}  // namespace

Result<std::string> check_exported_archive(std::string archive, const OriginalCheck& check,
                                           bool scrub) {
  ArchiveChecker checker(check, scrub);
  auto rewritten = checker.package(archive, "", 0, nullptr);
  if (!rewritten) return Err(std::move(rewritten).error());
  if (*rewritten) return std::move(**rewritten);
  return archive;
}

EntryCheck exported_entry_check(ZipArchive& source, const OriginalCheck& check, bool scrub) {
  // Held through a shared pointer so that copies of the returned callback use one state. `source`
  // and `check` are not owned and must outlive the callback.
  struct State {
    ArchiveChecker checker;
    CheckScope scope;
    ZipArchive* source;
  };
  // The rewrite keeps the source's entry names and package, so the scope read from the source is
  // the output's.
  auto state = std::make_shared<State>(
      State{ArchiveChecker(check, scrub), check_scope(source, scrub), &source});
  return [state, &check](const std::string& name, std::string& data) -> Status {
    if (check.text_holds(name)) return Err(message(kInName, name));
    if (state->scope.skips(name)) return Ok();
    // The same order as in package: name, scope, content. The entry lies at the top level, so its
    // name doubles as its path and the depth is 0.
    auto now = state->checker.entry(data, name, name, state->scope, 0, *state->source);
    if (!now) return Err(std::move(now).error());
    if (*now) data = std::move(**now);
    return Ok();
  };
}

Result<std::string> check_exported_text(std::string text, const OriginalCheck& check) {
  if (!check.may_hold(text)) return text;
  // Rewriting is tried without a search before it; the search afterwards decides, whether or not
  // anything was rewritten.
  if (const auto now = check.rewrite_text(text)) text = *now;
  if (const auto still = check.text_holds(text)) {
    return Err(message(kTextStill, original_form_name(*still)));
  }
  return text;
}

}  // namespace qr
