// One wrapper per back-end command. Screens call only these. A wrapper never catches a failure:
// the caller decides what the user sees.
import { invoke, listen, type CallOptions } from './transport';
import type {
  AppSettings,
  BatchRedactionOutput,
  ComputePreference,
  DepartmentTomlExport,
  DictionaryProfile,
  DocRestoreResult,
  DocumentMetadataSummary,
  ExportDirInfo,
  ExportRedactedRequest,
  ExportRestoredRequest,
  ExportSummary,
  FileDropEvent,
  HardwareAccelerationInfo,
  ImportedDepartmentConfig,
  LoadedDictionaryProfile,
  LoadedFile,
  LoadResult,
  MappingEntry,
  ModelDownloadProgress,
  OfflineModelInfo,
  QuickClipMode,
  RedactBatchRequest,
  RedactionProfile,
  RedactionProfileSummary,
  RestoreDocRequest,
  SecurityStatus,
  UpdateStatus,
} from './types';

export const BLANK_PROFILE_NAME = '词库包名称不能为空';

// ---- the native open dialog ---------------------------------------------------------------------

export interface DialogFilter {
  name: string;
  extensions: string[];
}

export interface DialogOptions {
  title?: string;
  multiple?: boolean;
  directory?: boolean;
  defaultPath?: string;
  filters?: DialogFilter[];
}

export type DialogAnswer = null | string | string[];

export function openDialog(options: DialogOptions): Promise<DialogAnswer> {
  return invoke<DialogAnswer>('dialog_open', {
    title: options.title,
    multiple: options.multiple ?? false,
    directory: options.directory ?? false,
    defaultPath: options.defaultPath,
    filters: options.filters ?? [],
  });
}

/** All chosen paths of an answer, a single path made a list. */
export function answerPaths(answer: DialogAnswer): string[] {
  if (answer === null || answer === undefined) return [];
  return (Array.isArray(answer) ? answer : [answer]).filter((p) => typeof p === 'string');
}

/** The one chosen path; several paths where one was asked for count as no choice. */
export function answerSinglePath(answer: DialogAnswer): string | null {
  const paths = answerPaths(answer);
  return paths.length === 1 ? paths[0] : null;
}

export const DOCUMENT_FILTER: DialogFilter = {
  name: '办公文档',
  extensions: ['docx', 'xlsx', 'csv', 'pdf', 'md', 'markdown', 'txt'],
};

async function pickOne(options: DialogOptions): Promise<string | null> {
  return answerSinglePath(await openDialog({ ...options, multiple: false, directory: false }));
}

// ---- preferences and dictionaries -------------------------------------------------------------------

export const getSettings = () => invoke<AppSettings>('cmd_get_settings');
export const saveSettings = (settings: AppSettings) => invoke<null>('cmd_save_settings', { settings });
export const loadDictionaryProfile = () => invoke<LoadedDictionaryProfile>('cmd_load_dictionary_profile');
/** Kept for completeness; the desktop page stores the default pack through `saveProfile`. */
export const saveDictionaryProfile = (profile: DictionaryProfile) =>
  invoke<null>('cmd_save_dictionary_profile', { profile });
export const listProfiles = () => invoke<RedactionProfileSummary[]>('cmd_list_profiles');
export const getProfile = (profileId: string) => invoke<RedactionProfile>('cmd_get_profile', { profileId });

export async function createProfile(
  name: string,
  dictRaw?: string | null,
  whitelist?: string[] | null,
): Promise<RedactionProfile> {
  const trimmed = name.trim();
  if (!trimmed) throw BLANK_PROFILE_NAME;
  return invoke('cmd_create_profile', { name: trimmed, dictRaw: dictRaw ?? null, whitelist: whitelist ?? null });
}

export const saveProfile = (profile: RedactionProfile) => invoke<RedactionProfile>('cmd_save_profile', { profile });

