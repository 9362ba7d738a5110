// The quick sheet's reducer and its live preview, without React.
import { describe, expect, it } from 'vitest';
import type { BatchRedactionOutput, RedactBatchRequest } from '../src/bridge/types';
import type { CallOptions } from '../src/bridge/transport';
import { createAreaStore } from '../src/shared/area_store';
import { createLiveQuick } from '../src/quick/live_quick';
import { INITIAL_QUICK, quickReducer, type QuickAction, type QuickState } from '../src/quick/quick_state';
import { redactSettings } from '../src/redact/queue';
import { INITIAL_REDACTION, redactionReducer } from '../src/redact/redaction_state';
import { DEFAULT_RULES } from '../src/shared/constants';
import { plainReply } from './fake_redactor';
import { entry } from './fake_restore';

const run = (state: QuickState, ...actions: QuickAction[]) => actions.reduce(quickReducer, state);

describe('quick sheet reducer', () => {
  it.each([
    {
      name: 'the opening read fills an empty box only',
      actions: [{ type: 'opened', mode: 'redact' }, { type: 'textEdited', text: '已有' }, { type: 'clipboardRead', text: '剪贴板' }],
      want: { open: true, text: '已有' },
    },
    {
      name: 'an empty clipboard at opening keeps the input of the last opening',
      actions: [{ type: 'textEdited', text: '上次' }, { type: 'opened', mode: 'restore' }, { type: 'clipboardRead', text: '' }],
      want: { open: true, mode: 'restore', text: '上次' },
    },
    {
      name: 're-reading takes the clipboard even when it is empty',
      actions: [{ type: 'opened', mode: 'redact' }, { type: 'textEdited', text: '上次' }, { type: 'reread', text: '' }],
      want: { text: '' },
    },
    {
      name: 'a redaction written back with hits closes the sheet and replaces the cache',
      actions: [{ type: 'opened', mode: 'redact' }, { type: 'writtenBack', mappings: [entry('〔人01〕', '张三')] }],
      want: { open: false, cachedMappings: [entry('〔人01〕', '张三')] },
    },
    {
      name: 'one without hits keeps the cache',
      actions: [{ type: 'writtenBack', mappings: [entry('〔人01〕', '张三')] }, { type: 'writtenBack', mappings: [] }],
      want: { cachedMappings: [entry('〔人01〕', '张三')] },
    },
    {
      name: 'a preview remembers what it was made from; clearing forgets both previews',
      actions: [{ type: 'restorePreviewArrived', text: '〔人01〕', result: null }, { type: 'previewsCleared' }],
      want: { madeFrom: null, restoreResult: null },
    },
    {
      name: 'closing keeps mode and text; the wipe empties the cache',
      actions: [
        { type: 'opened', mode: 'restore' },
        { type: 'textEdited', text: '稿' },
        { type: 'writtenBack', mappings: [entry('〔人01〕', '张三')] },
        { type: 'cacheWiped' },
      ],
      want: { open: false, mode: 'restore', text: '稿', cachedMappings: [] },
    },
  ] as { name: string; actions: QuickAction[]; want: Partial<QuickState> }[])('$name', ({ actions, want }) => {
    expect(run(INITIAL_QUICK, ...actions)).toMatchObject(want);
  });
});

describe('quick live preview', () => {
  it('previews every change of the open sheet, marks older runs stale before decoding, drops replies after closing', async () => {
    const store = createAreaStore(quickReducer, INITIAL_QUICK);
    const redaction = createAreaStore(redactionReducer, INITIAL_REDACTION);
    const sent: { req: RedactBatchRequest; options: CallOptions; answer: (o: BatchRedactionOutput) => void }[] = [];
    const live = createLiveQuick(store, redaction, {
      redact: (req, options) => new Promise((answer) => sent.push({ req, options, answer })),
      restore: () => Promise.reject('unused'),
    });
    live.configure(
      redactSettings({
        isDefaultPack: true,
        activePack: { dictRaw: '', whitelist: [] },
        defaultPack: { dictRaw: '', whitelist: [] },
        rules: DEFAULT_RULES,
        offlineModelEnabled: false,
        models: [],
        computePreference: 'auto',
      }),
    );
    store.dispatch({ type: 'textEdited', text: '不预览' });
    expect(sent).toHaveLength(0); // closed
    store.dispatch({ type: 'opened', mode: 'redact' });
    store.dispatch({ type: 'textEdited', text: '张三' });
    redaction.dispatch({ type: 'blankAdded', id: 'p' }); // the workspace's queue is no input of the preview
    expect(sent.map((s) => s.req.docs[0].content)).toEqual(['不预览', '张三']);
    expect(sent.map((s) => s.options.isStale?.())).toEqual([true, false]);
    sent[1].answer(plainReply(sent[1].req, '〔人01〕'));
    await live.settled();
    expect(store.get()).toMatchObject({ madeFrom: { mode: 'redact', text: '张三' }, redactResult: { redactedText: '〔人01〕' } });
    store.dispatch({ type: 'textEdited', text: '李四' });
    store.dispatch({ type: 'closed' });
    sent[2].answer(plainReply(sent[2].req, '迟到'));
    await live.settled();
    expect(store.get().redactResult).toBeNull();
  });
});
