// The restore area: its store (the pure reducer of restore/restore_state.ts), the live restore
// over it and over the session's mapping table, and the handlers with effects — the file dialog,
// the export, the clipboard, toasts. The root creates the area once (`useRestoreArea`) and hands it
// to `RestoreProvider`; views read what they show through `useRestore(select)`, the table through
// `useRestoreTable()`, and act through `useRestoreActions()`.
import { createContext, createElement, useContext, useEffect, useRef, useState, useSyncExternalStore, type ReactNode } from 'react';
import * as api from '../bridge/commands';
import { errorText } from '../bridge/transport';
import type { DocRedactionResult, LoadResult, PlaceholderStyle } from '../bridge/types';
import type { RedactDoc } from '../shared/constants';
import { failureReport, loadDocuments, loadReport } from '../shared/load_report';
import { T } from '../shared/texts';
import type { ShowToast } from '../ui/toast';
import { buildRestoreDemoDocs } from './demo';
import { createLiveRestore, type LiveRestore, type TableSource } from './live_restore';
import type { AmbiguousTokens } from './mapping_scope';
import {
  ambiguityOf,
  exportRestoredRequest,
  pastedRestoreId,
  restoreDocsFromLoaded,
  totals,
  type RestoreTable,
} from './restore_queue';
import {
  INITIAL_RESTORE,
  activeRestoreResult,
  restoreReducer,
  type RestoreAction,
  type RestoreState,
} from './restore_state';
import { RT, restoreTabBadge } from './restore_texts';
import { createAreaStore, useAreaSelector, type AreaStore } from '../shared/area_store';

export type RestoreStore = AreaStore<RestoreState, RestoreAction>;

export interface RestoreDeps {
  showToast: ShowToast;
  /** Whether exports reveal the written file (a preference). */
  autoOpenFolder: boolean;
}

/** The area's handlers; every one keeps its identity for the life of the window. */
export interface RestoreActions {
  addLoaded(answer: readonly LoadResult[]): void;
  addRestoreDocuments(): Promise<void>;
  addBlank(text: string): void;
  remove(id: string): void;
  select(id: string): void;
  updateAiText(id: string, text: string): void;
  setOrigin(id: string, originDocId: string | null): void;
  chooseToken(id: string, token: string, orig: string | null): void;
  confirmCurrent(): void;
  confirmAll(): void;
  loadDemo(docs: readonly RedactDoc[], results: Readonly<Record<string, DocRedactionResult>>, style: PlaceholderStyle): void;
  exportRestored(): Promise<void>;
  copyActiveRestored(): void;
  wipe(): void;
}

export interface RestoreArea {
  store: RestoreStore;
  table: TableSource;
  actions: RestoreActions;
  live: LiveRestore;
}

