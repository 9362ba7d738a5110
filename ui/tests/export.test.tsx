import { act, fireEvent, render, screen, within } from '@testing-library/react';
import { useState } from 'react';
import { describe, expect, it, vi } from 'vitest';
import * as api from '../src/bridge/commands';
import type {
  BatchRedactionOutput,
  DocRedactionResult,
  DocumentMetadataSummary,
  HiddenMetadataItem,
  ExportRedactedRequest,
  MappingEntry,
  RedactBatchRequest,
} from '../src/bridge/types';
import { useExport } from '../src/export/useExport';
import { useMappingFile } from '../src/export/useMappingFile';
import { BatchExportSheet } from '../src/export/BatchExportSheet';
import { exportName, metadataLines } from '../src/export/export_model';
import { PassphraseSheet } from '../src/export/PassphraseSheet';
import { DiscoverTermsSheet } from '../src/export/DiscoverTermsSheet';
import { EMPTY_LEDGER, ledgerGrown, shownByReply } from '../src/redact/session_ledger';
import { DEFAULT_RULES, type RedactDoc } from '../src/shared/constants';
import { Toast, useToast } from '../src/ui/toast';
import { installFakeBridge } from './fake_bridge';
import { entry } from './fake_restore';

const SECRET = '张三的手机 13812345678';

const lineTexts = (lines: readonly { text: string }[]) => lines.map((l) => l.text);

// A fake redaction: every document's own table numbers from 01, as with separate mappings.
function fakeRedact(args: Record<string, unknown>): BatchRedactionOutput {
  const req = args.req as RedactBatchRequest;
  const results: DocRedactionResult[] = req.docs.map((d, i) => {
    const orig = d.content.slice(0, 2);
    return {
      docId: d.id,
      redactedText: d.content.replace(orig, '〔人01〕'),
      segments: [],
      mappings: [entry('〔人01〕', orig)],
      secretHits: i === 99 ? ['绝密'] : [],
      discoveredTerms: [],
      layerStats: { dictCount: 1, regexCount: 0, modelCount: 0, lowConfidenceCount: 0 },
    };
  });
  return { results, globalMappings: [results[0].mappings[0]], discoveredTerms: [], activeInferenceBackends: [], modelWarnings: [] };
}

const doc = (id: string, name: string, ext: string, content: string, extra: Partial<RedactDoc> = {}): RedactDoc => ({
  id,
  name,
  ext,
  content,
  selected: true,
  ...extra,
});

function Harness({ docs, results = {} }: { docs: RedactDoc[]; results?: Record<string, DocRedactionResult> }) {
  const { toasts, showToast, hideToast } = useToast();
  const [open, setOpen] = useState(true);
  const [mappings, setMappings] = useState<MappingEntry[]>([entry('〔人01〕', '张三')]);
  const [cleared, setCleared] = useState(false);
  // The session's ledger as the redaction area keeps it: the export's own reply joins it.
  const [ledger] = useState(() => ({ current: EMPTY_LEDGER }));
  const ex = useExport({
    showToast,
    docs,
    sheetOpen: open,
    closeSheet: () => setOpen(false),
    redactNow: async (ds) => {
      const out = await api.redactBatch({
        docs: ds.map((d) => ({ id: d.id, name: d.name, content: d.content })),
        whitelist: [],
        dictRaw: '',
        autoDictTerms: [],
        rules: DEFAULT_RULES,
        offlineModelEnabled: false,
      });
      ledger.current = ledgerGrown(ledger.current, shownByReply(out, ds), out.globalMappings);
      return out;
    },
    choices: () => ({ autoOpenFolder: false, rules: DEFAULT_RULES, whitelist: ['国务院', '项目白名单'], scrubOfficeMetadata: true }),
    clearQueue: () => setCleared(true),
    ledger: () => ledger.current.mappings,
  });
  const file = useMappingFile({ showToast, mappings, autoOpenFolder: false, importTable: setMappings });
  return (
    <>
      <Toast toasts={toasts} onHide={hideToast} />
      <span data-testid="state">{`${open ? 'open' : 'closed'} ${mappings.map((m) => m.orig).join(',')} ${cleared ? 'cleared' : ''}`}</span>
      <button onClick={() => setOpen(true)}>reopen</button>
      <button onClick={ex.wipe}>wipe</button>
      <button onClick={file.openImportKey}>import key</button>
      <BatchExportSheet
        open={open}
        docs={docs}
        resultsMap={results}
        scrubOfficeMetadata
        metadataSummaries={ex.metadataSummaries}
        metadataListing={ex.metadataListing}
        withQmap={ex.withQmap}
        password={ex.password}
        busy={ex.busy}
        onWithQmap={ex.setWithQmap}
        onPassword={ex.setPassword}
        onToggleScrubOfficeMetadata={() => {}}
        onClose={() => setOpen(false)}
        onConfirmExport={(q, p) => void ex.confirmExport(q, p)}
        onGoToRestoreDemo={() => {}}
      />
      <PassphraseSheet
        open={file.passphrase !== null}
        mode={file.passphrase ?? 'import'}
        onClose={file.closePassphrase}
        onConfirm={(p) => void file.confirmPassphrase(p)}
      />
    </>
  );
}

