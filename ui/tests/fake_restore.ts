// A small stand-in for the back end's restore: exact tokens restored, loosely bracketed ones held as
// fuzzy until confirmed, a token the list gives several originals for flagged `ambiguous` with its
// candidates (the entries of its exact text decide when it came back exactly), and a token-shaped
// stretch of a category code that no entry stands for flagged `unknown`. Both stay in the text.
import type { DocRestoreResult, MappingEntry, RestoreDocRequest, RestoreSegment } from '../src/bridge/types';
import { CATEGORY_OF_CODE } from '../src/shared/constants';
import { tokenKey } from '../src/restore/mapping_scope';

const SCAN = /[〔【[［(（]\s*([^〔〕【】[\]［］()（）\s]{1,3}\s*\d{2,})\s*[〕】\]］)）]/gu;
const origsOf = (list: readonly MappingEntry[]) => [...new Set(list.map((e) => e.orig))];

export function fakeRestore(doc: RestoreDocRequest): DocRestoreResult {
  const byText = new Map<string, MappingEntry[]>();
  const byKey = new Map<string, MappingEntry[]>();
  for (const e of doc.mappings) {
    byText.set(e.token, [...(byText.get(e.token) ?? []), e]);
    byKey.set(tokenKey(e.token), [...(byKey.get(tokenKey(e.token)) ?? []), e]);
  }
  const segments: RestoreSegment[] = [];
  let out = '';
  const counts = { exactCount: 0, fuzzyCount: 0, unknownCount: 0, ambiguousCount: 0 };
  const keep = (s: RestoreSegment, text: string) => {
    segments.push(s);
    out += text;
  };
  let cursor = 0;
  for (const m of doc.aiText.matchAll(SCAN)) {
    const raw = m[0];
    const start = m.index ?? 0;
    if (start > cursor) keep({ kind: 'plain', text: doc.aiText.slice(cursor, start) }, doc.aiText.slice(cursor, start));
    cursor = start + raw.length;
    const exact = byText.get(raw);
    const list = exact ?? byKey.get(tokenKey(raw)) ?? [];
    const candidates = origsOf(list);
    if (candidates.length > 1) {
      keep({ kind: 'ambiguous', raw, token: list[0].token, candidates }, raw);
      counts.ambiguousCount++;
    } else if (list.length > 0 && (exact || doc.fuzzyConfirmed)) {
      keep({ kind: 'restored', token: list[0].token, orig: list[0].orig }, list[0].orig);
      counts.exactCount++;
    } else if (list.length > 0) {
      keep({ kind: 'fuzzy', raw, expected_token: list[0].token, orig: list[0].orig }, raw);
      counts.fuzzyCount++;
    } else if (CATEGORY_OF_CODE.has(m[1].trim()[0])) {
      keep({ kind: 'unknown', raw }, raw);
      counts.unknownCount++;
    } else {
      keep({ kind: 'plain', text: raw }, raw);
    }
  }
  if (cursor < doc.aiText.length) keep({ kind: 'plain', text: doc.aiText.slice(cursor) }, doc.aiText.slice(cursor));
  return { docId: doc.docId, restoredText: out, segments, ...counts };
}

export const fakeRestoreBatch = (args: Record<string, unknown>) =>
  (args.docs as RestoreDocRequest[]).map(fakeRestore);

export const entry = (token: string, orig: string, category: MappingEntry['category'] = 'person'): MappingEntry => ({
  token,
  orig,
  category,
  source: 'dict',
});
