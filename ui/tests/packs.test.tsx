import { act, fireEvent, render, renderHook, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { usePacks, type PackDeps } from '../src/dict/usePacks';
import type { RedactionProfile, RedactionProfileSummary } from '../src/bridge/types';
import { DictionaryPage, type DictionaryPageProps } from '../src/dict/DictionaryPage';
import { ProfileModal } from '../src/dict/ProfileModal';
import { DEFAULT_WHITELIST, SAMPLE_DICT_RAW } from '../src/shared/constants';
import { installFakeBridge, type FakeBridge } from './fake_bridge';

const DEFAULT_ROW: RedactionProfileSummary = {
  id: 'default',
  name: '通用',
  isDefault: true,
  dictCount: 4,
  whitelistCount: 7,
  updatedAt: '',
};
const PROJECT_ROW: RedactionProfileSummary = {
  id: 'p_1',
  name: '华东客户',
  isDefault: false,
  dictCount: 1,
  whitelistCount: 0,
  updatedAt: 't',
};

const DAMAGED_ROW: RedactionProfileSummary = {
  id: 'p_bad',
  name: '合同甲',
  isDefault: false,
  dictCount: 0,
  whitelistCount: 0,
  updatedAt: '',
  setAsideAs: 'p_bad.json.broken-2026-01-02T03:04:05Z',
};

function pack(id: string, name: string, dictRaw = '', whitelist: string[] = [], updatedAt = 't'): RedactionProfile {
  return { version: 1, id, name, dictRaw, whitelist, updatedAt };
}

function bridgeWithPacks(): FakeBridge {
  return installFakeBridge({
    cmd_save_profile: (a: Record<string, unknown>) => a.profile,
    cmd_list_profiles: [DEFAULT_ROW, PROJECT_ROW],
    cmd_switch_profile: (a: Record<string, unknown>) =>
      a.profileId === 'p_1' ? pack('p_1', '华东客户', '乙 => 人', ['x']) : pack('default', '通用', '甲 => 企', ['国务院']),
  });
}

function renderPacks(over: Partial<PackDeps> = {}) {
  const toasts: string[] = [];
  const deps: PackDeps = {
    showToast: (m) => toasts.push(m),
    autoOpenFolder: () => true,
    autoDictTerms: new Set<string>(),
    setAutoDictTerms: vi.fn(),
    onPackChanged: vi.fn(),
    ...over,
  };
  const hook = renderHook(() => usePacks(deps));
  act(() =>
    hook.result.current.applyStartup({
      defaultPack: { dictRaw: SAMPLE_DICT_RAW, whitelist: [...DEFAULT_WHITELIST] },
      packList: [DEFAULT_ROW, PROJECT_ROW],
      activePack: { id: 'default', dictRaw: SAMPLE_DICT_RAW, whitelist: [...DEFAULT_WHITELIST] },
    }),
  );
  return { hook, toasts, deps };
}

const flush = () => act(async () => {
  for (let i = 0; i < 30; i++) await Promise.resolve();
});

afterEach(() => vi.useRealTimers());

describe('pack store', () => {
  it('typing then switching within 300 ms saves the typed text to the old pack before the switch', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    const bridge = bridgeWithPacks();
    const { hook, toasts, deps } = renderPacks();
    act(() => hook.result.current.onChangeDictRaw('甲', true));
    act(() => hook.result.current.onChangeDictRaw('甲公司 => 企', true));
    await act(async () => vi.advanceTimersByTime(200));
    expect(bridge.names()).toEqual([]);
    await act(async () => void hook.result.current.onSelectProfile('p_1'));
    await flush();
    const order = bridge.names().filter((n) => n !== 'cmd_list_profiles');
    expect(order).toEqual(['cmd_save_profile', 'cmd_switch_profile']);
    expect(bridge.calls[0].args.profile).toEqual({
      version: 1,
      id: 'default',
      name: '通用',
      dictRaw: '甲公司 => 企',
      whitelist: [...DEFAULT_WHITELIST],
      updatedAt: '',
    });
    // The base follows the default pack's save; the project pack is now active.
    expect(hook.result.current.defaultPack.dictRaw).toBe('甲公司 => 企');
    expect(hook.result.current.activePackId).toBe('p_1');
    expect(hook.result.current.activePack).toEqual({ dictRaw: '乙 => 人', whitelist: ['x'] });
    expect(deps.onPackChanged).toHaveBeenCalledTimes(1);
    expect(toasts.at(-1)).toBe('已切换至项目词库「华东客户」（叠加「通用」基础词库）');
    // Nothing is left to fire later.
    await act(async () => vi.advanceTimersByTime(1000));
    expect(bridge.names().filter((n) => n === 'cmd_save_profile')).toHaveLength(1);
  });

  it('a burst of typing is one save of the latest text, 300 ms after the last key', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    const bridge = bridgeWithPacks();
    const { hook } = renderPacks();
    for (const t of ['a', 'ab', 'abc']) {
      act(() => hook.result.current.onChangeDictRaw(t, true));
      await act(async () => vi.advanceTimersByTime(299));
    }
    expect(bridge.names()).toEqual([]);
    await act(async () => vi.advanceTimersByTime(1));
    await flush();
    const saves = bridge.calls.filter((c) => c.cmd === 'cmd_save_profile');
    expect(saves.map((c) => (c.args.profile as RedactionProfile).dictRaw)).toEqual(['abc']);
  });

  it('reset on a project pack writes the samples into that pack', async () => {
    const bridge = bridgeWithPacks();
    const setAuto = vi.fn();
    const { hook, toasts } = renderPacks({ setAutoDictTerms: setAuto });
    await act(async () => void hook.result.current.onSelectProfile('p_1'));
    await flush();
    act(() => hook.result.current.onResetDefault());
    await flush();
    const save = bridge.calls.filter((c) => c.cmd === 'cmd_save_profile').at(-1);
    expect(save?.args.profile).toMatchObject({
      id: 'p_1',
      name: '华东客户',
      dictRaw: SAMPLE_DICT_RAW,
      whitelist: [...DEFAULT_WHITELIST],
    });
    expect(setAuto).toHaveBeenCalledWith(new Set());
    // The base stays what it was: a project pack's save never touches it.
    expect(hook.result.current.defaultPack.dictRaw).toBe(SAMPLE_DICT_RAW);
    expect(toasts.at(-1)).toBe('已恢复默认示例词库与白名单');
  });

  it('failures: a save keeps the edit and says so, a switch changes nothing', async () => {
    const bridge = bridgeWithPacks();
    bridge.fail('cmd_save_profile', '磁盘已满');
    bridge.fail('cmd_switch_profile', '未找到词库包：p_1');
    const { hook, toasts } = renderPacks();
    act(() => hook.result.current.onAddWhitelist('新白名单'));
    act(() => hook.result.current.onAddWhitelist('新白名单'));
    await flush();
    expect(toasts).toEqual(['保存本机词库配置失败：磁盘已满']);
    expect(hook.result.current.activePack.whitelist.at(-1)).toBe('新白名单');
    expect(bridge.names().filter((n) => n === 'cmd_save_profile')).toHaveLength(1);
    await act(async () => void hook.result.current.onSelectProfile('p_1'));
    expect(toasts.at(-1)).toBe('切换词库包失败：未找到词库包：p_1');
    expect(hook.result.current.activePackId).toBe('default');
  });

  it('a department lexicon merges, saves and reports; all present still saves', async () => {
    const bridge = bridgeWithPacks();
    bridge.on('dialog_open', '/home/u/处室.toml');
    bridge.on('cmd_import_department_toml', {
      version: 1,
      whitelist: ['国务院', '新机构'],
      dictionary: [{ primary: '岳川第七工程局', aliases: ['岳川七局'], category: 'person', autoAdded: false }],
      dictRaw: '',
    });
    const { hook, toasts } = renderPacks();
    await act(async () => hook.result.current.onImportToml());
    expect(bridge.calls.find((c) => c.cmd === 'cmd_import_department_toml')?.args).toEqual({ path: '/home/u/处室.toml' });
    expect(hook.result.current.activePack.dictRaw).toContain('岳川第七工程局 | 岳川七局 => 企');
    expect(toasts.at(-1)).toBe('已导入处室配置：合并 1 个简称，新增 1 条白名单');
    await act(async () => hook.result.current.onImportToml());
    expect(toasts.at(-1)).toBe('配置中的词条与白名单均已存在');
    expect(bridge.names().filter((n) => n === 'cmd_save_profile')).toHaveLength(2);
    bridge.fail('cmd_import_department_toml', '解析 TOML 失败');
    await act(async () => hook.result.current.onImportToml());
    expect(toasts.at(-1)).toBe('导入配置失败：解析 TOML 失败');
  });

  it('create trims the name, switches to the new pack and toasts the stored name', async () => {
    const bridge = bridgeWithPacks();
    bridge.on('cmd_create_profile', (a: Record<string, unknown>) => pack('p_2', `${a.name} (2)`));
    bridge.on('cmd_switch_profile', () => pack('p_2', '新项目 (2)'));
    const { hook, toasts } = renderPacks();
    await act(async () => hook.result.current.onCreateProfile('  新项目 '));
    expect(bridge.calls.find((c) => c.cmd === 'cmd_create_profile')?.args).toEqual({ name: '新项目', dictRaw: '', whitelist: [] });
    expect(bridge.calls.find((c) => c.cmd === 'cmd_switch_profile')?.args).toEqual({ profileId: 'p_2' });
    expect(hook.result.current.activePackId).toBe('p_2');
    expect(toasts.at(-1)).toBe('已创建并切换至项目词库「新项目 (2)」');
    await expect(hook.result.current.onCreateProfile('   ')).rejects.toBe('词库包名称不能为空');
  });

  it('delete switches back to the default pack, with the base when it was never stored', async () => {
    const bridge = bridgeWithPacks();
    bridge.on('cmd_delete_profile', null);
    const { hook, toasts } = renderPacks();
    await act(async () => void hook.result.current.onSelectProfile('p_1'));
    bridge.on('cmd_switch_profile', pack('default', '通用', '', [], ''));
    await act(async () => hook.result.current.onDeleteProfile('p_1'));
    expect(hook.result.current.activePackId).toBe('default');
    expect(hook.result.current.activePack.dictRaw).toBe(SAMPLE_DICT_RAW);
    expect(toasts.at(-1)).toBe('已删除项目词库包并切回「通用」');
  });

  it('switching to a built-in pack never saved shows the built-in content, not an empty pack', async () => {
    const bridge = bridgeWithPacks();
    const { hook } = renderPacks();
    await act(async () => void hook.result.current.onSelectProfile('p_1'));
    bridge.on('cmd_switch_profile', pack('default', '通用', '', [], ''));
    await act(async () => void hook.result.current.onSelectProfile('default'));
    expect(hook.result.current.activePackId).toBe('default');
    expect(hook.result.current.activePack).toEqual({ dictRaw: SAMPLE_DICT_RAW, whitelist: [...DEFAULT_WHITELIST] });
    expect(hook.result.current.defaultPack.dictRaw).toBe(SAMPLE_DICT_RAW);
  });

  it('a damaged pack is deleted from the list without switching; the active pack stays', async () => {
    const bridge = bridgeWithPacks();
    bridge.on('cmd_delete_profile', null);
    const { hook, toasts } = renderPacks();
    await act(async () => void hook.result.current.onSelectProfile('p_1'));
    bridge.on('cmd_list_profiles', [DEFAULT_ROW, PROJECT_ROW]);
    act(() =>
      hook.result.current.applyStartup({
        defaultPack: { dictRaw: SAMPLE_DICT_RAW, whitelist: [...DEFAULT_WHITELIST] },
        packList: [DEFAULT_ROW, PROJECT_ROW, DAMAGED_ROW],
        activePack: { id: 'p_1', dictRaw: '乙 => 人', whitelist: ['x'] },
      }),
    );
    await act(async () => hook.result.current.onDeleteDamagedProfile('p_bad'));
    const deletes = bridge.calls.filter((c) => c.cmd === 'cmd_delete_profile');
    expect(deletes.map((c) => c.args)).toEqual([{ profileId: 'p_bad' }]);
    expect(bridge.calls.at(-1)?.cmd).toBe('cmd_list_profiles');
    expect(hook.result.current.activePackId).toBe('p_1');
    expect(hook.result.current.packList.map((p) => p.id)).toEqual(['default', 'p_1']);
    expect(toasts.at(-1)).toBe('已删除已损坏的词库包「合同甲」及其全部另存副本');
    bridge.fail('cmd_delete_profile', '删除词库包失败: 只读文件系统');
    await act(async () => hook.result.current.onDeleteDamagedProfile('p_bad'));
    expect(toasts.at(-1)).toBe('删除词库包失败：删除词库包失败: 只读文件系统');
  });
});

