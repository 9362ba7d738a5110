// What the models tab does: choosing models, the selection mode and compute preference, the
// download source, downloads with their progress, offline import, uninstall and rescan.
import * as api from '../bridge/commands';
import { errorText } from '../bridge/transport';
import type {
  AppSettings,
  ComputePreference,
  HardwareAccelerationInfo,
  ModelDownloadProgress,
  ModelSelectMode,
  OfflineModelInfo,
} from '../bridge/types';
import { applyEnabledModelIds } from '../shared/models';
import {
  BASELINE_MODEL_ID,
  isBusyStage,
  readyEnabledIds,
  rowsForSelectMode,
  toggleModelEnabled,
} from './labels';
import type { ShowToast } from '../ui/toast';
import type { PrefsChain } from '../shared/prefs_chain';

type Progress = Record<string, ModelDownloadProgress>;

export interface ModelActionDeps {
  chain: PrefsChain;
  updatePrefs: (patch: Partial<AppSettings>) => Promise<void>;
  /** The catalogue as it is now. */
  models: () => OfflineModelInfo[];
  /** Takes a catalogue answered by the back end (flags already applied). */
  setCatalogue: (rows: OfflineModelInfo[]) => void;
  /** Sets the rows the page changed itself. */
  setModels: (rows: OfflineModelInfo[]) => void;
  downloads: () => Progress;
  setDownloads: (update: (d: Progress) => Progress) => void;
  setHardware: (info: HardwareAccelerationInfo) => void;
  showToast: ShowToast;
}

function without(d: Progress, id: string): Progress {
  if (!(id in d)) return d;
  const next = { ...d };
  delete next[id];
  return next;
}

export function modelActions(deps: ModelActionDeps) {
  const { chain, updatePrefs, showToast } = deps;

  /** A catalogue answer through the enabled ids; an empty or failed answer changes nothing. */
  const reloadCatalogue = async (load: () => Promise<OfflineModelInfo[]>, enabledIds?: string[]) => {
    const rows = await load();
    if (!Array.isArray(rows) || rows.length === 0) return;
    const cur = chain.current();
    deps.setCatalogue(applyEnabledModelIds(rows, enabledIds ?? cur.enabledModelIds, cur.modelSelectMode));
  };

  return {
    reloadCatalogue,

    onToggleModelEnabled(id: string) {
      const next = toggleModelEnabled(deps.models(), id, chain.current().modelSelectMode);
      if (!next) return;
      deps.setModels(next);
      void updatePrefs({ enabledModelIds: readyEnabledIds(next) });
    },

    onChangeModelSelectMode(mode: ModelSelectMode) {
      const next = rowsForSelectMode(deps.models(), mode);
      deps.setModels(next);
      void updatePrefs({
        modelSelectMode: mode,
        enabledModelIds: next.filter((r) => r.installed && r.enabled).map((r) => r.id),
      });
    },

    onToggleOfflineModel(on: boolean) {
      void updatePrefs({ offlineModelEnabled: on });
    },

    onChangeComputePreference(pref: ComputePreference) {
      void updatePrefs({ computePreference: pref });
      api
        .getHardwareInfo(pref)
        .then(deps.setHardware)
        .catch(() => {});
      showToast(pref === 'auto' ? '已切换为自动加速（优先 GPU，不可用时回退 CPU）' : '已切换为仅 CPU 推理模式');
    },

    onSaveCustomModelSource(url: string | null) {
      const clean = url ? url.trim().replace(/\/+$/, '') : '';
      void updatePrefs({ customModelSourceUrl: clean || null });
      showToast(clean ? '已保存自定义模型下载源' : '已重置为默认下载源');
    },

    async onRescanModels() {
      await chain.settled();
      try {
        await reloadCatalogue(api.rescanModels);
        showToast('已刷新本地离线模型目录');
      } catch {
        // A failed rescan shows nothing.
      }
    },

    async onDownloadModel(id: string) {
      deps.setDownloads((d) => without(d, id));
      // The back end reads the saved source address: let every earlier change reach the disk.
      await chain.settled();
      try {
        await api.downloadModel(id);
      } catch (e) {
        const text = errorText(e);
        if (text.includes('已取消')) return;
        deps.setDownloads((d) => {
          const last = d[id];
          if (last?.stage === 'error') return d;
          return {
            ...d,
            [id]: {
              modelId: id,
              downloadedBytes: last?.downloadedBytes ?? 0,
              totalBytes: last?.totalBytes ?? null,
              speedBytesPerSec: 0,
              stage: 'error',
              error: text,
            },
          };
        });
        showToast(`模型下载失败：${text}`);
      }
    },

    async onCancelModelDownload(id: string) {
      try {
        await api.cancelModelDownload(id);
      } catch (e) {
        showToast(errorText(e));
      }
    },

    async onInstallModelOffline(id: string) {
      const wasInstalled = deps.models().find((r) => r.id === id)?.installed ?? false;
      try {
        const path = await api.importOfflineModel(id);
        if (path === null) return;
        await reloadCatalogue(api.listModels);
        showToast(wasInstalled ? '已重新导入并替换模型包' : '安装完成，可按需勾选启用');
      } catch (e) {
        showToast(errorText(e));
      }
    },

    async onUninstallModel(id: string) {
      if (id === BASELINE_MODEL_ID) return;
      try {
        await api.uninstallModel(id);
        deps.setDownloads((d) => without(d, id));
        const ids = chain.current().enabledModelIds.filter((x) => x !== id);
        await reloadCatalogue(api.listModels, ids);
        void updatePrefs({ enabledModelIds: ids });
        showToast('已卸载本地模型');
      } catch (e) {
        showToast(errorText(e));
      }
    },

    /** Strict offline mode: every busy download is cancelled and the progress map emptied. */
    cancelBusyDownloads() {
      const busy = Object.values(deps.downloads())
        .filter((p) => isBusyStage(p.stage))
        .map((p) => p.modelId);
      deps.setDownloads(() => ({}));
      for (const id of busy) api.cancelModelDownload(id).catch(() => {});
    },
  };
}

export type ModelActions = ReturnType<typeof modelActions>;
