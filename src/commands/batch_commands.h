// The page commands of the main road: loading documents, redacting a batch, restoring what
// comes back, listing hidden metadata, the hardware plan and the security status. None of them
// answers an error text: every failure inside becomes part of the answered value.
#ifndef QR_COMMANDS_BATCH_COMMANDS_H_
#define QR_COMMANDS_BATCH_COMMANDS_H_

#include <optional>
#include <string>
#include <vector>

#include "app/command_args.h"
#include "base/result.h"
#include "commands/command_records.h"
#include "domain/model_records.h"
#include "domain/records_json.h"
#include "domain/results.h"
#include "formats/document_loader.h"
#include "models/hardware.h"
#include "telemetry/telemetry.h"

namespace qr {

// One entry per path: {"Ok": LoadedFile} or {"Err": text}.
struct LoadFilesAnswer {
  std::vector<Result<LoadedFile>> entries;
};
std::string write_command_answer(const LoadFilesAnswer& answer);
inline std::string write_command_answer(const HardwareAccelerationInfo& info) {
  return to_json(info);
}

// The model catalogue the engine labels are made from (built afresh: it scans the models folder).
std::vector<OfflineModelInfo> current_model_catalog();

LoadFilesAnswer cmd_load_files(std::vector<PathText> paths);
BatchRedactionOutput cmd_redact_batch(RedactBatchRequest req);
std::vector<DocRestoreResult> cmd_restore_batch(std::vector<RestoreDocRequest> docs);
// One summary per path, in order. A file that cannot be inspected (missing, unreadable, not a
// regular file, a .docx or .xlsx that is no zip) gets a summary with no items and its own `error`
// ("无法检查「{name}」的隐藏信息: {cause}"): the others keep their findings, and it is never shown
// as clean.
std::vector<DocumentMetadataSummary> cmd_inspect_documents_metadata(std::vector<PathText> paths);
HardwareAccelerationInfo cmd_get_hardware_info(std::optional<ComputePreference> preference);
SecurityStatus cmd_get_security_status();

}  // namespace qr

#endif  // QR_COMMANDS_BATCH_COMMANDS_H_
