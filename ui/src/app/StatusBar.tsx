export function DisclaimerBar({ onOpen }: { onOpen: () => void }) {
  return (
    <div className="disclaimer-bar">
      <span className="badge disclaimer-badge">免责声明</span>
      <span className="disclaimer-text">
        本工具仅作本地辅助脱敏，无法保证 100% 识别；外发或提交外部 AI 前请务必人工复核；涉密及禁出网资料不推荐使用本工具。
      </span>
      <button type="button" className="btn btn-sm btn-ghost" onClick={onOpen}>
        查看完整声明
      </button>
    </div>
  );
}

export interface StatusBarProps {
  strictOffline: boolean;
  sharedMapping: boolean;
  mappingCount: number;
  securityOpen: boolean;
  onToggleSecurity: () => void;
  onWipe: () => void;
}

export function StatusBar(p: StatusBarProps) {
  return (
    <footer className="statusbar">
      <div className="statusbar-left">
        <button
          type="button"
          className={p.strictOffline ? 'security-trigger strict' : 'security-trigger'}
          aria-expanded={p.securityOpen}
          data-testid="security-trigger"
          onClick={(e) => {
            // The popover closes on any click that reaches the window; this one opens it.
            e.stopPropagation();
            p.onToggleSecurity();
          }}
        >
          <i className="dot-green" />
          {p.strictOffline ? '严格纯离线模式 · 零网络请求' : '文档处理纯本机离线 · 仅模型按需下载'}
        </button>
        <span className="statusbar-fixed">批量跨文档一致 · 单遍无损替换</span>
      </div>
      <div className="statusbar-right">
        <span className="tabular" data-testid="mapping-count">
          {p.sharedMapping ? '共享映射' : '独立映射'}：{p.mappingCount} 条
        </span>
        <button type="button" className="btn btn-sm btn-danger-ghost" onClick={p.onWipe}>
          阅后即焚
        </button>
      </div>
    </footer>
  );
}
