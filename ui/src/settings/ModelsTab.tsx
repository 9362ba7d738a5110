// 离线模型: the model layer switch, selection mode, compute preference, the download source and one
// card per model with its download progress.
import type { ComputePreference, ModelDownloadProgress, ModelSelectMode, OfflineModelInfo } from '../bridge/types';
import {
  BASELINE_MODEL_ID,
  checkSourceUrl,
  isBusyStage,
  memoryEstimateMb,
  originLabel,
  progressBytes,
  progressLine,
  progressPercent,
  providerChain,
  providerName,
  unverifiedLabel,
} from './labels';
import type { SettingsSheetProps } from './props';
import { Radios, SettingRow, Switch } from './rows';

export interface ModelsTabProps extends SettingsSheetProps {
  sourceOpen: boolean;
  onToggleSource: () => void;
  sourceText: string;
  sourceError: string;
  onSourceText: (text: string) => void;
  onSourceError: (text: string) => void;
  confirmUninstall: string | null;
  onConfirmUninstall: (id: string | null) => void;
}

const SELECT_MODES: ReadonlyArray<readonly [ModelSelectMode, string]> = [
  ['single', '单选（省内存）'],
  ['multi', '多选融合（高召回）'],
];
const COMPUTE: ReadonlyArray<readonly [ComputePreference, string]> = [
  ['auto', '自动（优先 GPU）'],
  ['cpu_only', '仅 CPU'],
];

const NO_LINK_HINT = '暂无内置公开直链，请使用「手动导入」离线包，或展开上方「下载源设置」配置内网/镜像源。';

export function ModelsTab(p: ModelsTabProps) {
  const strict = p.strictOfflineMode;
  const hw = p.hardwareInfo;
  const shown = p.models.filter((m) => m.engineReady || m.installed);

  const saveSource = () => {
    const checked = checkSourceUrl(p.sourceText);
    if (!checked.ok) return p.onSourceError(checked.error);
    p.onSourceError('');
    p.onSaveCustomModelSource(checked.url);
  };

  return (
    <div className="settings-rows" data-testid="models-tab">
      <SettingRow title="启用本地离线模型补漏（L3）" text="关闭后退化为纯词库 + 确定性正则 0 延迟模式，不占用额外内存。">
        <Switch label="启用本地离线模型补漏（L3）" checked={p.offlineModelEnabled} onChange={p.onToggleOfflineModel} />
      </SettingRow>
      <SettingRow
        title="运行策略与内存预算"
        testId="memory-estimate"
        text={`当前预计模型内存占用：${memoryEstimateMb(p.models, p.offlineModelEnabled)} MB（支持 GPU / CPU 自动加速，零 Python/CUDA 依赖）`}
      >
        <Radios label="运行策略" name="model-select-mode" value={p.modelSelectMode} options={SELECT_MODES} onChange={p.onChangeModelSelectMode} />
      </SettingRow>
      <SettingRow
        title="推理加速策略（GPU / CPU）"
        testId="hardware-line"
        text={
          hw
            ? `${hw.activeSummary} · ONNX: ${providerChain(hw.onnxProviderChain)} / GGUF: ${providerChain(hw.ggufProviderChain)}`
            : '正在检测本机 GPU / CPU 硬件加速能力…'
        }
      >
        <Radios label="推理加速策略" name="compute-preference" value={p.computePreference} options={COMPUTE} onChange={p.onChangeComputePreference} />
      </SettingRow>

      <div className="model-toolbar">
        <span className="settings-row-title">本地离线模型目录</span>
        {strict ? (
          <span className="badge pill-strict">严格纯离线 · 仅支持手动导入</span>
        ) : (
          p.customModelSourceUrl && (
            <span className="badge pill-accent" title={p.customModelSourceUrl}>
              已配置自定义源
            </span>
          )
        )}
        <span className="spacer" />
        <button type="button" className="btn btn-sm" onClick={p.onRescanModels}>
          刷新目录
        </button>
        {!strict && (
          <button type="button" className="btn btn-sm" data-testid="source-toggle" onClick={p.onToggleSource}>
            下载源设置 {p.sourceOpen ? '▴' : '▾'}
          </button>
        )}
      </div>

      {p.sourceOpen && !strict && (
        <div className="source-panel" data-testid="source-panel">
          <div className="settings-row-title">自定义模型下载源（内网 / 镜像源）</div>
          <div className="caption">
            填写基础目录 URL：优先读取 <code>{'<URL>/manifest.json'}</code>，若无则按 <code>{'<URL>/<model_id>/<文件名>'}</code> 自动拉取。
          </div>
          <div className="source-row">
            <input
              className="text-input"
              placeholder="例如：https://models.intranet.example/qiyan"
              value={p.sourceText}
              aria-label="自定义模型下载源"
              data-testid="source-input"
              onChange={(e) => p.onSourceText(e.target.value)}
            />
            <button type="button" className="btn btn-sm btn-primary" onClick={saveSource}>
              保存
            </button>
            <button
              type="button"
              className="btn btn-sm"
              onClick={() => {
                p.onSourceText('');
                p.onSourceError('');
                p.onSaveCustomModelSource(null);
              }}
            >
              重置
            </button>
          </div>
          {p.sourceError && (
            <div className="field-error" role="alert">
              {p.sourceError}
            </div>
          )}
        </div>
      )}

      <div className="model-cards">
        {shown.map((m) => (
          <ModelCard key={m.id} {...p} model={m} progress={p.downloadProgressMap[m.id]} />
        ))}
      </div>
    </div>
  );
}

