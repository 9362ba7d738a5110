import { act, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { AppRoot } from '../src/app/AppRoot';
import { loadStartup, mergeSettings } from '../src/app/startup';
import { defaultSettings } from '../src/shared/constants';
import { installFakeBridge } from './fake_bridge';
import { RETURNING, answers, renderLoaded } from './root_fixture';

const STARTUP_EIGHT = [
  'cmd_get_settings',
  'cmd_list_models',
  'cmd_load_dictionary_profile',
  'cmd_get_app_version',
  'cmd_get_update_status',
  'cmd_get_export_dir_info',
  'cmd_list_profiles',
  'cmd_get_security_status',
];

afterEach(() => {
  vi.useRealTimers();
});

describe('start-up', () => {
  it('first start: eight requests at once, the gate, then the tour over the four samples', async () => {
    const bridge = installFakeBridge(answers());
    await renderLoaded();
    expect(bridge.names().slice(0, 8)).toEqual(STARTUP_EIGHT);
    expect(bridge.names()).toContain('cmd_get_hardware_info');
    expect(bridge.calls.find((c) => c.cmd === 'cmd_get_profile')?.args).toEqual({ profileId: 'default' });
    expect(document.body.getAttribute('data-os')).toBe('mac');
    expect(screen.getByRole('tab', { name: /批量脱敏/ }).textContent).toContain('4 份');

    const gate = screen.getByRole('dialog', { name: '安全合规与免责声明' });
    const accept = screen.getByRole('button', { name: '同意并开始使用' }) as HTMLButtonElement;
    expect(accept.disabled).toBe(true);
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(gate.closest('[hidden]')).toBeNull();

    const box = within(gate).getByRole('checkbox') as HTMLInputElement;
    fireEvent.click(box);
    expect(accept.disabled).toBe(false);
    await act(async () => fireEvent.click(accept));
    const saved = bridge.calls.filter((c) => c.cmd === 'cmd_save_settings');
    expect(saved).toHaveLength(1);
    expect(saved[0].args.settings).toMatchObject({ acceptedDisclaimerVersion: 1, onboardingCompleted: false, version: 1 });
    expect(screen.getByRole('dialog', { name: /新手引导第 1 步/ })).toBeTruthy();

    await act(async () => fireEvent.click(screen.getByRole('button', { name: '跳过引导' })));
    const last = bridge.calls.filter((c) => c.cmd === 'cmd_save_settings').at(-1);
    expect(last?.args.settings).toMatchObject({ acceptedDisclaimerVersion: 1, onboardingCompleted: true });
  });

  it('a returning user opens on an empty queue with no gate and no tour', async () => {
    installFakeBridge(answers(RETURNING));
    await renderLoaded();
    expect(screen.getByRole('tab', { name: /批量脱敏/ }).textContent).toContain('0 份');
    expect(screen.queryByRole('dialog', { name: /新手引导/ })).toBeNull();
    expect(screen.getByTestId('disclaimer').hidden).toBe(true);
  });

  it('a failed settings read opens with the defaults, and so the gate and the samples', async () => {
    const bridge = installFakeBridge(answers());
    bridge.fail('cmd_get_settings', '解析偏好设置失败: EOF');
    bridge.fail('cmd_get_app_version', 'x');
    bridge.fail('cmd_list_profiles', 'x');
    await renderLoaded();
    expect(screen.getByTestId('disclaimer').hidden).toBe(false);
    expect(screen.getByRole('tab', { name: /批量脱敏/ }).textContent).toContain('4 份');
  });

  it('a pack the back end could not read is said in a toast, not shown as an empty dictionary', async () => {
    const bridge = installFakeBridge(answers(RETURNING));
    const damaged = '默认词库包文件已损坏，已另存为 default.json.broken-20261216T190000Z: expected value at line 1';
    bridge.fail('cmd_list_profiles', damaged);
    await renderLoaded();
    expect(screen.getByTestId('toast').textContent).toContain(damaged);
  });

  it('a damaged older dictionary file is said in a toast, not shown as an empty dictionary', async () => {
    const bridge = installFakeBridge(answers(RETURNING));
    const damaged =
      '旧版词库文件 dictionary.json 无法读取或已损坏: EOF。下次保存前会先把它另存一份副本（同一文件夹中，文件名为 dictionary.json.broken- 后接保存时的时间）';
    bridge.fail('cmd_load_dictionary_profile', damaged);
    await renderLoaded();
    expect(screen.getByTestId('toast').textContent).toContain(damaged);
  });

  it('a damaged pack is said, listed as damaged with the name it is kept under, and cannot be chosen', async () => {
    const kept = 'p2.json.broken-20261216T190000Z';
    const bridge = installFakeBridge(
      answers(
        { ...RETURNING, activeProfileId: 'p2' },
        {
          cmd_list_profiles: [
            { id: 'default', name: '通用', isDefault: true, dictCount: 1, whitelistCount: 0, updatedAt: 'T' },
            { id: 'p2', name: 'p2', isDefault: false, dictCount: 0, whitelistCount: 0, updatedAt: '', setAsideAs: kept },
          ],
        },
      ),
    );
    await renderLoaded();
    expect(screen.getByTestId('toast').textContent).toContain(`词库包「p2」的文件已损坏，无法读取，已另存为 ${kept}`);
    // The stored choice of the damaged pack is not even asked for: the default pack opens.
    expect(bridge.calls.filter((c) => c.cmd === 'cmd_get_profile').map((c) => c.args.profileId)).toEqual(['default']);
    fireEvent.click(screen.getByTestId('profile-switcher'));
    const row = screen.getByTestId('profile-option-p2') as HTMLButtonElement;
    expect(row.disabled).toBe(true);
    expect(row.textContent).toContain('已损坏');
    expect(row.title).toContain(kept);
  });

  it('a start-up whose packs all read shows no toast', async () => {
    installFakeBridge(answers(RETURNING));
    await renderLoaded();
    expect(screen.queryByTestId('toast')).toBeNull();
  });

  it.each([
    [{}, 1],
    [{ autoCheckUpdates: false }, 0],
    [{ strictOfflineMode: true }, 0],
  ])('with %j the update check runs %i time(s), 2000 ms after start', async (settings, n) => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    const bridge = installFakeBridge(answers({ ...RETURNING, ...settings }));
    render(<AppRoot />);
    await act(async () => {
      for (let i = 0; i < 20; i++) await Promise.resolve();
    });
    await act(async () => vi.advanceTimersByTime(1999));
    expect(bridge.names()).not.toContain('cmd_check_for_update');
    await act(async () => vi.advanceTimersByTime(1));
    const checks = bridge.calls.filter((c) => c.cmd === 'cmd_check_for_update');
    expect(checks).toHaveLength(n);
    if (n) expect(checks[0].args).toEqual({ autoDownload: true });
  });

  it('a root that goes away before the answers arrive sends nothing more', async () => {
    const bridge = installFakeBridge(answers(RETURNING));
    const held = bridge.defer('cmd_get_settings');
    const view = render(<AppRoot />);
    await vi.waitFor(() => expect(held).toHaveLength(1));
    view.unmount();
    held[0].resolve(defaultSettings());
    await new Promise((r) => setTimeout(r, 20));
    expect(bridge.names()).not.toContain('cmd_get_hardware_info');
    expect(bridge.names()).not.toContain('cmd_get_profile');
  });
});

