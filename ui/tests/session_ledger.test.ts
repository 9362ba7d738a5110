// The session's ledger in the redaction reducer, without React: it grows with every reply, the
// quick sheet's written-back redaction, an overtaken export and an imported mapping file; no
// change of the queue takes an entry away; only 阅后即焚 empties it. And what a redaction sends
// of it: the whole ledger with one shared table, each document's own list without.
import { describe, expect, it } from 'vitest';
import type { BatchRedactionOutput, DocRedactionResult, MappingEntry } from '../src/bridge/types';
import { redactRequest, redactSettings } from '../src/redact/queue';
import { INITIAL_REDACTION, redactionReducer, type RedactionAction, type RedactionState } from '../src/redact/redaction_state';
import { DEFAULT_RULES, type RedactDoc } from '../src/shared/constants';

const person = (token: string, orig: string): MappingEntry => ({ token, orig, category: 'person', source: 'model' });
const phone = (token: string, orig: string): MappingEntry => ({ token, orig, category: 'phone', source: 'regex' });

const A_NAME = person('〔人01〕', '李秀英');
const A_PHONE = phone('〔号01〕', '13912345678');
const B_NAME = person('〔人02〕', '张伟');

const doc = (id: string, content = `${id} 的正文`): RedactDoc => ({ id, name: `${id}.txt`, ext: 'txt', selected: true, content });

function result(docId: string, mappings: MappingEntry[]): DocRedactionResult {
  return {
    docId,
    redactedText: docId,
    segments: [{ kind: 'plain', text: docId }],
    mappings,
    secretHits: [],
    discoveredTerms: [],
    layerStats: { dictCount: 0, regexCount: 0, modelCount: mappings.length, lowConfidenceCount: 0 },
  };
}

/** A reply for `docs`, each with its own entries; the batch list is every entry once. */
function reply(perDoc: Record<string, MappingEntry[]>): BatchRedactionOutput {
  const globalMappings: MappingEntry[] = [];
  for (const list of Object.values(perDoc)) for (const e of list) if (!globalMappings.includes(e)) globalMappings.push(e);
  return {
    results: Object.entries(perDoc).map(([id, list]) => result(id, list)),
    globalMappings,
    discoveredTerms: [],
    activeInferenceBackends: [],
    modelWarnings: [],
  };
}

const arrived = (state: RedactionState, perDoc: Record<string, MappingEntry[]>): RedactionAction => ({
  type: 'replyArrived',
  reply: reply(perDoc),
  docs: state.docs,
});

/** Each step may read the state it acts on (a reply names the queue as it is). */
type Step = RedactionAction | ((s: RedactionState) => RedactionAction);
const run = (state: RedactionState, steps: Step[]) =>
  steps.reduce((s, step) => redactionReducer(s, typeof step === 'function' ? step(s) : step), state);

/** Document A alone in the queue, its name and phone shown. */
function withA(): RedactionState {
  return run(INITIAL_REDACTION, [{ type: 'added', docs: [doc('a')] }, (s) => arrived(s, { a: [A_NAME, A_PHONE] })]);
}

const origs = (s: RedactionState) => s.ledger.mappings.map((e) => e.orig);

