import { fireEvent, render, screen, within } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { modelActions, type ModelActionDeps } from '../src/settings/model_actions';
import { settingsActions, type SettingsActionDeps } from '../src/settings/settings_actions';
import { createPrefsChain } from '../src/shared/prefs_chain';
import * as api from '../src/bridge/commands';
import type { ModelDownloadProgress, OfflineModelInfo, UpdateStatus } from '../src/bridge/types';
import type { SettingsSheetProps } from '../src/settings/props';
import { SettingsSheet } from '../src/settings/SettingsSheet';
import { catalogueCopy, defaultSettings } from '../src/shared/constants';
import { installFakeBridge } from './fake_bridge';

const MB = 1024 * 1024;

function progress(modelId: string, stage: ModelDownloadProgress['stage'], over: Partial<ModelDownloadProgress> = {}): ModelDownloadProgress {
  return { modelId, downloadedBytes: 0, totalBytes: null, speedBytesPerSec: 0, stage, error: null, ...over };
}

function sheetProps(over: Partial<SettingsSheetProps> = {}): SettingsSheetProps {
  const handlers = Object.fromEntries(
    [
      'onClose', 'onToggleStrictOffline', 'onToggleAutoCheckUpdates', 'onCheckForUpdate', 'onInstallReadyUpdate',
      'onSaveCustomModelSource', 'onRescanModels', 'onToggleOfflineModel', 'onChangeModelSelectMode',
      'onChangeComputePreference', 'onToggleModelEnabled', 'onDownloadModel', 'onCancelModelDownload',
      'onInstallModelOffline', 'onUninstallModel', 'onChangePlaceholderStyle', 'onToggleAutoAddModelTerms',
      'onToggleAppendGuard', 'onToggleAutoOpenFolder', 'onToggleGlobalShortcut', 'onOpenExportDir',
      'onChangeExportDir', 'onResetExportDir', 'onChangeThemeMode', 'onOpenModelsDir', 'onExportDepartmentToml',
    ].map((k) => [k, vi.fn()]),
  ) as unknown as SettingsSheetProps;
  return {
    ...handlers,
    open: true,
    initialTab: 'models',
    strictOfflineMode: false,
    customModelSourceUrl: null,
    offlineModelEnabled: true,
    modelSelectMode: 'single',
    computePreference: 'auto',
    hardwareInfo: null,
    models: catalogueCopy(),
    activeInferenceBackends: [],
    downloadProgressMap: {},
    placeholderStyle: 'hex',
    autoAddModelTerms: false,
    appendGuardPrompt: true,
    autoOpenFolder: true,
    exportDirInfo: { defaultDir: '/d', effectiveDir: '/d', isCustom: false },
    themeMode: 'system',
    appVersion: '0.3.0',
    autoCheckUpdates: true,
    updateStatus: { kind: 'idle' },
    installingUpdate: false,
    globalShortcutEnabled: true,
    globalShortcut: 'Alt+Shift+R',
    ...over,
  };
}

