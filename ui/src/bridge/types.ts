// Records that cross the bridge, in the JSON form the back end reads and writes (camelCase keys).

export type EntityCategory =
  | 'org'
  | 'person'
  | 'project'
  | 'term'
  | 'phone'
  | 'id_card'
  | 'bank_card'
  | 'credit_code'
  | 'email'
  | 'address'
  | 'amount'
  | 'doc_no'
  | 'secret'
  | 'ip'
  | 'domain';

export type PlaceholderStyle = 'hex' | 'lenticular';
export type ComputePreference = 'auto' | 'cpu_only';
export type ModelSelectMode = 'single' | 'multi';
export type ThemeMode = 'system' | 'light' | 'dark';

export interface RuleConfig {
  orgPerson: boolean;
  contact: boolean;
  amount: boolean;
  tech: boolean;
  sharedMapping: boolean;
  placeholderStyle: PlaceholderStyle;
  keepAmountUnit: boolean;
}

export interface AppSettings {
  version: number;
  strictOfflineMode: boolean;
  customModelSourceUrl: string | null;
  offlineModelEnabled: boolean;
  modelSelectMode: ModelSelectMode;
  enabledModelIds: string[];
  computePreference: ComputePreference;
  autoCheckUpdates: boolean;
  acceptedDisclaimerVersion: number;
  onboardingCompleted: boolean;
  rules: RuleConfig;
  appendGuardPrompt: boolean;
  highlightRestored: boolean;
  autoOpenFolder: boolean;
  autoAddModelTerms: boolean;
  themeMode: ThemeMode;
  customExportDir: string | null;
  scrubOfficeMetadata: boolean;
  globalShortcutEnabled: boolean;
  globalShortcut: string;
  activeProfileId: string;
}

export interface DictGroup {
  primary: string;
  aliases: string[];
  category: EntityCategory;
  autoAdded: boolean;
}

export interface DictionaryProfile {
  version: number;
  dictRaw: string;
  whitelist: string[];
}

export interface LoadedDictionaryProfile extends DictionaryProfile {
  exists: boolean;
}

export interface RedactionProfile {
  version: number;
  id: string;
  name: string;
  dictRaw: string;
  whitelist: string[];
  updatedAt: string;
}

export interface RedactionProfileSummary {
  id: string;
  name: string;
  isDefault: boolean;
  dictCount: number;
  whitelistCount: number;
  updatedAt: string;
  /** Only on the row of a pack whose file could not be read: the file name it is now kept under. */
  setAsideAs?: string;
}

export interface DocInput {
  id: string;
  name: string;
  content: string;
  /** This document's entries shown earlier in the session; read only when `sharedMapping` is off. */
  priorMappings?: MappingEntry[] | null;
}

export type MappingSource = 'dict' | 'regex' | 'model';

export interface MappingEntry {
  token: string;
  orig: string;
  category: EntityCategory;
  source: MappingSource;
  confidence?: number;
}

export type RedactedSegment =
  | { kind: 'plain'; text: string }
  | {
      kind: 'token';
      token: string;
      orig: string;
      category: EntityCategory;
      source: MappingSource;
      confidence?: number;
    };

export interface LayerHitStats {
  dictCount: number;
  regexCount: number;
  modelCount: number;
  lowConfidenceCount: number;
}

export interface DiscoveredTerm {
  text: string;
  category: EntityCategory;
}

export interface DocRedactionResult {
  docId: string;
  redactedText: string;
  segments: RedactedSegment[];
  mappings: MappingEntry[];
  secretHits: string[];
  discoveredTerms: DiscoveredTerm[];
  layerStats: LayerHitStats;
}

export type ExecutionProviderKind = 'coreml' | 'metal' | 'directml' | 'cuda' | 'cpu';

export interface ActiveModelBackendInfo {
  modelId: string;
  activeProvider: ExecutionProviderKind;
  fellBackToCpu: boolean;
  fallbackReason: string | null;
}

export interface BatchRedactionOutput {
  results: DocRedactionResult[];
  globalMappings: MappingEntry[];
  discoveredTerms: DiscoveredTerm[];
  activeInferenceBackends: ActiveModelBackendInfo[];
  modelWarnings: string[];
}

export type RestoreSegment =
  | { kind: 'plain'; text: string }
  | { kind: 'restored'; token: string; orig: string }
  | { kind: 'fuzzy'; raw: string; expected_token: string; orig: string }
  /** A token-shaped stretch no entry stands for; `raw` stays in the text. */
  | { kind: 'unknown'; raw: string }
  /** A token the table gives several originals for; never restored, `raw` stays in the text. */
  | { kind: 'ambiguous'; raw: string; token: string; candidates: string[] };

export interface DocRestoreResult {
  docId: string;
  restoredText: string;
  segments: RestoreSegment[];
  exactCount: number;
  fuzzyCount: number;
  unknownCount: number;
  ambiguousCount: number;
}

/**
 * What the export does with a hidden place: `redacted` content it rewrites whatever the scrub box
 * says (comments, notes, bound data, building blocks, field codes…); `scrubbed` metadata only the
 * ticked box blanks (authors, properties, links, sheet names…); `unrewritable` what it cannot
 * rewrite (pictures, embedded objects), which its last check lets leave only without an original.
 */