describe('loadStartup packs', () => {
  const alive = { alive: () => true, onHardware: () => {} };
  const list = [
    { id: 'default', name: '通用', isDefault: true, dictCount: 1, whitelistCount: 0, updatedAt: 'T' },
    { id: 'p1', name: '客户', isDefault: false, dictCount: 1, whitelistCount: 0, updatedAt: 'T' },
  ];
  const pack = (id: string, dictRaw: string, updatedAt = '2025-01-01T00:00:00Z') => ({
    version: 1,
    id,
    name: id,
    dictRaw,
    whitelist: [id],
    updatedAt,
  });

  it.each([
    ['p1', 'p1', '客户词 => 企'],
    ['gone', 'default', '默认词 => 企'],
    ['', 'default', '默认词 => 企'],
  ])('stored pack %j opens pack %s', async (stored, id, dictRaw) => {
    installFakeBridge(
      answers(
        { activeProfileId: stored },
        {
          cmd_list_profiles: list,
          cmd_get_profile: (a: Record<string, unknown>) =>
            a.profileId === 'p1' ? pack('p1', '客户词 => 企') : pack('default', '默认词 => 企'),
        },
      ),
    );
    const out = await loadStartup(alive);
    expect(out?.activePack).toMatchObject({ id, dictRaw });
    expect(out?.defaultPack.dictRaw).toBe('默认词 => 企');
  });

  it('falls back to the default pack when the project pack fails; an unstored default keeps the older file', async () => {
    installFakeBridge(
      answers(
        { activeProfileId: 'p1' },
        {
          cmd_list_profiles: list,
          cmd_load_dictionary_profile: { exists: true, version: 1, dictRaw: '旧词 => 人', whitelist: ['甲'] },
          cmd_get_profile: (a: Record<string, unknown>) => {
            if (a.profileId === 'p1') throw new Error('未找到词库包：p1');
            return pack('default', '新词 => 企', '');
          },
        },
      ),
    );
    const out = await loadStartup(alive);
    expect(out?.defaultPack).toEqual({ dictRaw: '旧词 => 人', whitelist: ['甲'] });
    expect(out?.activePack).toEqual({ id: 'default', dictRaw: '旧词 => 人', whitelist: ['甲'] });
  });

  it('an empty pack list becomes the one default row', async () => {
    installFakeBridge(answers());
    const out = await loadStartup(alive);
    expect(out?.packList).toEqual([
      { id: 'default', name: '通用', isDefault: true, dictCount: 0, whitelistCount: 7, updatedAt: '' },
    ]);
  });

  it('lays stored preferences over the defaults, rules key by key', () => {
    const s = mergeSettings({ rules: { orgPerson: false } as never, themeMode: 'dark', globalShortcut: undefined });
    expect(s.rules).toEqual({ ...defaultSettings().rules, orgPerson: false });
    expect(s.themeMode).toBe('dark');
    expect(s.globalShortcut).toBe('Alt+Shift+R');
    expect(Object.keys(s)).toEqual(Object.keys(defaultSettings()));
  });
});