describe('settings sheet: models tab', () => {
  it('cards: progress with bytes, speed and stage, cancel reachable; failures with retry; rows not ready hidden', () => {
    const p = sheetProps({
      downloadProgressMap: {
        uie: progress('uie', 'downloading', { downloadedBytes: 49 * MB, totalBytes: 98 * MB, speedBytesPerSec: 2 * MB }),
        lfm25: progress('lfm25', 'error', { error: '校验失败: SHA-256 不一致' }),
      },
    });
    render(<SettingsSheet {...p} />);
    expect(screen.queryByTestId('model-card-aiguard')).toBeNull();
    const bar = screen.getByTestId('model-progress-uie');
    expect(bar.textContent).toContain('正在下载... 50%');
    expect(bar.textContent).toContain('49.0 MB / 98.0 MB · 2.0 MB/s');
    fireEvent.click(screen.getByTestId('model-cancel-uie'));
    expect(p.onCancelModelDownload).toHaveBeenCalledWith('uie');
    const failed = screen.getByTestId('model-card-lfm25');
    expect(within(failed).getByRole('alert').textContent).toContain('校验失败: SHA-256 不一致');
    fireEvent.click(within(failed).getByText('重试'));
    expect(p.onDownloadModel).toHaveBeenCalledWith('lfm25');
    const baseline = screen.getByTestId('model-card-tessfold');
    expect(within(baseline).queryByText('卸载')).toBeNull();
    expect(within(baseline).queryByText('重新导入')).toBeNull();
  });

  it('a download without a total shows a full bar and no percentage', () => {
    render(
      <SettingsSheet
        {...sheetProps({ downloadProgressMap: { uie: progress('uie', 'verifying', { downloadedBytes: 3 * 1024 }) } })}
      />,
    );
    const bar = screen.getByTestId('model-progress-uie');
    expect(bar.textContent).toContain('正在校验 SHA-256...3 KB');
    expect((bar.querySelector('.progress-fill') as HTMLElement).style.width).toBe('100%');
  });

  it('the source address is checked before it is passed on; typing clears the error', () => {
    const p = sheetProps();
    render(<SettingsSheet {...p} />);
    fireEvent.click(screen.getByTestId('source-toggle'));
    const field = screen.getByTestId('source-input');
    fireEvent.change(field, { target: { value: 'ftp://mirror' } });
    fireEvent.click(screen.getByText('保存'));
    expect(screen.getByRole('alert').textContent).toBe('自定义下载源地址必须以 http:// 或 https:// 开头并包含有效主机名');
    expect(p.onSaveCustomModelSource).not.toHaveBeenCalled();
    fireEvent.change(field, { target: { value: 'HTTPS://h///' } });
    expect(screen.queryByRole('alert')).toBeNull();
    fireEvent.click(screen.getByText('保存'));
    expect(p.onSaveCustomModelSource).toHaveBeenLastCalledWith('HTTPS://h');
    fireEvent.click(screen.getByText('重置'));
    expect(p.onSaveCustomModelSource).toHaveBeenLastCalledWith(null);
  });

  it('strict offline mode hides downloads and the source panel and disables the update check', () => {
    const p = sheetProps();
    const view = render(<SettingsSheet {...p} />);
    fireEvent.click(screen.getByTestId('source-toggle'));
    expect(screen.getByTestId('source-panel')).toBeTruthy();
    view.rerender(<SettingsSheet {...p} strictOfflineMode />);
    expect(screen.queryByTestId('source-panel')).toBeNull();
    expect(screen.queryByTestId('source-toggle')).toBeNull();
    expect(screen.queryByTestId('model-download-uie')).toBeNull();
    expect(screen.getByText('严格纯离线 · 仅支持手动导入')).toBeTruthy();
    fireEvent.click(screen.getByTestId('settings-tab-security'));
    const check = screen.getByTestId('check-update') as HTMLButtonElement;
    expect(check.disabled).toBe(true);
    expect(check.title).toBe('已由严格纯离线模式禁用，关闭后可手动检查更新');
    expect((screen.getByRole('checkbox', { name: '启动时自动检测更新' }) as HTMLInputElement).disabled).toBe(true);
  });

  it('memory estimate follows the model switch; Escape closes the sheet', () => {
    const rows = catalogueCopy().map((r) => (r.id === 'uie' ? { ...r, installed: true, enabled: true } : r));
    const p = sheetProps({ models: rows, modelSelectMode: 'multi' });
    const view = render(<SettingsSheet {...p} />);
    expect(screen.getByTestId('memory-estimate').textContent).toContain('当前预计模型内存占用：260 MB');
    view.rerender(<SettingsSheet {...p} offlineModelEnabled={false} />);
    expect(screen.getByTestId('memory-estimate').textContent).toContain('当前预计模型内存占用：0 MB');
    expect(screen.getAllByRole('checkbox', { name: /^启用 / }).every((b) => (b as HTMLInputElement).disabled)).toBe(true);
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(p.onClose).toHaveBeenCalledTimes(1);
  });
});

