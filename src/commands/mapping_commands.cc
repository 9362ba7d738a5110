/*
 * Turns a batch's mappings into an encrypted file and back. The plain entries are not written out
 * here; only the envelope is handed to the export code.
 */
#include "commands/mapping_commands.h"

#include "base/message.h"
#include "commands/export_file.h"
#include "commands/import_failure.h"
#include "crypto/qmap.h"
#include "formats/file_io.h"

namespace qr {

Result<std::string> cmd_export_qmap(std::vector<MappingEntry> mappings, std::string passphrase,
                                    bool autoOpenFolder) {
  // Encrypt first: a refused passphrase must leave no folder and no file behind.
  auto envelope = encrypt_qmap(mappings, passphrase);
  if (!envelope) return Err(std::move(envelope).error());
  // Three mappings give "批量任务_3条.qmap"; the empty tag adds nothing to the name.
  return export_into_mapping_dir({message("批量任务_{}条", mappings.size()), "", "qmap"}, *envelope,
                                 "保存 .qmap 失败: {}", autoOpenFolder);
}

namespace {

Result<std::vector<MappingEntry>> read_qmap(const std::string& path,
                                            const std::string& passphrase) {
  // The size limit bounds what a wrongly chosen file can load into memory. Only read errors get
  // the .qmap prefix; decryption errors pass unchanged.
  auto text = read_regular_text_file(path, kMaxImportFileBytes);
  if (!text) return Err(message("读取 .qmap 失败: {}", text.error()));
  return decrypt_qmap(*text, passphrase);
}

}  // namespace

Result<std::vector<MappingEntry>> cmd_import_qmap(PathText path, std::string passphrase) {
  return named_import(path.value, read_qmap(path.value, passphrase));
}

}  // namespace qr