function pageProps(over: Partial<DictionaryPageProps> = {}): DictionaryPageProps {
  return {
    dictRaw: '# 注释\n甲公司 | 甲 => 企\n张三 => 人',
    autoDictTerms: new Set(['张三']),
    whitelist: ['国务院'],
    placeholderStyle: 'lenticular',
    profiles: [DEFAULT_ROW, PROJECT_ROW],
    activeProfileId: 'default',
    onSelectProfile: vi.fn(),
    onOpenCreateProfile: vi.fn(),
    onOpenManageProfile: vi.fn(),
    onDeleteDamagedProfile: vi.fn(),
    onChangeDictRaw: vi.fn(),
    onClearAutoDictTerms: vi.fn(),
    onExportToml: vi.fn(),
    onImportToml: vi.fn(),
    onResetDefault: vi.fn(),
    onAddWhitelist: vi.fn(),
    onRemoveWhitelist: vi.fn(),
    ...over,
  };
}

describe('dictionary page', () => {
  it('list-mode edits rewrite the whole text and save at once', () => {
    const p = pageProps();
    render(<DictionaryPage {...p} />);
    expect(screen.getByText('全部 (2)')).toBeTruthy();
    expect(screen.getByText('单位 (1)')).toBeTruthy();
    expect(screen.getByText('清理自动词条 (1)')).toBeTruthy();
    expect(screen.getAllByText('→ 【企】')).toHaveLength(1);
    expect(screen.getByText('模型自动')).toBeTruthy();

    fireEvent.change(screen.getByTestId('dict-add-category'), { target: { value: 'person' } });
    fireEvent.change(screen.getByTestId('dict-add-primary'), { target: { value: ' 李四 ' } });
    fireEvent.change(screen.getByTestId('dict-add-aliases'), { target: { value: '小李，李四、老李' } });
    fireEvent.keyDown(screen.getByTestId('dict-add-aliases'), { key: 'Enter' });
    expect(p.onChangeDictRaw).toHaveBeenLastCalledWith('李四 | 小李 | 老李 => 人\n甲公司 | 甲 => 企\n张三 => 人', false);
    expect((screen.getByTestId('dict-add-primary') as HTMLInputElement).value).toBe('');

    fireEvent.click(screen.getByRole('button', { name: '删除简称 甲' }));
    expect(p.onChangeDictRaw).toHaveBeenLastCalledWith('甲公司 => 企\n张三 => 人', false);
    fireEvent.click(screen.getByRole('button', { name: '删除词条 张三' }));
    expect(p.onChangeDictRaw).toHaveBeenLastCalledWith('甲公司 | 甲 => 企', false);

    fireEvent.click(screen.getAllByText('+ 简称')[0]);
    const alias = screen.getByPlaceholderText('输入简称回车');
    fireEvent.change(alias, { target: { value: '甲' } });
    fireEvent.keyDown(alias, { key: 'Enter' });
    expect(screen.queryByPlaceholderText('输入简称回车')).toBeNull();
    expect(p.onChangeDictRaw).toHaveBeenCalledTimes(3);

    fireEvent.click(screen.getByText('批量粘贴导入'));
    fireEvent.change(screen.getByTestId('dict-batch-text'), { target: { value: '丙公司\t丙\n\n丁|丁丁' } });
    fireEvent.click(screen.getByText('确认导入'));
    expect(p.onChangeDictRaw).toHaveBeenLastCalledWith('丙公司 | 丙 => 企\n丁 | 丁丁 => 企\n甲公司 | 甲 => 企\n张三 => 人', false);
    expect(screen.queryByTestId('dict-batch')).toBeNull();
  });

  it('text mode keeps comments and debounces; search and whitelist', () => {
    const p = pageProps();
    render(<DictionaryPage {...p} />);
    fireEvent.change(screen.getByPlaceholderText('搜索词条...'), { target: { value: ' 甲 ' } });
    expect(screen.getAllByTestId('dict-row')).toHaveLength(1);
    fireEvent.click(screen.getByText('文本模式'));
    const area = screen.getByTestId('dict-text') as HTMLTextAreaElement;
    expect(area.value).toContain('# 注释');
    fireEvent.change(area, { target: { value: '# 注释\n乙 => 项' } });
    expect(p.onChangeDictRaw).toHaveBeenLastCalledWith('# 注释\n乙 => 项', true);
    expect(screen.queryByText('批量粘贴导入')).toBeNull();

    const white = screen.getByTestId('white-input') as HTMLInputElement;
    fireEvent.change(white, { target: { value: '  财政部 ' } });
    fireEvent.keyDown(white, { key: 'Enter' });
    expect(p.onAddWhitelist).toHaveBeenCalledWith('财政部');
    expect(white.value).toBe('');
    fireEvent.keyDown(white, { key: 'Enter' });
    expect(p.onAddWhitelist).toHaveBeenCalledTimes(1);
    fireEvent.click(screen.getByRole('button', { name: '移除白名单 国务院' }));
    expect(p.onRemoveWhitelist).toHaveBeenCalledWith('国务院');
  });

  it('reset asks first; the switcher menu closes on Escape and does not reselect the active pack', () => {
    const p = pageProps();
    render(<DictionaryPage {...p} />);
    fireEvent.click(screen.getByText('恢复默认示例'));
    expect(screen.getByTestId('dict-reset-confirm').hidden).toBe(false);
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(screen.getByTestId('dict-reset-confirm').hidden).toBe(true);
    expect(p.onResetDefault).not.toHaveBeenCalled();
    fireEvent.click(screen.getByText('恢复默认示例'));
    fireEvent.click(screen.getByText('确认恢复默认'));
    expect(p.onResetDefault).toHaveBeenCalledTimes(1);

    fireEvent.click(screen.getByTestId('dict-profile-switcher'));
    expect(screen.getByTestId('dict-profile-menu').textContent).toContain('基础');
    fireEvent.click(screen.getByTestId('dict-profile-option-default'));
    expect(p.onSelectProfile).not.toHaveBeenCalled();
    fireEvent.click(screen.getByTestId('dict-profile-switcher'));
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(screen.queryByTestId('dict-profile-menu')).toBeNull();
    fireEvent.click(screen.getByTestId('dict-profile-switcher'));
    fireEvent.mouseDown(document.body);
    expect(screen.queryByTestId('dict-profile-menu')).toBeNull();
    fireEvent.click(screen.getByTestId('dict-profile-switcher'));
    fireEvent.click(screen.getByTestId('dict-profile-option-p_1'));
    expect(p.onSelectProfile).toHaveBeenCalledWith('p_1');
  });
});

