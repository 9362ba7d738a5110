// The page's one root: it owns every piece of state for the life of the window, loads it when the
// window opens, serves the events and shortcuts, and hosts the workspaces and sheets. Each area's
// state lives in its own hook under ./state; the root composes them and renders the views.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import * as api from '../bridge/commands';
import { releaseHeld } from '../bridge/transport';
import type { DiscoveredTerm, DocRedactionResult, SecurityStatus } from '../bridge/types';
import { redactSettings } from '../redact/queue';
import { tickedCount } from '../redact/redaction_state';
import { RedactWorkspace } from '../redact/RedactWorkspace';
import type { RedactDoc } from '../shared/constants';
import { useTheme } from '../theme/theme';
import { Toast, useToast } from '../ui/toast';
import { DisclaimerSheet } from '../onboarding/DisclaimerSheet';
import { OnboardingTour } from '../onboarding/OnboardingTour';
import { TOUR_STEPS } from '../onboarding/tour_steps';
import { WalkthroughModal } from '../onboarding/WalkthroughModal';
import { QuickClipboardSheet } from '../quick/QuickClipboardSheet';
import { shortcutLabel } from '../shared/shortcut_label';
import { rebuildSettings } from '../shared/prefs_chain';
import { emptySecurityStatus } from './security';
import { SecurityWhitebox, type SecurityWhiteboxProps } from './SecurityWhitebox';
import { shortcutAction, type ShortcutAction, type Tab } from './shortcuts';
import { DISCLAIMER_VERSION, UPDATE_CHECK_DELAY_MS, loadStartup } from './startup';
import { createAreaStore, useAreaSelector, type AreaStore } from '../shared/area_store';
import { useBridgeEvent } from '../shared/bridge_event';
import { prependDictLines, useTermCapture } from '../dict/useTermCapture';
import { useModels } from '../settings/useModels';
import { usePacks } from '../dict/usePacks';
import { usePreferences } from '../settings/usePreferences';
import { QuickProvider, useQuickArea } from '../quick/useQuickClip';
import { RedactionProvider, useRedactionArea } from '../redact/useRedaction';
import { useMappingFile } from '../export/useMappingFile';
import { RestoreProvider, restoreBadge, sameBadge, useRestoreArea } from '../restore/useRestore';
import type { TableSource } from '../restore/live_restore';
import { useSettingsSheet } from '../settings/useSettingsSheet';
import { BatchExportSheet } from '../export/BatchExportSheet';
import { DiscoverTermsSheet } from '../export/DiscoverTermsSheet';
import { PassphraseSheet } from '../export/PassphraseSheet';
import { useExport } from '../export/useExport';
import { RestoreWorkspace } from '../restore/RestoreWorkspace';
import { useUpdates } from '../settings/useUpdates';
import { DictionaryPage } from '../dict/DictionaryPage';
import { activeSummary } from '../dict/packs';
import { ProfileModal } from '../dict/ProfileModal';
import { ProfileSwitcher } from '../dict/ProfileSwitcher';
import { SettingsSheet } from '../settings/SettingsSheet';
import { DisclaimerBar, StatusBar } from './StatusBar';
import { T } from '../shared/texts';
import { RT } from '../restore/restore_texts';
import { loadDocuments } from '../shared/load_report';
import { TitleBar } from './TitleBar';
import { UpdateBanner } from './UpdateBanner';

export type { SettingsTab } from '../settings/props';
import type { SettingsTab } from '../settings/props';

interface Overlays {
  settings: SettingsTab | null;
  batchExport: boolean;
  discoverTerms: boolean;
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
  disclaimerView: false,
  profileModal: null,
  tour: false,
  walkthrough: false,
  security: false,
};

const NO_DOCS: readonly RedactDoc[] = [];
const NO_RESULTS: Readonly<Record<string, DocRedactionResult>> = {};

type SecurityStore = AreaStore<SecurityStatus, SecurityStatus>;

/** The popover reads the status itself: a new status after every reply renders it alone. */
function LiveSecurityWhitebox({ store, ...rest }: { store: SecurityStore } & Omit<SecurityWhiteboxProps, 'status'>) {
  const status = useAreaSelector(store, (s) => s);
  return <SecurityWhitebox status={status} {...rest} />;
}

export function osAttribute(userAgent: string): 'win' | 'mac' {
  return userAgent.toLowerCase().includes('windows') ? 'win' : 'mac';
}