const exportButton = () => screen.getByText('立即导出') as HTMLButtonElement;
const passwordField = () => screen.getByLabelText('还原口令') as HTMLInputElement;
const toastText = () => document.querySelector('.toast')?.textContent ?? '';
const state = () => screen.getByTestId('state').textContent ?? '';

describe('export sheet', () => {
  it.each([
    ['a PDF is written as Markdown', doc('p', '扫描件.pdf', 'pdf', ''), '扫描件_已脱敏.md'],
    ['an office document without a source is written as text', doc('d1', '请示.docx', 'docx', ''), '请示_已脱敏.txt'],
    ['a spreadsheet without a source likewise', doc('d2', '台账.xlsx', 'xlsx', ''), '台账_已脱敏.txt'],
    ['an office document with its source keeps its kind', doc('f', '合同.docx', 'docx', '', { sourcePath: '/x/合同.docx' }), '合同_已脱敏.docx'],
    ['a name that is only an extension is not hidden', doc('h', '.docx', 'docx', ''), '文档_已脱敏.txt'],
    ['leading dots go', doc('h2', '..草稿.txt', 'txt', ''), '草稿_已脱敏.txt'],
    ['line feeds and other control characters become spaces', doc('n', '合同\n第二\t版\u2028.txt', 'txt', ''), '合同 第二 版_已脱敏.txt'],
    ['only dots and controls', doc('o', '..\r\n.txt', 'txt', ''), '文档_已脱敏.txt'],
  ])('row names: %s', (_what, d, name) => {
    expect(exportName(d)).toBe(name);
  });

  it.each([
    [[], true, '未检出作者/批注等隐形属性，导出时将自动保护文档结构。'],
    [Array(5).fill('作者: 张三'), true, '已发现 5 项隐藏属性：作者: 张三 等，导出时自动清理/脱敏'],
    [['a', 'b', 'c', 'd', 'e'], false, '已发现 5 项隐藏属性：a、b、c、d 等，导出时已保留（未清理）'],
    [['a', 'b'], true, '已发现 2 项隐藏属性：a、b，导出时自动清理/脱敏'],
  ])('metadata line for %j (scrub %s)', (details, scrub, line) => {
    const items = details.map((detail): HiddenMetadataItem => ({ kind: 'k', label: 'l', detail, handling: 'scrubbed' }));
    const summaries = [
      { docPath: '/a', docName: 'a', items: items.slice(0, 3), totalCount: 3 },
      { docPath: '/b', docName: 'b', items: items.slice(3), totalCount: 0 },
    ];
    expect(lineTexts(metadataLines(summaries, scrub))).toEqual([line]);
  });

  const author: HiddenMetadataItem = { kind: 'author', label: '作者', detail: '作者「张三」', handling: 'scrubbed' };
  const customXml: HiddenMetadataItem = {
    kind: 'custom_xml',
    label: '自定义 XML 数据',
    detail: '自定义 XML 数据 1 个',
    handling: 'redacted',
  };
  const comments: HiddenMetadataItem = { kind: 'comments', label: '批注', detail: '批注 2 条', handling: 'redacted' };
  const objects: HiddenMetadataItem = {
    kind: 'embedded_objects',
    label: '无法脱敏的嵌入对象',
    detail: '无法脱敏的嵌入对象 1 个（oleObject1.bin），不含已脱敏原文时原样导出，否则拒绝导出',
    handling: 'unrewritable',
  };
  const pictures: HiddenMetadataItem = {
    kind: 'pictures',
    label: '图片',
    detail: '图片 2 张，图片中的文字无法检查',
    handling: 'unrewritable',
  };
  const unread = '无法检查「乙.docx」的隐藏信息: 打开 DOCX 失败: 没有访问权限（错误码 13）';
  const summary = (name: string, items: HiddenMetadataItem[], error?: string): DocumentMetadataSummary => ({
    docPath: `/x/${name}`,
    docName: name,
    items,
    totalCount: items.length,
    ...(error ? { error } : {}),
  });
  it.each([
    [
      'what cannot be rewritten never ends in "自动清理/脱敏"',
      [summary('甲.docx', [objects, author, pictures, customXml])],
      [
        { text: '已发现 2 项隐藏属性：作者「张三」、自定义 XML 数据 1 个，导出时自动清理/脱敏', warn: false },
        {
          text:
            '以下内容无法清理/脱敏，请自行检查：' +
            '无法脱敏的嵌入对象 1 个（oleObject1.bin），不含已脱敏原文时原样导出，否则拒绝导出；' +
            '图片 2 张，图片中的文字无法检查',
          warn: true,
        },
      ],
    ],
    [
      'only pictures: no "none found", no "自动清理/脱敏"',
      [summary('甲.docx', [pictures])],
      [{ text: '以下内容无法清理/脱敏，请自行检查：图片 2 张，图片中的文字无法检查', warn: true }],
    ],
    [
      'a file that could not be read shows its error beside the findings of the others',
      [summary('甲.docx', [author]), summary('乙.docx', [], unread)],
      [
        { text: `${unread}。请确认文件可读后再导出。`, warn: true },
        { text: '已发现 1 项隐藏属性：作者「张三」，导出时自动清理/脱敏', warn: false },
      ],
    ],
    [
      'a file that could not be read is never counted with the clean ones',
      [summary('甲.docx', []), summary('乙.docx', [], unread), summary('丙.xlsx', [])],
      [
        { text: `${unread}。请确认文件可读后再导出。`, warn: true },
        { text: '其余 2 份文件未检出作者/批注等隐形属性。', warn: false },
      ],
    ],
    [
      'the only file could not be read',
      [summary('乙.docx', [], unread)],
      [{ text: `${unread}。请确认文件可读后再导出。`, warn: true }],
    ],
  ])('metadata lines: %s', (_what, summaries, lines) => {
    expect(metadataLines(summaries, true)).toEqual(lines);
  });

  // Each sentence is true of what it lists, with the box ticked or not: content is redacted either
  // way, metadata is blanked only with the box, and what cannot be rewritten is never called cleaned.
  const CONTENT = '已发现 2 项隐藏内容：批注 2 条、自定义 XML 数据 1 个，导出时仍自动脱敏（不受上方选项影响）';
  const KEPT = '已发现 1 项隐藏属性：作者「张三」，导出时已保留（未清理）';
  const UNREWRITABLE = '以下内容无法清理/脱敏，请自行检查：图片 2 张，图片中的文字无法检查';
  it.each([
    [
      'content, box ticked',
      true,
      [comments, customXml],
      ['已发现 2 项隐藏属性：批注 2 条、自定义 XML 数据 1 个，导出时自动清理/脱敏'],
    ],
    ['content, box not ticked', false, [comments, customXml], [CONTENT]],
    ['metadata, box ticked', true, [author], ['已发现 1 项隐藏属性：作者「张三」，导出时自动清理/脱敏']],
    ['metadata, box not ticked', false, [author], [KEPT]],
    ['cannot be rewritten, box ticked', true, [pictures], [UNREWRITABLE]],
    ['cannot be rewritten, box not ticked', false, [pictures], [UNREWRITABLE]],
    [
      'all three, box ticked: one line for what the export takes care of',
      true,
      [pictures, comments, author, customXml],
      [
        '已发现 3 项隐藏属性：批注 2 条、作者「张三」、自定义 XML 数据 1 个，导出时自动清理/脱敏',
        UNREWRITABLE,
      ],
    ],
    [
      'all three, box not ticked: the content redacted all the same, the metadata kept, each apart',
      false,
      [pictures, comments, author, customXml],
      [CONTENT, KEPT, UNREWRITABLE],
    ],
  ])('metadata sentences: %s', (_what, scrub, items, texts) => {
    const lines = metadataLines([summary('甲.docx', items)], scrub);
    expect(lineTexts(lines)).toEqual(texts);
    // Only what the export does not take care of is a warning.
    expect(lines.map((l) => l.warn)).toEqual(texts.map((t) => t === UNREWRITABLE));
  });

  it.each([
    ['pending', { state: 'pending' } as const, '正在检查文档隐藏属性…'],
    [
      'failed',
      { state: 'failed', text: '无法检查「a.docx」的隐藏信息: 打开 DOCX 失败: Permission denied' } as const,
      '未能检查文档隐藏属性，请确认文件可读后再导出：无法检查「a.docx」的隐藏信息: 打开 DOCX 失败: Permission denied',
    ],
  ])('metadata line while the listing is %s: never "none found"', (_what, listing, line) => {
    expect(lineTexts(metadataLines([], true, listing))).toEqual([line]);
  });

  it('each file shows its findings or its own error in the metadata box', async () => {
    installFakeBridge({
      cmd_inspect_documents_metadata: [summary('甲.docx', [author, pictures]), summary('乙.docx', [], unread)],
    });
    render(
      <Harness
        docs={[
          doc('a', '甲.docx', 'docx', 'x', { sourcePath: '/x/甲.docx' }),
          doc('b', '乙.docx', 'docx', 'y', { sourcePath: '/x/乙.docx' }),
        ]}
      />,
    );
    const lines = () => [...screen.getByTestId('metadata-line').children].map((c) => c.textContent);
    await vi.waitFor(() => expect(lines()).toHaveLength(3));
    expect(lines()).toEqual([
      `${unread}。请确认文件可读后再导出。`,
      '已发现 1 项隐藏属性：作者「张三」，导出时自动清理/脱敏',
      '以下内容无法清理/脱敏，请自行检查：图片 2 张，图片中的文字无法检查',
    ]);
    expect(screen.getByTestId('metadata-line').textContent).not.toContain('未检出');
  });

  it('a file the back end could not read shows its error in the metadata box, not "none found"', async () => {
    const bridge = installFakeBridge({});
    const held = bridge.defer('cmd_inspect_documents_metadata');
    render(<Harness docs={[doc('f', '合同.docx', 'docx', 'x', { sourcePath: '/x/合同.docx' })]} />);
    const line = () => screen.getByTestId('metadata-line').textContent;
    await vi.waitFor(() => expect(held.length).toBe(1));
    expect(line()).toBe('正在检查文档隐藏属性…');
    await act(async () => held[0].reject('无法检查「合同.docx」的隐藏信息: 打开 DOCX 失败: Permission denied'));
    expect(line()).toContain('无法检查「合同.docx」的隐藏信息: 打开 DOCX 失败: Permission denied');
    expect(line()).not.toContain('未检出');
  });

  it('shows the rows, the skipped banner and the metadata box; a sample without a source is not listed', async () => {
    const bridge = installFakeBridge({ cmd_inspect_documents_metadata: [] });
    const docs = [
      doc('d1', '请示.docx', 'docx', 'x'),
      doc('s', '纪要.docx', 'docx', 'y', { selected: false }),
      doc('p', '扫描件.pdf', 'pdf', 'z'),
    ];
    const results = { s: { secretHits: ['工作秘密'], mappings: [] } as unknown as DocRedactionResult, p: { mappings: [entry('〔人01〕', 'x'), entry('〔人02〕', 'y')] } as unknown as DocRedactionResult };
    render(<Harness docs={docs} results={results} />);
    expect(screen.getByText('已自动跳过 1 份含密级标识文档（纪要.docx）。')).toBeTruthy();
    expect(screen.getByText('请示_已脱敏.txt')).toBeTruthy();
    expect(screen.getByText('扫描件_已脱敏.md')).toBeTruthy();
    expect(screen.getByText('2 处脱敏')).toBeTruthy();
    expect(screen.queryByText('纪要_已脱敏.txt')).toBeNull();
    expect(screen.getByTestId('metadata-line').textContent).toBe('未检出作者/批注等隐形属性，导出时将自动保护文档结构。');
    await act(async () => {});
    expect(bridge.names()).not.toContain('cmd_inspect_documents_metadata');
  });

  it('needs a password while the mapping file is wanted; the password survives reopening, not the wipe', () => {
    installFakeBridge({});
    render(<Harness docs={[doc('a', 'a.txt', 'txt', SECRET)]} />);
    expect(exportButton().disabled).toBe(true);
    fireEvent.change(passwordField(), { target: { value: '   ' } });
    expect(exportButton().disabled).toBe(true);
    fireEvent.click(screen.getByLabelText('同时导出 AES-256-GCM 加密统一还原钥匙 (.qmap)'));
    expect(exportButton().disabled).toBe(false);
    fireEvent.click(screen.getByLabelText('同时导出 AES-256-GCM 加密统一还原钥匙 (.qmap)'));
    fireEvent.change(passwordField(), { target: { value: ' 口令 ' } });
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(state()).toContain('closed');
    fireEvent.click(screen.getByText('reopen'));
    expect(passwordField().value).toBe(' 口令 ');
    fireEvent.click(screen.getByText('wipe'));
    expect(passwordField().value).toBe('');
  });

  it('exports only from a fresh redaction: nothing is written while it is pending or when it fails', async () => {
    const bridge = installFakeBridge({});
    const held = bridge.defer('cmd_redact_batch');
    render(<Harness docs={[doc('a', 'a.txt', 'txt', SECRET)]} />);
    fireEvent.click(screen.getByLabelText('同时导出 AES-256-GCM 加密统一还原钥匙 (.qmap)'));
    fireEvent.click(exportButton());
    await vi.waitFor(() => expect(held.length).toBe(1));
    expect(exportButton().disabled).toBe(true);
    expect(bridge.names()).not.toContain('cmd_export_redacted');
    await act(async () => held[0].reject('脱敏失败：模型未就绪'));
    expect(toastText()).toContain('脱敏失败：模型未就绪');
    expect(bridge.names()).not.toContain('cmd_export_redacted');
    expect(state()).toContain('open');
  });

  it('an export the back end refuses lists each file at fault with its cause, until dismissed', async () => {
    const bridge = installFakeBridge({ cmd_redact_batch: fakeRedact, cmd_inspect_documents_metadata: [] });
    const head = '导出失败，未写入任何文件：3 份文档中有 2 份无法导出，为免只导出一部分，其余 1 份也未写入';
    const lines = [
      'b.docx：打开源 DOCX 失败: 不是常规文件',
      'c.docx：解压源 DOCX 失败: 不是有效的 ZIP 压缩包',
    ];
    bridge.fail('cmd_export_redacted', [head, ...lines].join('\n'));
    const office = (id: string) => doc(id, `${id}.docx`, 'docx', '李四', { sourcePath: `/x/${id}.docx` });
    render(<Harness docs={[doc('a', 'a.txt', 'txt', SECRET), office('b'), office('c')]} />);
    fireEvent.click(screen.getByLabelText('同时导出 AES-256-GCM 加密统一还原钥匙 (.qmap)'));
    fireEvent.click(exportButton());
    await vi.waitFor(() => expect(screen.queryByRole('alert')).not.toBeNull());
    const toast = screen.getByRole('alert');
    expect(toast.querySelector('.toast-msg')!.textContent).toBe(head);
    expect([...toast.querySelectorAll('li')].map((li) => li.textContent)).toEqual(lines);
    expect(state()).toContain('open');
    fireEvent.click(within(toast).getByRole('button', { name: '知道了' }));
    expect(screen.queryByRole('alert')).toBeNull();
  });

  it('sends each document with its own table and the effective whitelist, then the mapping file', async () => {
    const bridge = installFakeBridge({
      cmd_redact_batch: fakeRedact,
      cmd_export_redacted: (args: Record<string, unknown>) => ({
        outputDir: '/out/已脱敏',
        exportedPaths: (args.req as ExportRedactedRequest).items.map((i) => `/out/${i.name}`),
      }),
    });
    bridge.fail('cmd_export_qmap', '口令不能为空');
    const docs = [doc('a', 'a.txt', 'txt', SECRET), doc('b', 'b.docx', 'docx', '李四的合同', { sourcePath: '/x/b.docx' })];
    render(<Harness docs={docs} />);
    bridge.on('cmd_inspect_documents_metadata', []);
    fireEvent.change(passwordField(), { target: { value: ' pw ' } });
    fireEvent.click(exportButton());
    // The documents are written, the mapping file fails: both are said, and the sheet stays open.
    await vi.waitFor(() => expect(toastText()).toContain('口令不能为空'));
    expect(toastText()).toBe(
      '已导出 2 份脱敏文档至 /out/已脱敏，但统一还原钥匙 (.qmap) 未能保存：口令不能为空知道了',
    );
    expect(state()).toContain('open');
    fireEvent.click(screen.getByRole('button', { name: '知道了' }));
    const req = bridge.calls.find((c) => c.cmd === 'cmd_export_redacted')!.args.req as ExportRedactedRequest;
    // Built from the reply alone: no document's own text goes out.
    const texts = req.items.map((i) => i.redactedText).join('\n');
    expect(texts).not.toContain('张三');
    expect(texts).not.toContain('李四');
    expect(req.items.map((i) => [i.redactedText, i.mappings?.map((m) => m.orig)])).toEqual([
      ['〔人01〕的手机 13812345678', ['张三']],
      ['〔人01〕的合同', ['李四']],
    ]);
    expect(req.whitelist).toEqual(['国务院', '项目白名单']);
    // The reply's batch list and the rules go along: with one shared table the back end applies
    // that list to every item, so a name found in one document is replaced in all of them.
    expect([req.rules?.sharedMapping, req.mappings.map((m) => m.orig)]).toEqual([true, ['张三']]);
    expect(req.items[1].sourcePath).toBe('/x/b.docx');
    const qmap = bridge.calls.find((c) => c.cmd === 'cmd_export_qmap')!.args;
    expect(qmap.passphrase).toBe('pw');
    expect((qmap.mappings as MappingEntry[]).map((m) => m.orig)).toEqual(['张三', '李四']);

    bridge.on('cmd_export_qmap', '/out/k.qmap');
    fireEvent.click(exportButton());
    await vi.waitFor(() => expect(toastText()).toContain('已导出 2 份脱敏文档至 /out/已脱敏'));
    expect(state()).toContain('closed');
    fireEvent.click(screen.getByText('清空队列'));
    expect(state()).toContain('cleared');
  });

  it('imports a mapping file only when one is chosen and the password opens it', async () => {
    const bridge = installFakeBridge({ dialog_open: null });
    render(<Harness docs={[]} />);
    const cases: [string, () => void, string, string][] = [
      ['nothing chosen', () => bridge.on('dialog_open', null), '请在桌面端窗口中导入本地 .qmap 文件', '张三'],
      ['a wrong password', () => (bridge.on('dialog_open', '/k.qmap'), bridge.fail('cmd_import_qmap', '口令错误或文件已损坏')), '口令错误或文件已损坏', '张三'],
      ['a good file', () => bridge.on('cmd_import_qmap', [entry('〔人01〕', '王五'), entry('〔人02〕', '赵六')]), '已导入 2 条还原映射', '王五,赵六'],
    ];
    for (const [what, script, toast, table] of cases) {
      script();
      fireEvent.click(screen.getByText('import key'));
      const field = screen.getByLabelText('还原钥匙口令') as HTMLInputElement;
      await vi.waitFor(() => expect(document.activeElement).toBe(field));
      expect(field.value, what).toBe('');
      fireEvent.keyDown(field, { key: 'Enter' });
      expect(screen.getByTestId('passphrase-sheet').hidden, what).toBe(false);
      fireEvent.change(field, { target: { value: '  口令  ' } });
      fireEvent.keyDown(field, { key: 'Enter' });
      await vi.waitFor(() => expect(toastText(), what).toContain(toast));
      expect(state(), what).toContain(table);
    }
    expect(bridge.calls.filter((c) => c.cmd === 'cmd_import_qmap').map((c) => c.args)).toEqual([
      { path: '/k.qmap', passphrase: '口令' },
      { path: '/k.qmap', passphrase: '口令' },
    ]);
  });
});

describe('discovered-terms sheet', () => {
  it('ticks last while the window lives; unknown texts count as ticked', () => {
    installFakeBridge({});
    const added: string[][] = [];
    const terms = [
      { text: '青岚资本', category: 'org' as const },
      { text: '王五', category: 'person' as const },
    ];
    const view = (open: boolean, list = terms) => (
      <DiscoverTermsSheet open={open} terms={list} onClose={() => {}} onConfirmAdd={(t) => added.push(t.map((x) => x.text))} />
    );
    const { rerender } = render(view(true));
    expect(screen.getByRole('dialog', { name: '收纳本地模型新发现词 (2)' })).toBeTruthy();
    fireEvent.click(screen.getByLabelText('王五'));
    rerender(view(false));
    rerender(view(true, [...terms, { text: '赵六', category: 'person' }]));
    expect((screen.getByLabelText('王五') as HTMLInputElement).checked).toBe(false);
    fireEvent.click(screen.getByText('收入词库'));
    expect(added).toEqual([['青岚资本', '赵六']]);
  });
});
