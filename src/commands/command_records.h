// The records of the page commands themselves: six requests the page sends to the batch and
// export commands, and the answer of the export commands (the export-folder answer lives with
// the export folders, in export_dirs.h). Every other record crossing the
// command boundary is a domain record with its own JSON form.
#ifndef QR_COMMANDS_COMMAND_RECORDS_H_
#define QR_COMMANDS_COMMAND_RECORDS_H_

#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "domain/app_settings.h"
#include "domain/json_reader.h"
#include "domain/json_writer.h"
#include "domain/mapping.h"

namespace qr {

struct RedactBatchRequest {
  std::vector<DocInput> docs;
  std::vector<std::string> whitelist;
  std::string dictRaw;
  std::vector<std::string> autoDictTerms;
  RuleConfig rules;
  bool offlineModelEnabled = false;
  std::optional<std::vector<std::string>> enabledModelIds;
  std::optional<ComputePreference> computePreference;
  std::vector<DictGroup> sessionTerms;
  // The tokens shown earlier in the session, when the batch shares one table (see
  // redact_batch_internal); absent or null: none.
  std::optional<std::vector<MappingEntry>> priorMappings;
};

struct RestoreDocRequest {
  std::string docId;
  std::string aiText;
  std::vector<MappingEntry> mappings;
  bool fuzzyConfirmed = false;
};

struct ExportRedactedItem {
  std::string name;
  std::string ext;
  std::optional<std::string> sourcePath;
  std::string redactedText;
  // This document's own mapping list; when absent the request's list is used.
  std::optional<std::vector<MappingEntry>> mappings;
};

struct ExportRedactedRequest {
  std::vector<ExportRedactedItem> items;
  std::vector<MappingEntry> mappings;
  bool autoOpenFolder = false;
  std::optional<RuleConfig> rules;
  std::optional<std::vector<std::string>> whitelist;
  std::optional<bool> scrubOfficeMetadata;
};

struct ExportRestoredItem {
  std::string docId;
  std::string name;
  std::string ext;
  std::optional<std::string> sourcePath;
  std::string aiText;
  bool fuzzyConfirmed = false;
  // The table of the redaction document this text came from; when absent the request's list is
  // used.
  std::optional<std::vector<MappingEntry>> mappings;
};

struct ExportRestoredRequest {
  std::vector<ExportRestoredItem> items;
  std::vector<MappingEntry> mappings;
  bool autoOpenFolder = false;
};

struct ExportSummary {
  std::string outputDir;
  std::vector<std::string> exportedPaths;
};

Status read_json(json::Reader& r, RedactBatchRequest& out);
Status read_json(json::Reader& r, RestoreDocRequest& out);
Status read_json(json::Reader& r, ExportRedactedItem& out);
Status read_json(json::Reader& r, ExportRedactedRequest& out);
Status read_json(json::Reader& r, ExportRestoredItem& out);
Status read_json(json::Reader& r, ExportRestoredRequest& out);

void write_json(json::Writer& w, const ExportSummary& v);

}  // namespace qr

#endif  // QR_COMMANDS_COMMAND_RECORDS_H_