describe('pack switcher and damaged packs', () => {
  it('a damaged pack cannot be chosen and is deleted after a confirming click; a damaged built-in pack stays usable', () => {
    const damagedDefault = { ...DEFAULT_ROW, setAsideAs: 'default.json.broken-2026-01-02T03:04:05Z' };
    const p = pageProps({ profiles: [damagedDefault, PROJECT_ROW, DAMAGED_ROW], activeProfileId: 'p_1' });
    render(<DictionaryPage {...p} />);
    fireEvent.click(screen.getByTestId('dict-profile-switcher'));
    const damaged = screen.getByTestId('dict-profile-option-p_bad') as HTMLButtonElement;
    expect(damaged.disabled).toBe(true);
    expect(damaged.textContent).toContain('合同甲');
    expect(damaged.textContent).toContain('已损坏');
    expect(damaged.title).toContain('p_bad.json.broken-2026-01-02T03:04:05Z');
    const builtin = screen.getByTestId('dict-profile-option-default') as HTMLButtonElement;
    expect(builtin.disabled).toBe(false);
    expect(builtin.textContent).toContain('已损坏');
    expect(screen.queryByTestId('dict-profile-delete-default')).toBeNull();

    const remove = screen.getByTestId('dict-profile-delete-p_bad');
    expect(remove.textContent).toBe('删除');
    // Deleting removes every copy kept of the pack, not only the one the list names: both the
    // button and the confirmation say so.
    expect(remove.title).toBe(
      '删除「合同甲」及另存的全部损坏副本（最新为 p_bad.json.broken-2026-01-02T03:04:05Z），删除后无法恢复',
    );
    expect(screen.queryByTestId('dict-profile-confirm-p_bad')).toBeNull();
    fireEvent.click(remove);
    expect(p.onDeleteDamagedProfile).not.toHaveBeenCalled();
    const confirm = screen.getByTestId('dict-profile-delete-p_bad');
    expect(confirm.textContent).toBe('确认删除');
    const note = screen.getByTestId('dict-profile-confirm-p_bad');
    expect(note.textContent).toBe('再次点击将永久删除「合同甲」及另存的全部损坏副本，无法恢复');
    expect(confirm.getAttribute('aria-describedby')).toBe(note.id);
    // Closing the menu forgets the first click.
    fireEvent.keyDown(window, { key: 'Escape' });
    fireEvent.click(screen.getByTestId('dict-profile-switcher'));
    expect(screen.getByTestId('dict-profile-delete-p_bad').textContent).toBe('删除');
    fireEvent.click(screen.getByTestId('dict-profile-delete-p_bad'));
    fireEvent.click(screen.getByTestId('dict-profile-delete-p_bad'));
    expect(p.onDeleteDamagedProfile).toHaveBeenCalledWith('p_bad');
    expect(screen.queryByTestId('dict-profile-menu')).toBeNull();

    fireEvent.click(screen.getByTestId('dict-profile-switcher'));
    fireEvent.click(screen.getByTestId('dict-profile-option-default'));
    expect(p.onSelectProfile).toHaveBeenCalledWith('default');
  });
});

