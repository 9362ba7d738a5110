// The export and restore decisions through the whole page: what the root wires into the sheets
// (the fresh redaction, the effective whitelist, each document's own table, the imported table,
// separate numbering per document), driven as a user would.
import { act, fireEvent, screen, within } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import type {
  BatchRedactionOutput,
  DocRedactionResult,
  ExportRedactedRequest,
  MappingEntry,
  RedactBatchRequest,
  RestoreDocRequest,
} from '../src/bridge/types';
import { installFakeBridge, type FakeBridge } from './fake_bridge';
import { entry, fakeRestoreBatch } from './fake_restore';
import { RETURNING, answers, renderLoaded } from './root_fixture';

const PEOPLE = ['周明远', '宋佳怡', '李秀英', '张伟', '王芳'];
const PHONES = ['13812345678', '13987654321', '13912345678', '18657123456'];

/** A table as the engine seeds it: a listed original keeps its token, numbering goes on after the highest. */
function seeded(prior: readonly MappingEntry[] | null | undefined) {
  const byOrig = new Map<string, MappingEntry>();
  const highest = new Map<string, number>();
  const origsOf = new Map<string, Set<string>>();
  for (const e of prior ?? []) origsOf.set(e.token, new Set([...(origsOf.get(e.token) ?? []), e.orig]));
  for (const e of prior ?? []) {
    highest.set(e.category, Math.max(highest.get(e.category) ?? 0, Number(e.token.replace(/\D/g, ''))));
    if (origsOf.get(e.token)!.size === 1 && !byOrig.has(e.orig)) byOrig.set(e.orig, e);
  }
  return { byOrig, highest };
}

/**
 * The engine with one table per document unless the request shares one: each document numbers its
 * tokens from 01 then, and the batch table keeps the first entry of each token. The entries shown
 * earlier (`priorMappings`) seed the tables as the engine seeds them.
 */
function numberingRedactor(req: RedactBatchRequest): BatchRedactionOutput {
  const shared = seeded(req.rules.sharedMapping ? req.priorMappings : null);
  const results: DocRedactionResult[] = req.docs.map((d) => {
    const own = req.rules.sharedMapping ? shared : seeded(d.priorMappings);
    const mappings: MappingEntry[] = [];
    let text = d.content;
    for (const [words, code, category] of [
      [PEOPLE, '人', 'person'],
      [PHONES, '号', 'phone'],
    ] as const) {
      for (const w of words) {
        if (!text.includes(w)) continue;
        let e = own.byOrig.get(w);
        if (!e) {
          const n = (own.highest.get(category) ?? 0) + 1;
          own.highest.set(category, n);
          e = entry(`〔${code}${String(n).padStart(2, '0')}〕`, w, category);
          own.byOrig.set(w, e);
        }
        text = text.split(w).join(e.token);
        mappings.push(e);
      }
    }
    return {
      docId: d.id,
      redactedText: text,
      segments: [{ kind: 'plain', text }],
      mappings,
      secretHits: [],
      discoveredTerms: [],
      layerStats: { dictCount: 0, regexCount: mappings.length, modelCount: 0, lowConfidenceCount: 0 },
    };
  });
  const global: MappingEntry[] = [];
  for (const r of results) for (const m of r.mappings) if (!global.some((g) => g.token === m.token)) global.push(m);
  return { results, globalMappings: global, discoveredTerms: [], activeInferenceBackends: [], modelWarnings: [] };
}

const redactor = (a: Record<string, unknown>) => numberingRedactor(a.req as RedactBatchRequest);
const flush = () => act(async () => {});
const toastText = () => document.querySelector('.toast')?.textContent ?? '';
const exportSheet = () => screen.getByTestId('batch-export-sheet');
const restored = () => screen.getByTestId('restored-text').textContent;

/** Files dropped on the window, as the shell reports a drop; they go on top of the queue. */
async function drop(bridge: FakeBridge, files: [string, string][]) {
  const before = document.querySelectorAll('.queue-row').length;
  bridge.on(
    'cmd_load_files',
    files.map(([name, content]) => ({ Ok: { name, ext: 'txt', path: `/c/${name}`, content, warning: null } })),
  );
  await act(async () => window.__appEvent?.('app-drag-drop', { type: 'drop', paths: files.map(([n]) => `/c/${n}`) }));
  await vi.waitFor(() => expect(document.querySelectorAll('.queue-row').length).toBe(before + files.length));
}