export type MetadataHandling = 'redacted' | 'scrubbed' | 'unrewritable';

export interface HiddenMetadataItem {
  kind: string;
  label: string;
  detail: string;
  handling: MetadataHandling;
}

export interface DocumentMetadataSummary {
  docPath: string;
  docName: string;
  items: HiddenMetadataItem[];
  totalCount: number;
  /** Why this file could not be inspected: then it has no items, and none is known to be absent. */
  error?: string;
}

export type InstallOrigin = 'builtin' | 'downloaded' | 'manual_import' | 'local_scan';
export type VerificationStatus = 'verified' | 'unverified_custom' | 'builtin';

export interface OfflineModelInfo {
  id: string;
  name: string;
  size: string;
  ramMb: number;
  runtime: string;
  badge: string;
  badgeRec: boolean;
  desc: string;
  installed: boolean;
  enabled: boolean;
  localPath: string | null;
  installOrigin: InstallOrigin | null;
  verificationStatus: VerificationStatus | null;
  downloadAvailable: boolean;
  artifactFilename: string | null;
  expectedBytes: number | null;
  expectedSha256: string | null;
  installedAt: string | null;
  engineReady: boolean;
  engineNote: string | null;
}

export interface HardwareAccelerationInfo {
  os: string;
  arch: string;
  gpuAvailable: boolean;
  gpuName: string | null;
  computePreference: ComputePreference;
  onnxProviderChain: ExecutionProviderKind[];
  ggufProviderChain: ExecutionProviderKind[];
  activeSummary: string;
}

export type DownloadStage = 'downloading' | 'verifying' | 'extracting' | 'done' | 'error' | 'cancelled';

export interface ModelDownloadProgress {
  modelId: string;
  downloadedBytes: number;
  totalBytes: number | null;
  speedBytesPerSec: number;
  stage: DownloadStage;
  error: string | null;
}

export type UpdateStatus =
  | { kind: 'idle' }
  | { kind: 'checking' }
  | { kind: 'downloading'; version: string; downloadedBytes: number; totalBytes: number | null }
  | { kind: 'ready_to_install'; version: string; notes: string | null }
  | { kind: 'up_to_date' }
  | { kind: 'blocked_by_offline_mode' }
  | { kind: 'error'; message: string };

export interface OutboundRequestRecord {
  purpose: string;
  targetDomain: string;
  timestamp: string;
}

export interface SecurityStatus {
  outboundRequestCount: number;
  recentOutboundRequests: OutboundRequestRecord[];
  activeModelName: string;
  activeBackend: string;
  lastRedactDurationMs: number | null;
  lastLayerCounts: LayerHitStats;
}

export interface RedactBatchRequest {
  docs: DocInput[];
  whitelist: string[];
  dictRaw: string;
  autoDictTerms: string[];
  rules: RuleConfig;
  offlineModelEnabled: boolean;
  enabledModelIds?: string[] | null;
  computePreference?: ComputePreference | null;
  sessionTerms?: DictGroup[];
  /** The session's entries shown earlier (the ledger); read only when `sharedMapping` is on. */
  priorMappings?: MappingEntry[] | null;
}

export interface RestoreDocRequest {
  docId: string;
  aiText: string;
  mappings: readonly MappingEntry[];
  fuzzyConfirmed: boolean;
}

export interface ExportRedactedItem {
  name: string;
  ext: string;
  sourcePath?: string | null;
  redactedText: string;
  /** This document's own table; the request's list is used without it. */
  mappings?: MappingEntry[];
}

export interface ExportRedactedRequest {
  items: ExportRedactedItem[];
  mappings: MappingEntry[];
  autoOpenFolder: boolean;
  rules?: RuleConfig | null;
  whitelist?: string[] | null;
  scrubOfficeMetadata?: boolean | null;
}

export interface ExportRestoredItem {
  docId: string;
  name: string;
  ext: string;
  sourcePath?: string | null;
  aiText: string;
  fuzzyConfirmed: boolean;
  /** The table this text is restored with; the request's list is used without it. */
  mappings?: readonly MappingEntry[];
}

export interface ExportRestoredRequest {
  items: ExportRestoredItem[];
  mappings: MappingEntry[];
  autoOpenFolder: boolean;
}

export interface ExportSummary {
  outputDir: string;
  exportedPaths: string[];
}

export interface ExportDirInfo {
  defaultDir: string;
  effectiveDir: string;
  isCustom: boolean;
}

export interface LoadedFile {
  name: string;
  ext: string;
  path: string;
  content: string;
  warning: string | null;
}

/** One element of the answer of `cmd_load_files` as the page sees it. */
export interface LoadResult {
  ok: LoadedFile | null;
  err: string | null;
}

export interface DepartmentTomlExport {
  whitelist: string[];
  dictRaw: string;
  autoDictTerms: string[];
  filename: string;
  autoOpenFolder: boolean;
}

export interface ImportedDepartmentConfig {
  version: number;
  whitelist: string[];
  dictionary: DictGroup[];
  dictRaw: string;
}

export type QuickClipMode = 'redact' | 'restore';

export type FileDropEvent = { kind: 'over' | 'drop' | 'leave'; paths: string[] };