describe('the session ledger', () => {
  const cases: { name: string; steps: Step[]; ledger: string[]; scopes?: Record<string, string[]> }[] = [
    {
      name: 'two files added before A, A edited, B removed, the queue reordered and ticked: A’s entries stay',
      steps: [
        { type: 'added', docs: [doc('b'), doc('c')] },
        (s) => arrived(s, { b: [B_NAME], c: [], a: [A_NAME, A_PHONE] }),
        { type: 'contentEdited', id: 'a', content: '改过的 A' },
        { type: 'removed', id: 'b' },
        { type: 'tickToggled', id: 'a' },
        { type: 'docSelected', id: 'c' },
        // The reply after the removal no longer shows B, nor A's phone (edited away).
        (s) => arrived(s, { c: [], a: [A_NAME] }),
      ],
      ledger: ['李秀英', '13912345678', '张伟'],
      scopes: { a: ['李秀英', '13912345678'], b: ['张伟'] },
    },
    {
      name: 'a reply that repeats what is shown adds nothing',
      steps: [(s) => arrived(s, { a: [A_PHONE, A_NAME] })],
      ledger: ['李秀英', '13912345678'],
    },
    {
      name: 'a token shown for a second original keeps both (tables of their own)',
      steps: [{ type: 'added', docs: [doc('b')] }, (s) => arrived(s, { b: [person('〔人01〕', '王芳')], a: [A_NAME] })],
      ledger: ['李秀英', '13912345678', '王芳'],
      scopes: { a: ['李秀英', '13912345678'], b: ['王芳'] },
    },
    {
      name: 'a mapping file joins it, and the next reply adds to it instead of replacing it',
      steps: [
        { type: 'tableImported', entries: [person('〔人07〕', '周明远'), A_NAME] },
        { type: 'samplesLoaded', docs: [doc('d1')] },
        (s) => arrived(s, { d1: [person('〔人08〕', '王总经理')] }),
      ],
      ledger: ['李秀英', '13912345678', '周明远', '王总经理'],
      scopes: { a: ['李秀英', '13912345678'], d1: ['王总经理'] },
    },
    {
      name: 'an overtaken export’s reply and the quick sheet’s written-back redaction join it',
      steps: [
        { type: 'entriesShown', docs: [{ id: 'a', name: 'a.txt', mappings: [person('〔人03〕', '赵敏')] }] },
        { type: 'entriesShown', docs: [{ id: 'quick_clip', name: '剪贴板速脱.txt', mappings: [person('〔人04〕', '钱七')] }] },
      ],
      ledger: ['李秀英', '13912345678', '赵敏', '钱七'],
      scopes: { a: ['李秀英', '13912345678', '赵敏'], quick_clip: ['钱七'] },
    },
    {
      name: '清空 keeps it, and its undo changes nothing of it',
      steps: [{ type: 'queueCleared' }, { type: 'resultsCleared' }, (s) => ({ type: 'clearUndone', snapshot: s.cleared! })],
      ledger: ['李秀英', '13912345678'],
    },
    {
      name: '阅后即焚 empties it',
      steps: [{ type: 'tableImported', entries: [person('〔人07〕', '周明远')] }, { type: 'wiped' }],
      ledger: [],
      scopes: {},
    },
  ];
  it.each(cases)('$name', ({ steps, ledger, scopes }) => {
    const s = run(withA(), steps);
    expect(origs(s)).toEqual(ledger);
    if (scopes) {
      expect(Object.fromEntries(s.ledger.scopes.map((x) => [x.docId, x.mappings.map((e) => e.orig)]))).toEqual(scopes);
    }
  });

  it('keeps its identity while a reply shows nothing new, so the restore is not run again for it', () => {
    const before = withA();
    const s = run(before, [{ type: 'contentEdited', id: 'a', content: '又改' }, (x) => arrived(x, { a: [A_NAME] })]);
    expect(s.ledger).toBe(before.ledger);
  });
});

describe('what a redaction sends of the ledger', () => {
  const settings = (sharedMapping: boolean) =>
    redactSettings({
      isDefaultPack: true,
      activePack: { dictRaw: '', whitelist: [] },
      defaultPack: { dictRaw: '', whitelist: [] },
      rules: { ...DEFAULT_RULES, sharedMapping },
      offlineModelEnabled: false,
      models: [],
      computePreference: 'auto',
    });

  /** A and B shown with tables of their own, then B removed and a new C and A again (new id) added. */
  function ownTables(): RedactionState {
    return run(INITIAL_REDACTION, [
      { type: 'added', docs: [doc('a'), doc('b')] },
      (s) => arrived(s, { a: [A_NAME, A_PHONE], b: [person('〔人01〕', '王芳')] }),
      { type: 'removed', id: 'b' },
      { type: 'added', docs: [doc('c'), doc('a2', 'a 的正文')] },
    ]);
  }

  it('with one shared table: the whole ledger as the request’s list, none on the documents', () => {
    const s = ownTables();
    const req = redactRequest(s.docs, settings(true), s);
    expect(req.priorMappings).toBe(s.ledger.mappings);
    expect(req.priorMappings?.map((e) => e.orig)).toEqual(['李秀英', '13912345678', '王芳']);
    expect(req.docs.every((d) => d.priorMappings === undefined)).toBe(true);
  });

  it('with tables of their own: each document its own list; a removed one’s list goes to no other, a new id starts empty', () => {
    const s = ownTables();
    const req = redactRequest(s.docs, settings(false), s);
    expect(req.priorMappings).toBeUndefined();
    expect(Object.fromEntries(req.docs.map((d) => [d.id, d.priorMappings?.map((e) => e.orig) ?? null]))).toEqual({
      c: null,
      a2: null,
      a: ['李秀英', '13912345678'],
    });
  });

  it('an empty ledger sends the request as it always was', () => {
    const s = run(INITIAL_REDACTION, [{ type: 'added', docs: [doc('a')] }]);
    for (const shared of [true, false]) {
      const req = redactRequest(s.docs, settings(shared), s);
      expect('priorMappings' in req).toBe(false);
      expect(req.docs).toEqual([{ id: 'a', name: 'a.txt', content: 'a 的正文' }]);
    }
  });
});
