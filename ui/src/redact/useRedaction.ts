// The redaction area: its store (the pure reducer of redact/redaction_state.ts), the live
// redaction over it, and the handlers with effects — the file dialog, the clipboard, toasts, the
// rule switches. The root creates the area once (`useRedactionArea`) and hands it to
// `RedactionProvider`; views read what they show through `useRedaction(select)` and act through
// `useRedactionActions()`. Nothing here renders the root again on a keystroke.
import { createContext, createElement, useContext, useEffect, useRef, useState, type ReactNode } from 'react';
import * as api from '../bridge/commands';
import { errorText } from '../bridge/transport';
import type { AppSettings, BatchRedactionOutput, LoadResult, MappingEntry, RuleConfig } from '../bridge/types';
import { createLiveRedaction, type LiveRedaction, type LiveRedactionHooks } from './live_redaction';
import { docsFromLoad, guardLine, pasteDocId, type RedactSettings } from './queue';
import { RDT } from './redact_texts';
import { loadDocuments, loadReport } from '../shared/load_report';
import {
  INITIAL_REDACTION,
  activeDoc,
  activeResult,
  redactionReducer,
  type RedactionAction,
  type RedactionState,
} from './redaction_state';
import { sampleDocs, type RedactDoc } from '../shared/constants';
import type { ShowToast } from '../ui/toast';
import type { PrefsChain } from '../shared/prefs_chain';
import { createAreaStore, useAreaSelector, type AreaStore } from '../shared/area_store';

export type RuleKey = 'orgPerson' | 'contact' | 'amount' | 'tech' | 'sharedMapping';

export type RedactionStore = AreaStore<RedactionState, RedactionAction>;

export interface RedactionDeps extends LiveRedactionHooks {
  showToast: ShowToast;
  chain: PrefsChain;
  updatePrefs: (patch: Partial<AppSettings>) => Promise<void>;
}

/** The area's handlers; every one keeps its identity for the life of the window. */
export interface RedactionActions {
  addLoaded(results: readonly LoadResult[]): void;
  onAddFiles(): Promise<void>;
  onAddBlankDoc(): void;
  onPasteQuickRedact(): Promise<void>;
  onLoadSampleDocs(): void;
  /** The samples of the first start: no toast. */
  loadSamples(): void;
  onRemoveDoc(id: string): void;
  onClearQueue(): void;
  onUpdateDocContent(id: string, content: string): void;
  onConvertOfficeToPlainText(id: string): void;
  onToggleDocSelected(id: string): void;
  onToggleSelectAll(): void;
  onSelectDoc(id: string): void;
  onDismissSecret(id: string): void;
  onToggleRule(key: RuleKey): void;
  onToggleAppendGuard(on: boolean): void;
  onCopyRedacted(): void;
  onCopyOriginal(): void;
  selectToken(m: MappingEntry | null): void;
  /** A table read from a mapping file joins the session's ledger. */
  importTable(entries: readonly MappingEntry[]): void;
  addSessionTerm(term: string): void;
  dropSessionTerm(term: string): void;
  addAutoTerms(texts: readonly string[]): void;
  setAutoTerms(texts: ReadonlySet<string>): void;
  /** 阅后即焚: every document, result and mapping of the session; the automatic terms stay. */
  wipe(): void;
  /** Redacts `docs` afresh as the newest call and answers its reply. */
  redactNow(docs: readonly RedactDoc[]): Promise<BatchRedactionOutput>;
}

export interface RedactionArea {
  store: RedactionStore;
  actions: RedactionActions;
  live: LiveRedaction;
}