/** Two contracts dropped on the window. */
async function dropContracts(bridge: FakeBridge) {
  await drop(bridge, [
    ['合同A.txt', `甲方代表${PEOPLE[0]}，电话${PHONES[0]}`],
    ['合同B.txt', `乙方代表${PEOPLE[1]}，电话${PHONES[1]}`],
  ]);
}

/** "导入钥匙" with a password, until the import's toast. */
async function importKey(toast: string) {
  fireEvent.click(screen.getByRole('button', { name: '导入钥匙' }));
  const field = screen.getByLabelText('还原钥匙口令');
  fireEvent.change(field, { target: { value: '口令' } });
  fireEvent.keyDown(field, { key: 'Enter' });
  await vi.waitFor(() => expect(toastText()).toContain(toast));
}

describe('export through the page', () => {
  it('redacts afresh with the effective whitelist, and never sends a stale or raw text', async () => {
    const pack = (id: string, whitelist: string[]) => ({ version: 1, id, name: id, dictRaw: '', whitelist, updatedAt: '2026-12-01T00:00:00Z' });
    const bridge = installFakeBridge(
      answers(
        { ...RETURNING, activeProfileId: 'p1', rules: { ...answers().cmd_get_settings.rules, sharedMapping: false } },
        {
          cmd_list_profiles: [
            { id: 'default', name: '通用', isDefault: true, dictCount: 0, whitelistCount: 1, updatedAt: '' },
            { id: 'p1', name: '项目', isDefault: false, dictCount: 0, whitelistCount: 1, updatedAt: '' },
          ],
          cmd_get_profile: (a: Record<string, unknown>) => (a.profileId === 'p1' ? pack('p1', ['项目白名单']) : pack('default', ['国务院'])),
          cmd_redact_batch: redactor,
          cmd_export_redacted: (a: Record<string, unknown>) => ({
            outputDir: '/d/已脱敏',
            exportedPaths: (a.req as ExportRedactedRequest).items.map((i) => `/d/已脱敏/${i.name}`),
          }),
        },
      ),
    );
    await renderLoaded();
    await dropContracts(bridge);
    await flush();
    // A later edit whose redaction has not come back: the preview is older than the text.
    const held = bridge.defer('cmd_redact_batch');
    const source = screen.getByRole('textbox', { name: '原文内容' }) as HTMLTextAreaElement;
    await act(async () => fireEvent.change(source, { target: { value: `${source.value}；${PEOPLE[1]}列席` } }));
    expect(held).toHaveLength(1);

    fireEvent.keyDown(window, { key: 'e', ctrlKey: true });
    expect(exportSheet().hidden).toBe(false);
    fireEvent.click(within(exportSheet()).getByLabelText('同时导出 AES-256-GCM 加密统一还原钥匙 (.qmap)'));
    fireEvent.click(within(exportSheet()).getByRole('button', { name: '立即导出' }));
    await vi.waitFor(() => expect(held).toHaveLength(2));
    // Until the fresh redaction answers nothing is written, and no request but it holds the text.
    expect(bridge.names()).not.toContain('cmd_export_redacted');
    for (const c of bridge.calls.filter((x) => x.cmd !== 'cmd_redact_batch' && x.cmd !== 'cmd_load_files')) {
      expect(JSON.stringify(c.args), c.cmd).not.toContain(PEOPLE[0]);
    }
    const fresh = held[1].call.args.req as RedactBatchRequest;
    expect(fresh.docs.map((d) => d.content).join()).toContain('列席');
    expect(fresh.whitelist).toEqual(['国务院', '项目白名单']);
    await act(async () => held[1].resolve(numberingRedactor(fresh)));
    // The older live call answering late changes nothing.
    await act(async () => held[0].resolve(numberingRedactor(held[0].call.args.req as RedactBatchRequest)));

    await vi.waitFor(() => expect(toastText()).toContain('已导出 2 份脱敏文档至 /d/已脱敏'));
    const req = bridge.calls.find((c) => c.cmd === 'cmd_export_redacted')!.args.req as ExportRedactedRequest;
    expect(req.whitelist).toEqual(fresh.whitelist);
    const byName = Object.fromEntries(req.items.map((i) => [i.name, i]));
    expect(byName['合同A.txt'].redactedText).toBe('甲方代表〔人01〕，电话〔号01〕；〔人02〕列席');
    // Each document with its own table: B's 〔人01〕 is B's person, not A's.
    expect(byName['合同B.txt'].mappings?.map((m) => [m.token, m.orig])).toEqual([
      ['〔人01〕', PEOPLE[1]],
      ['〔号01〕', PHONES[1]],
    ]);
    expect(JSON.stringify(req.items.map((i) => i.redactedText))).not.toMatch(/周明远|宋佳怡|138|139/);
  });

  it('an imported mapping file joins the session: a later redaction keeps its tokens, and a reply still restores with it', async () => {
    const bridge = installFakeBridge(
      answers(RETURNING, {
        cmd_redact_batch: redactor,
        cmd_restore_batch: fakeRestoreBatch,
        dialog_open: '/k/批量任务_1条.qmap',
        cmd_import_qmap: [entry('〔人01〕', '王五'), entry('〔人02〕', PEOPLE[0])],
      }),
    );
    await renderLoaded();
    fireEvent.keyDown(window, { key: '2', ctrlKey: true });
    await importKey('已导入 2 条还原映射');
    fireEvent.change(screen.getByLabelText('AI 返回稿'), { target: { value: '请联系〔人01〕和〔人02〕' } });
    await vi.waitFor(() => expect(restored()).toBe(`请联系王五和${PEOPLE[0]}`));

    fireEvent.keyDown(window, { key: '1', ctrlKey: true });
    await dropContracts(bridge);
    await flush();
    // The redaction is seeded with the imported entries: A's person keeps the imported token.
    const req = bridge.calls.filter((c) => c.cmd === 'cmd_redact_batch').at(-1)!.args.req as RedactBatchRequest;
    expect(req.priorMappings?.map((e) => e.orig)).toEqual(['王五', PEOPLE[0]]);
    fireEvent.keyDown(window, { key: '2', ctrlKey: true });
    await vi.waitFor(() => expect(restored()).toBe(`请联系王五和${PEOPLE[0]}`));
    expect(screen.getByText('已自动匹配共享映射表（5 条）')).toBeTruthy();
  });

  it('an imported token that the session already showed for another original goes to 待定来源', async () => {
    const bridge = installFakeBridge(
      answers(RETURNING, {
        cmd_redact_batch: redactor,
        cmd_restore_batch: fakeRestoreBatch,
        dialog_open: '/k/批量任务_1条.qmap',
        cmd_import_qmap: [entry('〔人01〕', '王五')],
      }),
    );
    await renderLoaded();
    await dropContracts(bridge);
    await flush();
    fireEvent.keyDown(window, { key: '2', ctrlKey: true });
    for (const row of screen.queryAllByTitle('移出待还原队列')) fireEvent.click(row);
    await importKey('已导入 1 条还原映射');
    fireEvent.click(screen.getByRole('button', { name: '+ 粘贴文本' }));
    fireEvent.change(screen.getByLabelText('AI 返回稿'), { target: { value: '请联系〔人01〕' } });
    await vi.waitFor(() => expect(screen.getByTestId('restore-gate').textContent).toContain('1 处待定来源'));
    expect(restored()).toBe('请联系〔人01〕');
    // The restore tab's badge says so too, never "零残留".
    expect(screen.getByRole('tab', { name: /批量还原/ }).textContent).toContain('1 待定来源');
    expect(screen.getByTestId('restore-gate').textContent).not.toContain('零残留');
    const choice = within(screen.getByTestId('origin-bar')).getByLabelText('〔人01〕 的原词');
    expect([...choice.querySelectorAll('option')].map((o) => o.textContent)).toEqual([
      '请选择原词',
      `${PEOPLE[0]}（合同A.txt）`,
      '王五',
    ]);
    fireEvent.change(choice, { target: { value: '王五' } });
    await vi.waitFor(() => expect(restored()).toBe('请联系王五'));
    expect(screen.getByTestId('restore-gate').textContent).toContain('全部零残留');
    // The next redaction seeds neither original with the ambiguous token.
    fireEvent.keyDown(window, { key: '1', ctrlKey: true });
    const source = screen.getByRole('textbox', { name: '原文内容' }) as HTMLTextAreaElement;
    await act(async () => fireEvent.change(source, { target: { value: `${source.value}。` } }));
    await flush();
    expect(screen.getByTestId('preview-text').textContent).not.toContain('〔人01〕');
  });
});

