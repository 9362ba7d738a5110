import { describe, expect, it, vi } from 'vitest';
import * as api from '../src/bridge/commands';
import {
  MALFORMED_REPLY,
  STALE_REPLY,
  createLatestCall,
  decodeReply,
  encodeMessage,
  invoke,
  listen,
  listenerCount,
  releaseHeld,
} from '../src/bridge/transport';
import type { MappingEntry, RedactBatchRequest } from '../src/bridge/types';
import { installFakeBridge } from './fake_bridge';

describe('invoke', () => {
  it('resolves the ok value and rejects with the err text as a plain string', async () => {
    const bridge = installFakeBridge({ cmd_get_app_version: '0.3.0' });
    bridge.fail('cmd_get_settings', '解析偏好设置失败: expected value');
    await expect(invoke('cmd_get_app_version')).resolves.toBe('0.3.0');
    await expect(invoke('cmd_get_settings')).rejects.toBe('解析偏好设置失败: expected value');
    expect(bridge.calls).toEqual([
      { cmd: 'cmd_get_app_version', args: {} },
      { cmd: 'cmd_get_settings', args: {} },
    ]);
  });

  it('turns an engine-side rejection (an Error object) into its message text', async () => {
    window.webkit = {
      messageHandlers: { bridge: { postMessage: () => Promise.reject(new Error('message handler gone')) } },
    };
    await expect(invoke('cmd_list_models')).rejects.toBe('message handler gone');
  });

  it.each([
    ['{"ok":null}', null],
    ['{"ok":[1,2]}', [1, 2]],
    [{ ok: 'already parsed' }, 'already parsed'],
  ])('decodes the reply %j', (reply, value) => {
    expect(decodeReply(reply)).toEqual(value);
  });

  it.each(['not json', '{"neither":1}', '42', 'null'])('refuses the malformed reply %j with a text', (reply) => {
    expect(() => decodeReply(reply)).toThrow(MALFORMED_REPLY);
  });

  it('fails with a text when the page has no bridge at all', async () => {
    await expect(invoke('cmd_get_settings')).rejects.toMatch(/未连接到本机后端/);
  });

  it('sends well-formed text even when the input holds a lone surrogate', () => {
    const msg = encodeMessage('cmd_write_clipboard_text', { text: 'a\ud800b', list: ['\udfff'] });
    const parsed = JSON.parse(msg);
    expect(parsed).toEqual({ cmd: 'cmd_write_clipboard_text', args: { text: 'a\ufffdb', list: ['\ufffd'] } });
    expect(msg).not.toMatch(/\\ud[89a-f]/i);
  });
});

describe('events', () => {
  it('delivers window.__appEvent to subscribers until they unlisten', async () => {
    const seen: unknown[] = [];
    const off = await listen('app-update-status', (p) => seen.push(p));
    window.__appEvent?.('app-update-status', { kind: 'checking' });
    window.__appEvent?.('other-event', 1);
    off();
    off();
    window.__appEvent?.('app-update-status', { kind: 'idle' });
    expect(seen).toEqual([{ kind: 'checking' }]);
    expect(listenerCount('app-update-status')).toBe(0);
  });

  it('keeps delivering to the others when one handler throws', async () => {
    const err = vi.spyOn(console, 'error').mockImplementation(() => {});
    const seen: unknown[] = [];
    const a = await listen('model-download-progress', () => {
      throw new Error('boom');
    });
    const b = await listen('model-download-progress', (p) => seen.push(p));
    window.__appEvent?.('model-download-progress', 7);
    a();
    b();
    expect(seen).toEqual([7]);
    expect(err).toHaveBeenCalled();
  });

  it.each([
    ['restore', 'restore'],
    ['redact', 'redact'],
    ['anything', 'redact'],
    [null, 'redact'],
  ])('maps the quick-clipboard payload %j to %s', async (payload, mode) => {
    const seen: string[] = [];
    const off = await api.onQuickClipboardAction((m) => seen.push(m));
    window.__appEvent?.('quick-clipboard-action', payload);
    off();
    expect(seen).toEqual([mode]);
  });

  it.each([
    [{ type: 'enter', paths: ['/a'] }, { kind: 'over', paths: ['/a'] }],
    [{ type: 'over' }, { kind: 'over', paths: [] }],
    [{ type: 'drop', paths: ['/a', 3, '/b'] }, { kind: 'drop', paths: ['/a', '/b'] }],
    [{ type: 'leave', paths: ['/a'] }, { kind: 'leave', paths: [] }],
    [{ type: 'strange' }, { kind: 'leave', paths: [] }],
  ])('maps the drop event %j', async (raw, expected) => {
    const seen: unknown[] = [];
    const off = await api.onFileDrop((e) => seen.push(e));
    window.__appEvent?.('app-drag-drop', raw);
    off();
    expect(seen).toEqual([expected]);
  });
});