describe('settings sheet: rules and security tabs', () => {
  it('the amount-unit box is ticked and cannot be changed; the shortcut keeps Alt on Linux', () => {
    const p = sheetProps({ initialTab: 'rules' });
    render(<SettingsSheet {...p} />);
    const amount = screen.getByRole('checkbox', { name: '金额仅脱数字、保留“万元/亿元”量词' }) as HTMLInputElement;
    expect(amount.checked && amount.disabled).toBe(true);
    fireEvent.click(amount);
    expect(amount.checked).toBe(true);
    expect(screen.getByText('全局快捷键唤起「剪贴板速脱」（Alt+Shift+R）')).toBeTruthy();
    fireEvent.change(screen.getByTestId('placeholder-style'), { target: { value: 'lenticular' } });
    expect(p.onChangePlaceholderStyle).toHaveBeenCalledWith('lenticular');
  });

  it.each<[UpdateStatus, string]>([
    [{ kind: 'checking' }, '正在检查新版本…'],
    [{ kind: 'downloading', version: '0.4.0', downloadedBytes: MB, totalBytes: 4 * MB }, '正在下载新版本 v0.4.0… 25%1.0 MB / 4.0 MB'],
    [{ kind: 'up_to_date' }, '当前已是最新版本（v0.3.0）'],
    [{ kind: 'blocked_by_offline_mode' }, '已开启严格纯离线模式，自动更新检查已拦截。'],
    [{ kind: 'error', message: '网络不可达' }, '网络不可达重试'],
    [{ kind: 'ready_to_install', version: '0.4.0', notes: '  <b>修复</b>  ' }, '<b>修复</b>'],
  ])('update section for %j', (status, text) => {
    render(<SettingsSheet {...sheetProps({ initialTab: 'security', updateStatus: status })} />);
    expect(screen.getByTestId('update-section').textContent).toContain(text);
    expect(screen.getByTestId('update-section').querySelector('b')).toBeNull();
  });
});

function modelDeps(rows: OfflineModelInfo[], downloads: Record<string, ModelDownloadProgress> = {}) {
  const toasts: string[] = [];
  const state = { rows, downloads, catalogue: null as OfflineModelInfo[] | null };
  const saved: unknown[] = [];
  const chain = createPrefsChain(
    defaultSettings(),
    (s) => {
      saved.push(s);
      return api.saveSettings(s);
    },
    (e) => toasts.push(e),
  );
  const deps: ModelActionDeps = {
    chain,
    updatePrefs: (patch) => chain.update(patch),
    models: () => state.rows,
    setCatalogue: (r) => (state.catalogue = r),
    setModels: (r) => (state.rows = r),
    downloads: () => state.downloads,
    setDownloads: (u) => (state.downloads = u(state.downloads)),
    setHardware: () => {},
    showToast: (m) => toasts.push(m),
  };
  return { deps, toasts, state, saved, chain };
}

