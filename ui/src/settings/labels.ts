// What the settings sheet shows for sizes, download progress, providers and model origins, and the
// check of a custom download source address.
import type {
  DownloadStage,
  ExecutionProviderKind,
  InstallOrigin,
  ModelDownloadProgress,
  ModelSelectMode,
  OfflineModelInfo,
} from '../bridge/types';

export const BASELINE_MODEL_ID = 'tessfold';

export function formatBytes(n: number): string {
  const KB = 1024;
  const MB = KB * 1024;
  const GB = MB * 1024;
  if (n >= GB) return `${(n / GB).toFixed(2)} GB`;
  if (n >= MB) return `${(n / MB).toFixed(1)} MB`;
  if (n >= KB) return `${(n / KB).toFixed(0)} KB`;
  return `${n} B`;
}

export const STAGE_LABELS: Readonly<Record<DownloadStage, string>> = {
  downloading: '正在下载...',
  verifying: '正在校验 SHA-256...',
  extracting: '正在解压安装...',
  done: '安装完成',
  cancelled: '已取消',
  error: '下载失败',
};

export function isBusyStage(stage: DownloadStage | undefined): boolean {
  return stage === 'downloading' || stage === 'verifying' || stage === 'extracting';
}

const PROVIDER_NAMES: Partial<Record<ExecutionProviderKind, string>> = {
  coreml: 'CoreML',
  metal: 'Metal',
  directml: 'DirectML',
  cuda: 'CUDA',
};

export function providerName(p: string): string {
  return PROVIDER_NAMES[p as ExecutionProviderKind] ?? 'CPU';
}

export function providerChain(chain: readonly string[] | null | undefined): string {
  return (chain ?? []).map(providerName).join(' → ');
}

const ORIGIN_LABELS: Partial<Record<InstallOrigin, string>> = {
  downloaded: '在线下载',
  manual_import: '手动导入',
  local_scan: '目录扫描',
};

export function originLabel(origin: InstallOrigin | null | undefined): string | null {
  return (origin && ORIGIN_LABELS[origin]) || null;
}

/**
 * The badge of an installed row that could not be verified: a package without a published
 * SHA-256 is said to be unchecked, one whose hash differs from the published one is a custom
 * package.
 */
export function unverifiedLabel(row: Pick<OfflineModelInfo, 'installOrigin' | 'expectedSha256'>): {
  text: string;
  title: string;
} {
  if (row.installOrigin === 'downloaded' || !row.expectedSha256) {
    return { text: '未校验 · 无发布哈希', title: UNCHECKED_TITLE };
  }
  return { text: '自定义导入·未验证', title: '该模型包与发布的 SHA-256 不一致，来自自定义来源' };
}

export const UNCHECKED_TITLE = '未能与发布的 SHA-256 核对：本版本未配置该模型包的发布哈希，请确认下载来源可信';

/** Downloaded over total, rounded, at most 100; null while the total is unknown (the bar is full). */
export function progressPercent(downloaded: number, total: number | null | undefined): number | null {
  if (!total || total <= 0) return null;
  return Math.min(100, Math.round((downloaded / total) * 100));
}

/** "12.0 MB / 98.0 MB" or the downloaded bytes alone, then " · " and the speed when above 0. */
export function progressBytes(downloaded: number, total: number | null | undefined, speed = 0): string {
  const bytes = total && total > 0 ? `${formatBytes(downloaded)} / ${formatBytes(total)}` : formatBytes(downloaded);
  return speed > 0 ? `${bytes} · ${formatBytes(speed)}/s` : bytes;
}

export function progressLine(p: ModelDownloadProgress): string {
  const pct = progressPercent(p.downloadedBytes, p.totalBytes);
  return `${STAGE_LABELS[p.stage]} ${pct === null ? '' : `${pct}%`}`.trimEnd();
}

export const SOURCE_URL_ERROR = '自定义下载源地址必须以 http:// 或 https:// 开头并包含有效主机名';

/** The address to store (trimmed, without trailing "/"), null for none, or the refusal. */
export function checkSourceUrl(typed: string): { ok: true; url: string | null } | { ok: false; error: string } {
  const t = typed.trim();
  if (!t) return { ok: true, url: null };
  if (!/^https?:\/\/[^/\s]/i.test(t)) return { ok: false, error: SOURCE_URL_ERROR };
  return { ok: true, url: t.replace(/\/+$/, '') };
}

/** The memory the enabled models would take, in MB; nothing while the model layer is off. */
export function memoryEstimateMb(rows: readonly OfflineModelInfo[], offlineModelEnabled: boolean): number {
  if (!offlineModelEnabled) return 0;
  return rows.filter((r) => r.installed && r.enabled).reduce((n, r) => n + (r.ramMb || 0), 0);
}

/**
 * Choosing a model: single mode makes it the only enabled one, multi mode flips it. Answers null
 * when the row cannot be chosen (unknown, not installed, engine not ready).
 */
export function toggleModelEnabled(
  rows: readonly OfflineModelInfo[],
  id: string,
  mode: ModelSelectMode,
): OfflineModelInfo[] | null {
  const row = rows.find((r) => r.id === id);
  if (!row || !row.installed || !row.engineReady) return null;
  return rows.map((r) => {
    if (!r.installed || !r.engineReady) return r;
    if (mode === 'multi') return r.id === id ? { ...r, enabled: !r.enabled } : r;
    return { ...r, enabled: r.id === id };
  });
}

/** Switching to single mode keeps only the first installed and enabled row. */
export function rowsForSelectMode(rows: readonly OfflineModelInfo[], mode: ModelSelectMode): OfflineModelInfo[] {
  if (mode === 'multi') return [...rows];
  let kept = false;
  return rows.map((r) => {
    if (r.installed && r.enabled && !kept) {
      kept = true;
      return r;
    }
    return r.enabled ? { ...r, enabled: false } : r;
  });
}

/** The ids saved after a toggle: installed, enabled and engine-ready rows, in catalogue order. */
export function readyEnabledIds(rows: readonly OfflineModelInfo[]): string[] {
  return rows.filter((r) => r.installed && r.enabled && r.engineReady).map((r) => r.id);
}
