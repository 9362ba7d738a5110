// The model catalogue, running downloads, the hardware answer and what the models tab does with them.
import { useCallback, useMemo, useRef, useState } from 'react';
import * as api from '../bridge/commands';
import type { AppSettings, HardwareAccelerationInfo, ModelDownloadProgress, OfflineModelInfo } from '../bridge/types';
import { catalogueCopy } from '../shared/constants';
import { T } from '../shared/texts';
import type { ShowToast } from '../ui/toast';
import type { PrefsChain } from '../shared/prefs_chain';
import { useBridgeEvent } from '../shared/bridge_event';
import { modelActions } from './model_actions';

type Progress = Record<string, ModelDownloadProgress>;

export function useModels(chain: PrefsChain, updatePrefs: (patch: Partial<AppSettings>) => Promise<void>, showToast: ShowToast) {
  const [models, setModelsState] = useState<OfflineModelInfo[]>(catalogueCopy);
  const [downloads, setDownloadsState] = useState<Progress>({});
  const [hardware, setHardware] = useState<HardwareAccelerationInfo | null>(null);
  // Handlers read the newest rows and progress at once, before React renders them.
  const rowsRef = useRef(models);
  const downloadsRef = useRef(downloads);
  // Until the back end has answered with its catalogue, the rows are the page's copy, which knows
  // nothing of hand-installed models: saves must then keep the stored enabled ids.
  const fromBackEnd = useRef(false);

  const setModels = useCallback((rows: OfflineModelInfo[]) => {
    rowsRef.current = rows;
    setModelsState(rows);
  }, []);
  const setCatalogue = useCallback(
    (rows: OfflineModelInfo[]) => {
      fromBackEnd.current = true;
      setModels(rows);
    },
    [setModels],
  );
  const setDownloads = useCallback((update: (d: Progress) => Progress) => {
    downloadsRef.current = update(downloadsRef.current);
    setDownloadsState(downloadsRef.current);
  }, []);

  const actions = useMemo(
    () =>
      modelActions({
        chain,
        updatePrefs,
        models: () => rowsRef.current,
        setCatalogue,
        setModels,
        downloads: () => downloadsRef.current,
        setDownloads,
        setHardware,
        showToast,
      }),
    [chain, updatePrefs, setCatalogue, setModels, setDownloads, showToast],
  );

  const onProgress = useCallback(
    (p: ModelDownloadProgress) => {
      if (p.stage !== 'done' && p.stage !== 'cancelled') {
        setDownloads((d) => ({ ...d, [p.modelId]: p }));
        return;
      }
      setDownloads((d) => {
        const next = { ...d };
        delete next[p.modelId];
        return next;
      });
      if (p.stage === 'cancelled') {
        showToast(T.modelDownloadCancelled);
        return;
      }
      actions
        .reloadCatalogue(api.listModels)
        .catch(() => {})
        .then(() => {
          const row = rowsRef.current.find((r) => r.id === p.modelId);
          showToast(row?.verificationStatus === 'unverified_custom' ? T.modelInstalledUnchecked : T.modelInstalled);
        });
    },
    [actions, setDownloads, showToast],
  );
  useBridgeEvent(api.onModelDownloadProgress, onProgress);

  /** The catalogue the preferences' enabled ids are rebuilt from, or null while it is the page's copy. */
  const backEndCatalogue = useCallback(() => (fromBackEnd.current ? rowsRef.current : null), []);

  return { models, setModels, setCatalogue, backEndCatalogue, downloads, hardware, setHardware, actions };
}

export type Models = ReturnType<typeof useModels>;