describe('model and settings handlers', () => {
  it('strict offline on cancels each busy download once and empties the progress map', async () => {
    const bridge = installFakeBridge({ cmd_cancel_model_download: true, cmd_save_settings: null });
    const m = modelDeps(catalogueCopy(), {
      uie: progress('uie', 'downloading'),
      lfm25: progress('lfm25', 'verifying'),
      aiguard: progress('aiguard', 'error'),
    });
    const actions = modelActions(m.deps);
    const s = settingsActions({
      ...({} as SettingsActionDeps),
      chain: m.chain,
      updatePrefs: m.deps.updatePrefs,
      showToast: m.deps.showToast,
      cancelBusyDownloads: actions.cancelBusyDownloads,
    });
    s.onToggleStrictOffline(true);
    await m.chain.settled();
    expect(m.state.downloads).toEqual({});
    expect(bridge.calls.filter((c) => c.cmd === 'cmd_cancel_model_download').map((c) => c.args.modelId).sort()).toEqual(['lfm25', 'uie']);
    expect(m.saved.at(-1)).toMatchObject({ strictOfflineMode: true });
    expect(m.toasts).toEqual(['已开启严格纯离线模式']);
  });

  it.each<[string, unknown, string | null, UpdateStatus]>([
    ['up to date', { kind: 'up_to_date' }, '当前已是最新版本', { kind: 'up_to_date' }],
    ['ready', { kind: 'ready_to_install', version: '0.4.0', notes: null }, '发现新版本 v0.4.0 并已下载就绪', { kind: 'ready_to_install', version: '0.4.0', notes: null }],
    ['error status', { kind: 'error', message: '清单签名无效' }, '清单签名无效', { kind: 'error', message: '清单签名无效' }],
    ['downloading', { kind: 'downloading', version: '0.4.0', downloadedBytes: 0, totalBytes: null }, null, { kind: 'downloading', version: '0.4.0', downloadedBytes: 0, totalBytes: null }],
    ['command missing', undefined, '检查更新失败：Command cmd_check_for_update not found', { kind: 'error', message: 'Command cmd_check_for_update not found' }],
  ])('update check: %s', async (_name, answer, toast, status) => {
    installFakeBridge(answer === undefined ? {} : { cmd_check_for_update: answer });
    const toasts: string[] = [];
    const set = vi.fn();
    const announce = vi.fn();
    const clear = vi.fn();
    const chain = createPrefsChain(defaultSettings(), async () => {}, () => {});
    const s = settingsActions({
      ...({} as SettingsActionDeps),
      chain,
      updatePrefs: (p) => chain.update(p),
      showToast: (m) => toasts.push(m),
      setUpdateStatus: set,
      clearBannerDismissal: clear,
      announceVersion: announce,
    });
    await s.onCheckForUpdate();
    expect(set).toHaveBeenLastCalledWith(status);
    expect(toasts).toEqual(toast ? [toast] : []);
    expect(clear).toHaveBeenCalledTimes(1);
    expect(announce).toHaveBeenCalledTimes(status.kind === 'ready_to_install' ? 1 : 0);

    chain.update({ strictOfflineMode: true });
    await s.onCheckForUpdate();
    expect(set).toHaveBeenLastCalledWith({ kind: 'blocked_by_offline_mode' });
    expect(toasts.at(-1)).toBe('当前已开启严格纯离线模式，已禁用更新检查');
  });

  it('a download waits for the preferences, and its failure becomes the card error once', async () => {
    const bridge = installFakeBridge({ cmd_save_settings: null });
    const held = bridge.defer('cmd_save_settings');
    const m = modelDeps(catalogueCopy(), { uie: progress('uie', 'error', { error: '旧错误' }) });
    const a = modelActions(m.deps);
    a.onSaveCustomModelSource('https://h/base//');
    const run = a.onDownloadModel('uie');
    await Promise.resolve();
    expect(m.state.downloads).toEqual({});
    expect(bridge.names()).toEqual(['cmd_save_settings']);
    held[0].resolve(null);
    await run;
    expect(bridge.names()).toEqual(['cmd_save_settings', 'cmd_download_model']);
    expect(held[0].call.args.settings).toMatchObject({ customModelSourceUrl: 'https://h/base' });
    expect(m.state.downloads.uie).toEqual(progress('uie', 'error', { error: 'Command cmd_download_model not found' }));
    expect(m.toasts).toEqual(['已保存自定义模型下载源', '模型下载失败：Command cmd_download_model not found']);

    bridge.fail('cmd_download_model', '模型下载已取消');
    await a.onDownloadModel('uie');
    expect(m.state.downloads).toEqual({});
    expect(m.toasts).toHaveLength(2);
  });

  it('uninstall drops the id from the saved models and reloads the catalogue with it', async () => {
    const rows = catalogueCopy().map((r) => (r.id === 'uie' ? { ...r, installed: true, enabled: true } : r));
    const bridge = installFakeBridge({ cmd_uninstall_model: null, cmd_list_models: catalogueCopy(), cmd_save_settings: null });
    const m = modelDeps(rows, { uie: progress('uie', 'error') });
    m.chain.reset({ ...defaultSettings(), modelSelectMode: 'multi', enabledModelIds: ['tessfold', 'uie'] });
    const a = modelActions(m.deps);
    await a.onUninstallModel('tessfold');
    expect(bridge.names()).toEqual([]);
    await a.onUninstallModel('uie');
    await m.chain.settled();
    expect(bridge.names()).toEqual(['cmd_uninstall_model', 'cmd_list_models', 'cmd_save_settings']);
    expect(m.saved.at(-1)).toMatchObject({ enabledModelIds: ['tessfold'] });
    expect(m.state.catalogue?.filter((r) => r.enabled).map((r) => r.id)).toEqual(['tessfold']);
    expect(m.state.downloads).toEqual({});
    expect(m.toasts).toEqual(['已卸载本地模型']);
  });

  it('choosing a model in single mode saves exactly one id', async () => {
    const rows = catalogueCopy().map((r) => (r.id === 'uie' || r.id === 'lfm25' ? { ...r, installed: true } : r));
    installFakeBridge({ cmd_save_settings: null });
    const m = modelDeps(rows);
    const a = modelActions(m.deps);
    a.onToggleModelEnabled('lfm25');
    a.onToggleModelEnabled('aiguard');
    await m.chain.settled();
    expect(m.saved).toHaveLength(1);
    expect(m.saved[0]).toMatchObject({ enabledModelIds: ['lfm25'] });
    expect(m.state.rows.filter((r) => r.enabled).map((r) => r.id)).toEqual(['lfm25']);
  });
});
