// Preferences travel whole: each change is laid over the current record at once, and the saves run
// one after the other, each sending the whole record as it stands when its turn comes.
import type { AppSettings, OfflineModelInfo } from '../bridge/types';
import { enabledModelIdsOf } from './models';
import { errorText } from '../bridge/transport';

export interface PrefsChain {
  current(): AppSettings;
  /** Replaces the base record without saving (the preferences read at start-up). */
  reset(settings: AppSettings): void;
  /** Merges the change and queues a save; resolves when that save has ended, failed or not. */
  update(patch: Partial<AppSettings>): Promise<void>;
  /** Resolves once every save queued so far has ended. */
  settled(): Promise<void>;
}

/**
 * Rebuilds the keys the page does not keep as preference values (the enabled models from the
 * catalogue, the active pack) before a save; keys the change names itself are left as given.
 */
export type DeriveSettings = (next: AppSettings, patch: Partial<AppSettings>) => AppSettings;

export function createPrefsChain(
  initial: AppSettings,
  save: (settings: AppSettings) => Promise<unknown>,
  onError: (text: string) => void,
  derive: DeriveSettings = (next) => next,
): PrefsChain {
  let current: AppSettings = { ...initial, version: 1 };
  let tail: Promise<void> = Promise.resolve();
  return {
    current: () => current,
    reset(settings) {
      current = { ...settings, version: 1 };
    },
    update(patch) {
      current = { ...derive({ ...current, ...patch, version: 1 }, patch), version: 1 };
      const run = tail.then(
        () => save(current).then(
          () => undefined,
          (e: unknown) => onError(errorText(e)),
        ),
      );
      tail = run;
      return run;
    },
    settled: () => tail,
  };
}

/**
 * The record a save sends: `enabledModelIds` from the installed and enabled catalogue rows (kept as
 * stored while only the page's own copy of the catalogue is known) and `activeProfileId` from the
 * active pack; a change that names either key itself keeps its value.
 */
export function rebuildSettings(
  next: AppSettings,
  patch: Partial<AppSettings>,
  catalogue: readonly OfflineModelInfo[] | null,
  activePackId: string,
): AppSettings {
  return {
    ...next,
    enabledModelIds: patch.enabledModelIds ?? (catalogue ? enabledModelIdsOf(catalogue) : next.enabledModelIds),
    activeProfileId: patch.activeProfileId ?? activePackId,
  };
}
