import { act, fireEvent, screen, within } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import type { RedactBatchRequest } from '../src/bridge/types';
import { installFakeBridge } from './fake_bridge';
import { fakeRedact, plainReply, type Marks } from './fake_redactor';
import { RETURNING, answers, renderLoaded } from './root_fixture';

const MARKS: Marks = {
  澜川集团: { token: '〔企01〕', category: 'org', source: 'dict' },
  13812345678: { token: '〔号01〕', category: 'phone', source: 'regex' },
  周明远: { token: '〔人01〕', category: 'person', source: 'model', confidence: 0.62 },
  林浩然: { token: '〔人02〕', category: 'person', source: 'model', confidence: 0.7 },
  宋佳怡: { token: '〔人03〕', category: 'person', source: 'model', confidence: 0.8 },
  韩立军: { token: '〔人04〕', category: 'person', source: 'model', confidence: 0.97 },
};

function redactingRoot(settings: Record<string, unknown> = {}, extra: Record<string, unknown> = {}) {
  return installFakeBridge(
    answers(
      { ...RETURNING, ...settings },
      {
        cmd_redact_batch: (a: Record<string, unknown>) => fakeRedact(a.req as RedactBatchRequest, MARKS, ['工作秘密']),
        cmd_write_clipboard_text: null,
        ...extra,
      },
    ),
  );
}

const preview = () => screen.getByTestId('preview-text');
const source = () => screen.getByRole('textbox', { name: '原文内容' }) as HTMLTextAreaElement;
const rows = () => screen.queryAllByRole('listitem').filter((li) => li.classList.contains('queue-row'));
const ticks = () => rows().map((r) => (within(r).getByRole('checkbox') as HTMLInputElement).checked);
const flush = () => act(async () => {});

async function typeInto(text: string) {
  await act(async () => fireEvent.change(source(), { target: { value: text } }));
}

describe('live redaction', () => {
  it('applies only the newest reply, whatever order replies arrive in; a failure keeps the old results', async () => {
    const bridge = redactingRoot({}, { cmd_redact_batch: undefined });
    const held = bridge.defer('cmd_redact_batch');
    await renderLoaded();
    expect(screen.getByText('请在左侧选择、拖入或粘贴文档。')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: '+ 空白' }));
    await typeInto('第一稿');
    await typeInto('第二稿');
    expect(held).toHaveLength(3);
    const req = (i: number) => held[i].call.args.req as RedactBatchRequest;
    expect(req(2).docs[0].content).toBe('第二稿');
    await act(async () => held[2].resolve(plainReply(req(2), '回复三')));
    await act(async () => held[0].resolve(plainReply(req(0), '回复一')));
    await act(async () => held[1].resolve(plainReply(req(1), '回复二')));
    expect(preview().textContent).toBe('回复三');
    // Each accepted reply is followed by a fresh security status; stale ones are not.
    expect(bridge.names().filter((n) => n === 'cmd_get_security_status')).toHaveLength(2);

    await typeInto('第三稿');
    await act(async () => held[3].reject('引擎错误'));
    expect(preview().textContent).toBe('回复三');
    expect(screen.queryByTestId('toast')).toBeNull();
  });

  it('sends the whole queue with the effective texts and redacts again when a rule chip changes', async () => {
    const bridge = redactingRoot();
    await renderLoaded();
    fireEvent.click(screen.getByRole('button', { name: '加载示例文档' }));
    await flush();
    const last = () => bridge.calls.filter((c) => c.cmd === 'cmd_redact_batch').pop()!.args.req as RedactBatchRequest;
    expect(last().docs.map((d) => d.id)).toEqual(['d1', 'd2', 'd3', 'd4']);
    expect(last().dictRaw).toContain('澜川能源集团有限公司');
    expect(last().whitelist).toContain('国务院');
    expect(screen.getByTestId('toast').textContent).toBe('已加载 4 份示例文档');
    expect(ticks()).toEqual([true, true, true, false]);

    await act(async () => fireEvent.click(screen.getByRole('checkbox', { name: /证件与联系/ })));
    expect(last().rules.contact).toBe(false);
    expect(bridge.calls.filter((c) => c.cmd === 'cmd_save_settings').pop()!.args.settings).toMatchObject({ rules: { contact: false } });
    expect(preview().textContent).toContain('〔企01〕');
  });
});

