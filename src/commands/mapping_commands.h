// Saving and loading the password-encrypted mapping file of a batch.
#ifndef QR_COMMANDS_MAPPING_COMMANDS_H_
#define QR_COMMANDS_MAPPING_COMMANDS_H_

#include <string>
#include <vector>

#include "app/command_args.h"
#include "base/result.h"
#include "domain/mapping.h"
#include "domain/records_json.h"

namespace qr {

// Writes "批量任务_{n}条.qmap" (a free name) into the mapping sub-folder; answers its path.
Result<std::string> cmd_export_qmap(std::vector<MappingEntry> mappings, std::string passphrase,
                                    bool autoOpenFolder);
// Fails with "无法导入「{file name}」：{cause}" (import_failure.h): the read's, the format's or the
// password's.
Result<std::vector<MappingEntry>> cmd_import_qmap(PathText path, std::string passphrase);

}  // namespace qr

#endif  // QR_COMMANDS_MAPPING_COMMANDS_H_
