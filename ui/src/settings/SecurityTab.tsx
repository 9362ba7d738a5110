// 安全与数据: strict offline mode, updates, theme, the models folder, the export folder and the
// department lexicon export.
import type { ThemeMode, UpdateStatus } from '../bridge/types';
import { progressBytes, progressPercent } from './labels';
import type { SettingsSheetProps } from './props';
import { Radios, SettingRow, Switch } from './rows';

const THEMES: ReadonlyArray<[ThemeMode, string]> = [
  ['system', '跟随系统'],
  ['light', '浅色'],
  ['dark', '深色'],
];

export function SecurityTab(p: SettingsSheetProps) {
  const strict = p.strictOfflineMode;
  const s = p.updateStatus;
  const checking = s.kind === 'checking';
  const downloading = s.kind === 'downloading';
  const dir = p.exportDirInfo;
  return (
    <div className="settings-rows" data-testid="security-tab">
      <SettingRow
        title="严格纯离线模式"
        text="开启后彻底禁止应用内模型在线下载与软件自动更新，软件零网络请求；扩展模型仅支持通过「手动导入」安装。"
      >
        <Switch label="严格纯离线模式" testId="strict-offline-switch" checked={strict} onChange={p.onToggleStrictOffline} />
      </SettingRow>

      <div className="settings-block" data-testid="update-section">
        <div className="update-head">
          <span className="settings-row-title">软件更新</span>
          <span className="badge pill-accent">当前版本 v{p.appVersion}</span>
          {strict && <span className="badge pill-strict">严格纯离线 · 已禁用联网更新</span>}
          <span className="spacer" />
          <button
            type="button"
            className="btn btn-sm"
            disabled={strict || checking || downloading}
            title={strict ? '已由严格纯离线模式禁用，关闭后可手动检查更新' : '向官方更新清单检查新版本'}
            data-testid="check-update"
            onClick={p.onCheckForUpdate}
          >
            {checking ? '检查中…' : downloading ? '下载中…' : '检查更新'}
          </button>
        </div>
        <SettingRow
          title="启动时自动检测更新"
          text={
            strict
              ? '当前已开启严格纯离线模式，软件自动更新已禁用（零外网请求）。关闭严格纯离线模式后可恢复自动检测。'
              : '启动后静默检查并后台下载经 Ed25519 签名校验的新版本，就绪后顶部轻量提示，不打断当前脱敏会话。'
          }
        >
          <Switch label="启动时自动检测更新" checked={p.autoCheckUpdates} disabled={strict} onChange={p.onToggleAutoCheckUpdates} />
        </SettingRow>
        <UpdateState status={s} {...p} />
      </div>

      <SettingRow title="外观主题" text="默认跟随系统深浅色，支持无闪烁即时切换。">
        <Radios label="外观主题" name="theme-mode" value={p.themeMode} options={THEMES} onChange={p.onChangeThemeMode} />
      </SettingRow>
      <SettingRow title="内存零落盘保障" text="文档队列与还原映射仅驻留当前会话内存，关闭软件即自动销毁，不在磁盘留存明文历史。">
        <span className="badge pill-ok">默认生效</span>
      </SettingRow>
      <SettingRow title="本地离线模型目录" text="~/.qredaction/models（可将内网 U 盘离线包放入该目录）">
        <button type="button" className="btn btn-sm" onClick={p.onOpenModelsDir}>
          打开目录
        </button>
      </SettingRow>

      <div className="settings-block">
        <SettingRow title="导出后自动打开所在文件夹" text="在文件管理器中高亮选中导出文件，方便直接拖拽分享。">
          <Switch label="导出后自动打开所在文件夹" checked={p.autoOpenFolder} onChange={p.onToggleAutoOpenFolder} />
        </SettingRow>
        <div className="export-dir-panel" data-testid="export-dir-panel">
          <div className="update-head">
            <span className="settings-row-title">默认导出目录</span>
            {dir.isCustom && <span className="badge pill-accent">已自定义</span>}
            <span className="spacer" />
            <button type="button" className="btn btn-sm" onClick={p.onOpenExportDir}>
              打开目录
            </button>
            <button type="button" className="btn btn-sm" onClick={p.onChangeExportDir}>
              更换目录
            </button>
            {dir.isCustom && (
              <button type="button" className="btn btn-sm" onClick={p.onResetExportDir}>
                恢复默认
              </button>
            )}
          </div>
          <div className="export-dir-path" title={dir.effectiveDir} data-testid="export-dir-path">
            {dir.effectiveDir}
          </div>
          <div className="caption">
            自动按用途分目录保存：<code>已脱敏</code> / <code>已还原</code> / <code>映射与词库</code>（同名文件自动编号，不覆盖旧稿）
          </div>
        </div>
      </div>

      <SettingRow title="导出处室共享配置包 (.toml)" text="包含当前白名单与本单位必脱词库，不含任何业务文档或映射明细。">
        <button type="button" className="btn btn-sm" onClick={p.onExportDepartmentToml}>
          导出配置包 (.toml)
        </button>
      </SettingRow>
    </div>
  );
}

function UpdateState({ status, ...p }: SettingsSheetProps & { status: UpdateStatus }) {
  switch (status.kind) {
    case 'checking':
      return <div className="caption update-state">正在检查新版本…</div>;
    case 'downloading': {
      const pct = progressPercent(status.downloadedBytes, status.totalBytes);
      return (
        <div className="update-state">
          <div className="progress-track">
            <div className="progress-fill" style={{ width: `${pct ?? 100}%` }} />
          </div>
          <div className="caption tabular progress-text">
            <span>
              正在下载新版本 v{status.version}…{pct === null ? '' : ` ${pct}%`}
            </span>
            <span>{progressBytes(status.downloadedBytes, status.totalBytes)}</span>
          </div>
        </div>
      );
    }
    case 'ready_to_install':
      return (
        <div className="update-state">
          <div className="settings-row-title">发现新版本 v{status.version} 并已下载就绪</div>
          <div className="caption">已完成 Ed25519 签名校验，重启应用即可完成覆盖安装。</div>
          <button type="button" className="btn btn-sm btn-primary" disabled={p.installingUpdate} onClick={p.onInstallReadyUpdate}>
            {p.installingUpdate ? '正在重启更新…' : '立即重启更新'}
          </button>
          {status.notes && status.notes.trim() && <pre className="release-notes">{status.notes.trim()}</pre>}
        </div>
      );
    case 'up_to_date':
      return <div className="caption update-state">当前已是最新版本（v{p.appVersion}）</div>;
    case 'blocked_by_offline_mode':
      return <div className="caption update-state">已开启严格纯离线模式，自动更新检查已拦截。</div>;
    case 'error':
      return (
        <div className="update-state model-error" role="alert">
          <span>{status.message}</span>
          {!p.strictOfflineMode && (
            <button type="button" className="btn btn-sm" onClick={p.onCheckForUpdate}>
              重试
            </button>
          )}
        </div>
      );
    default:
      return null;
  }
}
