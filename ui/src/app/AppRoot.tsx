// The page's one root: it owns every piece of state for the life of the window, loads it when the
// window opens, serves the events and shortcuts, and hosts the workspaces and sheets.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import * as api from '../bridge/commands';
import { errorText } from '../bridge/transport';
import type {
  AppSettings,
  ActiveModelBackendInfo,
  DictGroup,
  DiscoveredTerm,
  DocRedactionResult,
  DocRestoreResult,
  ExportDirInfo,
  HardwareAccelerationInfo,
  MappingEntry,
  ModelDownloadProgress,
  OfflineModelInfo,
  QuickClipMode,
  RedactionProfileSummary,
  SecurityStatus,
  UpdateStatus,
} from '../bridge/types';
import { APP_VERSION_FALLBACK, DEFAULT_WHITELIST, SAMPLE_DICT_RAW, catalogueCopy, defaultSettings, sampleDocs } from '../shared/constants';
import type { RedactDoc } from '../shared/constants';
import { applyEnabledModelIds } from '../shared/models';
import { T } from '../shared/texts';
import { buildRestoreDemoDocs, type RestoreDoc } from '../restore/demo';
import { useTheme } from '../theme/theme';
import { Toast, useToast } from '../ui/toast';
import { DisclaimerGate, SheetPlaceholder, TourPlaceholder, WorkspacePlaceholder } from './Placeholders';
import { createPrefsChain } from './prefs_chain';
import { emptySecurityStatus } from './security';
import { SecurityWhitebox } from './SecurityWhitebox';
import { shortcutAction, type ShortcutAction, type Tab } from './shortcuts';
import { DISCLAIMER_VERSION, UPDATE_CHECK_DELAY_MS, defaultExportDirInfo, loadStartup } from './startup';
import { DisclaimerBar, StatusBar } from './StatusBar';
import { TitleBar } from './TitleBar';
import { UpdateBanner } from './UpdateBanner';

export type SettingsTab = 'models' | 'rules' | 'security';

interface Overlays {
  settings: SettingsTab | null;
  batchExport: boolean;
  discoverTerms: boolean;
  passphrase: 'export' | 'import' | null;
  disclaimerView: boolean;
  profileModal: 'create' | 'manage' | null;
  tour: boolean;
  walkthrough: boolean;
  security: boolean;
}

const NO_OVERLAYS: Overlays = {
  settings: null,
  batchExport: false,
  discoverTerms: false,
  passphrase: null,
  disclaimerView: false,
  profileModal: null,
  tour: false,
  walkthrough: false,
  security: false,
};

interface QuickClipState {
  open: boolean;
  mode: QuickClipMode;
  text: string;
  redactResult: DocRedactionResult | null;
  restoreResult: DocRestoreResult | null;
  cachedMappings: MappingEntry[];
}

export function osAttribute(userAgent: string): 'win' | 'mac' {
  return userAgent.toLowerCase().includes('windows') ? 'win' : 'mac';
}

