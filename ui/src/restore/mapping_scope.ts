// Which originals a returned text may be restored with.
//
// With one shared mapping table every token stands for one original. With a table per document
// every document numbers its tokens from 01, so 〔人01〕 of one contract is not 〔人01〕 of the
// next, and the session's table (first entry per token) would quietly put the first contract's
// names into the second contract's reply. A returned text is therefore restored either with the
// table of the redaction document it is tied to, or with the session's table in which every token
// that stands for several originals is held back until the user names which one it is.
import type { BatchRedactionOutput, DocRestoreResult, MappingEntry, RestoreSegment } from '../bridge/types';

/** One redaction document's own mapping table, as the latest accepted redaction reply gave it. */
export interface MappingScope {
  docId: string;
  name: string;
  mappings: MappingEntry[];
}

/** One original a token may stand for, with the documents in which it does. */
export interface TokenCandidate {
  orig: string;
  docNames: string[];
}

/** The tokens that stand for more than one original, with their candidates in first-seen order. */
export type AmbiguousTokens = ReadonlyMap<string, readonly TokenCandidate[]>;

/** What a restore document needs to be restored safely. */
export interface RestoreTie {
  /** The redaction document the returned text came from. */
  originDocId?: string;
  /** Token → the original the user chose for it. */
  tokenChoices?: Readonly<Record<string, string>>;
}

/** Each document's own table from a redaction reply, named as the queue names the document. */
export function scopesFromReply(
  docs: readonly { id: string; name: string }[],
  reply: Pick<BatchRedactionOutput, 'results'>,
): MappingScope[] {
  const names = new Map(docs.map((d) => [d.id, d.name]));
  return reply.results.map((r) => ({ docId: r.docId, name: names.get(r.docId) ?? r.docId, mappings: r.mappings }));
}

export function ambiguousTokens(table: readonly MappingEntry[], scopes: readonly MappingScope[]): AmbiguousTokens {
  const byToken = new Map<string, TokenCandidate[]>();
  const add = (e: MappingEntry, docName: string | null) => {
    let list = byToken.get(e.token);
    if (!list) byToken.set(e.token, (list = []));
    let c = list.find((x) => x.orig === e.orig);
    if (!c) list.push((c = { orig: e.orig, docNames: [] }));
    if (docName !== null && !c.docNames.includes(docName)) c.docNames.push(docName);
  };
  for (const s of scopes) for (const e of s.mappings) add(e, s.name);
  for (const e of table) add(e, null);
  const out = new Map<string, TokenCandidate[]>();
  for (const [token, list] of byToken) if (list.length > 1) out.set(token, list);
  return out;
}

/**
 * The mapping file of the session: the session's table followed by every other original a token
 * stands for in some document, so that a later import still knows which tokens are ambiguous.
 */
export function mappingFileEntries(table: readonly MappingEntry[], scopes: readonly MappingScope[]): MappingEntry[] {
  const out = [...table];
  const seen = new Set(table.map((e) => `${e.token}\u0000${e.orig}`));
  const tokens = new Set(table.map((e) => e.token));
  for (const s of scopes) {
    for (const e of s.mappings) {
      const key = `${e.token}\u0000${e.orig}`;
      if (!tokens.has(e.token) || seen.has(key)) continue;
      seen.add(key);
      out.push(e);
    }
  }
  return out;
}

export interface RestorePlan {
  mappings: MappingEntry[];
  /** Tokens sent as themselves: the text keeps them until the user says which original they are. */
  heldBack: ReadonlySet<string>;
}

/** The table one returned text is restored with. */
export function restorePlan(
  tie: RestoreTie,
  table: readonly MappingEntry[],
  scopes: readonly MappingScope[],
  ambiguous: AmbiguousTokens,
): RestorePlan {
  const scope = tie.originDocId ? scopes.find((s) => s.docId === tie.originDocId) : undefined;
  if (scope) return { mappings: scope.mappings, heldBack: new Set() };
  const heldBack = new Set<string>();
  const mappings: MappingEntry[] = [];
  const seen = new Set<string>();
  for (const e of table) {
    if (seen.has(e.token)) continue;
    seen.add(e.token);
    const candidates = ambiguous.get(e.token);
    if (!candidates) {
      mappings.push(e);
      continue;
    }
    const chosen = tie.tokenChoices?.[e.token];
    if (chosen !== undefined && candidates.some((c) => c.orig === chosen)) {
      mappings.push({ ...e, orig: chosen });
    } else {
      heldBack.add(e.token);
      mappings.push({ ...e, orig: e.token });
    }
  }
  return { mappings, heldBack };
}

/** A restored piece whose token stands for several originals and has not been resolved yet. */
export interface AmbiguousSegment {
  kind: 'ambiguous';
  raw: string;
  token: string;
}

export type RestoreViewSegment = RestoreSegment | AmbiguousSegment;

export interface RestoreView extends Omit<DocRestoreResult, 'segments'> {
  segments: RestoreViewSegment[];
  ambiguousCount: number;
}

/** The back end's result with the held-back tokens shown as unresolved rather than as restored. */
export function restoreView(result: DocRestoreResult, heldBack: ReadonlySet<string>): RestoreView {
  let exactCount = result.exactCount;
  let fuzzyCount = result.fuzzyCount;
  let ambiguousCount = 0;
  const segments = result.segments.map((s): RestoreViewSegment => {
    if (s.kind === 'restored' && heldBack.has(s.token)) {
      exactCount--;
      ambiguousCount++;
      return { kind: 'ambiguous', raw: s.orig, token: s.token };
    }
    if (s.kind === 'fuzzy' && heldBack.has(s.expected_token)) {
      fuzzyCount--;
      ambiguousCount++;
      return { kind: 'ambiguous', raw: s.raw, token: s.expected_token };
    }
    return s;
  });
  return { ...result, segments, exactCount, fuzzyCount, ambiguousCount };
}

/** The ambiguous tokens a result holds, resolved or not, in text order. */
export function ambiguousTokensIn(view: RestoreView | undefined, ambiguous: AmbiguousTokens): string[] {
  if (!view) return [];
  const out: string[] = [];
  for (const s of view.segments) {
    const token =
      s.kind === 'plain' || s.kind === 'unknown' ? null : s.kind === 'fuzzy' ? s.expected_token : s.token;
    if (token !== null && ambiguous.has(token) && !out.includes(token)) out.push(token);
  }
  return out;
}
