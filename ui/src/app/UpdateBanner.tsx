export function UpdateBanner({
  version,
  installing,
  onInstall,
  onDismiss,
}: {
  version: string;
  installing: boolean;
  onInstall: () => void;
  onDismiss: () => void;
}) {
  return (
    <div className="update-banner" role="region" aria-label="新版本就绪" data-testid="update-banner">
      <span className="badge update-badge">新版本就绪</span>
      <span className="update-text">发现新版本 v{version} 并已下载就绪</span>
      <button type="button" className="btn btn-sm btn-primary" disabled={installing} onClick={onInstall}>
        {installing ? '正在重启更新…' : '立即重启更新'}
      </button>
      <button type="button" className="btn btn-sm btn-ghost" onClick={onDismiss}>
        稍后
      </button>
    </div>
  );
}