export async function renameProfile(profileId: string, newName: string): Promise<RedactionProfile> {
  const trimmed = newName.trim();
  if (!trimmed) throw BLANK_PROFILE_NAME;
  return invoke('cmd_rename_profile', { profileId, newName: trimmed });
}

export const deleteProfile = (profileId: string) => invoke<null>('cmd_delete_profile', { profileId });
export const switchProfile = (profileId: string) => invoke<RedactionProfile>('cmd_switch_profile', { profileId });
export const exportProfileJson = (profileId: string, autoOpenFolder = true) =>
  invoke<string>('cmd_export_profile_json', { profileId, autoOpenFolder });

/** Asks for a pack file first; no file chosen answers null without a call. */
export async function importProfileJson(): Promise<RedactionProfile | null> {
  const path = await pickOne({
    title: '选择脱敏词库包 (.json)',
    filters: [{ name: '词库包 JSON', extensions: ['json'] }],
  });
  return path === null ? null : invoke('cmd_import_profile_json', { path });
}

export async function importDepartmentToml(): Promise<ImportedDepartmentConfig | null> {
  const path = await pickOne({ filters: [{ name: '处室共享词库', extensions: ['toml'] }] });
  return path === null ? null : invoke('cmd_import_department_toml', { path });
}

export const exportDepartmentToml = (req: DepartmentTomlExport) =>
  invoke<string>('cmd_export_department_toml', { ...req });

// ---- documents ----------------------------------------------------------------------------------

type RawLoad = { Ok: LoadedFile } | { Err: string };

export async function loadFiles(paths: string[]): Promise<LoadResult[]> {
  if (paths.length === 0) return [];
  const raw = await invoke<RawLoad[]>('cmd_load_files', { paths });
  return raw.map((r) => ('Ok' in r ? { ok: r.Ok, err: null } : { ok: null, err: String(r.Err) }));
}

/** The document picker: the chosen paths of several files of the office filter; [] when cancelled. */
export async function pickDocumentPaths(): Promise<string[]> {
  return answerPaths(await openDialog({ multiple: true, filters: [DOCUMENT_FILTER] }));
}

export interface MetadataSource {
  ext: string;
  sourcePath?: string | null;
}

export async function inspectDocumentsMetadata(items: MetadataSource[]): Promise<DocumentMetadataSummary[]> {
  const paths = items
    .filter((d) => !!d.sourcePath && (d.ext === 'docx' || d.ext === 'xlsx'))
    .map((d) => d.sourcePath as string);
  if (paths.length === 0) return [];
  return invoke('cmd_inspect_documents_metadata', { paths });
}

// The ledger goes with every keystroke's call and rarely changes: the shell keeps it between calls.
export const redactBatch = (req: RedactBatchRequest, options?: CallOptions) =>
  invoke<BatchRedactionOutput>(
    'cmd_redact_batch',
    { req },
    { ...options, held: [['req', 'priorMappings'], ...req.docs.map((_, i) => ['req', 'docs', i, 'priorMappings'])] },
  );
export const restoreBatch = (docs: readonly RestoreDocRequest[], options?: CallOptions) =>
  invoke<DocRestoreResult[]>('cmd_restore_batch', { docs }, { ...options, held: docs.map((_, i) => ['docs', i, 'mappings']) });
export const exportRedacted = (req: ExportRedactedRequest) => invoke<ExportSummary>('cmd_export_redacted', { req });
export const exportRestored = (req: ExportRestoredRequest) => invoke<ExportSummary>('cmd_export_restored', { req });
export const exportQmap = (mappings: MappingEntry[], passphrase: string, autoOpenFolder: boolean) =>
  invoke<string>('cmd_export_qmap', { mappings, passphrase, autoOpenFolder });

export async function importQmap(passphrase: string): Promise<MappingEntry[] | null> {
  const path = await pickOne({ filters: [{ name: '栖砚还原钥匙', extensions: ['qmap'] }] });
  return path === null ? null : invoke('cmd_import_qmap', { path, passphrase });
}

