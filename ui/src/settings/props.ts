// What the settings sheet is given: the values it shows and the handlers behind its controls.
import type {
  ActiveModelBackendInfo,
  ComputePreference,
  ExportDirInfo,
  HardwareAccelerationInfo,
  ModelDownloadProgress,
  ModelSelectMode,
  OfflineModelInfo,
  PlaceholderStyle,
  ThemeMode,
  UpdateStatus,
} from '../bridge/types';

export type SettingsTab = 'models' | 'rules' | 'security';

export interface SettingsValues {
  open: boolean;
  initialTab: SettingsTab;
  strictOfflineMode: boolean;
  customModelSourceUrl: string | null;
  offlineModelEnabled: boolean;
  modelSelectMode: ModelSelectMode;
  computePreference: ComputePreference;
  hardwareInfo: HardwareAccelerationInfo | null;
  models: OfflineModelInfo[];
  activeInferenceBackends: readonly ActiveModelBackendInfo[];
  downloadProgressMap: Record<string, ModelDownloadProgress>;
  placeholderStyle: PlaceholderStyle;
  autoAddModelTerms: boolean;
  appendGuardPrompt: boolean;
  autoOpenFolder: boolean;
  exportDirInfo: ExportDirInfo;
  themeMode: ThemeMode;
  appVersion: string;
  autoCheckUpdates: boolean;
  updateStatus: UpdateStatus;
  installingUpdate: boolean;
  globalShortcutEnabled: boolean;
  globalShortcut: string;
}

export interface SettingsHandlers {
  onClose: () => void;
  onToggleStrictOffline: (on: boolean) => void;
  onToggleAutoCheckUpdates: (on: boolean) => void;
  onCheckForUpdate: () => void;
  onInstallReadyUpdate: () => void;
  onSaveCustomModelSource: (url: string | null) => void;
  onRescanModels: () => void;
  onToggleOfflineModel: (on: boolean) => void;
  onChangeModelSelectMode: (mode: ModelSelectMode) => void;
  onChangeComputePreference: (pref: ComputePreference) => void;
  onToggleModelEnabled: (id: string) => void;
  onDownloadModel: (id: string) => void;
  onCancelModelDownload: (id: string) => void;
  onInstallModelOffline: (id: string) => void;
  onUninstallModel: (id: string) => void;
  onChangePlaceholderStyle: (style: PlaceholderStyle) => void;
  onToggleAutoAddModelTerms: (on: boolean) => void;
  onToggleAppendGuard: (on: boolean) => void;
  onToggleAutoOpenFolder: (on: boolean) => void;
  onToggleGlobalShortcut: (on: boolean) => void;
  onOpenExportDir: () => void;
  onChangeExportDir: () => void;
  onResetExportDir: () => void;
  onChangeThemeMode: (mode: ThemeMode) => void;
  onOpenModelsDir: () => void;
  onExportDepartmentToml: () => void;
}

export type SettingsSheetProps = SettingsValues & SettingsHandlers;
