// The restore queue's records and the requests built from it; plain functions, no state.
import type { ExportRestoredRequest, LoadResult, MappingEntry, RestoreDocRequest } from '../bridge/types';
import type { RestoreDoc } from './demo';
import {
  ambiguousTokens,
  restorePlan,
  type AmbiguousTokens,
  type MappingScope,
  type RestorePlan,
  type RestoreView,
} from './mapping_scope';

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

/** The session's mapping table as the restore sees it. */
export interface RestoreTable {
  mappings: readonly MappingEntry[];
  scopes: readonly MappingScope[];
}

export interface RestoreRound {
  requests: RestoreDocRequest[];
  plans: Map<string, RestorePlan>;
  ambiguous: AmbiguousTokens;
}

// Every keystroke in a returned text restores the queue again with the same table: its tokens
// that stand for several originals are found once per table, not once per keystroke and view.
const ambiguity = new WeakMap<RestoreTable, AmbiguousTokens>();

/** The table's tokens that stand for more than one original (see mapping_scope.ts). */
export function ambiguityOf(table: RestoreTable): AmbiguousTokens {
  let found = ambiguity.get(table);
  if (!found) {
    found = ambiguousTokens(table.mappings, table.scopes);
    ambiguity.set(table, found);
  }
  return found;
}

/** One live restore of the whole queue, in queue order. */
export function restoreRound(docs: readonly RestoreDoc[], table: RestoreTable): RestoreRound {
  const ambiguous = ambiguityOf(table);
  const plans = new Map<string, RestorePlan>();
  const requests = docs.map((d) => {
    const plan = restorePlan(d, table.mappings, table.scopes, ambiguous);
    plans.set(d.id, plan);
    return { docId: d.id, aiText: d.aiText, mappings: plan.mappings, fuzzyConfirmed: d.fuzzyConfirmed };
  });
  return { requests, plans, ambiguous };
}

export function totals(docs: readonly RestoreDoc[], results: Readonly<Record<string, RestoreView>>) {
  let exact = 0;
  let fuzzy = 0;
  let ambiguous = 0;
  for (const d of docs) {
    const r = results[d.id];
    if (!r) continue;
    exact += r.exactCount;
    fuzzy += r.fuzzyCount;
    ambiguous += r.ambiguousCount;
  }
  return { exact, fuzzy, ambiguous };
}

/** The restored export: every text with the table it is restored with. */
export function exportRestoredRequest(
  docs: readonly RestoreDoc[],
  table: RestoreTable,
  autoOpenFolder: boolean,
): ExportRestoredRequest {
  const round = restoreRound(docs, table);
  return {
    items: docs.map((d, i) => {
      const item: ExportRestoredRequest['items'][number] = {
        docId: d.id,
        name: d.name,
        ext: d.ext,
        aiText: d.aiText,
        fuzzyConfirmed: d.fuzzyConfirmed,
        mappings: round.requests[i].mappings,
      };
      if (d.sourcePath) item.sourcePath = d.sourcePath;
      return item;
    }),
    mappings: [...table.mappings],
    autoOpenFolder,
  };
}
