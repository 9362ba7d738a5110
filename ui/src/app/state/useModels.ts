// The model catalogue, running downloads and the hardware answer.
import { useCallback, useState } from 'react';
import * as api from '../../bridge/commands';
import type { HardwareAccelerationInfo, ModelDownloadProgress, OfflineModelInfo } from '../../bridge/types';
import { catalogueCopy } from '../../shared/constants';
import { applyEnabledModelIds } from '../../shared/models';
import { T } from '../../shared/texts';
import type { ShowToast } from '../../ui/toast';
import type { PrefsChain } from '../prefs_chain';
import { useBridgeEvent } from './bridge_event';

export function useModels(chain: PrefsChain, showToast: ShowToast) {
  const [models, setModels] = useState<OfflineModelInfo[]>(catalogueCopy);
  const [downloads, setDownloads] = useState<Record<string, ModelDownloadProgress>>({});
  const [hardware, setHardware] = useState<HardwareAccelerationInfo | null>(null);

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
      api
        .listModels()
        .then((rows) => {
          if (!Array.isArray(rows) || rows.length === 0) return;
          const cur = chain.current();
          setModels(applyEnabledModelIds(rows, cur.enabledModelIds, cur.modelSelectMode));
        })
        .catch(() => {});
      showToast(T.modelInstalled);
    },
    [chain, showToast],
  );
  useBridgeEvent(api.onModelDownloadProgress, onProgress);

  return { models, setModels, downloads, setDownloads, hardware, setHardware };
}

export type Models = ReturnType<typeof useModels>;
