// A small stand-in for the back end's restore: exact tokens, and loosely bracketed ones held as
// fuzzy until confirmed. Later entries of a table replace earlier ones, as in the back end.
import type { DocRestoreResult, MappingEntry, RestoreDocRequest, RestoreSegment } from '../src/bridge/types';

const SCAN = /[〔【[［(（]\s*([^〔〕【】[\]［］()（）\s]{1,3}\s*\d{2,})\s*[〕】\]］)）]/gu;
const key = (s: string) => s.replace(/^[〔【[［(（]|[〕】\]］)）]$/gu, '').replace(/\s+/gu, '');

export function fakeRestore(doc: RestoreDocRequest): DocRestoreResult {
  const exact = new Map<string, MappingEntry>();
  const loose = new Map<string, MappingEntry>();
  for (const e of doc.mappings) {
    exact.set(e.token, e);
    loose.set(key(e.token), e);
  }
  const segments: RestoreSegment[] = [];
  let out = '';
  let exactCount = 0;
  let fuzzyCount = 0;
  let cursor = 0;
  for (const m of doc.aiText.matchAll(SCAN)) {
    const raw = m[0];
    const start = m.index ?? 0;
    if (start > cursor) {
      segments.push({ kind: 'plain', text: doc.aiText.slice(cursor, start) });
      out += doc.aiText.slice(cursor, start);
    }
    cursor = start + raw.length;
    const e = exact.get(raw) ?? (doc.fuzzyConfirmed ? loose.get(key(raw)) : undefined);
    const f = e ? undefined : loose.get(key(raw));
    if (e) {
      segments.push({ kind: 'restored', token: e.token, orig: e.orig });
      out += e.orig;
      exactCount++;
    } else if (f) {
      segments.push({ kind: 'fuzzy', raw, expected_token: f.token, orig: f.orig });
      out += raw;
      fuzzyCount++;
    } else {
      segments.push({ kind: 'plain', text: raw });
      out += raw;
    }
  }
  if (cursor < doc.aiText.length) {
    segments.push({ kind: 'plain', text: doc.aiText.slice(cursor) });
    out += doc.aiText.slice(cursor);
  }
  return { docId: doc.docId, restoredText: out, segments, exactCount, fuzzyCount, unknownCount: 0, ambiguousCount: 0 };
}

export const fakeRestoreBatch = (args: Record<string, unknown>) =>
  (args.docs as RestoreDocRequest[]).map(fakeRestore);

export const entry = (token: string, orig: string, category: MappingEntry['category'] = 'person'): MappingEntry => ({
  token,
  orig,
  category,
  source: 'dict',
});
