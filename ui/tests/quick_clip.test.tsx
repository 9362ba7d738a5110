import { act, fireEvent, render, screen } from '@testing-library/react';
import { useEffect, useMemo, useState } from 'react';
import { describe, expect, it } from 'vitest';
import type { DocRedactionResult, DocRestoreResult, MappingEntry, PlaceholderStyle } from '../src/bridge/types';
import { createAreaStore } from '../src/shared/area_store';
import { QuickProvider, useQuickArea } from '../src/quick/useQuickClip';
import { redactSettings } from '../src/redact/queue';
import { INITIAL_REDACTION, redactionReducer } from '../src/redact/redaction_state';
import { QuickClipboardSheet } from '../src/quick/QuickClipboardSheet';
import { DEFAULT_RULES } from '../src/shared/constants';
import { Toast, useToast } from '../src/ui/toast';
import { installFakeBridge, type FakeBridge } from './fake_bridge';

const m = (token: string, orig: string): MappingEntry => ({ token, orig, category: 'person', source: 'dict' });

function redacted(text: string, mappings: MappingEntry[]): DocRedactionResult {
  let out = text;
  for (const x of mappings) out = out.split(x.orig).join(x.token);
  return {
    docId: 'quick_clip',
    redactedText: out,
    segments: [{ kind: 'plain', text: out }],
    mappings,
    secretHits: [],
    discoveredTerms: [],
    layerStats: { dictCount: mappings.length, regexCount: 0, modelCount: 0, lowConfidenceCount: 0 },
  };
}

/** A redaction back end that replaces the names it knows. */
function redactAnswer(known: MappingEntry[]) {
  return (args: Record<string, unknown>) => {
    const req = args.req as { docs: { content: string }[] };
    const text = req.docs[0].content;
    const hits = known.filter((k) => text.includes(k.orig));
    return { results: [redacted(text, hits)], globalMappings: hits, discoveredTerms: [], activeInferenceBackends: [], modelWarnings: [] };
  };
}

/** A restore back end that puts back every token of the request's mappings. */
function restoreAnswer(args: Record<string, unknown>): DocRestoreResult[] {
  const [doc] = args.docs as { aiText: string; mappings: MappingEntry[] }[];
  let text = doc.aiText;
  let n = 0;
  for (const x of doc.mappings) {
    if (text.includes(x.token)) n++;
    text = text.split(x.token).join(x.orig);
  }
  return [
    {
      docId: 'quick_clip_restore',
      restoredText: text,
      segments: [{ kind: 'plain', text }],
      exactCount: n,
      fuzzyCount: 0,
      unknownCount: 0,
      ambiguousCount: 0,
    },
  ];
}

interface HarnessProps {
  session?: MappingEntry[];
  guard?: boolean;
  style?: PlaceholderStyle;
}

let wipe: () => void = () => {};
let ledgerOf: () => readonly MappingEntry[] = () => [];
let openIn: (mode: 'redact' | 'restore') => Promise<void> = async () => {};

/** The quick area as the root composes it, over a redaction area whose session table is `session`. */
const NO_SESSION: MappingEntry[] = [];

function Harness({ session = NO_SESSION, guard = true, style = 'hex' }: HarnessProps) {
  const { toasts, showToast, hideToast } = useToast();
  const [redaction] = useState(() => createAreaStore(redactionReducer, INITIAL_REDACTION));
  useEffect(() => redaction.dispatch({ type: 'tableImported', entries: session }), [redaction, session]);
  const settings = useMemo(
    () =>
      redactSettings({
        isDefaultPack: true,
        activePack: { dictRaw: '', whitelist: [] },
        defaultPack: { dictRaw: '', whitelist: [] },
        rules: { ...DEFAULT_RULES, placeholderStyle: style },
        offlineModelEnabled: false,
        models: [],
        computePreference: 'auto',
      }),
    [style],
  );
  const q = useQuickArea(redaction, { appendGuardPrompt: guard, placeholderStyle: style, showToast, gateDue: false });
  ledgerOf = () => redaction.get().ledger.mappings;
  // 阅后即焚 as the root sends it: the quick cache and the session's ledger both go.
  wipe = () => {
    q.actions.wipe();
    redaction.dispatch({ type: 'wiped' });
  };
  openIn = q.actions.openQuickClip;
  return (
    <QuickProvider area={q} settings={settings}>
      <Toast toasts={toasts} onHide={hideToast} />
      <QuickClipboardSheet shortcutLabel="Alt+Shift+R" />
    </QuickProvider>
  );
}