describe('newest reply wins', () => {
  it('applies only the newest call, whatever order the replies come in', async () => {
    const bridge = installFakeBridge();
    const held = bridge.defer('cmd_redact_batch');
    const latest = createLatestCall();
    const applied: unknown[] = [];
    const failed: string[] = [];
    const runs = [1, 2, 3].map((n) =>
      latest.run(
        () => invoke('cmd_redact_batch', { n }),
        (v) => applied.push(v),
        (e) => failed.push(e),
      ),
    );
    await vi.waitFor(() => expect(held).toHaveLength(3));
    held[2].resolve('third');
    held[0].resolve('first');
    held[1].reject('second failed');
    await Promise.all(runs);
    expect(applied).toEqual(['third']);
    expect(failed).toEqual([]);
  });

  it('drops a reply that a newer call made stale before decoding it', async () => {
    // A reply that is not JSON at all: decoding it would reject with the malformed-reply text.
    let parsed = 0;
    window.webkit = { messageHandlers: { bridge: { postMessage: () => Promise.resolve('{"ok": [not json') } } };
    const parse = JSON.parse;
    JSON.parse = (...a: Parameters<typeof JSON.parse>) => (parsed++, parse(...a));
    try {
      await expect(invoke('cmd_redact_batch', {}, { isStale: () => true })).rejects.toBe(STALE_REPLY);
      expect(parsed).toBe(0);
      await expect(invoke('cmd_redact_batch', {}, { isStale: () => false })).rejects.toBe(MALFORMED_REPLY);
      expect(parsed).toBe(1);
    } finally {
      JSON.parse = parse;
    }
  });

  it('reports the failure of the newest call and drops everything after invalidate', async () => {
    const latest = createLatestCall();
    const failed: string[] = [];
    await latest.run(() => Promise.reject('引擎失败'), () => {}, (e) => failed.push(e));
    expect(failed).toEqual(['引擎失败']);
    const applied: unknown[] = [];
    const pending = latest.run(() => Promise.resolve(1), (v) => applied.push(v));
    latest.invalidate();
    await pending;
    expect(applied).toEqual([]);
  });
});

describe('held values', () => {
  const entry = (token: string, orig: string): MappingEntry => ({ token, orig, category: 'person', source: 'dict' });
  const request = (content: string, ledger: MappingEntry[], own?: MappingEntry[]): RedactBatchRequest => ({
    docs: [{ id: 'a', name: 'a.txt', content }, { id: 'b', name: 'b.txt', content: '乙', priorMappings: own }],
    whitelist: [],
    dictRaw: '',
    autoDictTerms: [],
    rules: {} as RedactBatchRequest['rules'],
    offlineModelEnabled: false,
    priorMappings: ledger,
  });

  it('sends a list the shell keeps once, then only its number, and the shell reads the whole request', async () => {
    const bridge = installFakeBridge({ cmd_redact_batch: null, cmd_restore_batch: [] });
    const ledger = [entry('[甲]', '张三丰')];
    const own = [entry('[乙]', '李四光')];
    const sent: RedactBatchRequest[] = [request('合同一', ledger, own), request('合同二', ledger, own)];
    const grown = [...ledger, entry('[丙]', '王五岳')];
    sent.push(request('合同三', grown, own));
    for (const req of sent) await api.redactBatch(req);
    expect(bridge.calls.map((c) => c.args.req)).toEqual(sent);
    const carries = (text: string) => bridge.wire.map((m) => m.includes(text));
    expect(carries('张三丰')).toEqual([true, false, true]);
    expect(carries('李四光')).toEqual([true, false, false]);
    expect(carries('合同二')).toEqual([false, true, false]);

    const docs = [{ docId: 'a', aiText: '[甲]', mappings: grown, fuzzyConfirmed: false }];
    await api.restoreBatch(docs);
    await api.restoreBatch([{ ...docs[0], aiText: '[丙]' }]);
    expect(bridge.calls.slice(3).map((c) => c.args.docs)).toEqual([docs, [{ ...docs[0], aiText: '[丙]' }]]);
    expect(carries('王五岳').slice(3)).toEqual([true, false]);
  });

  it('sends the values again when the shell has lost them, after the page released them, and after a refusal', async () => {
    const bridge = installFakeBridge({ cmd_redact_batch: null });
    const ledger = [entry('[甲]', '赵六合')];
    await api.redactBatch(request('一', ledger));
    bridge.forgetHeld();
    await api.redactBatch(request('二', ledger));
    // Refused once for the missing value, then answered with it.
    expect(bridge.wire.slice(1).map((m) => m.includes('赵六合'))).toEqual([false, true]);
    expect(bridge.calls.map((c) => (c.args.req as RedactBatchRequest).priorMappings)).toEqual([ledger, ledger]);

    await releaseHeld();
    expect(bridge.released()).toBe(1);
    await api.redactBatch(request('三', ledger));
    expect(bridge.wire.at(-1)).toContain('赵六合');
    expect(bridge.calls).toHaveLength(3);

    // A refused call may have kept nothing: the next one carries the ledger again.
    bridge.fail('cmd_redact_batch', '参数无效');
    await expect(api.redactBatch(request('四', ledger))).rejects.toBe('参数无效');
    bridge.on('cmd_redact_batch', null);
    await api.redactBatch(request('五', ledger));
    expect(bridge.wire.at(-1)).toContain('赵六合');
  });
});

