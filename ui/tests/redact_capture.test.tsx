import { act, fireEvent, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import type { RedactBatchRequest, RedactionProfile } from '../src/bridge/types';
import { installFakeBridge, type FakeBridge } from './fake_bridge';
import { fakeRedact, type Marks } from './fake_redactor';
import { RETURNING, answers, renderLoaded } from './root_fixture';

const MARKS: Marks = {
  周明远: { token: '〔人01〕', category: 'person', source: 'model', confidence: 0.62 },
  澜川集团: { token: '〔企01〕', category: 'org', source: 'dict' },
};
const BASE_DICT = '# 本单位\n澜川集团 => 企';
const BASE_WL = ['国务院', '青岚风电'];

function root(settings: Record<string, unknown> = {}, discovered = false) {
  return installFakeBridge(
    answers(
      { ...RETURNING, ...settings },
      {
        cmd_load_dictionary_profile: { exists: true, version: 1, dictRaw: BASE_DICT, whitelist: BASE_WL },
        cmd_redact_batch: (a: Record<string, unknown>) => {
          const out = fakeRedact(a.req as RedactBatchRequest, MARKS);
          // Like the engine, terms already in the dictionary are not reported again.
          const req = a.req as RedactBatchRequest;
          if (discovered)
            out.discoveredTerms = [
              { text: '周明远', category: 'person' as const },
              { text: '青岚二期', category: 'project' as const },
            ].filter((t) => !req.dictRaw.includes(t.text));
          return out;
        },
        cmd_save_profile: (a: Record<string, unknown>) => a.profile,
        cmd_write_clipboard_text: null,
      },
    ),
  );
}

const saves = (b: FakeBridge) => b.calls.filter((c) => c.cmd === 'cmd_save_profile').map((c) => c.args.profile as RedactionProfile);
const lastRules = (b: FakeBridge) =>
  (b.calls.filter((c) => c.cmd === 'cmd_save_settings').pop()?.args.settings as { rules: { orgPerson: boolean } } | undefined)?.rules;
const lastRequest = (b: FakeBridge) => b.calls.filter((c) => c.cmd === 'cmd_redact_batch').pop()!.args.req as RedactBatchRequest;
const toast = () => screen.getByTestId('toast').querySelector('.toast-msg')!.textContent;
const preview = () => screen.getByTestId('preview-text');

async function docWith(text: string) {
  fireEvent.click(screen.getByRole('button', { name: '+ 空白' }));
  await act(async () => fireEvent.change(screen.getByRole('textbox', { name: '原文内容' }), { target: { value: text } }));
}

/** Selects `word` in the preview's plain text as a user would, then releases the mouse. */
async function select(word: string) {
  const walker = document.createTreeWalker(preview(), NodeFilter.SHOW_TEXT);
  for (let n = walker.nextNode(); n; n = walker.nextNode()) {
    const text = n as Text;
    const i = text.data.indexOf(word);
    if (i < 0 || text.parentElement?.closest('[data-seg]')) continue;
    const range = document.createRange();
    range.setStart(text, i);
    range.setEnd(text, i + word.length);
    getSelection()!.removeAllRanges();
    getSelection()!.addRange(range);
    await act(async () => fireEvent.mouseUp(preview()));
    return;
  }
  throw new Error(`${word} not in the preview`);
}

// jsdom lays nothing out: give selections a box so the popover has somewhere to go.
const rangeBox = Range.prototype.getBoundingClientRect;
beforeEach(() => {
  Range.prototype.getBoundingClientRect = () => ({ left: 300, top: 200, width: 40, height: 18, right: 340, bottom: 218, x: 300, y: 200, toJSON: () => ({}) });
});
afterEach(() => {
  Range.prototype.getBoundingClientRect = rangeBox;
});

describe('term capture from the preview', () => {
  it.each([
    ['a new word with the name rule off', '王小川', '人', { orgPerson: false }, '已将「王小川」按 [人] 加入必脱词库（已自动开启「人名与单位」规则）'],
    ['a whitelisted word', '青岚风电', '项', {}, '已将「青岚风电」从白名单移出，按 [项] 加入必脱词库'],
    ['a dictionary word under another code', '澜川', '企', {}, '已将「澜川」按 [企] 加入必脱词库'],
  ])('%s: saved at once, undo restores text, whitelist and the rule exactly', async (_n, word, code, rules, message) => {
    const bridge = root({ rules: { ...answers().cmd_get_settings.rules, ...rules } });
    await renderLoaded();
    await docWith(`会议由${word}主持，澜川集团列席。`);
    await select(word);
    const popover = screen.getByRole('dialog', { name: '设为脱敏词' });
    expect(within(popover).getByRole('button', { name: '人' }).title).toBe('按「人名」加入必脱词库');
    if (code === '项') fireEvent.click(within(popover).getByRole('button', { name: '项' }));
    else if (code === '人') fireEvent.click(within(popover).getByRole('button', { name: '人' }));
    else fireEvent.click(within(popover).getByRole('button', { name: '企' }));
    await act(async () => {});
    expect(screen.queryByRole('dialog', { name: '设为脱敏词' })).toBeNull();
    expect(getSelection()!.isCollapsed).toBe(true);
    expect(toast()).toBe(message);
    const added = saves(bridge).pop()!;
    expect(added.dictRaw).toBe(`${word} => ${code}\n${BASE_DICT}`);
    expect(added.whitelist).toEqual(BASE_WL.filter((w) => w !== word));
    expect(lastRequest(bridge).dictRaw).toBe(added.dictRaw);
    if ('orgPerson' in rules) expect(lastRules(bridge)!.orgPerson).toBe(true);

    await act(async () => fireEvent.click(screen.getByRole('button', { name: '撤销' })));
    expect(toast()).toBe(`已撤销「${word}」的划词入库`);
    expect(saves(bridge).pop()).toMatchObject({ dictRaw: BASE_DICT, whitelist: BASE_WL });
    if ('orgPerson' in rules) expect(lastRules(bridge)!.orgPerson).toBe(false);
  });

  it('"仅本次" redacts the word for this session only, as a term, and takes it out of the whitelist', async () => {
    const bridge = root();
    await renderLoaded();
    await docWith('青岚风电与澜川集团');
    await select('青岚风电');
    fireEvent.click(screen.getByRole('button', { name: '更多 ▾' }));
    expect(screen.getAllByRole('menuitem').map((b) => b.textContent)).toContain('址地址');
    await act(async () => fireEvent.click(screen.getByRole('button', { name: '仅本次' })));
    expect(toast()).toBe('已仅在本次会话脱敏「青岚风电」（未写入永久词库）');
    expect(lastRequest(bridge).sessionTerms).toEqual([{ primary: '青岚风电', aliases: [], category: 'term', autoAdded: false }]);
    expect(saves(bridge).pop()).toMatchObject({ dictRaw: BASE_DICT, whitelist: ['国务院'] });
  });

  it('a selection that touches a token, crosses a line or is too long opens nothing; Escape closes the popover', async () => {
    root();
    await renderLoaded();
    await docWith(`甲乙周明远\n丙丁${'长'.repeat(41)}`);
    const [before, after] = [...preview().childNodes];
    const range = document.createRange();
    range.setStart(before, 0);
    range.setEnd(after.firstChild!, 1);
    getSelection()!.removeAllRanges();
    getSelection()!.addRange(range);
    await act(async () => fireEvent.mouseUp(preview()));
    expect(screen.queryByRole('dialog', { name: '设为脱敏词' })).toBeNull();
    await select('长'.repeat(41));
    expect(screen.queryByRole('dialog', { name: '设为脱敏词' })).toBeNull();
    await select('甲乙');
    expect(screen.getByRole('dialog', { name: '设为脱敏词' })).toBeTruthy();
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(screen.queryByRole('dialog', { name: '设为脱敏词' })).toBeNull();
  });

  it('the inspector whitelists a token (dropping it from the session) or keeps a model finding in the dictionary', async () => {
    const bridge = root();
    await renderLoaded();
    await docWith('周明远');
    fireEvent.click(within(preview()).getByText('〔人01〕'));
    const inspector = screen.getByRole('dialog', { name: '标记核对' });
    fireEvent.change(within(inspector).getByRole('combobox'), { target: { value: '词' } });
    await act(async () => fireEvent.click(within(inspector).getByRole('button', { name: '存为词库' })));
    expect(toast()).toBe('已将「周明远」收入本单位必脱词库（词）');
    expect(saves(bridge).pop()!.dictRaw).toBe(`周明远 => 词\n${BASE_DICT}`);
    expect(screen.queryByRole('dialog', { name: '标记核对' })).toBeNull();

    fireEvent.click(within(preview()).getByText('〔人01〕'));
    await act(async () => fireEvent.click(screen.getByRole('button', { name: '加入白名单' })));
    expect(toast()).toBe('已将「周明远」加入永不脱敏白名单');
    expect(saves(bridge).pop()!.whitelist).toEqual([...BASE_WL, '周明远']);
  });

  it.each([
    ['taken in by the discovery bar', false],
    ['written automatically when automatic adding is on', true],
  ])('discovered terms %s', async (_n, auto) => {
    const bridge = root({ autoAddModelTerms: auto }, true);
    await renderLoaded();
    await docWith('周明远');
    if (!auto) {
      expect(screen.getByText('本地模型新发现 2 个词（周明远、青岚二期），尚未入库')).toBeTruthy();
      await act(async () => fireEvent.click(screen.getByRole('button', { name: '全部收入词库' })));
      expect(toast()).toBe('已收纳 2 个词到必脱词库');
    } else {
      expect(document.querySelector('.discovery-bar')).toBeNull();
    }
    expect(saves(bridge)[0].dictRaw).toBe(`周明远 => 人\n青岚二期 => 项\n${BASE_DICT}`);
    expect(lastRequest(bridge).autoDictTerms).toEqual(auto ? ['周明远', '青岚二期'] : []);
  });
});
