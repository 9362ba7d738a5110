#include "formats/check/archive_check.h"

#include <algorithm>
#include <memory>
#include <optional>

#include "base/message.h"
#include "base/text.h"
#include "formats/check/base64_values.h"
#include "formats/check/check_scope.h"
#include "formats/check/metafile_check.h"
#include "formats/check/picture_metadata.h"
#include "formats/check/redrawn_pictures.h"
#include "formats/check/zip_stream.h"
#include "formats/part_text.h"
#include "formats/zip_archive.h"

namespace qr {
namespace {

constexpr char kCannotRewrite[] =
    "{} 中含有已脱敏的原文（{}），无法改写，未导出此文档。请在 Office "
    "中删除或替换该对象后重新导出。";
constexpr char kMacroProject[] =
    "宏项目 {} 中含有已脱敏的原文（{}），无法改写，未导出此文档。请在 Office "
    "中删除宏或另存为不含宏的文件后重新导出。";
constexpr char kPicture[] =
    "图片 {} 的{}中含有已脱敏的原文，无法改写，未导出此文档。请在 Office "
    "中删除或替换该图片后重新导出。";
constexpr char kPictureTooLarge[] =
    "图片 {} 的压缩文字元数据解压后过大，无法检查，未导出此文档。请在 Office "
    "中删除或替换该图片后重新导出。";
constexpr char kPictureDamaged[] =
    "图片 {} 的{}已损坏，无法读完，未导出此文档。请在 Office 中删除或替换该图片后重新导出。";
constexpr char kDamagedUnread[] =
    "嵌入对象 {} 的压缩包目录已损坏，逐条读取时出错（{}），无法检查，未导出此文档。请在 Office "
    "中删除或替换该对象后重新导出。";
constexpr char kDamagedHolds[] =
    "嵌入对象 {} 的压缩包目录已损坏，其中的 {} 含有已脱敏的原文，无法改写，未导出此文档。请在 "
    "Office 中删除或替换该对象后重新导出。";
constexpr char kStillThere[] =
    "部件 {} 改写后仍含有已脱敏的原文（{}），未导出此文档。请在 Office "
    "中删除或修改该处内容后重新导出。";
constexpr char kInName[] =
    "部件名 {} 含有已脱敏的原文，未导出此文档。请在 Office 中重命名或删除该对象后重新导出。";
constexpr char kTooDeep[] = "嵌入文档 {} 嵌套超过 {} 层，无法检查，未导出此文档";
constexpr char kTextStill[] = "导出的文本中仍含有已脱敏的原文（{}），未导出此文档。";

constexpr std::string_view kCompoundFile("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
constexpr std::string_view kZipEntry("PK\x03\x04", 4);

// The text of a part as the check reads it, and how to store it again: UTF-8 is a view of the
// part's bytes (a worksheet can be tens of megabytes), UTF-16 is decoded, an unpaired surrogate
// as U+FFFD.
struct CheckedText {
  std::string decoded;
  std::string_view text;
  TextBytes form = TextBytes::kUtf8;
};

// None when the part is not text.
std::optional<CheckedText> read_as_text(std::string_view bytes) {
  CheckedText part;
  part.form = text_bytes_form(bytes);
  if (is_utf16_bytes(part.form)) {
    part.decoded = *decode_utf16_bytes(bytes, part.form, Utf16Errors::kReplace);
    part.text = part.decoded;
    return part;
  }
  part.text = bytes.substr(text_bytes_mark_size(part.form));
  if (part.text.find('\0') != std::string_view::npos || !is_valid_utf8(part.text)) {
    return std::nullopt;
  }
  return part;
}

bool looks_like_xml(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t\r\n");
  return first != std::string_view::npos && text[first] == '<';
}

std::string path_of(const std::string& prefix, const std::string& name) {
  return prefix.empty() ? name : prefix + " → " + name;
}

std::string latin1_or_utf8(std::string_view bytes) {
  if (is_valid_utf8(bytes)) return std::string(bytes);
  std::string out;
  for (const char c : bytes) utf8_append(out, static_cast<unsigned char>(c));
  return out;
}

class ArchiveChecker {
 public:
  // `allowance`: what the check may inflate of packages and pictures' text inside the document's
  // own entries, apart from what the rewrite inflated (which the source's allowance counted).
  ArchiveChecker(const OriginalCheck& check, bool scrub, std::uint64_t allowance,
                 ZipArchive& document)
      : check_(check), scrub_(scrub), left_(allowance), document_(document) {}

  using Rewritten = Result<std::optional<std::string>>;

  // The entry's new bytes when it was rewritten, else none. `holder`: the package the entry lies
  // in, whose allowance what the check inflates inside it shares; null for an entry of the
  // document itself.
  Rewritten entry(std::string_view bytes, const std::string& name, const std::string& where,
                  const CheckScope& scope, int depth, ZipArchive* holder);

 private:
  // The package's new bytes when a part of it was rewritten, else none.
  Rewritten package(ZipArchive& archive, const std::string& prefix, int depth);
  // A package whose central directory is damaged, read entry by entry through its local headers;
  // it cannot be rebuilt, so it passes only when it holds no original.
  Rewritten damaged_package(std::string_view bytes, const std::string& where, int depth,
                            ZipArchive* holder);
  Rewritten text_part(const CheckedText& part, const std::string& where,
                      const XmlValueScope* values);
  // Checks what the base64 in the part's values decodes to as a part of its own; true when a
  // payload was rewritten, the part's new text then in `part`.
  Result<bool> base64_payloads(CheckedText& part, const std::string& where,
                               const XmlValueScope* values, int depth, ZipArchive* holder);
  Status picture(std::string_view bytes, const std::string& where, ZipArchive* holder);
  Rewritten metafile(std::string_view bytes, const std::string& name, const std::string& where,
                     ZipArchive* holder);
  Status binary(std::string_view bytes, const std::string& name, const std::string& where);

  std::uint64_t left(const ZipArchive* holder) const {
    return holder ? holder->nested_limits().archive_bytes : left_;
  }
  void charge(ZipArchive* holder, std::uint64_t bytes) {
    if (holder) {
      holder->charge_nested(bytes);
    } else {
      left_ -= std::min(bytes, left_);
    }
  }

  const OriginalCheck& check_;
  const bool scrub_;
  std::uint64_t left_;
  ZipArchive& document_;
  std::optional<RedrawnPictures> document_redrawn_;  // read once, when a picture first asks
};

// The package read from `archive`, with the rewritten entries in place of theirs.
Result<std::string> rebuild(ZipArchive& archive, PreparedEntries& rewritten) {
  const EntryRoute copy = [](const std::string&) { return PartRewriter(); };
  return rewrite_entries(archive, copy, {}, &rewritten);
}

Result<std::optional<std::string>> ArchiveChecker::package(ZipArchive& archive,
                                                           const std::string& prefix, int depth) {
  const CheckScope scope = check_scope(archive, scrub_);
  PreparedEntries rewritten;
  for (std::size_t i = 0; i < archive.entry_count(); ++i) {
    const std::string& name = archive.name(i);
    const std::string where = path_of(prefix, name);
    if (check_.text_holds(name)) return Err(message(kInName, where));
    if (archive.is_directory(i) || scope.skips(name)) continue;
    auto data = archive.read(i);
    if (!data) return Err(message("读取 {} 失败: {}", where, data.error()));
    auto now = entry(*data, name, where, scope, depth, &archive);
    if (!now) return Err(std::move(now).error());
    if (*now) rewritten.emplace(name, std::move(**now));
  }
  if (rewritten.empty()) return std::optional<std::string>();
  QR_ASSIGN_OR_RETURN(std::string rebuilt, rebuild(archive, rewritten));
  return std::optional<std::string>(std::move(rebuilt));
}

Result<std::optional<std::string>> ArchiveChecker::entry(std::string_view bytes,
                                                         const std::string& name,
                                                         const std::string& where,
                                                         const CheckScope& scope, int depth,
                                                         ZipArchive* holder) {
  if (bytes.starts_with(kZipEntry)) {
    if (depth + 1 > kMaxCheckDepth) return Err(message(kTooDeep, where, kMaxCheckDepth));
    auto archive = ZipArchive::open_memory(bytes, {kMaxZipPartBytes, left(holder)});
    if (!archive) return damaged_package(bytes, where, depth + 1, holder);
    auto now = package(*archive, where, depth + 1);
    charge(holder, archive->bytes_read());
    return now;
  }
  if (const PictureFormat format = picture_format(bytes); format != PictureFormat::kNone) {
    QR_TRY(picture(bytes, where, holder));
    if (format == PictureFormat::kMetafile) return metafile(bytes, name, where, holder);
    return std::optional<std::string>();
  }
  if (auto part = read_as_text(bytes)) {
    const XmlValueScope* values = scope.values_of(name);
    QR_ASSIGN_OR_RETURN(const bool decoded, base64_payloads(*part, where, values, depth, holder));
    auto now = text_part(*part, where, values);
    if (!decoded || !now || *now) return now;
    return std::optional<std::string>(encode_part_bytes(std::string(part->text), part->form));
  }
  QR_TRY(binary(bytes, name, where));
  return std::optional<std::string>();
}

Result<std::optional<std::string>> ArchiveChecker::damaged_package(std::string_view bytes,
                                                                   const std::string& where,
                                                                   int depth, ZipArchive* holder) {
  // Neither the fonts nor the metadata the user keeps can be told apart without the package's
  // directory: everything is searched.
  const CheckScope everything;
  ZipStream stream(bytes);
  while (true) {
    auto next = stream.next(std::min(kMaxZipPartBytes, left(holder)));
    if (!next) return Err(message(kDamagedUnread, where, next.error()));
    if (!*next) break;
    const StreamedEntry& e = **next;
    charge(holder, e.data.size());
    const std::string at = path_of(where, e.name);
    if (check_.text_holds(e.name)) return Err(message(kInName, at));
    if (e.data.empty()) continue;
    QR_ASSIGN_OR_RETURN(const std::optional<std::string> now,
                        entry(e.data, e.name, at, everything, depth, holder));
    if (now) return Err(message(kDamagedHolds, where, at));
  }
  // The central directory and end record, or whatever follows the entries: stored as they are.
  if (const auto found = check_.binary_holds(stream.rest())) {
    return Err(message(kCannotRewrite, "嵌入对象 " + where, original_form_name(*found)));
  }
  return std::optional<std::string>();
}

Result<std::optional<std::string>> ArchiveChecker::text_part(const CheckedText& part,
                                                             const std::string& where,
                                                             const XmlValueScope* values) {
  const std::string_view text = part.text;
  if (!check_.may_hold(text)) return std::optional<std::string>();
  if (looks_like_xml(text)) {
    if (auto found = check_.xml_holds(text, values)) {
      if (!*found) return std::optional<std::string>();
      auto now = rewrite_xml_values(text, values, [this](std::string_view v, XmlValueKind k) {
        return check_.rewrite_value(v, k);
      });
      if (!now) return Err(message(kStillThere, where, original_form_name(**found)));
      auto again = check_.xml_holds(*now, values);
      if (!again || *again) {
        return Err(message(kStillThere, where, original_form_name(again ? **again : **found)));
      }
      return std::optional<std::string>(encode_part_bytes(std::move(*now), part.form));
    }
    // Not well-formed (an HTML chunk): searched and rewritten as text.
  }
  const auto found = check_.text_holds(text);
  if (!found) return std::optional<std::string>();
  auto now = check_.rewrite_text(text, Readings::kEvery);
  const auto again = now ? check_.text_holds(*now) : found;
  if (again) return Err(message(kStillThere, where, original_form_name(*again)));
  return std::optional<std::string>(encode_part_bytes(std::move(*now), part.form));
}

Result<bool> ArchiveChecker::base64_payloads(CheckedText& part, const std::string& where,
                                             const XmlValueScope* values, int depth,
                                             ZipArchive* holder) {
  if (!may_hold_base64(part.text)) return false;
  const Base64Check check = [&](const Base64Value& value, std::string_view place) -> Rewritten {
    const std::string at = path_of(where, std::string(place));
    // A payload lies a level deeper than its part, as an entry of a package inside it does.
    if (depth + 1 > kMaxCheckDepth) return Err(message(kTooDeep, at, kMaxCheckDepth));
    static const CheckScope kEverything;
    const int level = value.kind == Base64Payload::kPackage ? depth : depth + 1;
    return entry(value.bytes, std::string(place), at, kEverything, level, holder);
  };
  QR_ASSIGN_OR_RETURN(std::optional<std::string> now,
                      rewrite_base64_values(part.text, values, check));
  if (!now) return false;
  part.decoded = std::move(*now);
  part.text = part.decoded;
  return true;
}

Status ArchiveChecker::picture(std::string_view bytes, const std::string& where,
                               ZipArchive* holder) {
  // A copy: a label can be built for its segment (a private chunk's type) and ends with the visit.
  std::string found_in;
  const PictureRead read = visit_picture_metadata(
      bytes, std::min<std::uint64_t>(kMaxPictureTextBytes, left(holder)),
      [&](const PictureSegment& s) {
        bool found = false;
        switch (s.kind) {
          case SegmentKind::kXml:  // an XMP packet is read whole, its references included
          case SegmentKind::kText:
            found = check_.text_holds(latin1_or_utf8(s.bytes)).has_value();
            break;
          case SegmentKind::kBinary:
            found = check_.binary_holds(s.bytes).has_value();
            break;
        }
        if (found) found_in = s.label;
        return !found;
      });
  charge(holder, read.inflated);
  if (!found_in.empty()) return Err(message(kPicture, where, found_in));
  switch (read.unread) {
    case PictureUnread::kNothing:
      return Ok();
    case PictureUnread::kPastBudget:
      return Err(message(kPictureTooLarge, where));
    case PictureUnread::kDamaged:
      return Err(message(kPictureDamaged, where, read.unread_label));
  }
  return Ok();
}

// A metafile's text records are text: rewritten with the export's replacement, or refused; a
// preview Office draws anew is blanked instead of refused.
Result<std::optional<std::string>> ArchiveChecker::metafile(std::string_view bytes,
                                                            const std::string& name,
                                                            const std::string& where,
                                                            ZipArchive* holder) {
  return check_metafile(bytes, where, check_, [&] {
    if (holder) return RedrawnPictures(*holder).contains(name);
    if (!document_redrawn_) document_redrawn_.emplace(document_);
    return document_redrawn_->contains(name);
  });
}

Status ArchiveChecker::binary(std::string_view bytes, const std::string& name,
                              const std::string& where) {
  const auto found = check_.binary_holds(bytes);
  if (!found) return Ok();
  const std::string_view form = original_form_name(*found);
  if (bytes.starts_with(kCompoundFile)) {
    if (name.ends_with("vbaProject.bin") || name.ends_with("vbaProjectSignature.bin")) {
      return Err(message(kMacroProject, where, form));
    }
    return Err(message(kCannotRewrite, "嵌入对象 " + where, form));
  }
  return Err(message(kCannotRewrite, "部件 " + where, form));
}

}  // namespace

EntryCheck exported_entry_check(ZipArchive& source, const OriginalCheck& check, bool scrub,
                                const BoundProperties* bound) {
  struct State {
    ArchiveChecker checker;
    CheckScope scope;
  };
  // The rewrite keeps the source's entry names and package, so the scope read from the source is
  // the output's. The check inflates the packages inside entries again, as the rewrite did:
  // counted against an allowance of its own, as large as the source's, or a document whose
  // embedded workbook takes more than half of it could never be checked.
  const std::uint64_t allowance = source.nested_limits().archive_bytes;
  auto state = std::make_shared<State>(
      State{ArchiveChecker(check, scrub, allowance, source), check_scope(source, scrub, bound)});
  return [state, &check](const std::string& name, std::string& data) -> Status {
    if (check.text_holds(name)) return Err(message(kInName, name));
    if (data.empty() || state->scope.skips(name)) return Ok();
    auto now = state->checker.entry(data, name, name, state->scope, 0, nullptr);
    if (!now) return Err(std::move(now).error());
    if (*now) data = std::move(**now);
    return Ok();
  };
}

Result<std::string> check_exported_text(std::string text, const OriginalCheck& check) {
  if (!check.may_hold(text)) return text;
  if (const auto now = check.rewrite_text(text, Readings::kAsWritten)) text = *now;
  if (const auto still = check.text_holds(text)) {
    return Err(message(kTextStill, original_form_name(*still)));
  }
  return text;
}

}  // namespace qr