export function AppRoot() {
  const { toast, showToast, hideToast } = useToast();

  // ---- navigation ----
  const [tab, setTab] = useState<Tab>('redact');

  // ---- redaction (the workspace fills these in) ----
  const [docs, setDocs] = useState<RedactDoc[]>([]);
  const [activeDocId, setActiveDocId] = useState<string | null>(null);
  const [resultsMap, setResultsMap] = useState<Record<string, DocRedactionResult>>({});
  const [globalMappings, setGlobalMappings] = useState<MappingEntry[]>([]);
  const [discoveredTerms, setDiscoveredTerms] = useState<DiscoveredTerm[]>([]);
  const [activeBackends, setActiveBackends] = useState<ActiveModelBackendInfo[]>([]);
  const [modelWarnings, setModelWarnings] = useState<string[]>([]);
  const [selectedMapping, setSelectedMapping] = useState<MappingEntry | null>(null);
  const [dismissedSecrets, setDismissedSecrets] = useState<Record<string, boolean>>({});
  const [clearedSnapshot, setClearedSnapshot] = useState<unknown>(null);
  const [sessionTerms, setSessionTerms] = useState<DictGroup[]>([]);
  const [autoDictTerms] = useState<Set<string>>(() => new Set());

  // ---- restore ----
  const [restoreDocs, setRestoreDocs] = useState<RestoreDoc[]>([]);
  const [activeRestoreId, setActiveRestoreId] = useState<string | null>(null);
  const [restoreResults, setRestoreResults] = useState<Record<string, DocRestoreResult>>({});

  // ---- dictionary ----
  const [activePackId, setActivePackId] = useState('default');
  const [activePack, setActivePack] = useState({ dictRaw: SAMPLE_DICT_RAW, whitelist: [...DEFAULT_WHITELIST] });
  const [defaultPack, setDefaultPack] = useState({ dictRaw: SAMPLE_DICT_RAW, whitelist: [...DEFAULT_WHITELIST] });
  const [packList, setPackList] = useState<RedactionProfileSummary[]>([
    { id: 'default', name: T.defaultPackName, isDefault: true, dictCount: 0, whitelistCount: DEFAULT_WHITELIST.length, updatedAt: '' },
  ]);

  // ---- preferences ----
  const [prefs, setPrefs] = useState<AppSettings>(defaultSettings);
  const prefsRef = useRef(prefs);
  prefsRef.current = prefs;
  const chain = useMemo(
    () =>
      createPrefsChain(defaultSettings(), api.saveSettings, (error) => showToast(T.prefsSaveFailed(error))),
    [showToast],
  );
  const updatePrefs = useCallback(
    (patch: Partial<AppSettings>) => {
      const run = chain.update(patch);
      setPrefs(chain.current());
      return run;
    },
    [chain],
  );

  // ---- models, update, security, export ----
  const [models, setModels] = useState<OfflineModelInfo[]>(catalogueCopy);
  const [downloads, setDownloads] = useState<Record<string, ModelDownloadProgress>>({});
  const [hardware, setHardware] = useState<HardwareAccelerationInfo | null>(null);
  const [appVersion, setAppVersion] = useState(APP_VERSION_FALLBACK);
  const [updateStatus, setUpdateStatus] = useState<UpdateStatus>({ kind: 'idle' });
  const [bannerDismissed, setBannerDismissed] = useState(false);
  const announcedRef = useRef<string | null>(null);
  const [installing, setInstalling] = useState(false);
  const installingRef = useRef(false);
  const [security, setSecurity] = useState<SecurityStatus>(emptySecurityStatus);
  const [exportDir, setExportDir] = useState<ExportDirInfo>(defaultExportDirInfo);

  // ---- quick clipboard ----
  const [quickClip, setQuickClip] = useState<QuickClipState>({
    open: false,
    mode: 'redact',
    text: '',
    redactResult: null,
    restoreResult: null,
    cachedMappings: [],
  });

  // ---- overlays ----
  const [overlays, setOverlays] = useState<Overlays>(NO_OVERLAYS);
  const [tourStep, setTourStep] = useState(0);
  const [isDraggingFile, setIsDraggingFile] = useState(false);
  const [loaded, setLoaded] = useState(false);
  const open = useCallback((patch: Partial<Overlays>) => setOverlays((o) => ({ ...o, ...patch })), []);

  useTheme(prefs.themeMode, loaded);

  const gateDue = loaded && prefs.acceptedDisclaimerVersion < DISCLAIMER_VERSION;

  // Latest values for handlers that outlive a render (events, timers, keys).
  const live = useRef({ docs, restoreDocs, resultsMap, tab, models });
  live.current = { docs, restoreDocs, resultsMap, tab, models };

  // ---- start-up ----
  useEffect(() => {
    document.body.setAttribute('data-os', osAttribute(navigator.userAgent));
    let alive = true;
    let timer: ReturnType<typeof setTimeout> | null = null;
    (async () => {
      try {
        const out = await loadStartup({ alive: () => alive, onHardware: setHardware });
        if (!out) return;
        const s = out.settings;
        chain.reset(s);
        setPrefs(s);
        if (out.security) setSecurity(out.security);
        if (!s.onboardingCompleted) {
          const samples = sampleDocs();
          setDocs(samples);
          setActiveDocId(samples[0].id);
        }
        setExportDir(out.exportDir);
        setAppVersion(out.appVersion);
        setUpdateStatus(out.updateStatus);
        if (out.updateStatus.kind === 'ready_to_install') announcedRef.current = out.updateStatus.version;
        if (out.models) setModels(out.models);
        setDefaultPack(out.defaultPack);
        setPackList(out.packList);
        setActivePackId(out.activePack.id);
        setActivePack({ dictRaw: out.activePack.dictRaw, whitelist: out.activePack.whitelist });
        timer = setTimeout(() => {
          const cur = chain.current();
          if (!alive || cur.strictOfflineMode || !cur.autoCheckUpdates) return;
          api.checkForUpdate(true).catch(() => {});
        }, UPDATE_CHECK_DELAY_MS);
      } finally {
        if (alive) setLoaded(true);
      }
    })();
    return () => {
      alive = false;
      if (timer) clearTimeout(timer);
    };
  }, [chain]);

  // ---- events ----
  const openQuickClip = useCallback((mode: QuickClipMode) => {
    setQuickClip((q) => ({ ...q, open: true, mode }));
  }, []);

  useEffect(() => {
    let gone = false;
    const offs: (() => void)[] = [];
    const keep = (p: Promise<() => void>) =>
      p.then((off) => (gone ? off() : offs.push(off))).catch(() => {});
    keep(
      api.onAppUpdateStatus((status) => {
        setUpdateStatus(status);
        if (status.kind === 'ready_to_install' && status.version !== announcedRef.current) {
          announcedRef.current = status.version;
          setBannerDismissed(false);
        }
      }),
    );
    keep(
      api.onModelDownloadProgress((p) => {
        if (p.stage === 'done' || p.stage === 'cancelled') {
          setDownloads((d) => {
            const next = { ...d };
            delete next[p.modelId];
            return next;
          });
          if (p.stage === 'done') {
            api
              .listModels()
              .then((rows) => {
                if (gone || !Array.isArray(rows) || rows.length === 0) return;
                const cur = chain.current();
                setModels(applyEnabledModelIds(rows, cur.enabledModelIds, cur.modelSelectMode));
              })
              .catch(() => {});
            showToast(T.modelInstalled);
          } else {
            showToast(T.modelDownloadCancelled);
          }
        } else {
          setDownloads((d) => ({ ...d, [p.modelId]: p }));
        }
      }),
    );
    keep(api.onQuickClipboardAction(openQuickClip));
    keep(
      api.onFileDrop((e) => {
        setIsDraggingFile(e.kind === 'over');
        // Routing the dropped paths into a queue belongs to the workspaces.
      }),
    );
    return () => {
      gone = true;
      offs.forEach((off) => off());
    };
  }, [chain, showToast, openQuickClip]);

  // ---- actions ----
  const switchTab = useCallback(
    (next: Tab) => {
      if (next === 'restore' && live.current.restoreDocs.length === 0 && live.current.docs.some((d) => d.selected)) {
        const demo = buildRestoreDemoDocs(live.current.docs, live.current.resultsMap, chain.current().rules.placeholderStyle);
        setRestoreDocs(demo);
        setActiveRestoreId(demo[0]?.id ?? null);
      }
      setTab(next);
    },
    [chain],
  );

  const installUpdate = useCallback(async () => {
    if (installingRef.current) return;
    installingRef.current = true;
    setInstalling(true);
    try {
      await api.installReadyUpdate();
      showToast(T.installing);
    } catch (e) {
      showToast(errorText(e));
    } finally {
      installingRef.current = false;
      setInstalling(false);
    }
  }, [showToast]);

  const wipeSession = useCallback(() => {
    setClearedSnapshot(null);
    setDocs([]);
    setRestoreDocs([]);
    setGlobalMappings([]);
    setResultsMap({});
    setRestoreResults({});
    setDiscoveredTerms([]);
    setActiveBackends([]);
    setModelWarnings([]);
    setActiveDocId(null);
    setActiveRestoreId(null);
    setSelectedMapping(null);
    setDismissedSecrets({});
    setSessionTerms([]);
    setQuickClip((q) => ({ ...q, cachedMappings: [] }));
    showToast(T.sessionWiped);
  }, [showToast]);

  const startOnboarding = useCallback(() => {
    setOverlays((o) => ({ ...o, settings: null, batchExport: false, discoverTerms: false, disclaimerView: false, security: false, tour: true }));
    setSelectedMapping(null);
    setTab('redact');
    setTourStep(1);
  }, []);

  const finishOnboarding = useCallback(() => {
    open({ tour: false });
    if (!chain.current().onboardingCompleted) void updatePrefs({ onboardingCompleted: true });
  }, [chain, open, updatePrefs]);

  const acceptDisclaimer = useCallback(async () => {
    const needsTour = !chain.current().onboardingCompleted;
    await updatePrefs({ acceptedDisclaimerVersion: DISCLAIMER_VERSION });
    if (needsTour) startOnboarding();
  }, [chain, updatePrefs, startOnboarding]);

  const refuseDisclaimer = useCallback(async () => {
    try {
      return await api.exitApp();
    } catch {
      return false;
    }
  }, []);

  const overlaysRef = useRef(overlays);
  overlaysRef.current = overlays;
  const toggleSecurity = useCallback(() => {
    const opening = !overlaysRef.current.security;
    // Opening shows the newest status; a failure keeps the one shown.
    if (opening) {
      api
        .getSecurityStatus()
        .then(setSecurity)
        .catch(() => {});
    }
    setOverlays((o) => ({ ...o, security: opening }));
  }, []);

  // Hooks for the workspaces: adding documents and copying/exporting are theirs.
  const addRedactDocuments = useCallback(() => {}, []);
  const addRestoreDocuments = useCallback(() => {}, []);
  const exportRestored = useCallback(() => {}, []);
  const copyActiveRedacted = useCallback(() => {}, []);
  const copyActiveRestored = useCallback(() => {
    const text = activeRestoreId ? restoreResults[activeRestoreId]?.restoredText : undefined;
    if (!text) return;
    api
      .writeClipboardText(text)
      .then(() => showToast(T.restoredCopied))
      .catch(() => {});
  }, [activeRestoreId, restoreResults, showToast]);

  // ---- keyboard ----
  const shortcutsBlocked =
    gateDue ||
    overlays.disclaimerView ||
    overlays.settings !== null ||
    overlays.batchExport ||
    overlays.discoverTerms ||
    overlays.passphrase !== null ||
    quickClip.open ||
    (overlays.tour && !gateDue);

  const runShortcut = useCallback(
    (action: ShortcutAction) => {
      switch (action) {
        case 'open-settings':
          return open({ settings: 'models' });
        case 'tab-redact':
          return switchTab('redact');
        case 'tab-restore':
          return switchTab('restore');
        case 'tab-dict':
          return switchTab('dict');
        case 'add-restore-docs':
          return addRestoreDocuments();
        case 'add-redact-docs':
          return addRedactDocuments();
        case 'open-export':
          return open({ batchExport: true });
        case 'export-restored':
          return exportRestored();
        case 'copy-redacted':
          return copyActiveRedacted();
        case 'copy-restored':
          return copyActiveRestored();
      }
    },
    [open, switchTab, addRestoreDocuments, addRedactDocuments, exportRestored, copyActiveRedacted, copyActiveRestored],
  );

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      const action = shortcutAction(e, {
        blocked: shortcutsBlocked,
        tab,
        tickedDocs: docs.filter((d) => d.selected).length,
        restoreDocs: restoreDocs.length,
      });
      if (!action) return;
      e.preventDefault();
      runShortcut(action);
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [shortcutsBlocked, tab, docs, restoreDocs, runShortcut]);

  // ---- layout ----
  const restoreFuzzy =
    restoreDocs.length === 0 ? null : Object.values(restoreResults).reduce((n, r) => n + (r.fuzzyCount || 0), 0);
  const bannerDue = updateStatus.kind === 'ready_to_install' && !bannerDismissed;
  const tickedCount = docs.filter((d) => d.selected).length;

  // Values later screens read; kept referenced here so the root stays their single owner.
  void [activeDocId, clearedSnapshot, sessionTerms, autoDictTerms, activeBackends, modelWarnings, discoveredTerms];
  void [activePack, defaultPack, packList, activePackId, models, downloads, hardware, appVersion, exportDir, isDraggingFile];
  void [setActiveDocId, setResultsMap, setGlobalMappings, setDiscoveredTerms, setActiveBackends, setModelWarnings];
  void [setDismissedSecrets, setSessionTerms, setRestoreResults, setActivePackId, setPackList, dismissedSecrets, selectedMapping];

  return (
    <div className={isDraggingFile ? 'app dragging' : 'app'} data-loaded={loaded ? 'true' : 'false'}>
      <Toast toast={toast} onHide={hideToast} />
      <TitleBar
        tab={tab}
        queueCount={docs.length}
        restoreFuzzy={restoreFuzzy}
        onTab={switchTab}
        onQuickClip={() => openQuickClip('redact')}
        onAddDocuments={addRedactDocuments}
        onStartOnboarding={startOnboarding}
        onOpenSettings={() => open({ settings: 'models' })}
      />
      {bannerDue && updateStatus.kind === 'ready_to_install' && (
        <UpdateBanner
          version={updateStatus.version}
          installing={installing}
          onInstall={() => void installUpdate()}
          onDismiss={() => setBannerDismissed(true)}
        />
      )}
      <main className="workspace" data-tab={tab}>
        {tab === 'redact' && <WorkspacePlaceholder title="批量脱敏" caption={docs.length > 0 ? `${docs.length} 份文档在队列中` : undefined} />}
        {tab === 'restore' && <WorkspacePlaceholder title="批量还原" caption={restoreDocs.length > 0 ? `${restoreDocs.length} 份待还原` : undefined} />}
        {tab === 'dict' && <WorkspacePlaceholder title="词库与白名单" />}
      </main>
      <DisclaimerBar onOpen={() => open({ disclaimerView: true })} />
      <StatusBar
        strictOffline={prefs.strictOfflineMode}
        sharedMapping={prefs.rules.sharedMapping}
        mappingCount={globalMappings.length}
        securityOpen={overlays.security}
        onToggleSecurity={toggleSecurity}
        onWipe={wipeSession}
      />

      {overlays.security && (
        <SecurityWhitebox
          strictOffline={prefs.strictOfflineMode}
          status={security}
          mappingCount={globalMappings.length}
          onClose={() => open({ security: false })}
          onOpenWalkthrough={() => open({ security: false, walkthrough: true })}
        />
      )}
      <SheetPlaceholder open={overlays.settings !== null} title="偏好设置" onClose={() => open({ settings: null })} />
      <SheetPlaceholder
        open={overlays.passphrase !== null}
        title={overlays.passphrase === 'import' ? '导入钥匙' : '设置 .qmap 还原钥匙口令'}
        onClose={() => open({ passphrase: null })}
      />
      <SheetPlaceholder open={overlays.batchExport} title={`批量脱敏导出 (${tickedCount} 份)`} onClose={() => open({ batchExport: false })} />
      <SheetPlaceholder
        open={quickClip.open}
        title="剪贴板速脱 / 速还"
        onClose={() => setQuickClip((q) => ({ ...q, open: false }))}
      />
      <SheetPlaceholder
        open={overlays.discoverTerms}
        title={`收纳本地模型新发现词 (${discoveredTerms.length})`}
        onClose={() => open({ discoverTerms: false })}
      />
      <DisclaimerGate
        key={gateDue ? 'gate' : overlays.disclaimerView ? 'view' : 'closed'}
        open={gateDue || overlays.disclaimerView}
        mode={gateDue ? 'gate' : 'view'}
        onAccept={acceptDisclaimer}
        onRefuse={refuseDisclaimer}
        onClose={() => open({ disclaimerView: false })}
      />
      {overlays.tour && !gateDue && (
        <TourPlaceholder step={tourStep} onStep={setTourStep} onComplete={finishOnboarding} onSkip={finishOnboarding} />
      )}
      <SheetPlaceholder open={overlays.walkthrough} title="10 秒本地脱敏原理演练" onClose={() => open({ walkthrough: false })} />
      <SheetPlaceholder
        open={overlays.profileModal !== null}
        title={overlays.profileModal === 'create' ? '新建项目 / 客户词库包' : '管理词库包'}
        onClose={() => open({ profileModal: null })}
      />
    </div>
  );
}