describe('adding documents', () => {
  it.each([
    ['a loaded file', 'dialog'],
    ['a clipboard document', 'clipboard'],
  ])('%s with a classification word arrives unticked; a blank document is always ticked', async (_name, how) => {
    const secret = '本纪要涉及工作秘密';
    const bridge = redactingRoot(
      {},
      {
        dialog_open: ['/home/u/纪要.docx', '/home/u/坏.pdf'],
        cmd_load_files: [
          { Ok: { name: '纪要.docx', ext: 'docx', path: '/home/u/纪要.docx', content: secret, warning: null } },
          { Err: '坏.pdf：读取 PDF 失败: 无文字层' },
        ],
        cmd_read_clipboard_text: secret,
      },
    );
    await renderLoaded();
    if (how === 'dialog') {
      await act(async () => fireEvent.click(screen.getByRole('button', { name: '添加文档' })));
      expect(bridge.calls.find((c) => c.cmd === 'dialog_open')!.args).toMatchObject({
        multiple: true,
        filters: [{ name: '办公文档', extensions: ['docx', 'xlsx', 'csv', 'pdf', 'md', 'markdown', 'txt'] }],
      });
      // The file that did not load is named in the same toast, not hidden behind the count.
      expect(screen.getByTestId('toast').textContent).toBe(
        '已导入 1 份文档；1 份无法导入：坏.pdf：读取 PDF 失败: 无文字层知道了',
      );
      expect(source().readOnly).toBe(true);
    } else {
      await act(async () => fireEvent.click(screen.getByRole('button', { name: '从剪贴板新建速脱' })));
      expect(screen.getByTestId('toast').textContent).toBe('已读取剪贴板并完成实时脱敏');
      expect(rows()[0].textContent).toContain('剪贴板速脱_1.txt');
      expect(source().readOnly).toBe(false);
    }
    expect(ticks()).toEqual([false]);
    // Beside it, on the dialog road, the toast naming the file that did not load.
    const alerts = screen.getAllByRole('alert').map((a) => a.textContent);
    expect(alerts.join('\n')).toContain('当前文档含密级标识（工作秘密）');
    fireEvent.click(screen.getByRole('button', { name: '+ 空白' }));
    expect(rows()[0].textContent).toContain('剪贴板文本_2.txt');
    expect(ticks()).toEqual([true, false]);
    expect(screen.getByRole('button', { name: '批量脱敏导出 (1 份)' })).toBeTruthy();
  });

  it('an office document is read-only until converted to a plain copy', async () => {
    redactingRoot(
      {},
      {
        dialog_open: ['/home/u/a.docx'],
        cmd_load_files: [{ Ok: { name: 'a.docx', ext: 'docx', path: '/home/u/a.docx', content: '周明远', warning: null } }],
      },
    );
    await renderLoaded();
    await act(async () => fireEvent.click(screen.getByRole('button', { name: '添加文档' })));
    expect(screen.getByText('原格式文件默认只读，导出时直接按原 XML 结构安全替换')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: '转为纯文本副本编辑' }));
    expect(rows()[0].textContent).toContain('a_纯文本副本.txt');
    expect(source().readOnly).toBe(false);
    expect(screen.getByTestId('toast').textContent).toBe('已转为纯文本副本，现在可自由编辑（导出时将输出为 .txt 纯文本）');
  });
});

// A drop of five files of which one loads: the queue holds it, and one toast that stays says how
// many came in and lists every file that did not, each with the back end's cause.
const DROPPED = ['好.docx', 'broken.docx', 'missing.docx', 'pipe.pdf', 'folder.docx'].map((n) => `/home/u/${n}`);
const FAILED = [
  'broken.docx：解压 DOCX 失败: 不是有效的 ZIP 压缩包',
  'missing.docx：打开 DOCX 失败: 文件或文件夹不存在（错误码 2）',
  'pipe.pdf：读取 PDF 文本层失败: 不是常规文件',
  'folder.docx：打开 DOCX 失败: 这是一个文件夹（错误码 21）',
];
const GOOD = { name: '好.docx', ext: 'docx', path: DROPPED[0], content: '周明远', warning: null };

