// A stand-in for `cmd_redact_batch`: replaces the listed words with tokens, so the page sees
// segments, mappings and classification hits shaped like the back end's.
import type { BatchRedactionOutput, DocRedactionResult, MappingEntry, RedactBatchRequest, RedactedSegment } from '../src/bridge/types';

export type Marks = Record<string, Omit<MappingEntry, 'orig'>>;

export function fakeRedact(req: RedactBatchRequest, marks: Marks, secretWords: string[] = []): BatchRedactionOutput {
  const words = Object.keys(marks);
  const all = new Map<string, MappingEntry>();
  const results: DocRedactionResult[] = req.docs.map((doc) => {
    const segments: RedactedSegment[] = [];
    const mappings: MappingEntry[] = [];
    let rest = doc.content;
    while (rest) {
      let at = -1;
      let word = '';
      for (const w of words) {
        const i = rest.indexOf(w);
        if (i >= 0 && (at < 0 || i < at)) [at, word] = [i, w];
      }
      if (at < 0) {
        segments.push({ kind: 'plain', text: rest });
        break;
      }
      if (at > 0) segments.push({ kind: 'plain', text: rest.slice(0, at) });
      const m = { ...marks[word], orig: word };
      segments.push({ kind: 'token', ...m });
      if (!mappings.some((x) => x.token === m.token)) mappings.push(m);
      all.set(m.token, m);
      rest = rest.slice(at + word.length);
    }
    const redactedText = segments.map((s) => (s.kind === 'plain' ? s.text : s.token)).join('');
    const count = (src: string) => mappings.filter((m) => m.source === src).length;
    return {
      docId: doc.id,
      redactedText,
      segments,
      mappings,
      secretHits: secretWords.filter((w) => doc.content.includes(w)),
      discoveredTerms: [],
      layerStats: {
        dictCount: count('dict'),
        regexCount: count('regex'),
        modelCount: count('model'),
        lowConfidenceCount: mappings.filter((m) => m.source === 'model' && (m.confidence ?? 1) < 0.85).length,
      },
    };
  });
  return { results, globalMappings: [...all.values()], discoveredTerms: [], activeInferenceBackends: [], modelWarnings: [] };
}

export function plainReply(req: RedactBatchRequest, text: string): BatchRedactionOutput {
  return {
    results: req.docs.map((d) => ({
      docId: d.id,
      redactedText: text,
      segments: [{ kind: 'plain', text }],
      mappings: [],
      secretHits: [],
      discoveredTerms: [],
      layerStats: { dictCount: 0, regexCount: 0, modelCount: 0, lowConfidenceCount: 0 },
    })),
    globalMappings: [],
    discoveredTerms: [],
    activeInferenceBackends: [],
    modelWarnings: [],
  };
}
