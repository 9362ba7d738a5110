import { act, fireEvent, render, screen, within } from '@testing-library/react';
import { useEffect, useState } from 'react';
import { describe, expect, it, vi } from 'vitest';
import type { ExportRestoredRequest, MappingEntry, RestoreDocRequest } from '../src/bridge/types';
import { createAreaStore } from '../src/shared/area_store';
import { RestoreProvider, useRestoreArea } from '../src/restore/useRestore';
import type { TableSource } from '../src/restore/live_restore';
import type { RestoreTable } from '../src/restore/restore_queue';
import { ambiguousTokens, restorePlan, tokenKey, type MappingScope } from '../src/restore/mapping_scope';
import { restoreTabBadge } from '../src/restore/restore_texts';
import { RestoreWorkspace } from '../src/restore/RestoreWorkspace';
import { Toast, useToast } from '../src/ui/toast';
import { installFakeBridge, type FakeBridge } from './fake_bridge';
import { entry, fakeRestoreBatch } from './fake_restore';

const SHARED = [entry('〔企01〕', '星河科技有限公司', 'org'), entry('〔人01〕', '张三')];

// Two contracts redacted with one table per document: both number their tokens from 01.
const SCOPES: MappingScope[] = [
  { docId: 'a', name: '合同A.docx', mappings: [entry('〔人01〕', '张三'), entry('〔号01〕', '13812345678', 'phone')] },
  { docId: 'b', name: '合同B.docx', mappings: [entry('〔人01〕', '李四'), entry('〔号01〕', '13987654321', 'phone')] },
];
// The session's ledger keeps every original each token stood for.
const LEDGER = [...SCOPES[0].mappings, ...SCOPES[1].mappings];

const NO_SCOPES: MappingScope[] = [];

/** The restore area as the root composes it, over a table given as props (the redaction area's part). */
function Harness({ mappings, scopes = NO_SCOPES }: { mappings: MappingEntry[]; scopes?: MappingScope[] }) {
  const { toasts, showToast, hideToast } = useToast();
  const [tables] = useState(() => createAreaStore((_: RestoreTable, next: RestoreTable) => next, { mappings, scopes }));
  const [source] = useState<TableSource>(() => ({ get: tables.get, subscribe: tables.subscribe }));
  useEffect(() => tables.dispatch({ mappings, scopes }), [tables, mappings, scopes]);
  const area = useRestoreArea(source, { showToast, autoOpenFolder: false });
  return (
    <RestoreProvider area={area}>
      <Toast toasts={toasts} onHide={hideToast} />
      <RestoreWorkspace
        highlightRestored
        isDraggingFile={false}
        onResetDemoDocs={() => {}}
        onImportKey={() => {}}
        onExportKey={() => {}}
        onToggleHighlightRestored={() => {}}
      />
    </RestoreProvider>
  );
}

function bridgeWithRestore(): FakeBridge {
  return installFakeBridge({
    cmd_restore_batch: fakeRestoreBatch,
    cmd_export_restored: (args: Record<string, unknown>) => ({
      outputDir: '/out/已还原',
      exportedPaths: (args.req as ExportRestoredRequest).items.map((i) => `/out/已还原/${i.name}`),
    }),
    cmd_write_clipboard_text: null,
  });
}

const replyArea = () => screen.getByLabelText('AI 返回稿') as HTMLTextAreaElement;
const restored = () => screen.getByTestId('restored-text');
const gate = () => screen.getByTestId('restore-gate');
const toastText = () => document.querySelector('.toast')?.textContent ?? '';
const type = (text: string) => fireEvent.change(replyArea(), { target: { value: text } });

describe('restore workspace', () => {
  it('a loosened token is held, refuses the export, and passes once confirmed', async () => {
    const bridge = bridgeWithRestore();
    render(<Harness mappings={SHARED} />);
    type('请联系[企01]的〔人01〕');
    expect(screen.getByText('AI粘贴稿_1.txt')).toBeTruthy();
    await vi.waitFor(() => expect(gate().textContent).toContain('发现 1 处疑似被 AI 改写标记'));
    expect(screen.getByTitle('疑似原标记 〔企01〕 → 星河科技有限公司，请确认').textContent).toBe('[企01]');
    expect(screen.getByTitle('由 〔人01〕 精准还原').textContent).toBe('张三');
    expect(screen.getByText('1 疑似')).toBeTruthy();

    fireEvent.click(screen.getByText('批量导出还原终稿 (1 份)'));
    expect(toastText()).toContain('仍有 1 处疑似被 AI 改写标记未确认，已拦截批量导出');
    expect(bridge.names()).not.toContain('cmd_export_restored');

    fireEvent.click(screen.getByText('全部文档一键确认'));
    await vi.waitFor(() => expect(gate().textContent).toContain('全部零残留'));
    expect(restored().textContent).toBe('请联系星河科技有限公司的张三');
    fireEvent.click(screen.getByText('批量导出还原终稿 (1 份)'));
    await vi.waitFor(() => expect(toastText()).toContain('已批量导出 1 份还原终稿'));

    // Editing the confirmed text makes its loose marks count again.
    type('请联系[企01]');
    await vi.waitFor(() => expect(gate().textContent).toContain('发现 1 处疑似'));
  });

  it('shows only the newest reply, whatever order the replies arrive in', async () => {
    const bridge = installFakeBridge({});
    const held = bridge.defer('cmd_restore_batch');
    render(<Harness mappings={SHARED} />);
    type('〔人01〕一');
    type('〔人01〕二');
    await vi.waitFor(() => expect(held.length).toBe(2));
    // A document without a result yet counts 0 and reads 零残留.
    expect(screen.getByText('还原 0 处')).toBeTruthy();
    expect(screen.getByText('零残留')).toBeTruthy();
    await act(async () => held[1].resolve(fakeRestoreBatch(held[1].call.args)));
    await act(async () => held[0].resolve(fakeRestoreBatch(held[0].call.args)));
    expect(restored().textContent).toBe('张三二');
  });

  it('copies the active restored text through the clipboard command', async () => {
    const bridge = bridgeWithRestore();
    render(<Harness mappings={SHARED} />);
    type('〔人01〕好');
    await vi.waitFor(() => expect(restored().textContent).toBe('张三好'));
    fireEvent.click(screen.getByText('复制当前终稿'));
    await vi.waitFor(() => expect(toastText()).toContain('已复制当前还原终稿'));
    expect(bridge.calls.find((c) => c.cmd === 'cmd_write_clipboard_text')?.args).toEqual({ text: '张三好' });
  });
});

