// The session's ledger: every mapping entry the page has shown since the window opened or the last
// 阅后即焚 — each accepted redaction reply's, the quick sheet's written back, an imported mapping
// file's. It only grows. Every redaction sends it back (`priorMappings`), so a token once shown
// keeps standing for its original whatever the queue becomes, and a new original never gets a
// token the session already used; the restore reads it, so a text copied at any moment of the
// session restores to what it was copied with.
//
// With one table per document (`sharedMapping` off) each document numbers its own tokens, so each
// also keeps its own list, keyed by its id: a document sends its own list back, and a returned
// text tied to it is restored with that list alone. A document that leaves the queue keeps its
// list (its texts may still come back); one loaded again is a new document with a new id and
// starts its own list empty, as any new document does. The samples keep their fixed ids, so
// loading them again continues their lists.
import type { BatchRedactionOutput, DocInput, MappingEntry } from '../bridge/types';
import type { MappingScope } from '../restore/mapping_scope';

export interface SessionLedger {
  /** Every entry shown, one per token and original, in the order first shown. */
  mappings: readonly MappingEntry[];
  /** Each document's own entries shown, by its id, named as the queue named it last. */
  scopes: readonly MappingScope[];
}

export const EMPTY_LEDGER: SessionLedger = { mappings: [], scopes: [] };

/** What one document showed: its id, its name, its entries. */
export interface ShownDoc {
  id: string;
  name: string;
  mappings: readonly MappingEntry[];
}

const pairKey = (e: MappingEntry) => `${e.token}\u0000${e.orig}`;

// A list's keys, found once per list: a reply that shows nothing new (most keystrokes) is
// checked without building them again.
const keysOf = new WeakMap<readonly MappingEntry[], ReadonlySet<string>>();

function keys(list: readonly MappingEntry[]): ReadonlySet<string> {
  let found = keysOf.get(list);
  if (!found) {
    found = new Set(list.map(pairKey));
    keysOf.set(list, found);
  }
  return found;
}

/** `list` with the entries of `more` it lacks appended; `list` itself when it lacks none. */
function joined(list: readonly MappingEntry[], more: readonly MappingEntry[]): readonly MappingEntry[] {
  const known = keys(list);
  let added: MappingEntry[] | null = null;
  let addedKeys: Set<string> | null = null;
  for (const e of more) {
    const k = pairKey(e);
    if (known.has(k) || addedKeys?.has(k)) continue;
    (added ??= []).push(e);
    (addedKeys ??= new Set()).add(k);
  }
  if (!added) return list;
  const out = [...list, ...added];
  keysOf.set(out, new Set([...known, ...addedKeys!]));
  return out;
}

/** The ledger with what `docs` showed and any entries of `entries`; the same ledger when nothing is new. */
export function ledgerGrown(
  ledger: SessionLedger,
  docs: readonly ShownDoc[],
  entries: readonly MappingEntry[] = [],
): SessionLedger {
  let mappings = joined(ledger.mappings, entries);
  for (const d of docs) mappings = joined(mappings, d.mappings);
  let scopes = ledger.scopes;
  for (const d of docs) {
    const i = scopes.findIndex((s) => s.docId === d.id);
    const before = i < 0 ? null : scopes[i];
    const list = joined(before?.mappings ?? [], d.mappings);
    if (before && before.name === d.name && list === before.mappings) continue;
    if (!before && list.length === 0) continue;
    const scope: MappingScope = { docId: d.id, name: d.name, mappings: list as MappingEntry[] };
    scopes = i < 0 ? [...scopes, scope] : scopes.map((s, j) => (j === i ? scope : s));
  }
  return mappings === ledger.mappings && scopes === ledger.scopes ? ledger : { mappings, scopes };
}

/** What a redaction reply showed, for the documents it was made from (named as the queue names them). */
export function shownByReply(
  reply: Pick<BatchRedactionOutput, 'results'>,
  docs: readonly { id: string; name: string }[],
): ShownDoc[] {
  const names = new Map(docs.map((d) => [d.id, d.name]));
  return (reply.results ?? []).map((r) => ({
    id: r.docId,
    name: names.get(r.docId) ?? r.docId,
    mappings: r.mappings ?? [],
  }));
}

/**
 * What a redaction sends of the ledger: with one shared table, the whole ledger as the request's
 * `priorMappings`; with a table per document, each document's own list as its `priorMappings`.
 * Nothing is added while the ledger (or the document's list) is empty, so such a request is the
 * one the back end has always answered.
 */
export function withPriorMappings(
  docs: DocInput[],
  sharedMapping: boolean,
  ledger: SessionLedger,
): { docs: DocInput[]; priorMappings?: MappingEntry[] } {
  if (sharedMapping) {
    return ledger.mappings.length === 0 ? { docs } : { docs, priorMappings: ledger.mappings as MappingEntry[] };
  }
  if (ledger.scopes.length === 0) return { docs };
  const own = new Map(ledger.scopes.map((s) => [s.docId, s.mappings]));
  return {
    docs: docs.map((d) => {
      const prior = own.get(d.id);
      return prior && prior.length > 0 ? { ...d, priorMappings: prior } : d;
    }),
  };
}