export function AppRoot() {
  const { toasts, showToast, hideToast } = useToast();
  const [tab, setTab] = useState<Tab>('redact');

  const preferences = usePreferences(showToast);
  const { prefs, chain, updatePrefs } = preferences;
  const [securityStore] = useState<SecurityStore>(() => createAreaStore((_, next) => next, emptySecurityStatus()));
  const redaction = useRedactionArea({
    showToast,
    chain,
    updatePrefs,
    securityStatus: securityStore.dispatch,
    autoAddTerms: (terms) => autoAddTerms(terms),
  });
  const { store: redactionStore, actions: redactionActions } = redaction;
  const queueCount = useAreaSelector(redactionStore, (s) => s.docs.length);
  const ledger = useAreaSelector(redactionStore, (s) => s.ledger);
  const autoDictTerms = useAreaSelector(redactionStore, (s) => s.autoDictTerms);
  const activeBackends = useAreaSelector(redactionStore, (s) => s.activeBackends);
  const discoveredTerms = useAreaSelector(redactionStore, (s) => s.discoveredTerms);
  const globalMappings = ledger.mappings;
  // The restore reads the session's ledger from the redaction area, as it is at each moment.
  const [tableSource] = useState<TableSource>(() => ({
    get: () => redactionStore.get().ledger,
    subscribe: redactionStore.subscribe,
  }));
  const restore = useRestoreArea(tableSource, { showToast, autoOpenFolder: prefs.autoOpenFolder });
  const { store: restoreStore, actions: restoreActions } = restore;
  const restoreTabBadge = useAreaSelector(restoreStore, restoreBadge, sameBadge);
  const mappingFile = useMappingFile({
    showToast,
    mappings: globalMappings,
    autoOpenFolder: prefs.autoOpenFolder,
    importTable: redactionActions.importTable,
  });
  const packs = usePacks({
    showToast,
    autoOpenFolder: () => chain.current().autoOpenFolder,
    autoDictTerms,
    setAutoDictTerms: redactionActions.setAutoTerms,
    onPackChanged: () => redactionActions.selectToken(null),
  });
  const models = useModels(chain, updatePrefs, showToast);
  const updates = useUpdates(showToast);
  preferences.deriveRef.current = (next, patch) =>
    rebuildSettings(next, patch, models.backEndCatalogue(), packs.currentPackId());
  const settingsView = useSettingsSheet(preferences, models, updates, packs, { autoDictTerms, activeBackends }, showToast);
  const { activePackId, activePack, defaultPack } = packs;
  // What every redaction sends besides its documents: the workspace's and the quick sheet's alike.
  const settings = useMemo(
    () =>
      redactSettings({
        isDefaultPack: activePackId === 'default',
        activePack,
        defaultPack,
        rules: prefs.rules,
        offlineModelEnabled: prefs.offlineModelEnabled,
        models: models.models,
        computePreference: prefs.computePreference,
      }),
    [activePackId, activePack, defaultPack, models.models, prefs.rules, prefs.offlineModelEnabled, prefs.computePreference],
  );
  const [loaded, setLoaded] = useState(false);
  const gateDue = loaded && prefs.acceptedDisclaimerVersion < DISCLAIMER_VERSION;
  const quick = useQuickArea(redactionStore, {
    appendGuardPrompt: prefs.appendGuardPrompt,
    placeholderStyle: prefs.rules.placeholderStyle,
    showToast,
    gateDue,
  });
  const quickOpen = useAreaSelector(quick.store, (s) => s.open);
  const { openQuickClip } = quick.actions;

  // ---- overlays ----
  const [overlays, setOverlays] = useState<Overlays>(NO_OVERLAYS);
  const [tourStep, setTourStep] = useState(0);
  const [isDraggingFile, setIsDraggingFile] = useState(false);
  const open = useCallback((patch: Partial<Overlays>) => setOverlays((o) => ({ ...o, ...patch })), []);

  useTheme(prefs.themeMode, loaded);

  // Latest values for handlers that outlive a render (events, timers, keys).
  const live = useRef({ tab });
  live.current = { tab };

  // ---- start-up ----
  const { resetPrefs, setExportDir } = preferences;
  const { loadSamples } = redactionActions;
  const { setHardware, setCatalogue } = models;
  const applyPacks = packs.applyStartup;
  const applyUpdates = updates.applyStartup;
  useEffect(() => {
    document.body.setAttribute('data-os', osAttribute(navigator.userAgent));
    let alive = true;
    let timer: ReturnType<typeof setTimeout> | null = null;
    (async () => {
      try {
        const out = await loadStartup({ alive: () => alive, onHardware: setHardware });
        if (!out) return;
        const s = out.settings;
        resetPrefs(s);
        if (out.security) securityStore.dispatch(out.security);
        if (!s.onboardingCompleted) loadSamples();
        setExportDir(out.exportDir);
        applyUpdates(out.appVersion, out.updateStatus);
        if (out.models) setCatalogue(out.models);
        applyPacks(out);
        // The user must not take the fallback for their dictionary: said until dismissed.
        if (out.packErrors.length > 0) {
          const [first, ...more] = out.packErrors;
          showToast(first, { failure: true, ...(more.length > 0 ? { details: more } : {}) });
        }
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
  }, [chain, resetPrefs, loadSamples, setExportDir, setHardware, setCatalogue, applyPacks, applyUpdates, showToast, securityStore]);

  // ---- term capture ----
  const capture = useTermCapture({
    packs,
    chain,
    updatePrefs,
    showToast,
    discoveredTerms: () => redactionStore.get().discoveredTerms,
    addSessionTerm: redactionActions.addSessionTerm,
    dropSessionTerm: redactionActions.dropSessionTerm,
    setSelectedMapping: redactionActions.selectToken,
  });
  const review = useMemo(
    () => ({
      onAddToWhitelist: capture.onAddToWhitelist,
      onSaveModelTermToDict: capture.onSaveModelTermToDict,
      onQuickAddSelectionTerm: capture.onQuickAddSelectionTerm,
      onQuickSessionRedactTerm: capture.onQuickSessionRedactTerm,
      onOpenDiscoverSheet: () => open({ discoverTerms: true }),
      onAddAllDiscovered: capture.onAddAllDiscovered,
    }),
    [capture, open],
  );
  // Discovered terms go to the top of the active pack and are marked as added automatically.
  const autoAddTerms = (terms: DiscoveredTerm[]) => {
    redactionActions.addAutoTerms(terms.map((t) => t.text));
    const cur = packs.currentPack();
    packs.storeActive({ ...cur, dictRaw: prependDictLines(terms, cur.dictRaw) });
  };
  // The export sheet shows and exports the queue as it is while it is open.
  const exportDocs = useAreaSelector(redactionStore, (s) => (overlays.batchExport ? s.docs : NO_DOCS));
  const exportResults = useAreaSelector(redactionStore, (s) => (overlays.batchExport ? s.results : NO_RESULTS));
  const exporter = useExport({
    showToast,
    docs: exportDocs,
    sheetOpen: overlays.batchExport,
    closeSheet: () => open({ batchExport: false }),
    redactNow: redactionActions.redactNow,
    choices: () => ({
      autoOpenFolder: chain.current().autoOpenFolder,
      rules: chain.current().rules,
      whitelist: settings.whitelist,
      scrubOfficeMetadata: chain.current().scrubOfficeMetadata,
    }),
    clearQueue: redactionActions.onClearQueue,
    ledger: () => redactionStore.get().ledger.mappings,
  });

  // Dropped files go to the queue of the tab in view; drops on the dictionary tab go to redaction.
  const { addLoaded: addRedactLoaded } = redactionActions;
  const { addLoaded: addRestoreLoaded } = restoreActions;
  useBridgeEvent(api.onFileDrop, (e) => {
    setIsDraggingFile(e.kind === 'over');
    if (e.kind !== 'drop' || e.paths.length === 0) return;
    // A load that fails as a whole still answers each file, named, with the cause.
    void loadDocuments(e.paths).then((results) => {
      if (results.length === 0) return;
      if (live.current.tab === 'restore') return addRestoreLoaded(results);
      setTab('redact');
      addRedactLoaded(results);
    });
  });

  // ---- actions ----
  const { loadDemo } = restoreActions;
  const demoFromQueue = useCallback(() => {
    const { docs, results } = redactionStore.get();
    loadDemo(docs, results, chain.current().rules.placeholderStyle);
  }, [redactionStore, chain, loadDemo]);

  const switchTab = useCallback(
    (next: Tab) => {
      const ticked = tickedCount(redactionStore.get()) > 0;
      if (next === 'restore' && restoreStore.get().docs.length === 0 && ticked) demoFromQueue();
      setTab(next);
    },
    [redactionStore, restoreStore, demoFromQueue],
  );

  const resetDemo = useCallback(() => {
    demoFromQueue();
    showToast(RT.demoReset);
  }, [demoFromQueue, showToast]);

  const wipeRedaction = redactionActions.wipe;
  const wipeRestore = restoreActions.wipe;
  const wipeQuick = quick.actions.wipe;
  const wipeExport = exporter.wipe;
  const wipeSession = useCallback(() => {
    wipeRedaction();
    wipeRestore();
    wipeQuick();
    wipeExport();
    void releaseHeld();
    showToast(T.sessionWiped);
  }, [wipeRedaction, wipeRestore, wipeQuick, wipeExport, showToast]);

  const goToRestoreDemo = useCallback(() => {
    open({ batchExport: false });
    demoFromQueue();
    setTab('restore');
  }, [open, demoFromQueue]);

  const { selectToken: setSelectedMapping } = redactionActions;
  const startOnboarding = useCallback(() => {
    setOverlays((o) => ({ ...o, settings: null, batchExport: false, discoverTerms: false, disclaimerView: false, security: false, tour: true }));
    setSelectedMapping(null);
    setTab('redact');
    setTourStep(0);
  }, [setSelectedMapping]);

  const finishOnboarding = useCallback(() => {
    open({ tour: false });
    if (!chain.current().onboardingCompleted) void updatePrefs({ onboardingCompleted: true });
  }, [chain, open, updatePrefs]);

  const walkthroughFromTour = useCallback(() => {
    finishOnboarding();
    open({ walkthrough: true });
  }, [finishOnboarding, open]);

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
        .then(securityStore.dispatch)
        .catch(() => {});
    }
    setOverlays((o) => ({ ...o, security: opening }));
  }, [securityStore]);

  const { onAddFiles: addRedactDocuments, onCopyRedacted: copyActiveRedacted } = redactionActions;
  const { addRestoreDocuments, exportRestored, copyActiveRestored } = restoreActions;

  const openModelSettings = useCallback(() => open({ settings: 'models' }), [open]);
  const toggleHighlightRestored = useCallback((on: boolean) => void updatePrefs({ highlightRestored: on }), [updatePrefs]);
  const { onSelectProfile, onDeleteDamagedProfile } = packs;
  const profileSwitcher = useMemo(
    () => (
      <ProfileSwitcher
        profiles={packs.packList}
        activeProfileId={packs.activePackId}
        onSelectProfile={(id) => void onSelectProfile(id)}
        onOpenCreate={() => open({ profileModal: 'create' })}
        onOpenManage={() => open({ profileModal: 'manage' })}
        onDeleteDamaged={(id) => void onDeleteDamagedProfile(id)}
        testIdPrefix="profile"
      />
    ),
    [packs.packList, packs.activePackId, onSelectProfile, onDeleteDamagedProfile, open],
  );
  const openBatchExport = useCallback(() => open({ batchExport: true }), [open]);

  // ---- keyboard ----
  const shortcutsBlocked =
    gateDue ||
    overlays.disclaimerView ||
    overlays.settings !== null ||
    overlays.batchExport ||
    overlays.discoverTerms ||
    mappingFile.passphrase !== null ||
    quickOpen ||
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
          return void addRedactDocuments();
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
        tickedDocs: tickedCount(redactionStore.get()),
        restoreDocs: restoreStore.get().docs.length,
      });
      if (!action) return;
      e.preventDefault();
      runShortcut(action);
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [shortcutsBlocked, tab, redactionStore, restoreStore, runShortcut]);

  // ---- layout ----
  const { updateStatus } = updates;

  return (
    <RedactionProvider area={redaction} settings={settings} autoAddModelTerms={prefs.autoAddModelTerms}>
    <RestoreProvider area={restore}>
    <QuickProvider area={quick} settings={settings}>
    <div className={isDraggingFile ? 'app dragging' : 'app'} data-loaded={loaded ? 'true' : 'false'}>
      <Toast toasts={toasts} onHide={hideToast} />
      <TitleBar
        tab={tab}
        queueCount={queueCount}
        restoreBadge={restoreTabBadge}
        onTab={switchTab}
        onQuickClip={() => void openQuickClip('redact')}
        onAddDocuments={() => void addRedactDocuments()}
        onStartOnboarding={startOnboarding}
        onOpenSettings={() => open({ settings: 'models' })}
      />
      {updates.bannerDue && updateStatus.kind === 'ready_to_install' && (
        <UpdateBanner
          version={updateStatus.version}
          installing={updates.installing}
          onInstall={() => void updates.installUpdate()}
          onDismiss={updates.dismissBanner}
        />
      )}
      <main className="workspace" data-tab={tab}>
        {tab === 'redact' && (
          <RedactWorkspace
            rules={prefs.rules}
            offlineModelEnabled={prefs.offlineModelEnabled}
            models={models.models}
            autoAddModelTerms={prefs.autoAddModelTerms}
            appendGuardPrompt={prefs.appendGuardPrompt}
            isDraggingFile={isDraggingFile}
            profileSwitcher={profileSwitcher}
            review={review}
            onOpenModelSettings={openModelSettings}
            onOpenBatchExport={openBatchExport}
          />
        )}
        {tab === 'restore' && (
          <RestoreWorkspace
            highlightRestored={prefs.highlightRestored}
            isDraggingFile={isDraggingFile}
            onResetDemoDocs={resetDemo}
            onImportKey={mappingFile.openImportKey}
            onExportKey={mappingFile.openExportKey}
            onToggleHighlightRestored={toggleHighlightRestored}
          />
        )}
        {tab === 'dict' && (
          <DictionaryPage
            dictRaw={packs.activePack.dictRaw}
            autoDictTerms={autoDictTerms}
            whitelist={packs.activePack.whitelist}
            placeholderStyle={prefs.rules.placeholderStyle}
            profiles={packs.packList}
            activeProfileId={packs.activePackId}
            onSelectProfile={(id) => void packs.onSelectProfile(id)}
            onOpenCreateProfile={() => open({ profileModal: 'create' })}
            onOpenManageProfile={() => open({ profileModal: 'manage' })}
            onDeleteDamagedProfile={(id) => void packs.onDeleteDamagedProfile(id)}
            onChangeDictRaw={packs.onChangeDictRaw}
            onClearAutoDictTerms={packs.onClearAutoDictTerms}
            onExportToml={() => void packs.onExportToml()}
            onImportToml={() => void packs.onImportToml()}
            onResetDefault={packs.onResetDefault}
            onAddWhitelist={packs.onAddWhitelist}
            onRemoveWhitelist={packs.onRemoveWhitelist}
          />
        )}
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
        <LiveSecurityWhitebox
          store={securityStore}
          strictOffline={prefs.strictOfflineMode}
          mappingCount={globalMappings.length}
          onClose={() => open({ security: false })}
          onOpenWalkthrough={() => open({ security: false, walkthrough: true })}
        />
      )}
      <SettingsSheet
        open={overlays.settings !== null}
        initialTab={overlays.settings ?? 'models'}
        onClose={() => open({ settings: null })}
        {...settingsView}
      />
      <PassphraseSheet
        open={mappingFile.passphrase !== null}
        mode={mappingFile.passphrase ?? 'import'}
        onClose={mappingFile.closePassphrase}
        onConfirm={(p) => void mappingFile.confirmPassphrase(p)}
      />
      <BatchExportSheet
        open={overlays.batchExport}
        docs={exportDocs}
        resultsMap={exportResults}
        scrubOfficeMetadata={prefs.scrubOfficeMetadata}
        metadataSummaries={exporter.metadataSummaries}
        metadataListing={exporter.metadataListing}
        withQmap={exporter.withQmap}
        password={exporter.password}
        busy={exporter.busy}
        onWithQmap={exporter.setWithQmap}
        onPassword={exporter.setPassword}
        onToggleScrubOfficeMetadata={(on) => void updatePrefs({ scrubOfficeMetadata: on })}
        onClose={() => open({ batchExport: false })}
        onConfirmExport={(qmap, pass) => void exporter.confirmExport(qmap, pass)}
        onGoToRestoreDemo={goToRestoreDemo}
      />
      <QuickClipboardSheet shortcutLabel={shortcutLabel(prefs.globalShortcut, navigator.userAgent)} />
      <DiscoverTermsSheet
        open={overlays.discoverTerms}
        terms={discoveredTerms}
        onClose={() => open({ discoverTerms: false })}
        onConfirmAdd={(terms) => {
          capture.onAddDiscovered(terms);
          open({ discoverTerms: false });
        }}
      />
      <DisclaimerSheet
        open={gateDue || overlays.disclaimerView}
        mode={gateDue ? 'gate' : 'view'}
        onAccept={acceptDisclaimer}
        onDisagree={refuseDisclaimer}
        onClose={() => open({ disclaimerView: false })}
      />
      <OnboardingTour
        open={overlays.tour && !gateDue}
        steps={TOUR_STEPS}
        step={tourStep}
        onStep={setTourStep}
        onComplete={finishOnboarding}
        onSkip={finishOnboarding}
        onOpenWalkthrough={walkthroughFromTour}
      />
      <WalkthroughModal open={overlays.walkthrough} onClose={() => open({ walkthrough: false })} />
      <ProfileModal
        mode={overlays.profileModal}
        activeProfile={activeSummary(packs.packList, packs.activePackId)}
        onClose={() => open({ profileModal: null })}
        onCreate={packs.onCreateProfile}
        onRename={packs.onRenameProfile}
        onDelete={packs.onDeleteProfile}
        onExportJson={packs.onExportProfileJson}
        onImportJson={packs.onImportProfileJson}
      />
    </div>
    </QuickProvider>
    </RestoreProvider>
    </RedactionProvider>
  );
}