describe('a drop of several files', () => {
  it.each([
    ['on the redaction tab, some failing', 'redact', [{ Ok: GOOD }, ...FAILED.map((e) => ({ Err: e }))],
      '已导入 1 份文档；4 份无法导入：', FAILED],
    ['on the restore tab, some failing', 'restore', [{ Ok: GOOD }, ...FAILED.map((e) => ({ Err: e }))],
      '已导入 1 份待还原文档；4 份无法导入：', FAILED],
    ['with a PDF note, none failing', 'redact',
      [{ Ok: GOOD }, { Ok: { ...GOOD, name: '报告.pdf', ext: 'pdf', path: '/x/报告.pdf', warning: '导出为 .md' } }],
      '已导入 2 份文档', ['报告.pdf：导出为 .md']],
    ['that the back end does not answer', 'redact', undefined, '5 份文件无法导入：',
      ['好.docx', 'broken.docx', 'missing.docx', 'pipe.pdf', 'folder.docx'].map((n) => `${n}：后端无响应`)],
  ])('%s names every file that did not come in, and the cause', async (_name, tab, answer, headline, lines) => {
    const bridge = redactingRoot({}, answer ? { cmd_load_files: answer } : {});
    if (!answer) bridge.fail('cmd_load_files', '后端无响应');
    await renderLoaded();
    if (tab === 'restore') fireEvent.click(screen.getByRole('tab', { name: /批量还原/ }));
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    try {
      await act(async () => window.__appEvent?.('app-drag-drop', { type: 'drop', paths: DROPPED }));
      expect(bridge.calls.find((c) => c.cmd === 'cmd_load_files')!.args).toEqual({ paths: DROPPED });
      const queued = tab === 'restore'
        ? within(screen.getByRole('list', { name: '待还原文档' })).queryAllByRole('listitem')
        : rows();
      const loaded = (answer ?? []).filter((a) => 'Ok' in a).length;
      expect(queued).toHaveLength(loaded);
      if (loaded) expect(queued[0].textContent).toContain('好.docx');
      const failed = lines === FAILED || !answer;
      // Long after a plain toast would have gone, and after newer toasts, the failures are still there.
      if (failed) {
        act(() => vi.advanceTimersByTime(60_000));
        if (tab === 'redact' && loaded) fireEvent.click(screen.getByRole('button', { name: '复制原文' }));
        await flush();
      }
      const toast = screen.getAllByTestId('toast').find((t) => t.textContent!.includes(headline))!;
      expect(toast.querySelector('.toast-msg')!.textContent).toBe(headline);
      expect([...toast.querySelectorAll('li')].map((li) => li.textContent)).toEqual(lines);
      expect(toast.getAttribute('role')).toBe(failed ? 'alert' : 'status');
      if (failed) {
        fireEvent.click(within(toast).getByRole('button', { name: '知道了' }));
        expect(screen.queryAllByTestId('toast').filter((t) => t.textContent!.includes(headline))).toHaveLength(0);
      }
    } finally {
      vi.useRealTimers();
    }
  });
});

describe('clearing the queue', () => {
  it.each([
    ['undo restores the documents, the active one and the dismissed banner', false],
    ['adding a document in between makes undo do nothing', true],
  ])('%s', async (_name, addBetween) => {
    redactingRoot();
    await renderLoaded();
    fireEvent.click(screen.getByRole('button', { name: '加载示例文档' }));
    await flush();
    fireEvent.click(rows()[3]);
    await flush();
    fireEvent.click(screen.getByRole('button', { name: '知道了' }));
    expect(screen.queryByText(/当前文档含密级标识/)).toBeNull();
    const mappings = screen.getByText(/共享映射：/).textContent;
    expect(mappings).not.toBe('共享映射：0 条');

    fireEvent.click(screen.getByRole('button', { name: '清空' }));
    await flush();
    expect(screen.getByTestId('toast').textContent).toContain('已清空 4 份待处理文档（已保留会话还原映射）');
    expect(rows()).toHaveLength(0);
    expect(screen.getByText(/共享映射：/).textContent).toBe(mappings);
    const undo = screen.getByRole('button', { name: '撤销' });
    if (addBetween) fireEvent.click(screen.getByRole('button', { name: '+ 空白' }));
    fireEvent.click(undo);
    await flush();
    if (addBetween) {
      expect(rows().map((r) => r.textContent)).toEqual([expect.stringContaining('剪贴板文本_1.txt')]);
      return;
    }
    expect(screen.getByTestId('toast').textContent).toBe('已恢复 4 份待处理文档');
    expect(rows()).toHaveLength(4);
    expect(rows()[3].classList.contains('active')).toBe(true);
    expect(screen.queryByText(/当前文档含密级标识/)).toBeNull();
  });
});

