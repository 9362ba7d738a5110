// What the 脱敏与还原 and 安全与数据 tabs do: preference switches, strict offline mode, the update
// check, the export folder, the models folder and the department lexicon export.
import * as api from '../bridge/commands';
import { errorText } from '../bridge/transport';
import type { AppSettings, ExportDirInfo, PlaceholderStyle, ThemeMode, UpdateStatus } from '../bridge/types';
import type { ShowToast } from '../ui/toast';
import type { PrefsChain } from '../shared/prefs_chain';

export interface SettingsActionDeps {
  chain: PrefsChain;
  updatePrefs: (patch: Partial<AppSettings>) => Promise<void>;
  showToast: ShowToast;
  /** Strict offline mode switched on: cancel busy downloads and empty the progress map. */
  cancelBusyDownloads: () => void;
  setUpdateStatus: (s: UpdateStatus) => void;
  /** A manual check shows the banner again for whatever it finds. */
  clearBannerDismissal: () => void;
  announceVersion: (version: string) => void;
  exportDir: () => ExportDirInfo;
  setExportDir: (info: ExportDirInfo) => void;
  /** The active pack's texts and the model-added terms, for the department lexicon export. */
  lexicon: () => { dictRaw: string; whitelist: string[]; autoDictTerms: string[] };
}

export const SETTINGS_TOML_FILE = '栖砚文档脱敏专家_处室配置.toml';

export function settingsActions(deps: SettingsActionDeps) {
  const { chain, updatePrefs, showToast } = deps;

  const refreshExportDir = async (toast: (dir: string) => string) => {
    const info = await api.getExportDirInfo();
    deps.setExportDir(info);
    showToast(toast(info.effectiveDir));
  };

  return {
    onToggleStrictOffline(on: boolean) {
      void updatePrefs({ strictOfflineMode: on });
      if (on) deps.cancelBusyDownloads();
      showToast(on ? '已开启严格纯离线模式' : '已关闭严格纯离线模式');
    },

    async onCheckForUpdate() {
      await chain.settled();
      if (chain.current().strictOfflineMode) {
        deps.setUpdateStatus({ kind: 'blocked_by_offline_mode' });
        showToast('当前已开启严格纯离线模式，已禁用更新检查');
        return;
      }
      deps.clearBannerDismissal();
      try {
        const status = await api.checkForUpdate(true);
        deps.setUpdateStatus(status);
        if (status.kind === 'up_to_date') showToast('当前已是最新版本');
        else if (status.kind === 'ready_to_install') {
          deps.announceVersion(status.version);
          showToast(`发现新版本 v${status.version} 并已下载就绪`);
        } else if (status.kind === 'error') showToast(status.message);
      } catch (e) {
        const text = errorText(e);
        deps.setUpdateStatus({ kind: 'error', message: text });
        showToast(`检查更新失败：${text}`);
      }
    },

    onToggleAutoCheckUpdates(on: boolean) {
      void updatePrefs({ autoCheckUpdates: on });
      showToast(on ? '已开启启动时自动检测更新' : '已关闭启动时自动检测更新');
    },

    onToggleGlobalShortcut(on: boolean) {
      void updatePrefs({ globalShortcutEnabled: on });
      showToast(on ? '已开启全局快捷键唤起剪贴板速脱' : '已关闭全局快捷键');
    },

    onChangePlaceholderStyle(style: PlaceholderStyle) {
      void updatePrefs({ rules: { ...chain.current().rules, placeholderStyle: style } });
    },
    onToggleAutoAddModelTerms(on: boolean) {
      void updatePrefs({ autoAddModelTerms: on });
    },
    onToggleAppendGuard(on: boolean) {
      void updatePrefs({ appendGuardPrompt: on });
    },
    onToggleAutoOpenFolder(on: boolean) {
      void updatePrefs({ autoOpenFolder: on });
    },
    onChangeThemeMode(mode: ThemeMode) {
      void updatePrefs({ themeMode: mode });
    },

    async onOpenExportDir() {
      try {
        const path = await api.openExportDir();
        showToast(`已打开导出目录：${path}`);
      } catch (e) {
        showToast(errorText(e));
      }
    },

    async onChangeExportDir() {
      try {
        const path = await api.pickExportFolder(deps.exportDir().effectiveDir);
        if (!path) return;
        await updatePrefs({ customExportDir: path });
        await refreshExportDir((dir) => `已更新默认导出目录：${dir}`);
      } catch (e) {
        showToast(errorText(e));
      }
    },

    async onResetExportDir() {
      try {
        await updatePrefs({ customExportDir: null });
        await refreshExportDir((dir) => `已恢复默认导出目录：${dir}`);
      } catch (e) {
        showToast(errorText(e));
      }
    },

    async onOpenModelsDir() {
      try {
        const path = await api.openModelsDir();
        showToast(`已打开模型目录：${path}`);
      } catch {
        // Opening the models folder shows nothing on failure.
      }
    },

    async onExportDepartmentToml() {
      const l = deps.lexicon();
      try {
        const path = await api.exportDepartmentToml({
          whitelist: l.whitelist,
          dictRaw: l.dictRaw,
          autoDictTerms: l.autoDictTerms,
          filename: SETTINGS_TOML_FILE,
          autoOpenFolder: chain.current().autoOpenFolder,
        });
        showToast(`已导出配置包：${path}`);
      } catch {
        // The export shows nothing on failure.
      }
    },
  };
}

export type SettingsActions = ReturnType<typeof settingsActions>;
