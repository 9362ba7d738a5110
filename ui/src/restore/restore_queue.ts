// The restore queue's records and the requests built from it; plain functions, no state.
import type {
  DocRestoreResult,
  ExportRestoredRequest,
  LoadResult,
  MappingEntry,
  RestoreDocRequest,
} from '../bridge/types';
import type { RestoreDoc } from './demo';
import { ambiguousTokens, restorePlan, type AmbiguousTokens, type MappingScope } from './mapping_scope';

function base36(n: number, random: () => number): string {
  let out = '';
  for (let i = 0; i < n; i++) out += Math.floor(random() * 36).toString(36);
  return out;
}

export const loadedRestoreId = (now: number, random = Math.random) => `r_${now}_${base36(4, random)}`;
export const pastedRestoreId = (now: number, random = Math.random) => `r_paste_${now}_${base36(3, random)}`;
export const pastedRestoreName = (queueLength: number) => `AI粘贴稿_${queueLength + 1}.txt`;

/** Loaded files as restore documents, in answer order, and the error texts of the others. */
export function restoreDocsFromLoaded(
  answer: readonly LoadResult[],
  now = Date.now(),
  random = Math.random,
): { docs: RestoreDoc[]; errors: string[] } {
  const docs: RestoreDoc[] = [];
  const errors: string[] = [];
  for (const r of answer) {
    if (r.ok) {
      docs.push({
        id: loadedRestoreId(now, random),
        name: r.ok.name,
        ext: r.ok.ext,
        sourcePath: r.ok.path,
        aiText: r.ok.content,
        fuzzyConfirmed: false,
      });
    } else {
      errors.push(r.err ?? '');
    }
  }
  return { docs, errors };
}

/** The session's ledger as the restore sees it. */
export interface RestoreTable {
  mappings: readonly MappingEntry[];
  scopes: readonly MappingScope[];
}

// Every keystroke in a returned text restores the queue again with the same ledger: its tokens
// that stand for several originals are found once per ledger, not once per keystroke and view.
const ambiguity = new WeakMap<RestoreTable, AmbiguousTokens>();

/** The ledger's tokens that stand for more than one original (see mapping_scope.ts). */
export function ambiguityOf(table: RestoreTable): AmbiguousTokens {
  let found = ambiguity.get(table);
  if (!found) {
    found = ambiguousTokens(table.mappings, table.scopes);
    ambiguity.set(table, found);
  }
  return found;
}

/** One live restore of the whole queue, in queue order: every text with the list it is restored with. */
export function restoreRequests(docs: readonly RestoreDoc[], table: RestoreTable): RestoreDocRequest[] {
  return docs.map((d) => ({
    docId: d.id,
    aiText: d.aiText,
    mappings: restorePlan(d, table.mappings, table.scopes),
    fuzzyConfirmed: d.fuzzyConfirmed,
  }));
}

/** What the queue's results hold, summed. */
export interface RestoreTotals {
  exact: number;
  fuzzy: number;
  /** Tokens no entry stands for, in texts whose marks are not confirmed yet. */
  unknownOpen: number;
  /** Tokens no entry stands for, in texts whose marks the user confirmed: kept as they came back. */
  unknownKept: number;
  ambiguous: number;
}

export function totals(
  docs: readonly RestoreDoc[],
  results: Readonly<Record<string, DocRestoreResult>>,
): RestoreTotals {
  const sum: RestoreTotals = { exact: 0, fuzzy: 0, unknownOpen: 0, unknownKept: 0, ambiguous: 0 };
  for (const d of docs) {
    const r = results[d.id];
    if (!r) continue;
    sum.exact += r.exactCount;
    sum.fuzzy += r.fuzzyCount;
    if (d.fuzzyConfirmed) sum.unknownKept += r.unknownCount ?? 0;
    else sum.unknownOpen += r.unknownCount ?? 0;
    sum.ambiguous += r.ambiguousCount ?? 0;
  }
  return sum;
}

/** Marks that wait for the user's confirmation: loose matches, and unknown tokens not confirmed yet. */
export const unconfirmed = (t: RestoreTotals) => t.fuzzy + t.unknownOpen;

/** Nothing left in any text: no loose, unknown or ambiguous token. Only then is a text "零残留". */
export const isClean = (t: RestoreTotals) =>
  t.fuzzy === 0 && t.unknownOpen === 0 && t.unknownKept === 0 && t.ambiguous === 0;

/** The restored export: every text with the list it is restored with. */
export function exportRestoredRequest(
  docs: readonly RestoreDoc[],
  table: RestoreTable,
  autoOpenFolder: boolean,
): ExportRestoredRequest {
  const requests = restoreRequests(docs, table);
  return {
    items: docs.map((d, i) => {
      const item: ExportRestoredRequest['items'][number] = {
        docId: d.id,
        name: d.name,
        ext: d.ext,
        aiText: d.aiText,
        fuzzyConfirmed: d.fuzzyConfirmed,
        mappings: requests[i].mappings,
      };
      if (d.sourcePath) item.sourcePath = d.sourcePath;
      return item;
    }),
    mappings: [...table.mappings],
    autoOpenFolder,
  };
}