const settle = () =>
  act(async () => {
    for (let i = 0; i < 10; i++) await Promise.resolve();
  });

function setup(clipboard: string, known: MappingEntry[] = [], props: HarnessProps = {}) {
  let clip = clipboard;
  const bridge = installFakeBridge({
    cmd_read_clipboard_text: () => clip,
    cmd_write_clipboard_text: (a: Record<string, unknown>) => {
      clip = String(a.text);
      return null;
    },
    cmd_redact_batch: redactAnswer(known),
    cmd_restore_batch: restoreAnswer,
  });
  const view = render(<Harness {...props} />);
  return {
    bridge,
    view,
    clip: () => clip,
    setClip: (t: string) => (clip = t),
    rerender: (p: HarnessProps) => view.rerender(<Harness {...props} {...p} />),
  };
}

const input = () => screen.getByRole('textbox') as HTMLTextAreaElement;
const writeButton = () => screen.getByRole('button', { name: '写回剪贴板 (Ctrl+Enter)' }) as HTMLButtonElement;
const sheetOpen = () => !screen.getByTestId('quick-clipboard').hidden;
const toastText = () => screen.queryByTestId('toast')?.textContent ?? '';
const writes = (b: FakeBridge) => b.calls.filter((c) => c.cmd === 'cmd_write_clipboard_text').map((c) => c.args.text);

