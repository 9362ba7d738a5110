// The redaction queue's pure rules: document ids and names, the classification-word test, what is
// sent for a live redaction, and the labels the workspace derives from models and back ends.
import type {
  ActiveModelBackendInfo,
  DictGroup,
  LoadResult,
  OfflineModelInfo,
  PlaceholderStyle,
  RedactBatchRequest,
  RuleConfig,
} from '../bridge/types';
import type { RedactDoc } from '../shared/constants';
import { bracketPair } from '../shared/dict';
import { T } from '../shared/texts';
import type { PackTexts } from '../shared/pack_texts';
import { withPriorMappings, type SessionLedger } from './session_ledger';

export const CLASSIFICATION_WORDS = ['绝密', '机密', '秘密', '内部资料', '工作秘密'] as const;

/** Documents carrying a classification word start unticked, so they stay out of batch export. */
export function hasClassificationWord(content: string): boolean {
  return CLASSIFICATION_WORDS.some((w) => content.includes(w));
}

function base36(n: number): string {
  let out = '';
  for (let i = 0; i < n; i++) out += Math.floor(Math.random() * 36).toString(36);
  return out;
}

/** Ids of files loaded in one go share the time and differ in the random part. */
export function loadedDocId(ms: number): string {
  return `doc_${ms}_${base36(4)}`;
}

export function pasteDocId(ms: number): string {
  return `paste_${ms}`;
}

/** "a.docx" → "a_纯文本副本.txt"; a name without an extension gets the suffix appended. */
export function plainCopyName(name: string): string {
  const dot = name.lastIndexOf('.');
  return `${dot < 0 ? name : name.slice(0, dot)}_纯文本副本.txt`;
}

/** An office document is rewritten from its source file at export, so its text is read-only. */
export function isOfficeDoc(doc: Pick<RedactDoc, 'ext' | 'sourcePath'>): boolean {
  return !!doc.sourcePath && (doc.ext === 'docx' || doc.ext === 'xlsx');
}

export function guardLine(style: PlaceholderStyle): string {
  const [open, close] = bracketPair(style);
  return `\n\n注：请原样保留文中所有${open}...${close}标记，不要修改或删除。`;
}

export interface LoadedDocs {
  docs: RedactDoc[];
  /** The back end's error of each file that did not load; each names its file. */
  errors: string[];
  /** The loader's note on a loaded file, after the file's name. */
  warnings: string[];
}

/** Turns the loader's answer into queue documents, in answer order. */
export function docsFromLoad(results: readonly LoadResult[], ms: number): LoadedDocs {
  const out: LoadedDocs = { docs: [], errors: [], warnings: [] };
  for (const r of results) {
    if (!r.ok) {
      if (r.err) out.errors.push(r.err);
      continue;
    }
    const f = r.ok;
    const doc: RedactDoc = {
      id: loadedDocId(ms),
      name: f.name,
      ext: f.ext,
      sourcePath: f.path,
      selected: !hasClassificationWord(f.content),
      content: f.content,
    };
    if (f.warning) {
      doc.warning = f.warning;
      out.warnings.push(T.fileCause(f.name, f.warning));
    }
    out.docs.push(doc);
  }
  return out;
}

// ---- what a live redaction sends ----------------------------------------------------------------

export function activeModels(models: readonly OfflineModelInfo[]): OfflineModelInfo[] {
  return models.filter((m) => m.installed && m.enabled && m.engineReady);
}

/** A change of any active model's files must start a new redaction, hence path and time. */
export function modelIdentity(models: readonly OfflineModelInfo[]): string {
  return JSON.stringify(activeModels(models).map((m) => [m.id, m.localPath, m.installedAt]));
}

/** A project pack is laid over the base pack; the base pack alone is used when it is active. */
export function effectiveDictRaw(isDefault: boolean, active: PackTexts, base: PackTexts): string {
  if (isDefault) return active.dictRaw;
  return [active.dictRaw.trim(), base.dictRaw.trim()].filter((t) => t !== '').join('\n');
}

export function effectiveWhitelist(isDefault: boolean, active: PackTexts, base: PackTexts): string[] {
  if (isDefault) return active.whitelist;
  return [...new Set([...base.whitelist, ...active.whitelist])];
}

