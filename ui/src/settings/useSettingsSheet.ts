// The settings sheet's values and handlers, composed from the areas that own them.
import { useMemo, useRef } from 'react';
import type { SettingsHandlers, SettingsValues } from './props';
import type { ShowToast } from '../ui/toast';
import { settingsActions } from './settings_actions';
import type { Models } from './useModels';
import type { Packs } from '../dict/usePacks';
import type { Preferences } from './usePreferences';
import type { ActiveModelBackendInfo } from '../bridge/types';
import type { Updates } from './useUpdates';

export type SettingsView = Omit<SettingsValues, 'open' | 'initialTab'> & Omit<SettingsHandlers, 'onClose'>;

export function useSettingsSheet(
  preferences: Preferences,
  models: Models,
  updates: Updates,
  packs: Packs,
  redaction: { autoDictTerms: ReadonlySet<string>; activeBackends: readonly ActiveModelBackendInfo[] },
  showToast: ShowToast,
): SettingsView {
  const { prefs, chain, updatePrefs, exportDir, setExportDir } = preferences;
  const { actions } = models;
  const { setUpdateStatus, clearDismissal, announce, installUpdate } = updates;

  // What the handlers read at the moment they run.
  const now = { exportDir, pack: packs.activePack, autoDictTerms: redaction.autoDictTerms };
  const live = useRef(now);
  live.current = now;

  const handlers = useMemo(
    () =>
      settingsActions({
        chain,
        updatePrefs,
        showToast,
        cancelBusyDownloads: actions.cancelBusyDownloads,
        setUpdateStatus,
        clearBannerDismissal: clearDismissal,
        announceVersion: announce,
        exportDir: () => live.current.exportDir,
        setExportDir,
        lexicon: () => ({
          dictRaw: live.current.pack.dictRaw,
          whitelist: live.current.pack.whitelist,
          autoDictTerms: [...live.current.autoDictTerms],
        }),
      }),
    [chain, updatePrefs, showToast, actions, setUpdateStatus, clearDismissal, announce, setExportDir, live],
  );

  return {
    strictOfflineMode: prefs.strictOfflineMode,
    customModelSourceUrl: prefs.customModelSourceUrl,
    offlineModelEnabled: prefs.offlineModelEnabled,
    modelSelectMode: prefs.modelSelectMode,
    computePreference: prefs.computePreference,
    hardwareInfo: models.hardware,
    models: models.models,
    activeInferenceBackends: redaction.activeBackends,
    downloadProgressMap: models.downloads,
    placeholderStyle: prefs.rules.placeholderStyle,
    autoAddModelTerms: prefs.autoAddModelTerms,
    appendGuardPrompt: prefs.appendGuardPrompt,
    autoOpenFolder: prefs.autoOpenFolder,
    exportDirInfo: exportDir,
    themeMode: prefs.themeMode,
    appVersion: updates.appVersion,
    autoCheckUpdates: prefs.autoCheckUpdates,
    updateStatus: updates.updateStatus,
    installingUpdate: updates.installing,
    globalShortcutEnabled: prefs.globalShortcutEnabled,
    globalShortcut: prefs.globalShortcut,
    ...handlers,
    onInstallReadyUpdate: () => void installUpdate(),
    onSaveCustomModelSource: actions.onSaveCustomModelSource,
    onRescanModels: () => void actions.onRescanModels(),
    onToggleOfflineModel: actions.onToggleOfflineModel,
    onChangeModelSelectMode: actions.onChangeModelSelectMode,
    onChangeComputePreference: actions.onChangeComputePreference,
    onToggleModelEnabled: actions.onToggleModelEnabled,
    onDownloadModel: (id) => void actions.onDownloadModel(id),
    onCancelModelDownload: (id) => void actions.onCancelModelDownload(id),
    onInstallModelOffline: (id) => void actions.onInstallModelOffline(id),
    onUninstallModel: (id) => void actions.onUninstallModel(id),
    onCheckForUpdate: () => void handlers.onCheckForUpdate(),
    onOpenExportDir: () => void handlers.onOpenExportDir(),
    onChangeExportDir: () => void handlers.onChangeExportDir(),
    onResetExportDir: () => void handlers.onResetExportDir(),
    onOpenModelsDir: () => void handlers.onOpenModelsDir(),
    onExportDepartmentToml: () => void handlers.onExportDepartmentToml(),
  };
}
