// The restore queue, its live restore and the handlers of the restore workspace.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import * as api from '../../bridge/commands';
import { errorText } from '../../bridge/transport';
import type { DocRedactionResult, LoadResult, PlaceholderStyle } from '../../bridge/types';
import type { RedactDoc } from '../../shared/constants';
import { T } from '../../shared/texts';
import type { ShowToast } from '../../ui/toast';
import { buildRestoreDemoDocs, type RestoreDoc } from '../../restore/demo';
import { ambiguousTokens, restoreView, type RestoreView } from '../../restore/mapping_scope';
import {
  exportRestoredRequest,
  pastedRestoreId,
  pastedRestoreName,
  restoreDocsFromLoaded,
  restoreRound,
  totals,
  type RestoreTable,
} from '../../restore/restore_queue';
import { RT } from '../../restore/restore_texts';

export interface RestoreDeps {
  showToast: ShowToast;
  /** The session's mapping table and, when every document has its own, each document's table. */
  table: RestoreTable;
  autoOpenFolder: boolean;
}

export function useRestore({ showToast, table, autoOpenFolder }: RestoreDeps) {
  const [restoreDocs, setRestoreDocs] = useState<RestoreDoc[]>([]);
  const [activeRestoreId, setActiveRestoreId] = useState<string | null>(null);
  const [restoreResults, setRestoreResults] = useState<Record<string, RestoreView>>({});
  const ambiguous = useMemo(() => ambiguousTokens(table.mappings, table.scopes), [table.mappings, table.scopes]);

  // Live restore: every change of the queue or the table restores the whole queue again; only the
  // newest call's reply is applied, whatever order the replies come back in.
  const newest = useRef(0);
  useEffect(() => {
    const call = ++newest.current;
    if (restoreDocs.length === 0) {
      setRestoreResults((prev) => (Object.keys(prev).length === 0 ? prev : {}));
      return;
    }
    const round = restoreRound(restoreDocs, table);
    api
      .restoreBatch(round.requests)
      .then((list) => {
        if (call !== newest.current) return;
        const next: Record<string, RestoreView> = {};
        for (const r of list) next[r.docId] = restoreView(r, round.plans.get(r.docId)?.heldBack ?? new Set());
        setRestoreResults(next);
      })
      .catch(() => {});
  }, [restoreDocs, table]);
  useEffect(
    () => () => {
      newest.current++;
    },
    [],
  );

  const addLoaded = useCallback(
    (answer: readonly LoadResult[]) => {
      const { docs, errors } = restoreDocsFromLoaded(answer);
      errors.forEach((e) => showToast(e));
      if (docs.length === 0) return;
      setRestoreDocs((q) => [...docs, ...q]);
      setActiveRestoreId(docs[0].id);
      showToast(RT.imported(docs.length));
    },
    [showToast],
  );

  const addRestoreDocuments = useCallback(async () => {
    try {
      addLoaded(await api.pickAndLoadDocuments());
    } catch (e) {
      showToast(errorText(e));
    }
  }, [addLoaded, showToast]);

  const addBlank = useCallback((text: string) => {
    const id = pastedRestoreId(Date.now());
    setRestoreDocs((q) => [
      { id, name: pastedRestoreName(q.length), ext: 'txt', aiText: text, fuzzyConfirmed: false },
      ...q,
    ]);
    setActiveRestoreId(id);
  }, []);

  const remove = useCallback((id: string) => {
    setRestoreDocs((q) => {
      const rest = q.filter((d) => d.id !== id);
      setActiveRestoreId((a) => (a === id ? (rest[0]?.id ?? null) : a));
      return rest;
    });
  }, []);

  const patch = useCallback((id: string, change: (d: RestoreDoc) => RestoreDoc) => {
    setRestoreDocs((q) => q.map((d) => (d.id === id ? change(d) : d)));
  }, []);

  const updateAiText = useCallback(
    (id: string, aiText: string) => patch(id, (d) => ({ ...d, aiText, fuzzyConfirmed: false })),
    [patch],
  );

  /** Ties a returned text to the redaction document it came from (none: the session's table). */
  const setOrigin = useCallback(
    (id: string, originDocId: string | null) =>
      patch(id, (d) => {
        const next = { ...d, fuzzyConfirmed: false };
        if (originDocId) next.originDocId = originDocId;
        else delete next.originDocId;
        return next;
      }),
    [patch],
  );

  const chooseToken = useCallback(
    (id: string, token: string, orig: string | null) =>
      patch(id, (d) => {
        const choices = { ...d.tokenChoices };
        if (orig === null) delete choices[token];
        else choices[token] = orig;
        return { ...d, tokenChoices: choices };
      }),
    [patch],
  );

  const confirmCurrent = useCallback(() => {
    if (!activeRestoreId) return;
    patch(activeRestoreId, (d) => ({ ...d, fuzzyConfirmed: true }));
    showToast(RT.confirmedCurrent);
  }, [activeRestoreId, patch, showToast]);

  const confirmAll = useCallback(() => {
    setRestoreDocs((q) => q.map((d) => ({ ...d, fuzzyConfirmed: true })));
    showToast(RT.confirmedAll);
  }, [showToast]);

  const loadDemo = useCallback(
    (docs: readonly RedactDoc[], results: Readonly<Record<string, DocRedactionResult>>, style: PlaceholderStyle) => {
      const demo = buildRestoreDemoDocs(docs, results, style);
      setRestoreDocs(demo);
      setActiveRestoreId(demo[0]?.id ?? null);
    },
    [],
  );

  const exportRestored = useCallback(async () => {
    const sum = totals(restoreDocs, restoreResults);
    if (sum.fuzzy > 0) return showToast(RT.fuzzyBlocked(sum.fuzzy));
    if (sum.ambiguous > 0) return showToast(RT.ambiguousBlocked(sum.ambiguous));
    if (restoreDocs.length === 0) return;
    try {
      const out = await api.exportRestored(exportRestoredRequest(restoreDocs, table, autoOpenFolder));
      showToast(RT.exported(out.exportedPaths.length));
    } catch (e) {
      showToast(errorText(e));
    }
  }, [restoreDocs, restoreResults, table, autoOpenFolder, showToast]);

  const copyActiveRestored = useCallback(() => {
    const text = activeRestoreId ? restoreResults[activeRestoreId]?.restoredText : undefined;
    if (text === undefined) return;
    api
      .writeClipboardText(text)
      .then(() => showToast(T.restoredCopied))
      .catch(() => {});
  }, [activeRestoreId, restoreResults, showToast]);

  const wipe = useCallback(() => {
    setRestoreDocs([]);
    setRestoreResults({});
    setActiveRestoreId(null);
  }, []);

  const sum = totals(restoreDocs, restoreResults);
  /** The title bar's badge: suspected marks over all results, none with an empty queue. */
  const fuzzyTotal = restoreDocs.length === 0 ? null : sum.fuzzy;

  return {
    restoreDocs,
    activeRestoreId,
    setActiveRestoreId,
    restoreResults,
    ambiguous,
    totals: sum,
    fuzzyTotal,
    addLoaded,
    addRestoreDocuments,
    addBlank,
    remove,
    updateAiText,
    setOrigin,
    chooseToken,
    confirmCurrent,
    confirmAll,
    loadDemo,
    exportRestored,
    copyActiveRestored,
    wipe,
  };
}

export type Restore = ReturnType<typeof useRestore>;