describe('copying', () => {
  it.each([
    [true, 'hex', '周明远 13812345678', '〔人01〕 〔号01〕\n\n注：请原样保留文中所有〔...〕标记，不要修改或删除。', '已复制脱敏文本（附带防改写提示）'],
    [true, 'lenticular', '周明远', '〔人01〕\n\n注：请原样保留文中所有【...】标记，不要修改或删除。', '已复制脱敏文本（附带防改写提示）'],
    [false, 'hex', '周明远', '〔人01〕', '已复制脱敏文本'],
  ])('guard %s, style %s', async (guard, style, text, copied, toast) => {
    const bridge = redactingRoot({ appendGuardPrompt: guard, rules: { ...RETURNING_RULES, placeholderStyle: style } });
    await renderLoaded();
    fireEvent.click(screen.getByRole('button', { name: '+ 空白' }));
    await typeInto(text);
    await act(async () => fireEvent.keyDown(window, { key: 'C', ctrlKey: true, shiftKey: true }));
    expect(bridge.calls.filter((c) => c.cmd === 'cmd_write_clipboard_text').pop()!.args).toEqual({ text: copied });
    expect(screen.getByTestId('toast').textContent).toBe(toast);
    await act(async () => fireEvent.click(screen.getByRole('button', { name: '复制原文' })));
    expect(bridge.calls.filter((c) => c.cmd === 'cmd_write_clipboard_text').pop()!.args).toEqual({ text });
  });
});

const RETURNING_RULES = { orgPerson: true, contact: true, amount: true, tech: true, sharedMapping: true, keepAmountUnit: true };

describe('review', () => {
  it('walks the low-confidence tokens with the arrow keys, wrapping, and not from a text field', async () => {
    redactingRoot();
    await renderLoaded();
    fireEvent.click(screen.getByRole('button', { name: '+ 空白' }));
    await typeInto('周明远、韩立军、林浩然和宋佳怡');
    const walk = () => screen.getByRole('button', { name: /下一处待核对/ });
    expect(walk().textContent).toBe('下一处待核对 (3)');
    source().focus();
    fireEvent.keyDown(source(), { key: 'ArrowUp' });
    expect(screen.queryByRole('dialog', { name: '标记核对' })).toBeNull();
    source().blur();
    fireEvent.keyDown(window, { key: 'ArrowUp' });
    const inspector = () => screen.getByRole('dialog', { name: '标记核对' });
    expect(inspector().textContent).toContain('宋佳怡');
    expect(inspector().textContent).toContain('本地模型建议 · 置信度 80%');
    expect(walk().textContent).toBe('下一处待核对 (3/3)');
    fireEvent.keyDown(window, { key: 'ArrowDown' });
    expect(inspector().textContent).toContain('周明远');
    fireEvent.keyDown(window, { key: 'ArrowDown', ctrlKey: true });
    expect(inspector().textContent).toContain('周明远');
    expect(preview().querySelector('.chip.selected')!.textContent).toBe('〔人01〕');
    fireEvent.click(screen.getByRole('button', { name: '关闭' }));
    expect(screen.queryByRole('dialog', { name: '标记核对' })).toBeNull();
  });

  it('source chips highlight one layer; clicking a token inspects it with its category preset', async () => {
    redactingRoot();
    await renderLoaded();
    fireEvent.click(screen.getByRole('button', { name: '+ 空白' }));
    await typeInto('澜川集团 13812345678 韩立军');
    const chip = screen.getByRole('button', { name: '模型 1' });
    expect(chip.title).toBe('点击仅高亮本地模型建议（再次点击取消）');
    expect(screen.getByRole('button', { name: '词库 1' })).toBeTruthy();
    fireEvent.click(chip);
    const faded = () => [...preview().querySelectorAll('.chip.faded')].map((c) => c.textContent);
    expect(faded()).toEqual(['〔企01〕', '〔号01〕']);
    fireEvent.click(chip);
    expect(faded()).toEqual([]);
    fireEvent.click(within(preview()).getByText('〔人04〕'));
    const inspector = screen.getByRole('dialog', { name: '标记核对' });
    expect((within(inspector).getByRole('combobox') as HTMLSelectElement).value).toBe('人');
    expect(inspector.textContent).toContain('作用域：跨文档共享映射');
    fireEvent.click(within(preview()).getByText('〔企01〕'));
    expect(within(screen.getByRole('dialog', { name: '标记核对' })).queryByRole('combobox')).toBeNull();
    fireEvent.click(preview());
    expect(screen.queryByRole('dialog', { name: '标记核对' })).toBeNull();
  });
});