function redactionActions(store: RedactionStore, deps: () => RedactionDeps, live: LiveRedaction): RedactionActions {
  const dispatch = (a: RedactionAction) => store.dispatch(a);
  const toast: ShowToast = (...args) => deps().showToast(...args);
  // Two documents made in the same millisecond would share a "paste_" id.
  let lastMs = 0;
  const nowMs = () => (lastMs = Math.max(Date.now(), lastMs + 1));

  // One toast for the whole load: the files that came in, and below, each that did not and why.
  const addLoaded = (results: readonly LoadResult[]) => {
    const loaded = docsFromLoad(results, nowMs());
    if (loaded.docs.length > 0) dispatch({ type: 'added', docs: loaded.docs });
    const report = loadReport(
      { loaded: loaded.docs.length, failures: loaded.errors, notes: loaded.warnings },
      RDT.imported,
    );
    if (report) toast(report.message, report.options);
  };

  return {
    addLoaded,
    async onAddFiles() {
      let paths: string[];
      try {
        paths = await api.pickDocumentPaths();
      } catch (e) {
        return toast(errorText(e), { failure: true });
      }
      if (paths.length > 0) addLoaded(await loadDocuments(paths));
    },
    onAddBlankDoc: () => dispatch({ type: 'blankAdded', id: pasteDocId(nowMs()) }),
    async onPasteQuickRedact() {
      let text = '';
      try {
        text = (await api.readClipboardText()) ?? '';
      } catch {
        text = '';
      }
      dispatch({ type: 'clipboardAdded', id: pasteDocId(nowMs()), text });
      toast(text.trim() ? RDT.clipboardRead : RDT.clipboardEmpty);
    },
    onLoadSampleDocs() {
      const samples = sampleDocs();
      dispatch({ type: 'samplesLoaded', docs: samples });
      toast(RDT.samplesLoaded(samples.length));
    },
    loadSamples: () => dispatch({ type: 'samplesLoaded', docs: sampleDocs() }),
    onRemoveDoc: (id) => dispatch({ type: 'removed', id }),
    onClearQueue() {
      const count = store.get().docs.length;
      dispatch({ type: 'queueCleared' });
      const snapshot = store.get().cleared;
      if (count === 0 || !snapshot) return;
      toast(RDT.cleared(count), {
        actionLabel: RDT.undo,
        durationMs: 5000,
        action: () => {
          // Anything added since the clear dropped the snapshot: undo then does nothing.
          if (store.get().cleared !== snapshot) return;
          dispatch({ type: 'clearUndone', snapshot });
          toast(RDT.restored(snapshot.docs.length));
        },
      });
    },
    onUpdateDocContent: (id, content) => dispatch({ type: 'contentEdited', id, content }),
    onConvertOfficeToPlainText(id) {
      dispatch({ type: 'convertedToPlain', id });
      toast(RDT.convertedToPlain);
    },
    onToggleDocSelected: (id) => dispatch({ type: 'tickToggled', id }),
    onToggleSelectAll: () => dispatch({ type: 'allTicksToggled' }),
    onSelectDoc: (id) => dispatch({ type: 'docSelected', id }),
    onDismissSecret: (id) => dispatch({ type: 'secretDismissed', id }),
    onToggleRule(key) {
      const rules: RuleConfig = deps().chain.current().rules;
      void deps().updatePrefs({ rules: { ...rules, [key]: !rules[key] } });
    },
    onToggleAppendGuard: (on) => void deps().updatePrefs({ appendGuardPrompt: on }),
    onCopyRedacted() {
      const result = activeResult(store.get());
      if (!result) return;
      const prefs = deps().chain.current();
      const guard = prefs.appendGuardPrompt;
      api
        .writeClipboardText(result.redactedText + (guard ? guardLine(prefs.rules.placeholderStyle) : ''))
        .then(() => toast(guard ? RDT.copiedWithGuard : RDT.copied))
        .catch(() => {});
    },
    onCopyOriginal() {
      const doc = activeDoc(store.get());
      if (!doc) return;
      api
        .writeClipboardText(doc.content)
        .then(() => toast(RDT.copiedOriginal))
        .catch(() => {});
    },
    selectToken: (mapping) => dispatch({ type: 'tokenSelected', mapping }),
    importTable: (entries) => dispatch({ type: 'tableImported', entries }),
    addSessionTerm: (term) => dispatch({ type: 'sessionTermAdded', term }),
    dropSessionTerm: (term) => dispatch({ type: 'sessionTermDropped', term }),
    addAutoTerms: (texts) => dispatch({ type: 'autoTermsAdded', texts }),
    setAutoTerms: (texts) => dispatch({ type: 'autoTermsSet', texts }),
    wipe: () => dispatch({ type: 'wiped' }),
    redactNow: (docs) => live.redactNow(docs),
  };
}

/** The area for the life of the root; `deps` may change, the area and its handlers do not. */
export function useRedactionArea(deps: RedactionDeps): RedactionArea {
  const latest = useRef(deps);
  latest.current = deps;
  const [area] = useState<RedactionArea>(() => {
    const store = createAreaStore(redactionReducer, INITIAL_REDACTION);
    const live = createLiveRedaction(store, () => latest.current);
    return { store, live, actions: redactionActions(store, () => latest.current, live) };
  });
  // Replies that arrive after the root has gone are dropped.
  useEffect(() => () => area.live.dispose(), [area]);
  return area;
}

const AreaContext = createContext<RedactionArea | null>(null);

export interface RedactionProviderProps {
  area: RedactionArea;
  /** What redaction depends on besides the queue; a change (by value) redacts the queue again. */
  settings: RedactSettings;
  autoAddModelTerms: boolean;
  children?: ReactNode;
}

export function RedactionProvider({ area, settings, autoAddModelTerms, children }: RedactionProviderProps) {
  useEffect(() => area.live.configure(settings, autoAddModelTerms), [area, settings, autoAddModelTerms]);
  return createElement(AreaContext.Provider, { value: area }, children);
}

function useArea(): RedactionArea {
  const area = useContext(AreaContext);
  if (!area) throw new Error('useRedaction outside RedactionProvider');
  return area;
}

/** The part of the redaction state a view shows; it renders again only when that part changes. */
export function useRedaction<T>(select: (s: RedactionState) => T, equal?: (a: T, b: T) => boolean): T {
  return useAreaSelector(useArea().store, select, equal);
}

export function useRedactionActions(): RedactionActions {
  return useArea().actions;
}