describe('tokens that stand for several originals (待定来源)', () => {
  it('are flagged, never given one of them silently, and settled by document or by choice', () => {
    const ambiguous = ambiguousTokens(LEDGER, SCOPES);
    expect([...ambiguous.keys()]).toEqual(['人1', '号1']);
    expect(ambiguous.get('人1')).toEqual({
      token: '〔人01〕',
      candidates: [
        { orig: '张三', docNames: ['合同A.docx'] },
        { orig: '李四', docNames: ['合同B.docx'] },
      ],
    });
    // Shared numbering: one original per token, nothing to flag.
    expect(ambiguousTokens(SHARED, [{ docId: 'a', name: 'a', mappings: SHARED }]).size).toBe(0);
    // One token in any bracket style, with or without its leading zero, is one key.
    expect(['〔人01〕', '【人01】', '[ 人 1 ]', '（人０１）'].map(tokenKey)).toEqual(['人1', '人1', '人1', '人1']);

    const all = ['张三', '13812345678', '李四', '13987654321'];
    const cases: [string, Parameters<typeof restorePlan>[0], string[]][] = [
      ['untied: every original goes, for the restore to flag', {}, all],
      ['tied to B: B’s own list alone', { originDocId: 'b' }, ['李四', '13987654321']],
      ['one token chosen', { tokenChoices: { '〔人01〕': '李四' } }, ['13812345678', '李四', '13987654321']],
      ['chosen under another bracket style', { tokenChoices: { '【人01】': '李四' } }, ['13812345678', '李四', '13987654321']],
      ['a choice that is no candidate', { tokenChoices: { '〔人01〕': '王五' } }, all],
      ['tied to a document that left', { originDocId: 'gone' }, all],
    ];
    for (const [what, tie, origs] of cases) {
      expect(restorePlan(tie, LEDGER, SCOPES).map((e) => e.orig), what).toEqual(origs);
    }
    // A mapping file is the ledger: imported again, it still tells which tokens are ambiguous.
    expect([...ambiguousTokens(LEDGER, []).keys()]).toEqual(['人1', '号1']);
  });

  it("restoring the second document's reply never yields the first document's values", async () => {
    const bridge = bridgeWithRestore();
    render(<Harness mappings={LEDGER} scopes={SCOPES} />);
    type('乙方代表〔人01〕，电话〔号01〕');
    await vi.waitFor(() => expect(screen.getByTestId('origin-bar')).toBeTruthy());
    const sent = () => bridge.calls.filter((c) => c.cmd === 'cmd_restore_batch').at(-1)!.args.docs as RestoreDocRequest[];
    // Both originals go, so the restore flags the token instead of picking one.
    expect(sent()[0].mappings.filter((e) => e.token === '〔人01〕').map((e) => e.orig)).toEqual(['张三', '李四']);
    expect(restored().textContent).toBe('乙方代表〔人01〕，电话〔号01〕');
    expect(screen.getByText('2 待定来源')).toBeTruthy();
    expect(screen.queryByText('零残留')).toBeNull();
    expect(gate().textContent).toContain('2 处待定来源');
    expect(gate().textContent).not.toContain('零残留');

    fireEvent.click(screen.getByText('批量导出还原终稿 (1 份)'));
    expect(toastText()).toContain('仍有 2 处标记对应多个不同原词、尚未指定来源，已拦截批量导出');
    expect(bridge.names()).not.toContain('cmd_export_restored');

    fireEvent.change(screen.getByLabelText('来源文档'), { target: { value: 'b' } });
    await vi.waitFor(() => expect(restored().textContent).toBe('乙方代表李四，电话13987654321'));
    expect(JSON.stringify(sent())).not.toContain('张三');
    fireEvent.click(screen.getByText('批量导出还原终稿 (1 份)'));
    await vi.waitFor(() => expect(toastText()).toContain('已批量导出 1 份还原终稿'));
    const req = bridge.calls.find((c) => c.cmd === 'cmd_export_restored')!.args.req as ExportRestoredRequest;
    expect(JSON.stringify(req.items)).not.toContain('张三');
    expect(req.items[0].mappings?.map((e) => e.orig)).toEqual(['李四', '13987654321']);
  });

  it('resolves token by token when no document can be named (an imported mapping file)', async () => {
    bridgeWithRestore();
    render(<Harness mappings={LEDGER} />);
    type('〔人01〕');
    const bar = await vi.waitFor(() => screen.getByTestId('origin-bar'));
    expect(within(bar).queryByLabelText('来源文档')).toBeNull();
    fireEvent.change(within(bar).getByLabelText('〔人01〕 的原词'), { target: { value: '李四' } });
    await vi.waitFor(() => expect(restored().textContent).toBe('李四'));
    expect(gate().textContent).toContain('已精准还原 1 处');
    expect(gate().textContent).toContain('全部零残留');
  });
});

