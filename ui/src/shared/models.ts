import type { ModelSelectMode, OfflineModelInfo } from '../bridge/types';

/**
 * The enabled flags of a catalogue from the preferences: a row is eligible when it is installed,
 * engine-ready and among the enabled ids; single mode keeps only the first eligible row.
 */
export function applyEnabledModelIds(
  rows: readonly OfflineModelInfo[],
  enabledIds: readonly string[],
  mode: ModelSelectMode,
): OfflineModelInfo[] {
  const ids = new Set(enabledIds);
  let taken = false;
  return rows.map((row) => {
    const eligible = row.installed && row.engineReady && ids.has(row.id);
    let enabled = eligible;
    if (mode !== 'multi') {
      enabled = eligible && !taken;
      if (enabled) taken = true;
    }
    return { ...row, enabled };
  });
}

/** The ids that the preferences record: installed and enabled rows, in catalogue order. */
export function enabledModelIdsOf(rows: readonly OfflineModelInfo[]): string[] {
  return rows.filter((r) => r.installed && r.enabled).map((r) => r.id);
}
