import { useEffect, useRef } from 'react';
import type { SecurityStatus } from '../bridge/types';
import { engineLabel, layerShares, requestTime, visibleRequests } from './security';

export interface SecurityWhiteboxProps {
  strictOffline: boolean;
  status: SecurityStatus;
  mappingCount: number;
  onClose: () => void;
  onOpenWalkthrough: () => void;
}

const LAYER_COLOURS = ['var(--ink-primary)', 'var(--ink-secondary)', 'var(--ink-muted)'];

export function SecurityWhitebox({ strictOffline, status, mappingCount, onClose, onOpenWalkthrough }: SecurityWhiteboxProps) {
  const closeRef = useRef(onClose);
  closeRef.current = onClose;

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape') closeRef.current();
    };
    // Clicks inside stop at the card (see onClick below); anything that reaches the window is elsewhere.
    const onClick = () => closeRef.current();
    window.addEventListener('keydown', onKey);
    window.addEventListener('click', onClick);
    return () => {
      window.removeEventListener('keydown', onKey);
      window.removeEventListener('click', onClick);
    };
  }, []);

  const { count, list } = visibleRequests(status);
  const counts = status.lastLayerCounts ?? { dictCount: 0, regexCount: 0, modelCount: 0, lowConfidenceCount: 0 };
  const shares = layerShares(counts);
  const layers = [
    { label: '词库', count: counts.dictCount, share: shares.dict },
    { label: '正则', count: counts.regexCount, share: shares.regex },
    { label: '模型', count: counts.modelCount, share: shares.model },
  ];
  const engine = engineLabel(status);

  return (
    <div
      className="whitebox"
      role="dialog"
      aria-label="本地安全白盒"
      data-testid="security-whitebox"
      onClick={(e) => e.stopPropagation()}
    >
      <div className="whitebox-head">
        <span className="whitebox-title">本地安全白盒</span>
        <span className={strictOffline ? 'badge whitebox-badge strict' : 'badge whitebox-badge'}>
          {strictOffline ? '纯离线' : '标准本地'}
        </span>
        <button type="button" className="close-btn whitebox-close" aria-label="关闭本地安全白盒" onClick={onClose}>
          ×
        </button>
      </div>
      <dl className="whitebox-rows">
        <div>
          <dt>本次会话外网请求</dt>
          <dd className="tabular" data-testid="request-count">
            {count} 次
          </dd>
        </div>
        <div>
          <dt>当前运行模式</dt>
          <dd>{strictOffline ? '严格纯离线模式（已阻断一切联网）' : '标准本地（文档零外传 · 仅按需联网）'}</dd>
        </div>
        <div>
          <dt>本地引擎与后端</dt>
          <dd className="whitebox-engine" title={engine}>
            {engine}
          </dd>
        </div>
        <div>
          <dt>最近一次脱敏耗时</dt>
          <dd className="tabular">{status.lastRedactDurationMs == null ? '尚无记录' : `${status.lastRedactDurationMs} ms`}</dd>
        </div>
        <div>
          <dt>会话映射钥匙</dt>
          <dd className="tabular">{mappingCount} 条 · 仅驻留内存</dd>
        </div>
      </dl>
      {count > 0 && list.length > 0 && (
        <div className="whitebox-section">
          <div className="whitebox-section-title">外网请求明细（仅含功能性请求，绝不含文档文本）</div>
          <ul className="whitebox-requests" data-testid="request-list">
            {list.map((r, i) => (
              <li key={i}>
                <span className="req-purpose">{r.purpose}</span>
                <span className="req-domain" title={r.targetDomain}>
                  {r.targetDomain}
                </span>
                <span className="req-time tabular">{requestTime(r.timestamp)}</span>
              </li>
            ))}
          </ul>
        </div>
      )}
      <div className="whitebox-section">
        <div className="whitebox-section-title">
          <span>最近一次三层命中占比</span>
          <span className="caption tabular">共 {shares.total} 处</span>
        </div>
        <div className="whitebox-bar" data-testid="layer-bar">
          {shares.total > 0 &&
            layers.map((l, i) =>
              l.count > 0 ? (
                <span
                  key={l.label}
                  data-share={l.share}
                  style={{ width: `${Math.max(4, l.share)}%`, background: LAYER_COLOURS[i] }}
                />
              ) : null,
            )}
        </div>
        <div className="whitebox-legend">
          {layers.map((l, i) => (
            <span key={l.label}>
              <i style={{ background: LAYER_COLOURS[i] }} />
              {l.label} <b className="tabular">{l.count}</b>
            </span>
          ))}
        </div>
      </div>
      <div className="whitebox-foot">
        <span className="caption">文档内容全程仅在本地处理</span>
        <button type="button" className="btn btn-sm" onClick={onOpenWalkthrough}>
          查看 10 秒原理演练
        </button>
      </div>
    </div>
  );
}
