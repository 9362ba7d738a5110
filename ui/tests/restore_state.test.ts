// The restore area's reducer and its live restore, without React: each action on a small queue;
// every change restores the whole queue, only the newest reply lands, and a change of the session's
// table restores again.
import { describe, expect, it } from 'vitest';
import type { DocRestoreResult, MappingEntry, RestoreDocRequest } from '../src/bridge/types';
import type { CallOptions } from '../src/bridge/transport';
import { createAreaStore } from '../src/shared/area_store';
import type { RestoreDoc } from '../src/restore/demo';
import { createLiveRestore } from '../src/restore/live_restore';
import type { RestoreTable } from '../src/restore/restore_queue';
import {
  INITIAL_RESTORE,
  activeRestoreDoc,
  restoreReducer,
  type RestoreAction,
  type RestoreState,
} from '../src/restore/restore_state';
import { entry, fakeRestoreBatch } from './fake_restore';

const doc = (id: string, over: Partial<RestoreDoc> = {}): RestoreDoc => ({
  id,
  name: `${id}.txt`,
  ext: 'txt',
  aiText: `${id} 的返回稿〔人01〕`,
  fuzzyConfirmed: false,
  ...over,
});

const run = (state: RestoreState, ...actions: RestoreAction[]) => actions.reduce(restoreReducer, state);

/** Two returned texts, b active and confirmed. */
const queue = () => run(INITIAL_RESTORE, { type: 'added', docs: [doc('a'), doc('b', { fuzzyConfirmed: true })] }, { type: 'selected', id: 'b' });

describe('restore reducer', () => {
  const cases: { name: string; actions: RestoreAction[]; check: (s: RestoreState) => void }[] = [
    {
      name: 'a pasted text goes on top, named by the queue length, and becomes active',
      actions: [{ type: 'pasted', id: 'r_paste_1', text: '粘贴' }],
      check: (s) => {
        expect(s.docs[0]).toEqual({ id: 'r_paste_1', name: 'AI粘贴稿_3.txt', ext: 'txt', aiText: '粘贴', fuzzyConfirmed: false });
        expect(s.activeId).toBe('r_paste_1');
      },
    },
    {
      name: 'an edit takes back the confirmation of the loose matches',
      actions: [{ type: 'aiTextEdited', id: 'b', text: '改过' }],
      check: (s) => expect(activeRestoreDoc(s)).toMatchObject({ aiText: '改过', fuzzyConfirmed: false }),
    },
    {
      name: 'confirming the current document touches that one only',
      actions: [{ type: 'selected', id: 'a' }, { type: 'currentConfirmed' }],
      check: (s) => expect(s.docs.map((d) => d.fuzzyConfirmed)).toEqual([true, true]),
    },
    {
      name: 'confirming all documents',
      actions: [{ type: 'aiTextEdited', id: 'b', text: '改过' }, { type: 'allConfirmed' }],
      check: (s) => expect(s.docs.every((d) => d.fuzzyConfirmed)).toBe(true),
    },
    {
      name: 'tying a text to its document resets the confirmation; untying removes the tie',
      actions: [{ type: 'originSet', id: 'b', originDocId: 'doc_1' }],
      check: (s) => {
        expect(activeRestoreDoc(s)).toMatchObject({ originDocId: 'doc_1', fuzzyConfirmed: false });
        expect(restoreReducer(s, { type: 'originSet', id: 'b', originDocId: null }).docs[1]).not.toHaveProperty('originDocId');
      },
    },
    {
      name: 'a token choice is kept per text and can be taken back',
      actions: [{ type: 'tokenChosen', id: 'a', token: '〔人01〕', orig: '李四' }],
      check: (s) => {
        expect(s.docs[0].tokenChoices).toEqual({ '〔人01〕': '李四' });
        expect(restoreReducer(s, { type: 'tokenChosen', id: 'a', token: '〔人01〕', orig: null }).docs[0].tokenChoices).toEqual({});
      },
    },
    {
      name: 'removing the active document makes the first remaining one active',
      actions: [{ type: 'removed', id: 'b' }],
      check: (s) => expect([s.docs.map((d) => d.id), s.activeId]).toEqual([['a'], 'a']),
    },
    {
      name: 'the demo takes the queue’s place with its first document active; an empty demo leaves none',
      actions: [{ type: 'demoLoaded', docs: [doc('r_d1'), doc('r_d2')] }],
      check: (s) => {
        expect([s.docs.map((d) => d.id), s.activeId]).toEqual([['r_d1', 'r_d2'], 'r_d1']);
        expect(restoreReducer(s, { type: 'demoLoaded', docs: [] }).activeId).toBeNull();
      },
    },
    {
      name: 'the session wipe empties the queue and its results',
      actions: [{ type: 'wiped' }],
      check: (s) => expect(s).toEqual(INITIAL_RESTORE),
    },
  ];
  it.each(cases)('$name', ({ actions, check }) => check(run(queue(), ...actions)));
});

function setUp(mappings: MappingEntry[]) {
  const store = createAreaStore(restoreReducer, INITIAL_RESTORE);
  const tables = createAreaStore((_: RestoreTable, next: RestoreTable) => next, { mappings, scopes: [] });
  const sent: { docs: RestoreDocRequest[]; options: CallOptions; answer: (r: DocRestoreResult[]) => void }[] = [];
  const send = (docs: RestoreDocRequest[], options: CallOptions) =>
    new Promise<DocRestoreResult[]>((answer) => sent.push({ docs, options, answer }));
  const live = createLiveRestore(store, tables, send);
  return { store, tables, sent, live };
}

const flush = () => new Promise((r) => setTimeout(r, 0));
const answer = (s: { docs: RestoreDocRequest[]; answer: (r: DocRestoreResult[]) => void }) =>
  s.answer(fakeRestoreBatch({ docs: s.docs }));

describe('live restore', () => {
  it('restores the whole queue on every change; only the newest reply lands, older ones are stale before decoding', async () => {
    const { store, sent } = setUp([entry('〔人01〕', '张三')]);
    store.dispatch({ type: 'pasted', id: 'p', text: '〔人01〕一' });
    store.dispatch({ type: 'aiTextEdited', id: 'p', text: '〔人01〕二' });
    store.dispatch({ type: 'selected', id: 'p' });
    expect(sent.map((s) => s.docs[0].aiText)).toEqual(['〔人01〕一', '〔人01〕二']);
    expect(sent.map((s) => s.options.isStale?.())).toEqual([true, false]);
    answer(sent[1]);
    answer(sent[0]);
    await flush();
    expect(store.get().results.p.restoredText).toBe('张三二');
  });

  it('a new session table restores again; an emptied queue clears the results; nothing lands after dispose', async () => {
    const { store, tables, sent, live } = setUp([entry('〔人01〕', '张三')]);
    store.dispatch({ type: 'pasted', id: 'p', text: '〔人01〕' });
    tables.dispatch({ mappings: [entry('〔人01〕', '李四')], scopes: [] });
    expect(sent.map((s) => s.docs[0].mappings[0].orig)).toEqual(['张三', '李四']);
    answer(sent[1]);
    await flush();
    expect(store.get().results.p.restoredText).toBe('李四');
    store.dispatch({ type: 'removed', id: 'p' });
    expect(store.get().results).toEqual({});
    store.dispatch({ type: 'pasted', id: 'q', text: '〔人01〕' });
    live.dispose();
    answer(sent[2]);
    await flush();
    expect(store.get().results).toEqual({});
  });
});