describe('session-stable tokens through the page', () => {
  it('a reply copied from A restores to A’s originals after files are added before A, A is edited and B removed', async () => {
    let clipboard = '';
    const bridge = installFakeBridge(
      answers(RETURNING, {
        cmd_redact_batch: redactor,
        cmd_restore_batch: fakeRestoreBatch,
        cmd_write_clipboard_text: (a: Record<string, unknown>) => ((clipboard = String(a.text)), null),
      }),
    );
    await renderLoaded();
    const A = `联系人${PEOPLE[2]}，电话${PHONES[2]}；由${PEOPLE[2]}负责。`;
    await drop(bridge, [['合同A.txt', A]]);
    await vi.waitFor(() => expect(screen.getByTestId('preview-text').textContent).toContain('〔人01〕'));
    fireEvent.click(screen.getByRole('button', { name: '复制当前份' }));
    await vi.waitFor(() => expect(clipboard).toContain('〔号01〕'));
    const copied = clipboard.split('\n\n注：')[0];

    // Two files before A: alone, an engine from an empty table would give them 〔人01〕 and 〔号01〕.
    await drop(bridge, [
      ['合同B.txt', `联系人${PEOPLE[3]}，电话${PHONES[3]}`],
      ['合同C.txt', `联系人${PEOPLE[4]}`],
    ]);
    await flush();
    fireEvent.click(screen.getByText('合同A.txt'));
    const source = screen.getByRole('textbox', { name: '原文内容' }) as HTMLTextAreaElement;
    await act(async () => fireEvent.change(source, { target: { value: `${PEOPLE[0]}补充：${A}` } }));
    fireEvent.click(screen.getByRole('button', { name: '移出队列 合同B.txt' }));
    await flush();

    fireEvent.keyDown(window, { key: '2', ctrlKey: true });
    for (const row of screen.queryAllByTitle('移出待还原队列')) fireEvent.click(row);
    fireEvent.change(screen.getByLabelText('AI 返回稿'), { target: { value: copied } });
    await vi.waitFor(() => expect(restored()).toBe(A));
    expect(screen.getByTestId('restore-gate').textContent).toContain('全部零残留');
  });
});