describe('wrappers', () => {
  it('sends nothing when the document picker is cancelled or the path list is empty', async () => {
    const bridge = installFakeBridge({ dialog_open: null });
    await expect(api.pickDocumentPaths()).resolves.toEqual([]);
    await expect(api.loadFiles([])).resolves.toEqual([]);
    expect(bridge.names()).toEqual(['dialog_open']);
    expect(bridge.calls[0].args).toEqual({
      multiple: true,
      directory: false,
      filters: [{ name: '办公文档', extensions: ['docx', 'xlsx', 'csv', 'pdf', 'md', 'markdown', 'txt'] }],
    });
  });

  it('turns a single picked path into a list and maps Ok/Err per file', async () => {
    const file = { name: 'a.txt', ext: 'txt', path: '/d/a.txt', content: '甲', warning: null };
    const bridge = installFakeBridge({
      dialog_open: '/d/a.txt',
      cmd_load_files: [{ Ok: file }, { Err: '读取文件失败: 权限不足' }],
    });
    await expect(api.loadFiles(await api.pickDocumentPaths())).resolves.toEqual([
      { ok: file, err: null },
      { ok: null, err: '读取文件失败: 权限不足' },
    ]);
    expect(bridge.calls[1]).toEqual({ cmd: 'cmd_load_files', args: { paths: ['/d/a.txt'] } });
  });

  it.each([
    [null, 0],
    [['/x/a.json', '/x/b.json'], 0],
    [['/x/a.json'], 1],
    ['/x/a.json', 1],
  ])('single-file import with dialog answer %j makes %i command calls', async (answer, n) => {
    const bridge = installFakeBridge({ dialog_open: answer, cmd_import_profile_json: { id: 'p1' } });
    const out = await api.importProfileJson();
    expect(bridge.names().filter((c) => c === 'cmd_import_profile_json')).toHaveLength(n);
    expect(out).toEqual(n ? { id: 'p1' } : null);
    expect(bridge.calls[0].args).toMatchObject({
      title: '选择脱敏词库包 (.json)',
      multiple: false,
      filters: [{ name: '词库包 JSON', extensions: ['json'] }],
    });
  });

  it('refuses a blank pack name before calling and trims the others', async () => {
    const bridge = installFakeBridge({ cmd_create_profile: {}, cmd_rename_profile: {} });
    await expect(api.createProfile('  \u3000 ')).rejects.toBe('词库包名称不能为空');
    await expect(api.renameProfile('p1', '')).rejects.toBe('词库包名称不能为空');
    await api.createProfile('  客户甲 ');
    await api.renameProfile('p1', ' 客户乙\n');
    expect(bridge.calls).toEqual([
      { cmd: 'cmd_create_profile', args: { name: '客户甲', dictRaw: null, whitelist: null } },
      { cmd: 'cmd_rename_profile', args: { profileId: 'p1', newName: '客户乙' } },
    ]);
  });

  it('inspects only office documents that came from a file', async () => {
    const bridge = installFakeBridge({ cmd_inspect_documents_metadata: [] });
    await expect(
      api.inspectDocumentsMetadata([{ ext: 'docx' }, { ext: 'txt', sourcePath: '/a.txt' }, { ext: 'pdf', sourcePath: '/b.pdf' }]),
    ).resolves.toEqual([]);
    expect(bridge.calls).toEqual([]);
    await api.inspectDocumentsMetadata([
      { ext: 'docx', sourcePath: '/a.docx' },
      { ext: 'md', sourcePath: '/c.md' },
      { ext: 'xlsx', sourcePath: '/b.xlsx' },
    ]);
    expect(bridge.calls).toEqual([{ cmd: 'cmd_inspect_documents_metadata', args: { paths: ['/a.docx', '/b.xlsx'] } }]);
  });

  it.each([
    [' /home/u/导出 ', '/home/u/导出'],
    ['   ', null],
    [null, null],
    [['/a', '/b'], null],
  ])('the export folder picker answers %j as %j and calls no command', async (answer, expected) => {
    const bridge = installFakeBridge({ dialog_open: answer });
    await expect(api.pickExportFolder('/home/u/当前')).resolves.toBe(expected);
    expect(bridge.calls).toEqual([
      {
        cmd: 'dialog_open',
        args: { title: '选择默认导出文件夹', multiple: false, directory: true, defaultPath: '/home/u/当前', filters: [] },
      },
    ]);
  });

  it('passes default arguments where the command needs its key', async () => {
    const bridge = installFakeBridge({
      cmd_check_for_update: { kind: 'checking' },
      cmd_get_hardware_info: {},
      cmd_export_profile_json: '/x.json',
      cmd_exit_app: null,
    });
    await api.checkForUpdate();
    await api.getHardwareInfo();
    await api.exportProfileJson('p1');
    await expect(api.exitApp()).resolves.toBe(true);
    expect(bridge.calls.map((c) => c.args)).toEqual([
      { autoDownload: true },
      { computePreference: null },
      { profileId: 'p1', autoOpenFolder: true },
      {},
    ]);
  });
});
