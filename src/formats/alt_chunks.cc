/*
 * Sorts the parts that aFChunk relationships point at by format, reads their text into lines and
 * rewrites them through the replacer. find_alt_chunks builds a map from entry name to format, and
 * both the reading loop and the export route look names up in it, so a part is read and rewritten
 * under the same format. An unsupported part is recorded without complaint and turns into an error
 * when it is read or rewritten.
 */
#include "formats/alt_chunks.h"

#include <array>

#include "base/message.h"
#include "base/text.h"
#include "formats/embedded_packages.h"
#include "formats/markup_text.h"
#include "formats/part_text.h"
#include "formats/xml_places.h"

namespace qr {
namespace {

struct KnownType {
  std::string_view type;
  AltChunkFormat format;
};

// Keys are lower case: format_of lowers the part's type and compares for equality, so a key with a
// capital letter would match nothing.
constexpr KnownType kTypes[] = {
    {"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml",
     AltChunkFormat::kWordDocument},
    {"application/vnd.openxmlformats-officedocument.wordprocessingml.document",
     AltChunkFormat::kWordDocument},
    {"application/vnd.openxmlformats-officedocument.wordprocessingml.template.main+xml",
     AltChunkFormat::kWordDocument},
    {"application/vnd.openxmlformats-officedocument.wordprocessingml.template",
     AltChunkFormat::kWordDocument},
    {"application/vnd.ms-word.document.macroenabled.main+xml", AltChunkFormat::kWordDocument},
    {"application/vnd.ms-word.document.macroenabled.12", AltChunkFormat::kWordDocument},
    {"application/vnd.ms-word.template.macroenabledtemplate.main+xml",
     AltChunkFormat::kWordDocument},
    {"application/vnd.ms-word.template.macroenabled.12", AltChunkFormat::kWordDocument},
    {"text/html", AltChunkFormat::kHtml},
    {"application/xhtml+xml", AltChunkFormat::kHtml},
    {"text/plain", AltChunkFormat::kPlainText},
};

constexpr std::pair<std::string_view, AltChunkFormat> kExtensions[] = {
    {"docx", AltChunkFormat::kWordDocument}, {"docm", AltChunkFormat::kWordDocument},
    {"dotx", AltChunkFormat::kWordDocument}, {"dotm", AltChunkFormat::kWordDocument},
    {"htm", AltChunkFormat::kHtml},          {"html", AltChunkFormat::kHtml},
    {"xhtml", AltChunkFormat::kHtml},        {"xht", AltChunkFormat::kHtml},
    {"txt", AltChunkFormat::kPlainText},
};

// The content type decides first, stripped of its parameters: "Text/HTML; charset=utf-8" is cut at
// the semicolon and lowered to "text/html", which gives kHtml whatever the part is called.
AltChunkFormat format_of(std::string_view part, std::string_view content_type) {
  const std::string type = ascii_lower(trim(content_type.substr(0, content_type.find(';'))));
  for (const KnownType& k : kTypes) {
    if (k.type == type) return k.format;
  }
  // A specific type missing from the table settles the matter: a part typed application/rtf stays
  // unsupported even if its name ends in .txt.
  if (!type.empty() && type != "application/octet-stream") return AltChunkFormat::kUnsupported;
  const std::size_t dot = part.rfind('.');
  const std::string ext = dot == std::string_view::npos ? "" : ascii_lower(part.substr(dot + 1));
  for (const auto& [e, format] : kExtensions) {
    if (e == ext) return format;
  }
  return AltChunkFormat::kUnsupported;
}

std::string unsupported(const AltChunk& chunk) {
  return message(
      "无法处理此格式的内容块（{}）：请在 Word "
      "中打开本文档并另存一次，使内容块并入正文，再重新导入",
      chunk.content_type.empty() ? "未知格式" : chunk.content_type);
}

// Null pointers mean reading, where no attribute rules are set. When `replace` is given, `url`
// must be too, since it is dereferenced with it.
MarkupOptions html_options(const ValueFn* replace, const ValueFn* url) {
  MarkupOptions o;
  o.dialect = MarkupDialect::kHtml;
  o.other_text = true;
  if (replace) {
    o.attributes = {{"", "href", *url}, {"", "src", *url}, {"", "", *replace}};
  }
  return o;
}

// Each line of a text without its line end.
template <typename Fn>
void for_each_line(std::string_view text, Fn&& fn) {
  // The test is <= so that what follows the last line feed is handed over even when empty: "a\n"
  // gives "a" and then "", and an empty text gives one empty line.
  for (std::size_t from = 0; from <= text.size();) {
    std::size_t end = text.find('\n', from);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(from, end - from);
    if (line.ends_with('\r')) line.remove_suffix(1);
    // The second argument is the line's own end, so line plus end adds up to the input. In
    // "ab\r\ncd" the first call gets "ab" and "\r\n" (4 - 0 - 2 = 2 bytes), the second "cd" and
    // nothing (6 - 4 - 2 = 0).
    fn(line, text.substr(from + line.size(), std::min(end + 1, text.size()) - from - line.size()));
    from = end + 1;
  }
}

// An empty result is a success: the chunk holds no text, or its text is read elsewhere.
Result<std::vector<std::string>> chunk_texts(ZipArchive& archive, std::size_t index,
                                             const AltChunk& chunk, int depth) {
  std::vector<std::string> lines;
  if (chunk.format == AltChunkFormat::kWordDocument) {
    // A chunk typed as a whole Word package is an embedded document too, read with those.
    if (embedded_kind_of_type(chunk.content_type) == EmbeddedKind::kWordDocument) return lines;
    QR_ASSIGN_OR_RETURN(std::string text,
                        read_embedded_text(archive, index, EmbeddedKind::kWordDocument, depth));
    if (!trim(text).empty()) lines.push_back(std::move(text));
    return lines;
  }
  if (chunk.format == AltChunkFormat::kUnsupported) return Err(unsupported(chunk));
  QR_ASSIGN_OR_RETURN(std::string bytes, archive.read(index, kMaxZipPartBytes));
  QR_ASSIGN_OR_RETURN(const PartText text, decode_part_bytes(std::move(bytes)));
  if (chunk.format == AltChunkFormat::kHtml) return extract_html_texts(text.text);
  // Reading drops blank lines and trims the rest; transform_plain_text keeps both, as it has to
  // give the whole text back.
  for_each_line(text.text, [&lines](std::string_view line, std::string_view) {
    if (!trim(line).empty()) lines.push_back(trim_copy(line));
  });
  return lines;
}

Result<std::string> rewrite_text_chunk(std::string_view bytes, const AltChunk& chunk,
                                       const Replacer& replacer) {
  // The form found while decoding goes to the encoder below, so the part is stored in the encoding
  // it came in.
  QR_ASSIGN_OR_RETURN(const PartText text, decode_part_bytes(std::string(bytes)));
  std::string now = chunk.format == AltChunkFormat::kHtml
                        ? transform_html(text.text, replacer)
                        : transform_plain_text(text.text, replacer);
  return encode_part_bytes(std::move(now), text.form);
}

}  // namespace

AltChunks find_alt_chunks(const OfficePackage& package) {
  static constexpr std::string_view kKinds[] = {"aFChunk"};
  AltChunks chunks;
  for (const std::string& part : package.parts_related_by(kKinds)) {
    std::string type = package.content_type(part);
    const AltChunkFormat format = format_of(part, type);
    chunks.emplace(part, AltChunk{format, std::move(type)});
  }
  return chunks;
}

Status append_alt_chunk_texts(ZipArchive& archive, const AltChunks& chunks, int depth,
                              std::vector<std::string>& lines) {
  for (std::size_t i = 0; i < archive.entry_count(); ++i) {
    const std::string& name = archive.name(i);
    const auto found = chunks.find(name);
    if (found == chunks.end()) continue;
    auto texts = chunk_texts(archive, i, found->second, depth);
    if (!texts) return Err(message("读取嵌入文档 {} 失败: {}", name, texts.error()));
    for (std::string& t : *texts) lines.push_back(std::move(t));
  }
  return Ok();
}

PackageRoute alt_chunk_route(const AltChunks& chunks, const Replacer& replacer, bool scrub,
                             int depth) {
  // The returned function refers to the map and the replacer, and the rewriters it hands out refer
  // to entries of the map, so both must outlive them. An empty rewriter means the name is no
  // chunk.
  return [&chunks, &replacer, scrub, depth](const std::string& name) -> PackageRewriter {
    const auto found = chunks.find(name);
    if (found == chunks.end()) return {};
    const AltChunk& chunk = found->second;
    switch (chunk.format) {
      case AltChunkFormat::kWordDocument:
        return embedded_package_rewriter(EmbeddedKind::kWordDocument, replacer, scrub, depth);
      case AltChunkFormat::kHtml:
      case AltChunkFormat::kPlainText:
        return [&chunk, &replacer](std::string_view bytes, ZipArchive&) {
          return rewrite_text_chunk(bytes, chunk, replacer);
        };
      case AltChunkFormat::kUnsupported:
        break;
    }
    // The refusal is a rewriter that fails, so it surfaces when the part is rewritten and not
    // while its route is looked up.
    return [&chunk](std::string_view, ZipArchive&) -> Result<std::string> {
      return Err(unsupported(chunk));
    };
  };
}

std::vector<std::string> extract_html_texts(std::string_view html) {
  return extract_markup_texts(html, html_options(nullptr, nullptr));
}

std::string transform_html(std::string_view html, const Replacer& replacer) {
  const ValueFn replace = [&replacer](std::string_view v) { return replacer(v); };
  const ValueFn url = url_value_fn(replace);
  return transform_markup(html, replacer, html_options(&replace, &url));
}

std::string transform_plain_text(std::string_view text, const Replacer& replacer) {
  std::string out;
  out.reserve(text.size());
  for_each_line(text, [&](std::string_view line, std::string_view end) {
    // A blank line is copied without asking the replacer. Other lines go to it with their
    // indentation but without their end, which is added back unchanged, so a text mixing \r\n and
    // \n keeps each.
    out += trim(line).empty() ? std::string(line) : replacer(line);
    out += end;
  });
  return out;
}

}  // namespace qr
