import { act, fireEvent, render, screen } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { AppRoot } from '../src/app/AppRoot';
import { emitAppEvent } from '../src/bridge/transport';
import type { AppSettings, OfflineModelInfo } from '../src/bridge/types';
import { catalogueCopy, defaultSettings } from '../src/shared/constants';
import { installFakeBridge } from './fake_bridge';

const RETURNING = { acceptedDisclaimerVersion: 1, onboardingCompleted: true };

function installed(ids: string[]): OfflineModelInfo[] {
  return catalogueCopy().map((r) => (ids.includes(r.id) ? { ...r, installed: true } : r));
}

function answers(settings: Partial<AppSettings> = {}, extra: Record<string, unknown> = {}) {
  return {
    cmd_get_settings: { ...defaultSettings(), ...RETURNING, ...settings },
    cmd_list_models: installed(['tessfold', 'uie']),
    cmd_load_dictionary_profile: { exists: false, version: 1, dictRaw: '', whitelist: [] },
    cmd_get_app_version: '0.3.0',
    cmd_get_update_status: { kind: 'idle' },
    cmd_get_export_dir_info: { defaultDir: '/d', effectiveDir: '/d', isCustom: false },
    cmd_list_profiles: [],
    cmd_get_security_status: {
      outboundRequestCount: 1,
      recentOutboundRequests: [{ purpose: '模型下载', targetDomain: 'hf-mirror.example', timestamp: '2026-12-16T09:15:02Z' }],
      activeModelName: '',
      activeBackend: '',
      lastRedactDurationMs: null,
      lastLayerCounts: { dictCount: 0, regexCount: 0, modelCount: 0, lowConfidenceCount: 0 },
    },
    cmd_get_hardware_info: { os: 'linux', arch: 'x86_64', gpuAvailable: false, gpuName: null, computePreference: 'auto', onnxProviderChain: ['cpu'], ggufProviderChain: ['cpu'], activeSummary: 'Intel CPU' },
    cmd_get_profile: { version: 1, id: 'default', name: '通用', dictRaw: '', whitelist: [], updatedAt: '' },
    cmd_save_settings: null,
    cmd_save_profile: (a: Record<string, unknown>) => a.profile,
    cmd_check_for_update: { kind: 'up_to_date' },
    ...extra,
  };
}

async function renderLoaded() {
  const view = render(<AppRoot />);
  await vi.waitFor(() => expect(view.container.querySelector('[data-loaded="true"]')).not.toBeNull());
  return view;
}

const savedSettings = (bridge: ReturnType<typeof installFakeBridge>) =>
  bridge.calls.filter((c) => c.cmd === 'cmd_save_settings').map((c) => c.args.settings as AppSettings);

