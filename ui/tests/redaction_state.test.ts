// The redaction area's reducer, without React: each action on a small queue, and a reply landing
// as one state change that keeps what did not change.
import { describe, expect, it } from 'vitest';
import type { BatchRedactionOutput, DocRedactionResult, MappingEntry } from '../src/bridge/types';
import {
  INITIAL_REDACTION,
  activeDoc,
  activeResult,
  redactionReducer,
  tickedCount,
  type RedactionAction,
  type RedactionState,
} from '../src/redact/redaction_state';
import type { RedactDoc } from '../src/shared/constants';

const doc = (id: string, over: Partial<RedactDoc> = {}): RedactDoc => ({
  id,
  name: `${id}.txt`,
  ext: 'txt',
  selected: true,
  content: `${id} 的正文`,
  ...over,
});

const entry = (token: string, orig: string): MappingEntry => ({ token, orig, category: 'person', source: 'dict' });

function result(docId: string, mappings: MappingEntry[], text = `${docId} 的正文`): DocRedactionResult {
  return {
    docId,
    redactedText: text,
    segments: [{ kind: 'plain', text }],
    mappings,
    secretHits: [],
    discoveredTerms: [],
    layerStats: { dictCount: mappings.length, regexCount: 0, modelCount: 0, lowConfidenceCount: 0 },
  };
}

function reply(results: DocRedactionResult[], globalMappings: MappingEntry[]): BatchRedactionOutput {
  return { results, globalMappings, discoveredTerms: [], activeInferenceBackends: [], modelWarnings: [] };
}

const run = (state: RedactionState, ...actions: RedactionAction[]) => actions.reduce(redactionReducer, state);

/** Two documents, b active, a result for each, a session term and one automatic term. */
function queue(): RedactionState {
  const a = doc('a');
  const b = doc('b', { ext: 'docx', sourcePath: '/x/b.docx', name: 'b.docx' });
  return run(
    { ...INITIAL_REDACTION, autoDictTerms: new Set(['自动词']) },
    { type: 'added', docs: [a, b] },
    { type: 'docSelected', id: 'b' },
    { type: 'replyArrived', reply: reply([result('a', [entry('〔人01〕', '张三')]), result('b', [])], [entry('〔人01〕', '张三')]), docs: [a, b] },
    { type: 'sessionTermAdded', term: '临时词' },
  );
}

describe('redaction reducer: the queue', () => {
  const cases: { name: string; actions: RedactionAction[]; check: (s: RedactionState, before: RedactionState) => void }[] = [
    {
      name: 'added files go on top in order, the first active, and end the undo of a clear',
      actions: [{ type: 'queueCleared' }, { type: 'added', docs: [doc('c'), doc('d')] }],
      check: (s) => {
        expect(s.docs.map((d) => d.id)).toEqual(['c', 'd']);
        expect(s.activeDocId).toBe('c');
        expect(s.cleared).toBeNull();
      },
    },
    {
      name: 'a blank document is named by the queue length and always ticked',
      actions: [{ type: 'blankAdded', id: 'paste_1' }],
      check: (s) => expect(s.docs[0]).toEqual({ id: 'paste_1', name: '剪贴板文本_3.txt', ext: 'txt', selected: true, content: '' }),
    },
    {
      name: 'a clipboard document with a classification word arrives unticked',
      actions: [{ type: 'clipboardAdded', id: 'paste_2', text: '本文属工作秘密' }],
      check: (s) => expect(s.docs[0]).toMatchObject({ name: '剪贴板速脱_3.txt', selected: false, content: '本文属工作秘密' }),
    },
    {
      name: 'removing the active document makes the first remaining one active',
      actions: [{ type: 'removed', id: 'b' }],
      check: (s) => expect([s.docs.map((d) => d.id), s.activeDocId]).toEqual([['a'], 'a']),
    },
    {
      name: 'removing another document keeps the active one',
      actions: [{ type: 'removed', id: 'a' }],
      check: (s) => expect(s.activeDocId).toBe('b'),
    },
    {
      name: 'clearing empties the queue and its results but keeps the ledger and the session terms',
      actions: [{ type: 'secretDismissed', id: 'b' }, { type: 'queueCleared' }],
      check: (s, before) => {
        expect([s.docs, s.activeDocId, s.results, s.dismissedSecrets]).toEqual([[], null, {}, {}]);
        expect(s.ledger).toBe(before.ledger);
        expect(s.sessionTerms).toBe(before.sessionTerms);
        expect(s.cleared?.docs).toBe(before.docs);
      },
    },
    {
      name: 'undo brings back the documents, the active one and the dismissed banners',
      actions: [{ type: 'secretDismissed', id: 'b' }, { type: 'queueCleared' }],
      check: (s, before) => {
        const undone = redactionReducer(s, { type: 'clearUndone', snapshot: s.cleared! });
        expect([undone.docs, undone.activeDocId, undone.dismissedSecrets, undone.cleared]).toEqual([
          before.docs,
          'b',
          { b: true },
          null,
        ]);
      },
    },
    {
      name: 'undo after a document was added does nothing',
      actions: [{ type: 'queueCleared' }],
      check: (s) => {
        const added = redactionReducer(s, { type: 'blankAdded', id: 'p' });
        expect(redactionReducer(added, { type: 'clearUndone', snapshot: s.cleared! })).toBe(added);
      },
    },
    {
      name: 'an edit replaces the text and shows a dismissed banner again',
      actions: [{ type: 'secretDismissed', id: 'b' }, { type: 'contentEdited', id: 'b', content: '新正文' }],
      check: (s) => {
        expect(activeDoc(s)?.content).toBe('新正文');
        expect(s.dismissedSecrets).toEqual({ b: false });
      },
    },
    {
      name: 'an office document becomes a plain-text copy without its source path',
      actions: [{ type: 'convertedToPlain', id: 'b' }],
      check: (s) => expect(activeDoc(s)).toEqual({ id: 'b', name: 'b_纯文本副本.txt', ext: 'txt', selected: true, content: 'b 的正文' }),
    },
    {
      name: 'select all unticks all when all are ticked, else ticks all',
      actions: [{ type: 'allTicksToggled' }],
      check: (s) => {
        expect(tickedCount(s)).toBe(0);
        const one = run(s, { type: 'tickToggled', id: 'a' });
        expect(tickedCount(one)).toBe(1);
        expect(tickedCount(redactionReducer(one, { type: 'allTicksToggled' }))).toBe(2);
      },
    },
    {
      name: 'choosing a document forgets the token under inspection',
      actions: [{ type: 'tokenSelected', mapping: entry('〔人01〕', '张三') }, { type: 'docSelected', id: 'a' }],
      check: (s) => expect([s.activeDocId, s.selectedMapping]).toEqual(['a', null]),
    },
    {
      name: 'the session wipe forgets everything but the automatic terms',
      actions: [{ type: 'wiped' }],
      check: (s) => expect(s).toEqual({ ...INITIAL_REDACTION, autoDictTerms: new Set(['自动词']) }),
    },
    {
      name: 'a session term is added once and dropped again',
      actions: [{ type: 'sessionTermAdded', term: '临时词' }, { type: 'sessionTermAdded', term: '另一词' }],
      check: (s) => {
        expect(s.sessionTerms.map((g) => g.primary)).toEqual(['临时词', '另一词']);
        expect(s.sessionTerms[1]).toEqual({ primary: '另一词', aliases: [], category: 'term', autoAdded: false });
        expect(redactionReducer(s, { type: 'sessionTermDropped', term: '临时词' }).sessionTerms.map((g) => g.primary)).toEqual([
          '另一词',
        ]);
      },
    },
  ];
  it.each(cases)('$name', ({ actions, check }) => {
    const before = queue();
    check(run(before, ...actions), before);
  });
});

