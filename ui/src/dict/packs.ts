// Small facts about the pack list the views and the store share.
import type { RedactionProfileSummary } from '../bridge/types';
import { DEFAULT_WHITELIST } from '../shared/constants';

export const DEFAULT_PACK_ID = 'default';
export const DEFAULT_PACK_NAME = '通用';

export function defaultPackRow(): RedactionProfileSummary {
  return {
    id: DEFAULT_PACK_ID,
    name: DEFAULT_PACK_NAME,
    isDefault: true,
    dictCount: 0,
    whitelistCount: DEFAULT_WHITELIST.length,
    updatedAt: '',
  };
}

/** The active pack's row, else the first row, else the default pack. */
export function activeSummary(profiles: readonly RedactionProfileSummary[], activeId: string): RedactionProfileSummary {
  return profiles.find((p) => p.id === activeId) ?? profiles[0] ?? defaultPackRow();
}

/** The name a save sends: "通用" for the default pack, else the listed name, else the id. */
export function packName(profiles: readonly RedactionProfileSummary[], id: string): string {
  if (id === DEFAULT_PACK_ID) return DEFAULT_PACK_NAME;
  return profiles.find((p) => p.id === id)?.name ?? id;
}

/** A pack whose file could not be read: listed, until deleted, with the name the back end kept it under. */
export function isDamagedPack(row: RedactionProfileSummary): boolean {
  return typeof row.setAsideAs === 'string';
}