describe('the root with the dictionary page and the settings sheet', () => {
  it('every save rebuilds the enabled models from the catalogue and the active pack', async () => {
    const bridge = installFakeBridge(
      answers(
        { modelSelectMode: 'multi', enabledModelIds: ['tessfold', 'uie', 'gone'] },
        {
          cmd_list_profiles: [
            { id: 'default', name: '通用', isDefault: true, dictCount: 0, whitelistCount: 0, updatedAt: '' },
            { id: 'p_1', name: '客户', isDefault: false, dictCount: 0, whitelistCount: 0, updatedAt: 't' },
          ],
          cmd_switch_profile: { version: 1, id: 'p_1', name: '客户', dictRaw: '', whitelist: [], updatedAt: 't' },
        },
      ),
    );
    await renderLoaded();
    fireEvent.click(screen.getByRole('tab', { name: /词库与白名单/ }));
    fireEvent.click(screen.getByTestId('dict-profile-switcher'));
    await act(async () => fireEvent.click(screen.getByTestId('dict-profile-option-p_1')));
    await vi.waitFor(() => expect(screen.getByTestId('toast').textContent).toContain('已切换至项目词库「客户」'));
    fireEvent.click(screen.getByRole('button', { name: '设置' }));
    fireEvent.click(screen.getByTestId('settings-tab-security'));
    await act(async () => fireEvent.click(screen.getByRole('radio', { name: '深色' })));
    await vi.waitFor(() => expect(savedSettings(bridge)).toHaveLength(1));
    expect(savedSettings(bridge)[0]).toMatchObject({ themeMode: 'dark', enabledModelIds: ['tessfold', 'uie'], activeProfileId: 'p_1' });
  });

  it('without the back end catalogue a save keeps the stored enabled models', async () => {
    const bridge = installFakeBridge(answers({ enabledModelIds: ['my-own-model'] }));
    bridge.fail('cmd_list_models', 'Command cmd_list_models not found');
    await renderLoaded();
    fireEvent.click(screen.getByRole('button', { name: '设置' }));
    fireEvent.click(screen.getByTestId('settings-tab-rules'));
    await act(async () => fireEvent.click(screen.getByRole('checkbox', { name: '复制时默认附带防改写提示' })));
    await vi.waitFor(() => expect(savedSettings(bridge)).toHaveLength(1));
    expect(savedSettings(bridge)[0]).toMatchObject({ appendGuardPrompt: false, enabledModelIds: ['my-own-model'] });
  });

  it('progress events: the card follows them; done reloads the catalogue and toasts once; cancel toasts once', async () => {
    const bridge = installFakeBridge(answers({}, { cmd_list_models: installed(['tessfold']), cmd_cancel_model_download: true }));
    const held = bridge.defer('cmd_download_model');
    await renderLoaded();
    fireEvent.click(screen.getByRole('button', { name: '设置' }));
    await act(async () => fireEvent.click(screen.getByTestId('model-download-uie')));
    await vi.waitFor(() => expect(held).toHaveLength(1));
    const step = (stage: string, extra = {}) =>
      act(async () =>
        emitAppEvent('model-download-progress', {
          modelId: 'uie',
          downloadedBytes: 50 * 1024 * 1024,
          totalBytes: 100 * 1024 * 1024,
          speedBytesPerSec: 1024 * 1024,
          stage,
          error: null,
          ...extra,
        }),
      );
    await step('downloading');
    expect(screen.getByTestId('model-progress-uie').textContent).toContain('正在下载... 50%');
    expect(screen.getByTestId('model-cancel-uie')).toBeTruthy();
    await step('verifying', { downloadedBytes: 100 * 1024 * 1024, speedBytesPerSec: 0 });
    expect(screen.getByTestId('model-progress-uie').textContent).toContain('正在校验 SHA-256... 100%100.0 MB / 100.0 MB');
    const lists = bridge.calls.filter((c) => c.cmd === 'cmd_list_models').length;
    bridge.on('cmd_list_models', installed(['tessfold', 'uie']));
    await step('done');
    await act(async () => held[0].resolve(null));
    expect(screen.queryByTestId('model-progress-uie')).toBeNull();
    expect(bridge.calls.filter((c) => c.cmd === 'cmd_list_models').length).toBe(lists + 1);
    await vi.waitFor(() => expect(screen.getByText('重新导入')).toBeTruthy());
    expect(screen.getByTestId('toast').textContent).toBe('安装完成，可按需勾选启用');

    const toasts: string[] = [];
    const seen = new MutationObserver(() => {
      const t = document.querySelector('[data-testid=toast]')?.textContent;
      if (t) toasts.push(t);
    });
    seen.observe(document.body, { childList: true, subtree: true, characterData: true });
    await act(async () => fireEvent.click(screen.getByTestId('model-download-lfm25')));
    await step('downloading', { modelId: 'lfm25' });
    await act(async () => fireEvent.click(screen.getByTestId('model-cancel-lfm25')));
    expect(bridge.calls.filter((c) => c.cmd === 'cmd_cancel_model_download').map((c) => c.args)).toEqual([{ modelId: 'lfm25' }]);
    await step('cancelled', { modelId: 'lfm25' });
    await act(async () => held[1].reject('模型下载已取消'));
    seen.disconnect();
    expect(screen.queryByTestId('model-progress-lfm25')).toBeNull();
    expect([...new Set(toasts)].filter((t) => t !== '安装完成，可按需勾选启用')).toEqual(['已取消模型下载']);
  });

  it('the popover lists the requests made even in strict offline mode, with its badge', async () => {
    installFakeBridge(answers({ strictOfflineMode: true }));
    await renderLoaded();
    await act(async () => fireEvent.click(screen.getByTestId('security-trigger')));
    const pop = screen.getByRole('dialog', { name: '本地安全白盒' });
    expect(pop.textContent).toContain('纯离线');
    expect(screen.getByTestId('request-count').textContent).toBe('1 次');
    expect(screen.getByTestId('request-list').textContent).toContain('hf-mirror.example');
  });

  it('a term added on the dictionary page is saved to the default pack at once', async () => {
    const bridge = installFakeBridge(answers());
    await renderLoaded();
    fireEvent.click(screen.getByRole('tab', { name: /词库与白名单/ }));
    fireEvent.change(screen.getByTestId('dict-add-primary'), { target: { value: '青岚资本' } });
    await act(async () => fireEvent.click(screen.getByTestId('dict-add')));
    const save = bridge.calls.find((c) => c.cmd === 'cmd_save_profile');
    expect(save?.args.profile).toMatchObject({ id: 'default', name: '通用' });
    expect((save?.args.profile as { dictRaw: string }).dictRaw.startsWith('青岚资本 => 企\n')).toBe(true);
    expect(bridge.names()).toContain('cmd_list_profiles');
  });
});
