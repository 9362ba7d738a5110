// JSON forms of the shared records. Readers and writers follow json_reader.h / json_writer.h;
// use them through json::from_text / json::from_value / json::to_text, e.g.
//   json::to_text(output)                          the redact-batch reply, compact
//   json::from_value<std::vector<DocInput>>(args)  documents of a request
//   json::to_text(settings, json::Layout::pretty)  settings.json
#ifndef QR_DOMAIN_RECORDS_JSON_H_
#define QR_DOMAIN_RECORDS_JSON_H_

#include <string>
#include <string_view>

#include "base/result.h"
#include "domain/app_settings.h"
#include "domain/category.h"
#include "domain/json_reader.h"
#include "domain/json_writer.h"
#include "domain/mapping.h"
#include "domain/model_records.h"
#include "domain/results.h"

namespace qr {

// Enumerations: a JSON string holding the value's name.
Status read_json(json::Reader& r, EntityCategory& out);
Status read_json(json::Reader& r, MatchSource& out);
Status read_json(json::Reader& r, PlaceholderStyle& out);
Status read_json(json::Reader& r, ModelSelectMode& out);
Status read_json(json::Reader& r, ComputePreference& out);
Status read_json(json::Reader& r, ThemeMode& out);
Status read_json(json::Reader& r, InstallOrigin& out);
Status read_json(json::Reader& r, VerificationStatus& out);
void write_json(json::Writer& w, EntityCategory v);
void write_json(json::Writer& w, MatchSource v);
void write_json(json::Writer& w, PlaceholderStyle v);
void write_json(json::Writer& w, ModelSelectMode v);
void write_json(json::Writer& w, ComputePreference v);
void write_json(json::Writer& w, ThemeMode v);
void write_json(json::Writer& w, InstallOrigin v);
void write_json(json::Writer& w, VerificationStatus v);
void write_json(json::Writer& w, ExecutionProviderKind v);  // written, never read
void write_json(json::Writer& w, MetadataHandling v);       // written, never read

// Records read and written.
Status read_json(json::Reader& r, MappingEntry& out);
Status read_json(json::Reader& r, DictGroup& out);
Status read_json(json::Reader& r, DocInput& out);  // read only
Status read_json(json::Reader& r, RuleConfig& out);
Status read_json(json::Reader& r, AppSettings& out);
Status read_json(json::Reader& r, InstalledModelMetadata& out);
void write_json(json::Writer& w, const MappingEntry& v);
void write_json(json::Writer& w, const DictGroup& v);
void write_json(json::Writer& w, const RuleConfig& v);
void write_json(json::Writer& w, const AppSettings& v);
void write_json(json::Writer& w, const InstalledModelMetadata& v);

// Records only written.
void write_json(json::Writer& w, const RedactedSegment& v);
void write_json(json::Writer& w, const LayerHitStats& v);
void write_json(json::Writer& w, const DiscoveredTerm& v);
void write_json(json::Writer& w, const DocRedactionResult& v);
void write_json(json::Writer& w, const ActiveModelBackendInfo& v);
void write_json(json::Writer& w, const BatchRedactionOutput& v);
// An upper estimate of the compact text's size, to reserve the reply buffer once: the redacted
// text and the segments repeat the document, and every token segment carries its entry.
std::size_t json_size_hint(const BatchRedactionOutput& v);
void write_json(json::Writer& w, const RestoreSegment& v);
// Lists of the records a large reply holds by the thousand (found before json::Writer's
// generic list writer, which they match byte for byte).
void write_json(json::Writer& w, const std::vector<RedactedSegment>& v);
void write_json(json::Writer& w, const std::vector<RestoreSegment>& v);
void write_json(json::Writer& w, const std::vector<MappingEntry>& v);
void write_json(json::Writer& w, const DocRestoreResult& v);
void write_json(json::Writer& w, const HiddenMetadataItem& v);
void write_json(json::Writer& w, const DocumentMetadataSummary& v);
void write_json(json::Writer& w, const OfflineModelInfo& v);

// `.installed.json`: the record from the file's text (any error is the reader's message), and
// the exact bytes to write (pretty, all seven keys, no final line break).
Result<InstalledModelMetadata> parse_installed_metadata(std::string_view text);
std::string installed_metadata_text(const InstalledModelMetadata& meta);

}  // namespace qr

#endif  // QR_DOMAIN_RECORDS_JSON_H_
