import brandUrl from '../assets/64x64.png';
import { PRODUCT_TITLE } from '../shared/constants';
import type { Tab } from './shortcuts';

export interface TitleBarProps {
  tab: Tab;
  queueCount: number;
  /** What is left in the restore results ("零残留" only when nothing is); null while the restore queue is empty. */
  restoreBadge: { text: string; warn: boolean } | null;
  onTab: (tab: Tab) => void;
  onQuickClip: () => void;
  onAddDocuments: () => void;
  onStartOnboarding: () => void;
  onOpenSettings: () => void;
}

export function TitleBar(p: TitleBarProps) {
  const tabs: { id: Tab; label: string; badge?: React.ReactNode }[] = [
    { id: 'redact', label: '批量脱敏', badge: <span className="count-badge">{p.queueCount} 份</span> },
    {
      id: 'restore',
      label: '批量还原',
      badge: p.restoreBadge ? (
        <span className={p.restoreBadge.warn ? 'count-badge warn' : 'count-badge ok'}>{p.restoreBadge.text}</span>
      ) : undefined,
    },
    { id: 'dict', label: '词库与白名单' },
  ];
  return (
    <header className="titlebar">
      <div className="titlebar-brand">
        <img src={brandUrl} width={24} height={24} alt="" />
        <span className="titlebar-title">{PRODUCT_TITLE}</span>
      </div>
      <div className="seg" role="tablist" aria-label="主功能切换" data-tour="nav-tabs">
        {tabs.map((t) => (
          <button
            key={t.id}
            type="button"
            role="tab"
            className="seg-btn"
            aria-selected={p.tab === t.id}
            data-tab={t.id}
            onClick={() => p.onTab(t.id)}
          >
            {t.label}
            {t.badge}
          </button>
        ))}
      </div>
      <div className="titlebar-actions">
        <button type="button" className="btn btn-sm" title="从剪贴板极速脱敏或一键速还" onClick={p.onQuickClip}>
          剪贴板速脱
        </button>
        <button type="button" className="btn btn-sm" onClick={p.onAddDocuments}>
          添加文档
        </button>
        <button type="button" className="btn btn-sm btn-ghost" title="重看 5 步新手引导" onClick={p.onStartOnboarding}>
          引导
        </button>
        <button type="button" className="btn btn-sm" onClick={p.onOpenSettings}>
          设置
        </button>
      </div>
    </header>
  );
}
