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

const PEOPLE = ['周明远', '宋佳怡'];
const PHONES = ['13812345678', '13987654321'];

/**
 * The engine with one table per document unless the request shares one: each document numbers its
 * tokens from 01 then, and the batch table keeps the first entry of each token.
 */
function numberingRedactor(req: RedactBatchRequest): BatchRedactionOutput {
  const shared = new Map<string, MappingEntry>();
  const results: DocRedactionResult[] = req.docs.map((d) => {
    const own = req.rules.sharedMapping ? shared : new Map<string, MappingEntry>();
    const mappings: MappingEntry[] = [];
    let text = d.content;
    for (const [words, code, category] of [
      [PEOPLE, '人', 'person'],
      [PHONES, '号', 'phone'],
    ] as const) {
      for (const w of words) {
        if (!text.includes(w)) continue;
        let e = [...own.values()].find((x) => x.orig === w);
        if (!e) {
          const n = [...own.values()].filter((x) => x.category === category).length + 1;
          e = entry(`〔${code}${String(n).padStart(2, '0')}〕`, w, category);
          own.set(`${e.token}\u0000${w}`, e);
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

/** Two contracts dropped on the window, as the shell reports a drop. */
async function dropContracts(bridge: FakeBridge) {
  bridge.on('cmd_load_files', [
    { Ok: { name: '合同A.txt', ext: 'txt', path: '/c/合同A.txt', content: `甲方代表${PEOPLE[0]}，电话${PHONES[0]}`, warning: null } },
    { Ok: { name: '合同B.txt', ext: 'txt', path: '/c/合同B.txt', content: `乙方代表${PEOPLE[1]}，电话${PHONES[1]}`, warning: null } },
  ]);
  await act(async () => window.__appEvent?.('app-drag-drop', { type: 'drop', paths: ['/c/合同A.txt', '/c/合同B.txt'] }));
  await vi.waitFor(() => expect(screen.getByRole('button', { name: '批量脱敏导出 (2 份)' })).toBeTruthy());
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

  it('says so when a redaction reply takes the place of a table imported from a mapping file', async () => {
    const bridge = installFakeBridge(
      answers(RETURNING, {
        cmd_redact_batch: redactor,
        cmd_restore_batch: fakeRestoreBatch,
        dialog_open: '/k/批量任务_1条.qmap',
        cmd_import_qmap: [entry('〔人01〕', '王五')],
      }),
    );
    await renderLoaded();
    fireEvent.keyDown(window, { key: '2', ctrlKey: true });
    fireEvent.click(screen.getByRole('button', { name: '导入钥匙' }));
    const field = screen.getByLabelText('还原钥匙口令');
    fireEvent.change(field, { target: { value: '口令' } });
    fireEvent.keyDown(field, { key: 'Enter' });
    await vi.waitFor(() => expect(toastText()).toContain('已导入 1 条还原映射'));
    fireEvent.change(screen.getByLabelText('AI 返回稿'), { target: { value: '请联系〔人01〕' } });
    await vi.waitFor(() => expect(restored()).toBe('请联系王五'));

    fireEvent.keyDown(window, { key: '1', ctrlKey: true });
    await dropContracts(bridge);
    await vi.waitFor(() => expect(toastText()).toContain('导入的 .qmap 还原钥匙不再生效'));
    fireEvent.keyDown(window, { key: '2', ctrlKey: true });
    await vi.waitFor(() => expect(restored()).toBe(`请联系${PEOPLE[0]}`));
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
    expect(pasted.mappings.map((m) => m.orig)).not.toContain(PEOPLE[0]);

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
