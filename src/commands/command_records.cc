/*
 * Maps the JSON keys of the batch and export commands to the fields of their records. Each reader
 * lists its record's keys in one table, which decides whether a key must be present; the quoted
 * names are the contract with the page. What an absent optional field means is decided by the
 * command that uses it, not here.
 */
#include "commands/command_records.h"

#include "domain/records_json.h"

namespace qr {

// Absent model ids or compute preference make cmd_redact_batch use the saved settings.
// `sessionTerms` is a plain vector, so the command cannot tell a missing list from an empty one.
Status read_json(json::Reader& r, RedactBatchRequest& out) {
  return json::read_record(
      r, "RedactBatchRequest",
      {json::required("docs", out.docs), json::required("whitelist", out.whitelist),
       json::required("dictRaw", out.dictRaw), json::required("autoDictTerms", out.autoDictTerms),
       json::required("rules", out.rules),
       json::required("offlineModelEnabled", out.offlineModelEnabled),
       json::optional("enabledModelIds", out.enabledModelIds),
       json::optional("computePreference", out.computePreference),
       json::defaulted("sessionTerms", out.sessionTerms),
       json::optional("priorMappings", out.priorMappings)});
}

Status read_json(json::Reader& r, RestoreDocRequest& out) {
  return json::read_record(
      r, "RestoreDocRequest",
      {json::required("docId", out.docId), json::required("aiText", out.aiText),
       json::required("mappings", out.mappings),
       json::required("fuzzyConfirmed", out.fuzzyConfirmed)});
}

// An empty `mappings` list is not the same as an absent one: it still counts as the item's own
// list.
Status read_json(json::Reader& r, ExportRedactedItem& out) {
  return json::read_record(
      r, "ExportRedactedItem",
      {json::required("name", out.name), json::required("ext", out.ext),
       json::optional("sourcePath", out.sourcePath),
       json::required("redactedText", out.redactedText), json::optional("mappings", out.mappings)});
}

// Without `rules` the export uses a default RuleConfig, without `whitelist` an empty set, and
// without `scrubOfficeMetadata` the saved setting.
Status read_json(json::Reader& r, ExportRedactedRequest& out) {
  return json::read_record(
      r, "ExportRedactedRequest",
      {json::required("items", out.items), json::required("mappings", out.mappings),
       json::required("autoOpenFolder", out.autoOpenFolder), json::optional("rules", out.rules),
       json::optional("whitelist", out.whitelist),
       json::optional("scrubOfficeMetadata", out.scrubOfficeMetadata)});
}

// An item with its own `mappings` is restored from that table alone, with no fallback to the
// request's list.
Status read_json(json::Reader& r, ExportRestoredItem& out) {
  return json::read_record(
      r, "ExportRestoredItem",
      {json::required("docId", out.docId), json::required("name", out.name),
       json::required("ext", out.ext), json::optional("sourcePath", out.sourcePath),
       json::required("aiText", out.aiText), json::required("fuzzyConfirmed", out.fuzzyConfirmed),
       json::optional("mappings", out.mappings)});
}

Status read_json(json::Reader& r, ExportRestoredRequest& out) {
  return json::read_record(
      r, "ExportRestoredRequest",
      {json::required("items", out.items), json::required("mappings", out.mappings),
       json::required("autoOpenFolder", out.autoOpenFolder)});
}

// The paths stand in the order of the request's items.
void write_json(json::Writer& w, const ExportSummary& v) {
  w.begin_object();
  w.field("outputDir", v.outputDir);
  w.field("exportedPaths", v.exportedPaths);
  w.end_object();
}

}  // namespace qr
