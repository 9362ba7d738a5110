// What the window loads when it opens. Every request may fail; each failure has a fallback, so the
// page always opens with what it has.
import * as api from '../bridge/commands';
import { errorText } from '../bridge/transport';
import type {
  AppSettings,
  ExportDirInfo,
  HardwareAccelerationInfo,
  LoadedDictionaryProfile,
  OfflineModelInfo,
  RedactionProfileSummary,
  SecurityStatus,
  UpdateStatus,
} from '../bridge/types';
import { APP_VERSION_FALLBACK, DEFAULT_RULES, DEFAULT_WHITELIST, SAMPLE_DICT_RAW, defaultSettings } from '../shared/constants';
import { DT } from '../dict/dictionary_texts';
import { isDamagedPack } from '../dict/packs';
import { applyEnabledModelIds } from '../shared/models';
import { T } from '../shared/texts';
import type { PackTexts } from '../shared/pack_texts';
import type { PacksAtStart } from '../dict/usePacks';
import { defaultExportDirInfo } from '../settings/usePreferences';

/** The stored preferences over the page's defaults; `rules` are merged key by key. */
export function mergeSettings(stored: Partial<AppSettings> | null | undefined): AppSettings {
  const base = defaultSettings();
  if (!stored || typeof stored !== 'object') return base;
  const out = { ...base } as Record<string, unknown>;
  for (const key of Object.keys(base) as (keyof AppSettings)[]) {
    const v = stored[key];
    if (v !== undefined && v !== null) out[key] = v;
    else if (v === null && (key === 'customModelSourceUrl' || key === 'customExportDir')) out[key] = null;
  }
  out.rules = { ...DEFAULT_RULES, ...(stored.rules ?? {}) };
  out.version = 1;
  return out as unknown as AppSettings;
}

export interface StartupOutcome extends PacksAtStart {
  settings: AppSettings;
  security: SecurityStatus | null;
  exportDir: ExportDirInfo;
  appVersion: string;
  updateStatus: UpdateStatus;
  /** The catalogue with enabled flags applied, or null to keep the page's copy. */
  models: OfflineModelInfo[] | null;
  /**
   * Why a pack could not be read (a damaged pack file is set aside by the back end and listed,
   * marked, until the user deletes it): the page opens with its fallback but must say so, or the
   * user would take the fallback for their dictionary.
   */
  packErrors: string[];
}

type Settled<T> = { ok: true; value: T } | { ok: false; error: unknown };

async function settle<T>(p: Promise<T>): Promise<Settled<T>> {
  try {
    return { ok: true, value: await p };
  } catch (error) {
    return { ok: false, error };
  }
}

function failureText(r: Settled<unknown>): string[] {
  return r.ok ? [] : [errorText(r.error)];
}

export interface StartupHooks {
  /** False once the root has gone: nothing after the first eight requests then runs. */
  alive: () => boolean;
  onHardware: (info: HardwareAccelerationInfo) => void;
}

/** Steps 2 to 11 of opening the window; null when the root went away meanwhile. */
export async function loadStartup(hooks: StartupHooks): Promise<StartupOutcome | null> {
  const [settingsR, modelsR, legacyR, versionR, updateR, exportR, profilesR, securityR] = await Promise.all([
    settle(api.getSettings()),
    settle(api.listModels()),
    settle(api.loadDictionaryProfile()),
    settle(api.getAppVersion()),
    settle(api.getUpdateStatus()),
    settle(api.getExportDirInfo()),
    settle(api.listProfiles()),
    settle(api.getSecurityStatus()),
  ]);
  if (!hooks.alive()) return null;

  const settings = mergeSettings(settingsR.ok ? settingsR.value : null);

  api
    .getHardwareInfo(settings.computePreference)
    .then((info) => {
      if (hooks.alive()) hooks.onHardware(info);
    })
    .catch(() => {});

  const models =
    modelsR.ok && Array.isArray(modelsR.value) && modelsR.value.length > 0
      ? applyEnabledModelIds(modelsR.value, settings.enabledModelIds, settings.modelSelectMode)
      : null;

  let defaultPack: PackTexts = { dictRaw: SAMPLE_DICT_RAW, whitelist: [...DEFAULT_WHITELIST] };
  const legacy: LoadedDictionaryProfile | null = legacyR.ok ? legacyR.value : null;
  if (legacy?.exists) defaultPack = { dictRaw: legacy.dictRaw ?? '', whitelist: [...(legacy.whitelist ?? [])] };
  const storedDefault = await settle(api.getProfile('default'));
  if (!hooks.alive()) return null;
  if (storedDefault.ok && storedDefault.value?.updatedAt) {
    defaultPack = { dictRaw: storedDefault.value.dictRaw, whitelist: [...storedDefault.value.whitelist] };
  }

  const packList: RedactionProfileSummary[] =
    profilesR.ok && Array.isArray(profilesR.value) && profilesR.value.length > 0
      ? profilesR.value
      : [
          {
            id: 'default',
            name: T.defaultPackName,
            isDefault: true,
            dictCount: 0,
            whitelistCount: defaultPack.whitelist.length,
            updatedAt: '',
          },
        ];

  // A damaged dictionary.json or pack file is said, or the user would take the fallback for their
  // dictionary (the back end keeps the file aside before anything is written in its place).
  const packErrors = [
    ...failureText(legacyR),
    ...failureText(profilesR),
    ...failureText(storedDefault),
    ...packList.filter(isDamagedPack).map(DT.damagedNote),
  ];
  let activePack: PackTexts & { id: string } = { id: 'default', ...defaultPack };
  const wanted = settings.activeProfileId || 'default';
  if (wanted !== 'default' && packList.some((p) => p.id === wanted && !isDamagedPack(p))) {
    const pack = await settle(api.getProfile(wanted));
    if (!hooks.alive()) return null;
    if (pack.ok) activePack = { id: wanted, dictRaw: pack.value.dictRaw, whitelist: [...pack.value.whitelist] };
    else packErrors.push(...failureText(pack));
  }

  return {
    settings,
    security: securityR.ok ? securityR.value : null,
    exportDir: exportR.ok ? exportR.value : defaultExportDirInfo(),
    appVersion: versionR.ok ? versionR.value : APP_VERSION_FALLBACK,
    updateStatus: updateR.ok ? updateR.value : { kind: 'idle' },
    models,
    defaultPack,
    packList,
    activePack,
    packErrors: [...new Set(packErrors)],
  };
}

export const UPDATE_CHECK_DELAY_MS = 2000;
export const DISCLAIMER_VERSION = 1;
