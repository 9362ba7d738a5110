// The running version, the updater's status and the ready-to-install banner.
import { useCallback, useRef, useState } from 'react';
import * as api from '../bridge/commands';
import { errorText } from '../bridge/transport';
import type { UpdateStatus } from '../bridge/types';
import { APP_VERSION_FALLBACK } from '../shared/constants';
import { T } from '../shared/texts';
import type { ShowToast } from '../ui/toast';
import { useBridgeEvent } from '../shared/bridge_event';

export function useUpdates(showToast: ShowToast) {
  const [appVersion, setAppVersion] = useState(APP_VERSION_FALLBACK);
  const [updateStatus, setUpdateStatus] = useState<UpdateStatus>({ kind: 'idle' });
  const [bannerDismissed, setBannerDismissed] = useState(false);
  // The version the banner was last raised for: a repeated status for it does not raise it again.
  const announcedRef = useRef<string | null>(null);
  const [installing, setInstalling] = useState(false);
  const installingRef = useRef(false);

  const applyStartup = useCallback((version: string, status: UpdateStatus) => {
    setAppVersion(version);
    setUpdateStatus(status);
    if (status.kind === 'ready_to_install') announcedRef.current = status.version;
  }, []);

  const onStatus = useCallback((status: UpdateStatus) => {
    setUpdateStatus(status);
    if (status.kind === 'ready_to_install' && status.version !== announcedRef.current) {
      announcedRef.current = status.version;
      setBannerDismissed(false);
    }
  }, []);
  useBridgeEvent(api.onAppUpdateStatus, onStatus);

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

  const bannerDue = updateStatus.kind === 'ready_to_install' && !bannerDismissed;

  /** A manual check: whatever it finds raises the banner again. */
  const clearDismissal = useCallback(() => setBannerDismissed(false), []);
  const announce = useCallback((version: string) => {
    announcedRef.current = version;
  }, []);

  return {
    appVersion,
    updateStatus,
    setUpdateStatus,
    bannerDue,
    dismissBanner: useCallback(() => setBannerDismissed(true), []),
    installing,
    installUpdate,
    applyStartup,
    clearDismissal,
    announce,
  };
}

export type Updates = ReturnType<typeof useUpdates>;