describe('unknown tokens', () => {
  it('are counted as residue: never "零残留", the export refused until confirmed, then kept as they came', async () => {
    const bridge = bridgeWithRestore();
    render(<Harness mappings={SHARED} />);
    // Three forms no entry stands for: another number, another category, the other bracket style.
    type('请〔人01〕致电〔号04〕，附〔证01〕与【词01】。');
    await vi.waitFor(() => expect(gate().textContent).toContain('3 处未知标记（还原映射中没有对应原词）'));
    expect(restored().textContent).toBe('请张三致电〔号04〕，附〔证01〕与【词01】。');
    expect(screen.getByTitle('还原映射中没有 〔号04〕 对应的原词，已原样保留，请核对').textContent).toBe('〔号04〕');
    expect(gate().className).toContain('warn');
    expect(gate().textContent).not.toContain('零残留');
    expect(screen.getByText('3 未知')).toBeTruthy();
    expect(screen.queryByText('零残留')).toBeNull();

    fireEvent.click(screen.getByText('批量导出还原终稿 (1 份)'));
    expect(toastText()).toContain('仍有 3 处未知标记（还原映射中没有对应原词）未确认，已拦截批量导出');
    expect(bridge.names()).not.toContain('cmd_export_restored');

    fireEvent.click(screen.getByText('全部文档一键确认'));
    expect(toastText()).toContain('已确认全部文档疑似标记，3 处未知标记原样保留');
    expect(toastText()).not.toContain('零残留');
    await vi.waitFor(() => expect(gate().textContent).toContain('3 处未知标记已确认，原样保留'));
    expect(gate().textContent).not.toContain('零残留');
    expect(screen.queryByRole('button', { name: '全部文档一键确认' })).toBeNull();
    fireEvent.click(screen.getByText('批量导出还原终稿 (1 份)'));
    await vi.waitFor(() => expect(toastText()).toContain('已批量导出 1 份还原终稿'));
  });

  it('the back end’s refusal is shown as it says it, each file on a line of its own', async () => {
    const bridge = bridgeWithRestore();
    const head = '导出失败，未写入任何文件：1 份文档无法导出';
    const refusal = 'AI粘贴稿_1.txt：存在未确认的未知标记（还原映射中没有对应原词），已拦截批量导出，请先复核确认。';
    bridge.fail('cmd_export_restored', `${head}\n${refusal}`);
    // The results shown are older than the text: the page's own gate passes, the back end's does not.
    const held = bridge.defer('cmd_restore_batch');
    render(<Harness mappings={SHARED} />);
    type('〔人01〕');
    await vi.waitFor(() => expect(held.length).toBe(1));
    await act(async () => held[0].resolve(fakeRestoreBatch(held[0].call.args)));
    type('〔人01〕〔号04〕');
    fireEvent.click(screen.getByText('批量导出还原终稿 (1 份)'));
    await vi.waitFor(() => expect(toastText()).toContain(refusal));
    expect(screen.getByRole('alert').querySelector('.toast-msg')!.textContent).toBe(head);
    expect(screen.getByRole('alert').querySelector('li')!.textContent).toBe(refusal);
  });

  it('the restore tab’s badge says "零残留" only when nothing is left', () => {
    const none = { fuzzy: 0, unknownOpen: 0, unknownKept: 0, ambiguous: 0 };
    const cases: [string, typeof none, string, boolean][] = [
      ['nothing left', none, '零残留', false],
      ['a loose mark', { ...none, fuzzy: 2, unknownOpen: 1 }, '2 疑似', true],
      ['an ambiguous token', { ...none, ambiguous: 1 }, '1 待定来源', true],
      ['an unknown token, unconfirmed', { ...none, unknownOpen: 1 }, '1 未知', true],
      ['an unknown token, confirmed', { ...none, unknownKept: 2 }, '2 未知', true],
    ];
    for (const [what, left, text, warn] of cases) expect(restoreTabBadge(left), what).toEqual({ text, warn });
  });
});
