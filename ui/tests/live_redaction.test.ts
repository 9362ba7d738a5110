// The live redaction over the area's store, without React: every change sends the whole queue,
// only the newest reply lands, a stale one is marked stale before it is decoded, and an export's
// own batch answers its caller whatever came after it.
import { describe, expect, it, vi } from 'vitest';
import type { BatchRedactionOutput, RedactBatchRequest } from '../src/bridge/types';
import type { CallOptions } from '../src/bridge/transport';
import { createAreaStore } from '../src/shared/area_store';
import { createLiveRedaction } from '../src/redact/live_redaction';
import { redactSettings, type RedactSettings } from '../src/redact/queue';
import { INITIAL_REDACTION, redactionReducer } from '../src/redact/redaction_state';
import { DEFAULT_RULES } from '../src/shared/constants';
import { runAfterPaintWith } from '../src/ui/after_paint';
import { installFakeBridge } from './fake_bridge';
import { plainReply } from './fake_redactor';

const SETTINGS: RedactSettings = redactSettings({
  isDefaultPack: true,
  activePack: { dictRaw: '张三 => 人', whitelist: [] },
  defaultPack: { dictRaw: '张三 => 人', whitelist: [] },
  rules: DEFAULT_RULES,
  offlineModelEnabled: false,
  models: [],
  computePreference: 'auto',
});

function setUp() {
  installFakeBridge({ cmd_get_security_status: null });
  const store = createAreaStore(redactionReducer, INITIAL_REDACTION);
  const sent: { req: RedactBatchRequest; options: CallOptions; answer: (o: BatchRedactionOutput) => void }[] = [];
  const send = (req: RedactBatchRequest, options: CallOptions) =>
    new Promise<BatchRedactionOutput>((answer) => sent.push({ req, options, answer }));
  const hooks = { securityStatus: vi.fn(), autoAddTerms: vi.fn() };
  const live = createLiveRedaction(store, () => hooks, send);
  live.configure(SETTINGS, false);
  return { store, sent, live, hooks };
}

const flush = () => new Promise((r) => setTimeout(r, 0));

describe('live redaction', () => {
  it('sends every change, lands only the newest reply and marks older ones stale before decoding', async () => {
    const { store, sent } = setUp();
    expect(sent).toHaveLength(0); // an empty queue sends nothing
    store.dispatch({ type: 'blankAdded', id: 'p' });
    store.dispatch({ type: 'contentEdited', id: 'p', content: '一' });
    store.dispatch({ type: 'contentEdited', id: 'p', content: '一二' });
    expect(sent.map((s) => s.req.docs[0].content)).toEqual(['', '一', '一二']);
    expect(sent.map((s) => s.options.isStale?.())).toEqual([true, true, false]);
    sent[2].answer(plainReply(sent[2].req, '新'));
    sent[0].answer(plainReply(sent[0].req, '旧'));
    await flush();
    expect(store.get().results.p.redactedText).toBe('新');
  });

  it('posts each change after the frame that shows it, every one and in order', async () => {
    const frames: (() => void)[] = [];
    runAfterPaintWith((fn) => frames.push(fn));
    try {
      const { store, sent } = setUp();
      store.dispatch({ type: 'blankAdded', id: 'p' });
      store.dispatch({ type: 'contentEdited', id: 'p', content: '一' });
      store.dispatch({ type: 'contentEdited', id: 'p', content: '一二' });
      expect(sent).toHaveLength(0);
      frames.splice(0).forEach((fn) => fn());
      expect(sent.map((s) => [s.req.docs[0].content, s.options.isStale?.()])).toEqual([
        ['', true],
        ['一', true],
        ['一二', false],
      ]);
      sent[2].answer(plainReply(sent[2].req, '新'));
      await flush();
      expect(store.get().results.p.redactedText).toBe('新');
    } finally {
      runAfterPaintWith((fn) => fn());
    }
  });

  it('redacts again only when a setting changed by value; an export batch answers even when stale, and its tokens are kept', async () => {
    const { store, sent, live } = setUp();
    store.dispatch({ type: 'blankAdded', id: 'p' });
    live.configure({ ...SETTINGS, whitelist: [] }, false);
    expect(sent).toHaveLength(1);
    live.configure({ ...SETTINGS, rules: { ...DEFAULT_RULES, amount: false } }, false);
    expect(sent).toHaveLength(2);
    const exporting = live.redactNow(store.get().docs);
    store.dispatch({ type: 'contentEdited', id: 'p', content: '后来' });
    expect(sent[2].options.isStale).toBeUndefined();
    const written = plainReply(sent[2].req, '导出');
    written.results[0].mappings = [{ token: '〔人01〕', orig: '张三', category: 'person', source: 'dict' }];
    sent[2].answer(written);
    await expect(exporting).resolves.toMatchObject({ results: [{ redactedText: '导出' }] });
    await flush();
    expect(store.get().results).toEqual({});
    // The files hold 〔人01〕 for 张三: the session keeps it, and the next redaction is seeded with it.
    expect(store.get().ledger.mappings.map((e) => e.orig)).toEqual(['张三']);
    store.dispatch({ type: 'contentEdited', id: 'p', content: '再改' });
    expect(sent.at(-1)!.req.priorMappings?.map((e) => e.orig)).toEqual(['张三']);
  });

  it('entries joining the ledger from elsewhere redact the queue again; a reply’s own entries do not', async () => {
    const { store, sent } = setUp();
    store.dispatch({ type: 'blankAdded', id: 'p' });
    const own = plainReply(sent[0].req, '有');
    own.results[0].mappings = [{ token: '〔人01〕', orig: '张三', category: 'person', source: 'dict' }];
    sent[0].answer(own);
    await flush();
    expect(store.get().ledger.mappings).toHaveLength(1);
    expect(sent).toHaveLength(1);
    store.dispatch({ type: 'tableImported', entries: [{ token: '〔人02〕', orig: '李四', category: 'person', source: 'dict' }] });
    expect(sent).toHaveLength(2);
    expect(sent[1].req.priorMappings?.map((e) => e.orig)).toEqual(['张三', '李四']);
    // An import that adds nothing new changes nothing.
    store.dispatch({ type: 'tableImported', entries: [{ token: '〔人02〕', orig: '李四', category: 'person', source: 'dict' }] });
    expect(sent).toHaveLength(2);
  });

  it('an emptied queue clears the results and sends nothing; a reply after dispose is dropped', async () => {
    const { store, sent, live } = setUp();
    store.dispatch({ type: 'blankAdded', id: 'p' });
    sent[0].answer(plainReply(sent[0].req, '有'));
    await flush();
    expect(Object.keys(store.get().results)).toEqual(['p']);
    store.dispatch({ type: 'removed', id: 'p' });
    expect(sent).toHaveLength(1);
    expect(store.get().results).toEqual({});
    store.dispatch({ type: 'blankAdded', id: 'q' });
    live.dispose();
    sent[1].answer(plainReply(sent[1].req, '迟到'));
    await flush();
    expect(store.get().results).toEqual({});
  });
});