/** What decides a redaction besides the queue and the session's own terms. */
export interface RedactSources {
  isDefaultPack: boolean;
  activePack: PackTexts;
  defaultPack: PackTexts;
  rules: RuleConfig;
  offlineModelEnabled: boolean;
  models: readonly OfflineModelInfo[];
  computePreference: RedactBatchRequest['computePreference'];
}

/**
 * What every redaction sends besides its documents and the session's terms, the workspace's and
 * the quick sheet's alike; `modelsKey` is not sent, but a change of an active model's files must
 * start a new redaction, hence its path and time.
 */
export interface RedactSettings {
  whitelist: string[];
  dictRaw: string;
  rules: RuleConfig;
  offlineModelEnabled: boolean;
  enabledModelIds: string[];
  computePreference: RedactBatchRequest['computePreference'];
  modelsKey: string;
}

export function redactSettings(s: RedactSources): RedactSettings {
  const active = activeModels(s.models);
  return {
    whitelist: effectiveWhitelist(s.isDefaultPack, s.activePack, s.defaultPack),
    dictRaw: effectiveDictRaw(s.isDefaultPack, s.activePack, s.defaultPack),
    rules: s.rules,
    offlineModelEnabled: s.offlineModelEnabled && active.length > 0,
    enabledModelIds: active.map((m) => m.id),
    computePreference: s.computePreference,
    modelsKey: modelIdentity(s.models),
  };
}

/** What of the session every redaction sends too: its own terms, and the entries it has shown. */
export interface SessionTerms {
  sessionTerms: readonly DictGroup[];
  autoDictTerms: ReadonlySet<string>;
  ledger: SessionLedger;
}

export function redactRequest(
  docs: readonly Pick<RedactDoc, 'id' | 'name' | 'content'>[],
  settings: RedactSettings,
  terms: SessionTerms,
): RedactBatchRequest {
  const seeded = withPriorMappings(
    docs.map((d) => ({ id: d.id, name: d.name, content: d.content })),
    settings.rules.sharedMapping,
    terms.ledger,
  );
  const req: RedactBatchRequest = {
    docs: seeded.docs,
    whitelist: settings.whitelist,
    dictRaw: settings.dictRaw,
    autoDictTerms: [...terms.autoDictTerms],
    rules: settings.rules,
    offlineModelEnabled: settings.offlineModelEnabled,
    enabledModelIds: settings.enabledModelIds,
    computePreference: settings.computePreference,
    sessionTerms: [...terms.sessionTerms],
  };
  if (seeded.priorMappings) req.priorMappings = seeded.priorMappings;
  return req;
}

// ---- labels -----------------------------------------------------------------------------------------

export function modelPillText(offlineModelEnabled: boolean, models: readonly OfflineModelInfo[]): string {
  if (!offlineModelEnabled) return '离线模型：已关闭（仅词库+正则）';
  const active = activeModels(models);
  if (active.length > 1) return `本地模型：已融合 ${active.length} 个模型`;
  if (active.length === 1) return `本地模型：${active[0].name} (${active[0].size})`;
  return '离线模型：未启用模型';
}

const PROVIDER_NAMES: Record<string, string> = { coreml: 'CoreML', metal: 'Metal', directml: 'DirectML', cuda: 'CUDA' };

export function providerName(kind: string): string {
  return PROVIDER_NAMES[kind] ?? 'CPU';
}

export interface BackendBadge {
  text: string;
  warn: boolean;
  title: string;
}

export function backendBadge(
  backends: readonly ActiveModelBackendInfo[],
  models: readonly OfflineModelInfo[],
): BackendBadge | null {
  if (backends.length === 0) return null;
  const short = (b: ActiveModelBackendInfo) => (b.fellBackToCpu ? '已回退 CPU' : providerName(b.activeProvider));
  const long = (b: ActiveModelBackendInfo) =>
    b.fellBackToCpu ? `已回退 CPU（${b.fallbackReason || 'GPU 加速不可用'}）` : providerName(b.activeProvider);
  const name = (id: string) => models.find((m) => m.id === id)?.name ?? id;
  return {
    text: `ONNX · ${[...new Set(backends.map(short))].join(' / ')}`,
    warn: backends.some((b) => b.fellBackToCpu),
    title: backends.map((b) => `${name(b.modelId)}：${long(b)}`).join('\n'),
  };
}

