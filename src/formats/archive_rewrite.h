// The archive half of rewriting a DOCX or XLSX: every entry of the source, in central-directory
// order and under the same name, goes into a new archive with the fixed entry options; a route
// chooses for each entry whether its text is rewritten, its bytes are rewritten as a package of
// their own (an embedded document), or its bytes are copied.
//
// The archive is built in memory and written to the output file at the end; the output file is
// created only then and removed again when writing it fails, so a failed export never leaves a
// broken document behind.
#ifndef QR_FORMATS_ARCHIVE_REWRITE_H_
#define QR_FORMATS_ARCHIVE_REWRITE_H_

#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "base/result.h"
#include "formats/zip_archive.h"

namespace qr {

// Rewrites the whole text of one part; its error text is returned unchanged.
using PartRewriter = std::function<Result<std::string>(std::string_view text)>;

// Returns the rewriter for a file entry, or an empty function to copy the entry byte for byte.
using EntryRoute = std::function<PartRewriter(const std::string& name)>;

// Rewrites the bytes of an entry that is a package itself, reading through `outer` (whose
// allowance it shares, see ZipArchive::nested_limits).
using PackageRewriter =
    std::function<Result<std::string>(std::string_view bytes, ZipArchive& outer)>;

// Returns the rewriter for an entry that is a package, or an empty function when it is not one.
// Asked before the part route.
using PackageRoute = std::function<PackageRewriter(const std::string& name)>;

// Runs once with the open source, before the output exists: it may read entries (the package's
// relationships, a part whose rewrite depends on another) and returns the route, or the error
// that ends the rewrite with nothing written.
using RoutePlanner = std::function<Result<EntryRoute>(ZipArchive& source)>;

// The new text of part `name` as rewrite_entries makes it: a part that declares a document type
// is refused ("{name} 含有文档类型声明（DTD），无法安全解析，未导出此文档"), a failure of
// `rewrite` names the part. For a part rewritten ahead of the others (PreparedEntries).
Result<std::string> rewrite_part(const std::string& name, std::string_view text,
                                 const PartRewriter& rewrite);

// Entries whose new bytes were made before the rewrite began (a part another part's rewrite
// depends on, rewritten first): taken as they stand, without reading the entry again.
using PreparedEntries = std::map<std::string, std::string, std::less<>>;

// Makes the new archive's bytes from an open source.
using ArchiveRewrite = std::function<Result<std::string>(ZipArchive& source)>;

// A look at each entry before it is written (the export's check that no original is left): a
// file's final bytes before they are compressed, which it may replace, and a directory's name
// with empty data. Its failure ends the rewrite with nothing written.
using EntryCheck = std::function<Status(const std::string& name, std::string& data)>;

// The failure texts that name the document kind, e.g. "打开源 DOCX 失败: {}".
struct ArchiveRewriteTexts {
  const char* open_source;
  const char* unzip_source;
  const char* create_target;
};

// The new archive's bytes. A part to be rewritten that declares a document type fails with
// "{name} 含有文档类型声明（DTD），无法安全解析，未导出此文档"; a part whose rewrite fails ends it
// with the rewriter's text followed by "（部件 {name}）" (unless the text names the part already);
// a package whose rewrite fails, with "嵌入文档 {name} 无法脱敏导出: {text}" ("嵌入文档 {name} →
// {inner name} 无法脱敏导出: …" for a package inside it). `check`, when given, sees every entry
// (EntryCheck); its failure is returned unchanged.
Result<std::string> rewrite_entries(ZipArchive& source, const EntryRoute& parts,
                                    const PackageRoute& packages = {},
                                    PreparedEntries* prepared = nullptr,
                                    const EntryCheck* check = nullptr);

// Opens the source file, has `rewrite` make the new archive and only then writes it to
// `output_path` (parent folders created: "创建输出目录失败: {}"), so a failed rewrite leaves
// nothing behind. Refuses an output that is the source itself.
Status rewrite_archive_file(const std::string& source_path, const std::string& output_path,
                            const ArchiveRewriteTexts& texts, const ArchiveRewrite& rewrite);

// rewrite_archive_file with rewrite_entries over the route `plan` gives.
Status rewrite_archive(const std::string& source_path, const std::string& output_path,
                       const ArchiveRewriteTexts& texts, const RoutePlanner& plan);

// A package held in `bytes` (an entry of `outer`), opened with outer's nested limits and
// rewritten; what it inflated is charged to `outer`. Failure: "解压失败: {}" or the rewrite's text.
Result<std::string> rewrite_nested_archive(std::string_view bytes, ZipArchive& outer,
                                           const ArchiveRewrite& rewrite);

}  // namespace qr

#endif  // QR_FORMATS_ARCHIVE_REWRITE_H_