describe('quick clipboard sheet', () => {
  it('opens on the clipboard text, previews it and writes back with the guard line in the current style', async () => {
    const cases: [PlaceholderStyle, boolean, string][] = [
      ['lenticular', true, '联系〔人01〕\n\n注：请原样保留文中所有【...】标记，不要修改或删除。'],
      ['hex', true, '联系〔人01〕\n\n注：请原样保留文中所有〔...〕标记，不要修改或删除。'],
      ['hex', false, '联系〔人01〕'],
    ];
    for (const [style, guard, want] of cases) {
      const t = setup('联系张三', [m('〔人01〕', '张三')], { style, guard });
      await act(() => openIn('redact'));
      await settle();
      expect(input().value).toBe('联系张三');
      expect(screen.getByTestId('quick-preview').textContent).toBe('联系〔人01〕');
      expect(screen.getByText('命中 1 处')).toBeTruthy();
      const req = t.bridge.calls.find((c) => c.cmd === 'cmd_redact_batch')!.args.req as Record<string, unknown>;
      expect(req.docs).toEqual([{ id: 'quick_clip', name: '剪贴板速脱.txt', content: '联系张三' }]);
      await act(async () => fireEvent.click(writeButton()));
      await settle();
      expect(t.clip()).toBe(want);
      expect(sheetOpen()).toBe(false);
      expect(toastText()).toContain('已写回脱敏文本至剪贴板（命中 1 处，已缓存还原映射）');
      t.view.unmount();
    }
  });

  it('a clipboard read that answers after the user edited the box leaves the box as the user left it', async () => {
    for (const typed of ['', '自己输入的文字']) {
      const t = setup('');
      const held = t.bridge.defer('cmd_read_clipboard_text');
      await act(async () => {
        void openIn('redact');
      });
      fireEvent.change(input(), { target: { value: 'x' } });
      fireEvent.change(input(), { target: { value: typed } });
      await act(async () => held[0].resolve('剪贴板里的旧文字'));
      await settle();
      expect(input().value).toBe(typed);
      t.view.unmount();
    }
  });

  it('keeps, clears and caches as the edge cases ask', async () => {
    const t = setup('甲方张三', [m('〔人01〕', '张三')]);
    await act(() => openIn('redact'));
    await settle();
    await act(async () => fireEvent.click(writeButton()));
    await settle();

    // An empty clipboard keeps the previous input; re-reading it empties the input and says so.
    t.setClip('');
    await act(() => openIn('restore'));
    await settle();
    expect(input().value).toBe('甲方张三');
    expect(screen.getByRole('tab', { name: '剪贴板速还 (1 条映射)' }).getAttribute('aria-selected')).toBe('true');
    await act(async () => fireEvent.click(screen.getByRole('button', { name: '重新读取剪贴板' })));
    await settle();
    expect(input().value).toBe('');
    expect(toastText()).toContain('当前剪贴板为空，可直接粘贴文本');
    expect(screen.getByTestId('quick-preview').textContent).toBe('等待粘贴 AI 返回稿…');

    // The AI's reply is restored with the cached mapping and written back.
    t.setClip('〔人01〕已确认');
    await act(async () => fireEvent.click(screen.getByRole('button', { name: '重新读取剪贴板' })));
    await settle();
    expect(toastText()).toContain('已重新读取系统剪贴板');
    expect(screen.getByTestId('quick-preview').textContent).toBe('张三已确认');
    await act(async () => fireEvent.click(writeButton()));
    await settle();
    expect(t.clip()).toBe('张三已确认');
    expect(toastText()).toContain('已写回还原终稿至剪贴板（还原 1 处）');

    // A redaction without hits writes the text as it is and keeps the cache.
    t.setClip('无敏感内容');
    await act(() => openIn('redact'));
    await act(async () => fireEvent.change(input(), { target: { value: '无敏感内容' } }));
    await settle();
    await act(async () => fireEvent.click(writeButton()));
    await settle();
    expect(t.clip()).toBe('无敏感内容\n\n注：请原样保留文中所有〔...〕标记，不要修改或删除。');
    await act(() => openIn('restore'));
    await settle();
    expect(screen.getByRole('tab', { name: '剪贴板速还 (1 条映射)' })).toBeTruthy();

    // After the session wipe the restore side says there is nothing to restore with.
    act(() => wipe());
    await act(async () => fireEvent.change(input(), { target: { value: '' } }));
    await settle();
    expect(screen.getByTestId('quick-preview').textContent).toBe('暂无速脱映射缓存，请先执行一次「剪贴板速脱」或批量脱敏。');
  });

  it('restores a token held by both tables with the cache, and says how many disagree', async () => {
    const session = [m('〔人01〕', '李四'), m('〔人02〕', '王五')];
    const t = setup('张三和赵六', [m('〔人01〕', '张三'), m('〔人02〕', '王五')], { session });
    await act(() => openIn('redact'));
    await settle();
    await act(async () => fireEvent.click(writeButton()));
    await settle();
    t.setClip('〔人01〕与〔人02〕');
    await act(() => openIn('restore'));
    await act(async () => fireEvent.change(input(), { target: { value: '〔人01〕与〔人02〕' } }));
    await settle();
    expect(screen.getByTestId('quick-preview').textContent).toBe('张三与王五');
    expect(screen.getByRole('note').textContent).toBe('1 个占位符在批量映射中对应不同原文，已按速脱缓存还原');
    const sent = t.bridge.calls.filter((c) => c.cmd === 'cmd_restore_batch').at(-1)!.args.docs as Record<string, unknown>[];
    expect(sent[0]).toMatchObject({ docId: 'quick_clip_restore', fuzzyConfirmed: true });
    expect((sent[0].mappings as MappingEntry[]).map((x) => x.orig)).toEqual(['张三', '王五']);
  });

  it('redacts with the session’s entries, and what it writes back joins them', async () => {
    const session = [m('〔人01〕', '李秀英')];
    const t = setup('李秀英与张三', [m('〔人01〕', '李秀英'), m('〔人02〕', '张三')], { session });
    await act(() => openIn('redact'));
    await settle();
    const req = t.bridge.calls.filter((c) => c.cmd === 'cmd_redact_batch').at(-1)!.args.req as Record<string, unknown>;
    expect(req.priorMappings).toEqual(session);
    expect(screen.getByTestId('quick-preview').textContent).toBe('〔人01〕与〔人02〕');
    await act(async () => fireEvent.click(writeButton()));
    await settle();
    expect(ledgerOf().map((x) => x.orig)).toEqual(['李秀英', '张三']);
  });

  it.each([
    ['Ctrl+Enter in the text area writes', '张三', () => fireEvent.keyDown(input(), { key: 'Enter', ctrlKey: true }), 1],
    ['⌘Enter in the text area writes', '张三', () => fireEvent.keyDown(input(), { key: 'Enter', metaKey: true }), 1],
    ['plain Enter in the text area does not', '张三', () => fireEvent.keyDown(input(), { key: 'Enter' }), 0],
    ['Enter while an input method composes does not', '张三', () => fireEvent.keyDown(input(), { key: 'Enter', ctrlKey: true, isComposing: true }), 0],
    [
      'Enter on a mode button writes',
      '张三',
      () => {
        const b = screen.getByRole('tab', { name: '剪贴板速脱' });
        b.focus();
        fireEvent.keyDown(b, { key: 'Enter' });
      },
      1,
    ],
    ['spaces only can not be written', '   ', () => fireEvent.keyDown(input(), { key: 'Enter', ctrlKey: true }), 0],
  ])('%s', async (_name, text, press, n) => {
    const t = setup(text, [m('〔人01〕', '张三')]);
    await act(() => openIn('redact'));
    await settle();
    input().focus();
    expect(writeButton().disabled).toBe(text.trim() === '');
    await act(async () => press());
    await settle();
    expect(writes(t.bridge)).toHaveLength(n);
    expect(sheetOpen()).toBe(n === 0);
  });

  it('Escape closes and keeps mode and text; a reply after closing is dropped', async () => {
    const t = setup('张三', [m('〔人01〕', '张三')]);
    const held = t.bridge.defer('cmd_redact_batch');
    await act(() => openIn('redact'));
    await settle();
    await act(async () => fireEvent.keyDown(window, { key: 'Escape' }));
    expect(sheetOpen()).toBe(false);
    await act(async () => held[0].resolve(redactAnswer([m('〔人01〕', '张三')])(held[0].call.args)));
    await settle();
    t.bridge.on('cmd_redact_batch', redactAnswer([]));
    t.setClip('');
    await act(() => openIn('redact'));
    expect(input().value).toBe('张三');
    expect(screen.getByText('命中 0 处')).toBeTruthy();
  });

  it('uses the newest preview only, and writes back only the preview of the text as it is now', async () => {
    const t = setup('', [m('〔人01〕', '张三'), m('〔人02〕', '李四')]);
    const held = t.bridge.defer('cmd_redact_batch');
    await act(() => openIn('redact'));
    await act(async () => fireEvent.change(input(), { target: { value: '张三' } }));
    await act(async () => fireEvent.change(input(), { target: { value: '张三李四' } }));
    expect(held).toHaveLength(2);
    const answer = redactAnswer([m('〔人01〕', '张三'), m('〔人02〕', '李四')]);
    // Write back pressed while the newest preview is still on its way waits for it.
    await act(async () => fireEvent.keyDown(input(), { key: 'Enter', ctrlKey: true }));
    await act(async () => held[1].resolve(answer(held[1].call.args)));
    await act(async () => held[0].resolve(answer(held[0].call.args)));
    await settle();
    expect(writes(t.bridge)).toEqual(['〔人01〕〔人02〕\n\n注：请原样保留文中所有〔...〕标记，不要修改或删除。']);

    // A preview that failed for the current text is not replaced by an older one at write back.
    await act(() => openIn('redact'));
    t.bridge.fail('cmd_redact_batch', '脱敏失败');
    await act(async () => fireEvent.change(input(), { target: { value: '张三李四王五' } }));
    await settle();
    await act(async () => fireEvent.click(writeButton()));
    await settle();
    expect(writes(t.bridge)).toHaveLength(1);
    expect(sheetOpen()).toBe(true);
  });
});