export const getExportDirInfo = () => invoke<ExportDirInfo>('cmd_get_export_dir_info');
export const openExportDir = () => invoke<string>('cmd_open_export_dir');

/** The folder picker; answers the trimmed path or null, and calls no command. */
export async function pickExportFolder(currentDir?: string | null): Promise<string | null> {
  const answer = await openDialog({
    title: '选择默认导出文件夹',
    directory: true,
    multiple: false,
    defaultPath: currentDir || undefined,
  });
  const path = answerSinglePath(answer)?.trim();
  return path ? path : null;
}

// ---- models -------------------------------------------------------------------------------------

export const listModels = () => invoke<OfflineModelInfo[]>('cmd_list_models');
export const rescanModels = () => invoke<OfflineModelInfo[]>('cmd_rescan_models');
export const openModelsDir = () => invoke<string>('cmd_open_models_dir');
export const getHardwareInfo = (computePreference?: ComputePreference | null) =>
  invoke<HardwareAccelerationInfo>('cmd_get_hardware_info', { computePreference: computePreference ?? null });
export const downloadModel = (modelId: string) => invoke<unknown>('cmd_download_model', { modelId });
export const cancelModelDownload = (modelId: string) => invoke<boolean>('cmd_cancel_model_download', { modelId });

export async function importOfflineModel(modelId: string): Promise<string | null> {
  const sourcePath = await pickOne({ filters: [{ name: '离线模型包', extensions: ['onnx', 'gguf', 'zip', 'bin'] }] });
  return sourcePath === null ? null : invoke('cmd_import_offline_model', { modelId, sourcePath });
}

export const uninstallModel = (modelId: string) => invoke<null>('cmd_uninstall_model', { modelId });

// ---- application ---------------------------------------------------------------------------------

export const getAppVersion = () => invoke<string>('cmd_get_app_version');
export const getUpdateStatus = () => invoke<UpdateStatus>('cmd_get_update_status');
export const checkForUpdate = (autoDownload = true) => invoke<UpdateStatus>('cmd_check_for_update', { autoDownload });
export const installReadyUpdate = () => invoke<null>('cmd_install_ready_update');
export const getSecurityStatus = () => invoke<SecurityStatus>('cmd_get_security_status');
export const readClipboardText = () => invoke<string>('cmd_read_clipboard_text');
export const writeClipboardText = (text: string) => invoke<null>('cmd_write_clipboard_text', { text });

export async function exitApp(): Promise<boolean> {
  await invoke('cmd_exit_app');
  return true;
}

// ---- subscriptions --------------------------------------------------------------------------------

export const onQuickClipboardAction = (handler: (mode: QuickClipMode) => void) =>
  listen<unknown>('quick-clipboard-action', (p) => handler(p === 'restore' ? 'restore' : 'redact'));

export const onModelDownloadProgress = (handler: (p: ModelDownloadProgress) => void) =>
  listen<ModelDownloadProgress>('model-download-progress', handler);

export const onAppUpdateStatus = (handler: (s: UpdateStatus) => void) =>
  listen<UpdateStatus>('app-update-status', handler);

interface RawDrop {
  type?: string;
  paths?: unknown;
}

export function toFileDropEvent(raw: unknown): FileDropEvent {
  const r = (raw ?? {}) as RawDrop;
  const paths = Array.isArray(r.paths) ? r.paths.filter((p): p is string => typeof p === 'string') : [];
  if (r.type === 'enter' || r.type === 'over') return { kind: 'over', paths };
  if (r.type === 'drop') return { kind: 'drop', paths };
  return { kind: 'leave', paths: [] };
}

export const onFileDrop = (handler: (e: FileDropEvent) => void) =>
  listen<unknown>('app-drag-drop', (raw) => handler(toFileDropEvent(raw)));
