// Writing the redacted and the restored documents of a batch into the export folders: a free
// name per item (the batch is undone when an item fails), a Word or Excel item rewritten from its
// source with its formatting kept, everything else written as its text.
#ifndef QR_COMMANDS_DOCUMENT_EXPORT_H_
#define QR_COMMANDS_DOCUMENT_EXPORT_H_

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "commands/command_records.h"
#include "formats/replacer.h"
#include "redactor/engine/apply_mappings.h"

namespace qr {

// The item's file stem: its last path component without the last extension, as export_stem
// makes it ("文档" for ".docx", "a b" for "a\nb.txt").
std::string export_name_stem(std::string_view name);
// "md" for a pdf item, "txt" for a Word or Excel item that is written as text, else `ext`.
std::string export_extension(std::string_view ext, const std::optional<std::string>& source_path);

// The replacer of a redacted export: the stretches the mapping re-application finds, each
// replaced by its entry's token. Keeps references to both arguments.
Replacer redacting_replacer(const MappingApplier& applier, const RuleConfig& rules);

// Both write every item or none. An item that cannot be written (its source unreadable, the last
// check refusing it, the disk) does not keep the others from being tried, so that the failure names
// every item at fault (export_failures.h): "导出失败，未写入任何文件：{k} 份文档无法导出" and the
// like, then one line per item, "\n{file name}：{cause}". The restored export refuses in the same
// form, before writing anything, the items whose text still holds marks left to the user's
// judgement. A folder that cannot be made fails with its own text.
Result<ExportSummary> cmd_export_redacted(ExportRedactedRequest req);

// Whether a redacted export passes its last check over every written file. The command always
// does; only the export benchmark leaves it out, to weigh what the check costs the command.
enum class LastCheck : std::uint8_t { kOn, kOffToMeasure };
// cmd_export_redacted with the check as given.
Result<ExportSummary> export_redacted(ExportRedactedRequest req, LastCheck last_check);
Result<ExportSummary> cmd_export_restored(ExportRestoredRequest req);

}  // namespace qr

#endif  // QR_COMMANDS_DOCUMENT_EXPORT_H_