describe('root events and actions', () => {
  it('re-shows the update banner only for a newer version', async () => {
    installFakeBridge(answers(RETURNING, { cmd_get_update_status: { kind: 'ready_to_install', version: '0.4.0', notes: null } }));
    await renderLoaded();
    expect(screen.getByTestId('update-banner').textContent).toContain('发现新版本 v0.4.0 并已下载就绪');
    fireEvent.click(screen.getByRole('button', { name: '稍后' }));
    expect(screen.queryByTestId('update-banner')).toBeNull();
    act(() => window.__appEvent?.('app-update-status', { kind: 'ready_to_install', version: '0.4.0', notes: '说明' }));
    expect(screen.queryByTestId('update-banner')).toBeNull();
    act(() => window.__appEvent?.('app-update-status', { kind: 'ready_to_install', version: '0.5.0', notes: null }));
    expect(screen.getByTestId('update-banner').textContent).toContain('v0.5.0');
  });

  it('installs once at a time and shows the back end text on failure', async () => {
    const bridge = installFakeBridge(answers(RETURNING, { cmd_get_update_status: { kind: 'ready_to_install', version: '0.4.0', notes: null } }));
    const held = bridge.defer('cmd_install_ready_update');
    await renderLoaded();
    const button = screen.getByRole('button', { name: '立即重启更新' });
    fireEvent.click(button);
    expect(screen.getByRole('button', { name: '正在重启更新…' })).toBeTruthy();
    await act(async () => held[0].reject('安装更新失败: 签名无效'));
    expect(screen.getByTestId('toast').textContent).toBe('安装更新失败: 签名无效');
    expect(held).toHaveLength(1);
    expect((screen.getByRole('button', { name: '立即重启更新' }) as HTMLButtonElement).disabled).toBe(false);
  });

  it('a finished download reloads the catalogue and toasts; a cancelled one toasts', async () => {
    const bridge = installFakeBridge(answers(RETURNING));
    await renderLoaded();
    const before = bridge.names().filter((c) => c === 'cmd_list_models').length;
    const p = { modelId: 'uie', downloadedBytes: 1, totalBytes: 2, speedBytesPerSec: 1, error: null };
    act(() => window.__appEvent?.('model-download-progress', { ...p, stage: 'downloading' }));
    expect(screen.queryByTestId('toast')).toBeNull();
    await act(async () => window.__appEvent?.('model-download-progress', { ...p, stage: 'done' }));
    expect(screen.getByTestId('toast').textContent).toBe('安装完成，可按需勾选启用');
    expect(bridge.names().filter((c) => c === 'cmd_list_models')).toHaveLength(before + 1);
    act(() => window.__appEvent?.('model-download-progress', { ...p, stage: 'cancelled' }));
    expect(screen.getByTestId('toast').textContent).toBe('已取消模型下载');
  });

  it('a failed preference save toasts its text', async () => {
    const bridge = installFakeBridge(answers({ onboardingCompleted: true }));
    bridge.fail('cmd_save_settings', '写入偏好设置失败: 只读文件系统');
    await renderLoaded();
    fireEvent.click(within(screen.getByRole('dialog', { name: '安全合规与免责声明' })).getByRole('checkbox'));
    await act(async () => fireEvent.click(screen.getByRole('button', { name: '同意并开始使用' })));
    expect(screen.getByTestId('toast').textContent).toBe('保存偏好设置失败：写入偏好设置失败: 只读文件系统');
    // the accepted version stands for this session: the gate is gone
    expect(screen.getByTestId('disclaimer').hidden).toBe(true);
  });

  it('tab keys switch tabs; ⌘2 builds the restore demo from ticked samples; keys do nothing under the settings sheet', async () => {
    installFakeBridge(answers({ acceptedDisclaimerVersion: 1 }));
    await renderLoaded();
    fireEvent.keyDown(window, { key: '2', ctrlKey: true });
    expect(screen.getByRole('tab', { name: /批量还原/ }).getAttribute('aria-selected')).toBe('true');
    expect(screen.getByRole('tab', { name: /批量还原/ }).textContent).toContain('零残留');
    expect(screen.getByText('待还原队列 (3)')).toBeTruthy();
    expect(screen.getByText('关于青岚山风电二期项目追加投资的请示_AI润色.docx')).toBeTruthy();
    fireEvent.keyDown(window, { key: '3', metaKey: true });
    expect(screen.getByRole('tab', { name: /词库与白名单/ }).getAttribute('aria-selected')).toBe('true');
    fireEvent.keyDown(window, { key: ',', ctrlKey: true });
    expect(screen.getByRole('dialog', { name: '偏好设置' })).toBeTruthy();
    fireEvent.keyDown(window, { key: '1', ctrlKey: true });
    expect(screen.getByRole('tab', { name: /词库与白名单/ }).getAttribute('aria-selected')).toBe('true');
    fireEvent.keyDown(window, { key: 'Escape' });
    fireEvent.keyDown(window, { key: '1', ctrlKey: true });
    expect(screen.getByRole('tab', { name: /批量脱敏/ }).getAttribute('aria-selected')).toBe('true');
  });

  it('the session wipe empties the queue and toasts', async () => {
    installFakeBridge(answers({ acceptedDisclaimerVersion: 1 }));
    await renderLoaded();
    fireEvent.click(screen.getByRole('button', { name: '阅后即焚' }));
    expect(screen.getByRole('tab', { name: /批量脱敏/ }).textContent).toContain('0 份');
    expect(screen.getByTestId('toast').textContent).toBe('已清空队列与所有内存映射');
  });

  it('the security popover refreshes the status, closes with Escape and on a click elsewhere', async () => {
    const bridge = installFakeBridge(answers(RETURNING));
    await renderLoaded();
    const before = bridge.names().filter((c) => c === 'cmd_get_security_status').length;
    fireEvent.click(screen.getByTestId('security-trigger'));
    expect(screen.getByRole('dialog', { name: '本地安全白盒' })).toBeTruthy();
    expect(bridge.names().filter((c) => c === 'cmd_get_security_status')).toHaveLength(before + 1);
    fireEvent.click(screen.getByRole('dialog', { name: '本地安全白盒' }));
    expect(screen.queryByRole('dialog', { name: '本地安全白盒' })).toBeTruthy();
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(screen.queryByRole('dialog', { name: '本地安全白盒' })).toBeNull();
    fireEvent.click(screen.getByTestId('security-trigger'));
    fireEvent.click(document.body);
    expect(screen.queryByRole('dialog', { name: '本地安全白盒' })).toBeNull();
  });

  it('the quick-clipboard event opens its sheet; drags over the window mark the workspace', async () => {
    installFakeBridge(answers(RETURNING));
    const { container } = await renderLoaded();
    act(() => window.__appEvent?.('quick-clipboard-action', 'restore'));
    expect(screen.getByRole('dialog', { name: '剪贴板速脱 / 速还' })).toBeTruthy();
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(screen.queryByRole('dialog', { name: '剪贴板速脱 / 速还' })).toBeNull();
    act(() => window.__appEvent?.('app-drag-drop', { type: 'enter', paths: [] }));
    expect(container.querySelector('.app.dragging')).not.toBeNull();
    act(() => window.__appEvent?.('app-drag-drop', { type: 'leave', paths: [] }));
    expect(container.querySelector('.app.dragging')).toBeNull();
  });

  it('引导 closes the sheets and the popover, and opens the tour on the redaction tab at step 1', async () => {
    installFakeBridge(answers(RETURNING));
    await renderLoaded();
    fireEvent.keyDown(window, { key: '3', ctrlKey: true });
    fireEvent.click(screen.getByTestId('security-trigger'));
    fireEvent.click(screen.getByRole('button', { name: '引导' }));
    expect(screen.queryByRole('dialog', { name: '本地安全白盒' })).toBeNull();
    expect(screen.getByRole('tab', { name: /批量脱敏/ }).getAttribute('aria-selected')).toBe('true');
    expect(screen.getByRole('dialog', { name: /新手引导第 1 步/ })).toBeTruthy();
    // shortcuts rest while the tour is open
    fireEvent.keyDown(window, { key: '3', ctrlKey: true });
    expect(screen.getByRole('tab', { name: /批量脱敏/ }).getAttribute('aria-selected')).toBe('true');
  });
});

