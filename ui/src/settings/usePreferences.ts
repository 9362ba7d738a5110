// The preferences: merged at once on every change, saved through one serialised chain.
import { useCallback, useMemo, useRef, useState } from 'react';
import * as api from '../bridge/commands';
import type { AppSettings, ExportDirInfo } from '../bridge/types';
import { defaultSettings } from '../shared/constants';
import { T } from '../shared/texts';
import type { ShowToast } from '../ui/toast';
import { createPrefsChain, type DeriveSettings } from '../shared/prefs_chain';

/** The export folder shown until the back end answers where exports go. */
export function defaultExportDirInfo(): ExportDirInfo {
  return { defaultDir: T.defaultExportDir, effectiveDir: T.defaultExportDir, isCustom: false };
}

export function usePreferences(showToast: ShowToast) {
  const [prefs, setPrefs] = useState<AppSettings>(defaultSettings);
  const prefsRef = useRef(prefs);
  prefsRef.current = prefs;
  const [exportDir, setExportDir] = useState<ExportDirInfo>(defaultExportDirInfo);
  // The keys rebuilt from other areas' state before every save (the enabled models, the active
  // pack); the root fills this in once those areas exist.
  const deriveRef = useRef<DeriveSettings>((next) => next);
  const chain = useMemo(
    () =>
      createPrefsChain(
        defaultSettings(),
        api.saveSettings,
        (error) => showToast(T.prefsSaveFailed(error)),
        (next, patch) => deriveRef.current(next, patch),
      ),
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
  /** Takes the stored preferences as the chain's base without saving them back. */
  const resetPrefs = useCallback(
    (s: AppSettings) => {
      chain.reset(s);
      setPrefs(s);
    },
    [chain],
  );
  return { prefs, prefsRef, chain, deriveRef, updatePrefs, resetPrefs, exportDir, setExportDir };
}

export type Preferences = ReturnType<typeof usePreferences>;