describe('redaction reducer: replies and the ledger', () => {
  it('a reply lands as one state change: results, ledger with each document’s own, terms, back ends, warnings', () => {
    const docs = [doc('a'), doc('b')];
    const out: BatchRedactionOutput = {
      results: [result('a', [entry('〔人01〕', '张三')]), result('b', [entry('〔人01〕', '李四')])],
      globalMappings: [entry('〔人01〕', '张三')],
      discoveredTerms: [{ text: '周明远', category: 'person' }],
      activeInferenceBackends: [{ modelId: 'm', activeProvider: 'cpu', fellBackToCpu: true, fallbackReason: null }],
      modelWarnings: ['模型已回退'],
    };
    const s = run({ ...INITIAL_REDACTION, docs, activeDocId: 'b' }, { type: 'replyArrived', reply: out, docs });
    expect(activeResult(s)).toBe(out.results[1]);
    // Every original a token stood for is kept: with tables of their own both documents show 〔人01〕.
    expect(s.ledger).toEqual({
      mappings: [entry('〔人01〕', '张三'), entry('〔人01〕', '李四')],
      scopes: [
        { docId: 'a', name: 'a.txt', mappings: out.results[0].mappings },
        { docId: 'b', name: 'b.txt', mappings: out.results[1].mappings },
      ],
    });
    expect([s.discoveredTerms, s.activeBackends, s.modelWarnings]).toEqual([
      out.discoveredTerms,
      out.activeInferenceBackends,
      out.modelWarnings,
    ]);
  });

  it('a reply that repeats what is shown keeps the identities of the ledger, the lists and the unchanged results', () => {
    const before = queue();
    const again = reply([result('a', [entry('〔人01〕', '张三')]), result('b', [], 'b 的新正文')], [entry('〔人01〕', '张三')]);
    const s = redactionReducer(before, { type: 'replyArrived', reply: again, docs: before.docs });
    expect(s.ledger).toBe(before.ledger);
    expect(s.results.a).toBe(before.results.a);
    expect(s.results.b).not.toBe(before.results.b);
    expect([s.discoveredTerms, s.activeBackends, s.modelWarnings]).toEqual([
      before.discoveredTerms,
      before.activeBackends,
      before.modelWarnings,
    ]);
    expect(s.activeBackends).toBe(before.activeBackends);
  });

  it('an imported table names no documents and stays beside the next reply', () => {
    const imported = redactionReducer(queue(), { type: 'tableImported', entries: [entry('〔人09〕', '王五')] });
    expect(imported.ledger.mappings).toEqual([entry('〔人01〕', '张三'), entry('〔人09〕', '王五')]);
    expect(imported.ledger.scopes.map((x) => x.docId)).toEqual(['a']);
    const next = redactionReducer(imported, {
      type: 'replyArrived',
      reply: reply([result('a', [entry('〔人10〕', '赵六')])], [entry('〔人10〕', '赵六')]),
      docs: imported.docs,
    });
    expect(next.ledger.mappings.map((e) => e.orig)).toEqual(['张三', '王五', '赵六']);
  });

  it('an empty queue drops the results but keeps the session ledger', () => {
    const before = queue();
    const s = run(before, { type: 'removed', id: 'a' }, { type: 'removed', id: 'b' }, { type: 'resultsCleared' });
    expect([s.results, s.discoveredTerms, s.activeBackends, s.modelWarnings]).toEqual([{}, [], [], []]);
    expect(s.ledger).toBe(before.ledger);
  });
});