function ModelCard(p: ModelsTabProps & { model: OfflineModelInfo; progress: ModelDownloadProgress | undefined }) {
  const m = p.model;
  const strict = p.strictOfflineMode;
  const ready = m.installed && m.enabled && m.engineReady;
  const usable = p.offlineModelEnabled && m.installed && m.engineReady;
  const busy = !!p.progress && isBusyStage(p.progress.stage);
  const failed = p.progress?.stage === 'error' ? p.progress : null;
  const downloadable = m.downloadAvailable || !!p.customModelSourceUrl;
  const backend = p.activeInferenceBackends.find((b) => b.modelId === m.id);
  const origin = originLabel(m.installOrigin);
  const isBaseline = m.id === BASELINE_MODEL_ID;

  return (
    <div className={ready ? 'model-card active' : 'model-card'} data-testid={`model-card-${m.id}`}>
      <div className="model-card-head">
        <input
          type={p.modelSelectMode === 'single' ? 'radio' : 'checkbox'}
          name={p.modelSelectMode === 'single' ? 'model-enabled' : undefined}
          aria-label={`启用 ${m.name}`}
          checked={ready}
          disabled={!usable}
          title={usable ? undefined : m.engineNote || '当前推理引擎尚未就绪'}
          onChange={() => p.onToggleModelEnabled(m.id)}
        />
        <b className="model-name">{m.name}</b>
        {m.badge && <span className={m.badgeRec ? 'badge pill-rec' : 'badge pill-warn'}>{m.badge}</span>}
        {!m.engineReady && (
          <span className="badge pill-warn" title={m.engineNote || '该推理引擎将在后续版本支持'}>
            {m.runtime.toUpperCase().includes('GGUF') ? 'GGUF 引擎即将支持' : '引擎即将支持'}
          </span>
        )}
        {m.installed && m.verificationStatus === 'verified' && (
          <span className="badge pill-ok">已验证{origin ? ` · ${origin}` : ''}</span>
        )}
        {m.installed && m.verificationStatus === 'unverified_custom' && (
          <span className="badge pill-warn" title={unverifiedLabel(m).title} data-testid={`model-unverified-${m.id}`}>
            {unverifiedLabel(m).text}
          </span>
        )}
        {ready && !isBaseline && backend && (
          backend.fellBackToCpu ? (
            <span className="badge pill-warn" title={backend.fallbackReason || 'GPU 加速不可用，已自动回退 CPU'}>
              已回退 CPU
            </span>
          ) : (
            <span className="badge pill-ok" title={`当前实际生效的计算后端：${providerName(backend.activeProvider)}`}>
              推理后端：{providerName(backend.activeProvider)}
            </span>
          )
        )}
      </div>
      <div className="model-actions">
        <span className="caption">
          {m.size} · {m.runtime}
        </span>
        <span className="spacer" />
        {busy ? (
          <button type="button" className="btn btn-sm" data-testid={`model-cancel-${m.id}`} onClick={() => p.onCancelModelDownload(m.id)}>
            取消
          </button>
        ) : m.installed && !isBaseline ? (
          <>
            <button type="button" className="btn btn-sm" onClick={() => p.onInstallModelOffline(m.id)}>
              重新导入
            </button>
            <button type="button" className="btn btn-sm btn-danger-ghost" onClick={() => p.onConfirmUninstall(m.id)}>
              卸载
            </button>
          </>
        ) : !m.installed ? (
          <>
            {!strict && (
              <button
                type="button"
                className="btn btn-sm btn-primary"
                disabled={!downloadable}
                title={downloadable ? '点击按需下载模型包' : '暂无内置公开直链，请手动导入或配置自定义下载源'}
                data-testid={`model-download-${m.id}`}
                onClick={() => p.onDownloadModel(m.id)}
              >
                下载
              </button>
            )}
            <button type="button" className="btn btn-sm" onClick={() => p.onInstallModelOffline(m.id)}>
              手动导入
            </button>
          </>
        ) : null}
      </div>
      <div className="caption model-desc">{m.desc}</div>
      {m.installed && !m.engineReady && m.engineNote && <div className="caption model-note">{m.engineNote}</div>}
      {!m.installed && !strict && !downloadable && !busy && !failed && <div className="caption model-note">{NO_LINK_HINT}</div>}
      {busy && p.progress && <DownloadProgress progress={p.progress} />}
      {failed && (
        <div className="model-error" role="alert">
          <span>{failed.error || '模型下载失败，请稍后重试'}</span>
          {!strict && downloadable && (
            <button type="button" className="btn btn-sm" onClick={() => p.onDownloadModel(m.id)}>
              重试
            </button>
          )}
        </div>
      )}
      {p.confirmUninstall === m.id && (
        <div className="model-confirm">
          <span>确认卸载「{m.name}」？将删除本地模型包及下载缓存文件。</span>
          <button type="button" className="btn btn-sm" onClick={() => p.onConfirmUninstall(null)}>
            取消
          </button>
          <button
            type="button"
            className="btn btn-sm btn-danger"
            onClick={() => {
              p.onConfirmUninstall(null);
              p.onUninstallModel(m.id);
            }}
          >
            确认卸载
          </button>
        </div>
      )}
    </div>
  );
}

/** A progress bar with the stage, percentage, bytes and speed; full while the total is unknown. */
export function DownloadProgress({ progress }: { progress: ModelDownloadProgress }) {
  const pct = progressPercent(progress.downloadedBytes, progress.totalBytes);
  return (
    <div className="download-progress" data-testid={`model-progress-${progress.modelId}`}>
      <div className="progress-track">
        <div className="progress-fill" style={{ width: `${pct ?? 100}%` }} />
      </div>
      <div className="caption tabular progress-text">
        <span>{progressLine(progress)}</span>
        <span>{progressBytes(progress.downloadedBytes, progress.totalBytes, progress.speedBytesPerSec)}</span>
      </div>
    </div>
  );
}