function restoreActions(store: RestoreStore, table: TableSource, deps: () => RestoreDeps): RestoreActions {
  const dispatch = (a: RestoreAction) => store.dispatch(a);
  const toast: ShowToast = (...args) => deps().showToast(...args);
  // One toast for the whole load: the files that came in, and below, each that did not and why.
  const addLoaded = (answer: readonly LoadResult[]) => {
    const { docs, errors } = restoreDocsFromLoaded(answer);
    if (docs.length > 0) dispatch({ type: 'added', docs });
    const report = loadReport({ loaded: docs.length, failures: errors, notes: [] }, RT.imported);
    if (report) toast(report.message, report.options);
  };
  return {
    addLoaded,
    async addRestoreDocuments() {
      let paths: string[];
      try {
        paths = await api.pickDocumentPaths();
      } catch (e) {
        return toast(errorText(e), { failure: true });
      }
      if (paths.length > 0) addLoaded(await loadDocuments(paths));
    },
    addBlank: (text) => dispatch({ type: 'pasted', id: pastedRestoreId(Date.now()), text }),
    remove: (id) => dispatch({ type: 'removed', id }),
    select: (id) => dispatch({ type: 'selected', id }),
    updateAiText: (id, text) => dispatch({ type: 'aiTextEdited', id, text }),
    setOrigin: (id, originDocId) => dispatch({ type: 'originSet', id, originDocId }),
    chooseToken: (id, token, orig) => dispatch({ type: 'tokenChosen', id, token, orig }),
    confirmCurrent() {
      if (!store.get().activeId) return;
      dispatch({ type: 'currentConfirmed' });
      toast(RT.confirmedCurrent);
    },
    confirmAll() {
      dispatch({ type: 'allConfirmed' });
      // Confirming settles loose marks only: "零残留" is said only when nothing else is left.
      const { docs, results } = store.get();
      const left = totals(docs, results);
      const unknown = left.unknownOpen + left.unknownKept;
      toast(unknown > 0 || left.ambiguous > 0 ? RT.confirmedAllLeft(unknown, left.ambiguous) : RT.confirmedAll);
    },
    loadDemo: (docs, results, style) => dispatch({ type: 'demoLoaded', docs: buildRestoreDemoDocs(docs, results, style) }),
    async exportRestored() {
      const { docs, results } = store.get();
      const sum = totals(docs, results);
      if (sum.fuzzy > 0) return toast(RT.fuzzyBlocked(sum.fuzzy));
      if (sum.unknownOpen > 0) return toast(RT.unknownBlocked(sum.unknownOpen));
      if (sum.ambiguous > 0) return toast(RT.ambiguousBlocked(sum.ambiguous));
      if (docs.length === 0) return;
      try {
        const out = await api.exportRestored(exportRestoredRequest(docs, table.get(), deps().autoOpenFolder));
        toast(RT.exported(out.exportedPaths.length));
      } catch (e) {
        // The back end names each file it could not write, one a line.
        const report = failureReport(errorText(e));
        toast(report.message, report.options);
      }
    },
    copyActiveRestored() {
      const text = activeRestoreResult(store.get())?.restoredText;
      if (text === undefined) return;
      api
        .writeClipboardText(text)
        .then(() => toast(T.restoredCopied))
        .catch(() => {});
    },
    wipe: () => dispatch({ type: 'wiped' }),
  };
}

/** The area for the life of the root, restoring with the table `table` gives. */
export function useRestoreArea(table: TableSource, deps: RestoreDeps): RestoreArea {
  const latest = useRef(deps);
  latest.current = deps;
  const [area] = useState<RestoreArea>(() => {
    const store = createAreaStore(restoreReducer, INITIAL_RESTORE);
    const live = createLiveRestore(store, table);
    return { store, table, live, actions: restoreActions(store, table, () => latest.current) };
  });
  // Replies that arrive after the root has gone are dropped.
  useEffect(() => () => area.live.dispose(), [area]);
  return area;
}

const AreaContext = createContext<RestoreArea | null>(null);

export function RestoreProvider({ area, children }: { area: RestoreArea; children?: ReactNode }) {
  return createElement(AreaContext.Provider, { value: area }, children);
}

function useArea(): RestoreArea {
  const area = useContext(AreaContext);
  if (!area) throw new Error('useRestore outside RestoreProvider');
  return area;
}

/** The part of the restore state a view shows; it renders again only when that part changes. */
export function useRestore<T>(select: (s: RestoreState) => T, equal?: (a: T, b: T) => boolean): T {
  return useAreaSelector(useArea().store, select, equal);
}

export function useRestoreActions(): RestoreActions {
  return useArea().actions;
}

/** The session's table the restore uses, and its tokens that stand for several originals. */
export function useRestoreTable(): { table: RestoreTable; ambiguous: AmbiguousTokens } {
  const { table } = useArea();
  const current = useSyncExternalStore(table.subscribe, table.get, table.get);
  return { table: current, ambiguous: ambiguityOf(current) };
}

/** The restore tab's badge in the title bar; none while the queue is empty. */
export function restoreBadge(s: RestoreState): { text: string; warn: boolean } | null {
  return s.docs.length === 0 ? null : restoreTabBadge(totals(s.docs, s.results));
}

export const sameBadge = (a: { text: string; warn: boolean } | null, b: { text: string; warn: boolean } | null) =>
  a === b || (!!a && !!b && a.text === b.text && a.warn === b.warn);