describe('pack sheet', () => {
  const handlers = () => ({
    onClose: vi.fn(),
    onCreate: vi.fn(async () => {}),
    onRename: vi.fn(async () => {}),
    onDelete: vi.fn(async () => {}),
    onExportJson: vi.fn(async () => {}),
    onImportJson: vi.fn(async () => {}),
  });

  it('create refuses a blank name, shows a refusal and closes on success', async () => {
    const h = handlers();
    h.onCreate.mockRejectedValueOnce('词库包名称已存在');
    render(<ProfileModal mode="create" activeProfile={DEFAULT_ROW} {...h} />);
    const field = screen.getByTestId('profile-create-name') as HTMLInputElement;
    expect(field.maxLength).toBe(60);
    await vi.waitFor(() => expect(document.activeElement).toBe(field));
    await act(async () => fireEvent.keyDown(field, { key: 'Enter' }));
    expect(screen.getByRole('alert').textContent).toBe('请输入项目或客户名称');
    expect(h.onCreate).not.toHaveBeenCalled();
    fireEvent.change(field, { target: { value: '华东客户' } });
    await act(async () => fireEvent.click(screen.getByText('创建并切换')));
    expect(screen.getByRole('alert').textContent).toBe('词库包名称已存在');
    expect(h.onClose).not.toHaveBeenCalled();
    await act(async () => fireEvent.click(screen.getByText('创建并切换')));
    expect(h.onCreate).toHaveBeenLastCalledWith('华东客户');
    expect(h.onClose).toHaveBeenCalledTimes(1);
  });

  it('manage: the default pack cannot be renamed or deleted; a project pack asks before deleting', async () => {
    const h = handlers();
    const view = render(<ProfileModal mode="manage" activeProfile={DEFAULT_ROW} {...h} />);
    expect(screen.queryByText('重命名词库包')).toBeNull();
    expect(screen.queryByText(/删除「/)).toBeNull();
    view.rerender(<ProfileModal mode="manage" activeProfile={PROJECT_ROW} {...h} />);
    const rename = screen.getByTestId('profile-rename-input') as HTMLInputElement;
    expect(rename.value).toBe('华东客户');
    fireEvent.change(rename, { target: { value: ' ' } });
    await act(async () => fireEvent.click(screen.getByText('保存名称')));
    expect(screen.getByRole('alert').textContent).toBe('名称不能为空');
    h.onRename.mockRejectedValueOnce('词库包名称已被使用');
    fireEvent.change(rename, { target: { value: '华北客户' } });
    await act(async () => fireEvent.keyDown(rename, { key: 'Enter' }));
    expect(h.onRename).toHaveBeenCalledWith('p_1', '华北客户');
    expect(screen.getByRole('alert').textContent).toBe('词库包名称已被使用');
    h.onExportJson.mockRejectedValueOnce('导出词库包失败: 磁盘已满');
    await act(async () => fireEvent.click(screen.getByText('导出当前词库包 (.json)')));
    expect(screen.getByRole('alert').textContent).toBe('导出词库包失败: 磁盘已满');
    expect(h.onClose).not.toHaveBeenCalled();
    fireEvent.click(screen.getByText('删除「华东客户」词库包'));
    expect(screen.getByText('确认永久删除「华东客户」？删除后将自动切回「通用」。')).toBeTruthy();
    await act(async () => fireEvent.click(screen.getByTestId('profile-delete-confirm')));
    expect(h.onDelete).toHaveBeenCalledWith('p_1');
    expect(h.onClose).toHaveBeenCalledTimes(1);
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(h.onClose).toHaveBeenCalledTimes(2);
  });
});
