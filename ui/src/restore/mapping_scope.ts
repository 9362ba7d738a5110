// Which originals a returned text may be restored with.
//
// The session's ledger lists every token the page has shown with its original. A token may stand
// for several originals in it: with a table per document every document numbers its tokens from
// 01, so 〔人01〕 of one contract is not 〔人01〕 of the next, and an imported mapping file may give
// a token the session already showed another original. The back end never puts such a token back
// (it answers an `ambiguous` segment with its candidates); the user settles it here, by naming the
// redaction document the text came from (its own list alone is then used) or by choosing the
// original of each such token (the list sent then gives that token that one original).
import type { DocRestoreResult, MappingEntry } from '../bridge/types';

/** One redaction document's own entries shown in the session. */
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

/** A token that stands for more than one original: as the ledger first showed it, and its candidates. */
export interface AmbiguousToken {
  token: string;
  candidates: readonly TokenCandidate[];
}

/** Ambiguous tokens by their key (`tokenKey`), in first-shown order. */
export type AmbiguousTokens = ReadonlyMap<string, AmbiguousToken>;

/** What a restore document needs to be restored safely. */
export interface RestoreTie {
  /** The redaction document the returned text came from. */
  originDocId?: string;
  /** Token (as the ledger first showed it) → the original the user chose for it. */
  tokenChoices?: Readonly<Record<string, string>>;
}

const FULL_WIDTH_DIGIT = /[０-９]/g;

/**
 * The key the back end compares tokens by: brackets and blanks dropped, the number without its
 * leading zeros, so 〔人01〕, 【人01】 and 【 人 1 】 are one token.
 */
export function tokenKey(token: string): string {
  const inner = token
    .replace(/[〔〕【】[\]()（）\s]/gu, '')
    .replace(FULL_WIDTH_DIGIT, (d) => String.fromCharCode(d.charCodeAt(0) - 0xfee0));
  const m = /^(\D+?)(\d+)$/u.exec(inner);
  return m ? `${m[1]}${m[2].replace(/^0+(?=\d)/u, '')}` : inner;
}

/** The ledger's tokens that stand for more than one original, with the documents that showed each. */
export function ambiguousTokens(table: readonly MappingEntry[], scopes: readonly MappingScope[]): AmbiguousTokens {
  const byKey = new Map<string, { token: string; candidates: TokenCandidate[] }>();
  const add = (e: MappingEntry, docName: string | null) => {
    const key = tokenKey(e.token);
    let group = byKey.get(key);
    if (!group) byKey.set(key, (group = { token: e.token, candidates: [] }));
    let c = group.candidates.find((x) => x.orig === e.orig);
    if (!c) group.candidates.push((c = { orig: e.orig, docNames: [] }));
    if (docName !== null && !c.docNames.includes(docName)) c.docNames.push(docName);
  };
  for (const e of table) add(e, null);
  for (const s of scopes) for (const e of s.mappings) add(e, s.name);
  const out = new Map<string, AmbiguousToken>();
  for (const [key, group] of byKey) if (group.candidates.length > 1) out.set(key, group);
  return out;
}

/**
 * The list one returned text is restored with: the list of the document it is tied to, or the
 * whole ledger; either way a token the user settled keeps only the original chosen for it. A
 * choice that is no candidate of its token changes nothing, so the token stays unsettled.
 */
export function restorePlan(
  tie: RestoreTie,
  table: readonly MappingEntry[],
  scopes: readonly MappingScope[],
): readonly MappingEntry[] {
  const scope = tie.originDocId ? scopes.find((s) => s.docId === tie.originDocId) : undefined;
  const list = scope ? scope.mappings : table;
  const choices = tie.tokenChoices;
  // The list itself, not a copy: the same list is the one the shell already holds.
  if (!choices || Object.keys(choices).length === 0) return list;
  const chosen = new Map<string, string>();
  for (const [token, orig] of Object.entries(choices)) {
    const key = tokenKey(token);
    if (list.some((e) => e.orig === orig && tokenKey(e.token) === key)) chosen.set(key, orig);
  }
  return list.filter((e) => {
    const orig = chosen.get(tokenKey(e.token));
    return orig === undefined || orig === e.orig;
  });
}

/** A token of the ledger that stands for several originals, as one returned text holds it. */
export interface TokenInText extends AmbiguousToken {
  /** The back end left it unsettled in this text. */
  open: boolean;
}

/**
 * The ambiguous tokens a result holds, settled or not, in text order: those the back end left
 * unsettled, and those the list sent had already settled (so their choice can still be changed).
 */
export function ambiguousTokensIn(
  result: DocRestoreResult | null | undefined,
  ambiguous: AmbiguousTokens,
): TokenInText[] {
  if (!result) return [];
  const out = new Map<string, TokenInText>();
  for (const s of result.segments) {
    const token = s.kind === 'plain' || s.kind === 'unknown' ? null : s.kind === 'fuzzy' ? s.expected_token : s.token;
    if (token === null) continue;
    const key = tokenKey(token);
    const known = ambiguous.get(key);
    const open = s.kind === 'ambiguous';
    const before = out.get(key);
    if (before) {
      before.open ||= open;
    } else if (known) {
      out.set(key, { ...known, open });
    } else if (s.kind === 'ambiguous') {
      out.set(key, { token: s.token, candidates: s.candidates.map((orig) => ({ orig, docNames: [] })), open });
    }
  }
  return [...out.values()];
}
