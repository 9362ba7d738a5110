// The restore queue and its restored results.
import { useCallback, useState } from 'react';
import * as api from '../../bridge/commands';
import type { DocRedactionResult, DocRestoreResult, PlaceholderStyle } from '../../bridge/types';
import type { RedactDoc } from '../../shared/constants';
import { T } from '../../shared/texts';
import type { ShowToast } from '../../ui/toast';
import { buildRestoreDemoDocs, type RestoreDoc } from '../../restore/demo';

export function useRestore(showToast: ShowToast) {
  const [restoreDocs, setRestoreDocs] = useState<RestoreDoc[]>([]);
  const [activeRestoreId, setActiveRestoreId] = useState<string | null>(null);
  const [restoreResults, setRestoreResults] = useState<Record<string, DocRestoreResult>>({});

  /** Fills the restore queue with the redacted ticked documents. */
  const loadDemo = useCallback(
    (docs: RedactDoc[], resultsMap: Record<string, DocRedactionResult>, style: PlaceholderStyle) => {
      const demo = buildRestoreDemoDocs(docs, resultsMap, style);
      setRestoreDocs(demo);
      setActiveRestoreId(demo[0]?.id ?? null);
    },
    [],
  );

  const wipe = useCallback(() => {
    setRestoreDocs([]);
    setRestoreResults({});
    setActiveRestoreId(null);
  }, []);

  const addRestoreDocuments = useCallback(() => {}, []);
  const exportRestored = useCallback(() => {}, []);
  const copyActiveRestored = useCallback(() => {
    const text = activeRestoreId ? restoreResults[activeRestoreId]?.restoredText : undefined;
    if (!text) return;
    api
      .writeClipboardText(text)
      .then(() => showToast(T.restoredCopied))
      .catch(() => {});
  }, [activeRestoreId, restoreResults, showToast]);

  const fuzzyTotal =
    restoreDocs.length === 0 ? null : Object.values(restoreResults).reduce((n, r) => n + (r.fuzzyCount || 0), 0);

  return {
    restoreDocs,
    setRestoreDocs,
    activeRestoreId,
    setActiveRestoreId,
    restoreResults,
    setRestoreResults,
    fuzzyTotal,
    loadDemo,
    wipe,
    addRestoreDocuments,
    exportRestored,
    copyActiveRestored,
  };
}

export type Restore = ReturnType<typeof useRestore>;