describe('restore through the page with one table per document', () => {
  it("never restores a document's reply with another document's originals", async () => {
    const bridge = installFakeBridge(
      answers(
        { ...RETURNING, rules: { ...answers().cmd_get_settings.rules, sharedMapping: false } },
        { cmd_redact_batch: redactor, cmd_restore_batch: fakeRestoreBatch },
      ),
    );
    await renderLoaded();
    await dropContracts(bridge);
    await flush();
    // The tab switch builds the demo: each text tied to the document it came from.
    fireEvent.keyDown(window, { key: '2', ctrlKey: true });
    fireEvent.click(await screen.findByText('合同B_AI润色.txt'));
    await vi.waitFor(() => expect(restored()).toBe(`乙方代表${PEOPLE[1]}，电话${PHONES[1]}`));

    // A pasted reply names no document: its tokens stand for both contracts and are held back.
    fireEvent.click(screen.getByRole('button', { name: '+ 粘贴文本' }));
    fireEvent.change(screen.getByLabelText('AI 返回稿'), { target: { value: '代表〔人01〕' } });
    await vi.waitFor(() => expect(screen.getByText('1 待定来源')).toBeTruthy());
    expect(restored()).toBe('代表〔人01〕');
    const last = bridge.calls.filter((c) => c.cmd === 'cmd_restore_batch').at(-1)!.args.docs as RestoreDocRequest[];
    const pasted = last.find((d) => d.aiText === '代表〔人01〕')!;
    // Both originals go with the token, so the restore flags it rather than choosing.
    expect(pasted.mappings.filter((m) => m.token === '〔人01〕').map((m) => m.orig)).toEqual([PEOPLE[0], PEOPLE[1]]);

    // Named as contract B, it gets B's person.
    fireEvent.change(within(screen.getByTestId('origin-bar')).getByLabelText('来源文档'), {
      target: { value: idOf(bridge, '合同B.txt') },
    });
    await vi.waitFor(() => expect(restored()).toBe(`代表${PEOPLE[1]}`));
  });
});

/** The queue id the page gave a loaded document, as its redaction requests show it. */
function idOf(bridge: FakeBridge, name: string): string {
  const req = bridge.calls.filter((c) => c.cmd === 'cmd_redact_batch').at(-1)!.args.req as RedactBatchRequest;
  return req.docs.find((d) => d.name === name)!.id;
}
