// Stand-ins for the workspaces and sheets that are still being built. Each shows only its title
// (no invented data) and is wired to the root's open/close state, so the root's flows work end to end.
import { useEffect, useRef, useState } from 'react';
import { Sheet } from '../ui/sheet';

export function WorkspacePlaceholder({ title, caption }: { title: string; caption?: string }) {
  return (
    <section className="workspace-placeholder" aria-label={title}>
      <h2>{title}</h2>
      {caption && <p className="caption">{caption}</p>}
    </section>
  );
}

export function SheetPlaceholder({ open, title, onClose }: { open: boolean; title: string; onClose: () => void }) {
  return <Sheet open={open} title={title} onClose={onClose} testId={`sheet-${title}`} />;
}

/** The first-start gate: it can end only by accepting or by leaving the application. */
export function DisclaimerGate({
  open,
  mode,
  onAccept,
  onRefuse,
  onClose,
}: {
  open: boolean;
  mode: 'gate' | 'view';
  onAccept: () => Promise<void>;
  onRefuse: () => Promise<boolean>;
  onClose: () => void;
}) {
  const [agreed, setAgreed] = useState(false);
  const [busy, setBusy] = useState(false);
  const boxRef = useRef<HTMLInputElement>(null);
  // The root remounts this sheet whenever it opens or changes mode, which clears its state.
  useEffect(() => {
    if (open && mode === 'gate') boxRef.current?.focus();
  }, [open, mode]);
  const gate = mode === 'gate';
  return (
    <Sheet
      open={open}
      title="安全合规与免责声明"
      closable={!gate}
      onClose={onClose}
      width={540}
      zIndex={gate ? 80 : undefined}
      backdropStyle={gate ? { background: 'rgba(15, 23, 42, 0.56)', backdropFilter: 'blur(4px)' } : undefined}
      testId="disclaimer"
      footer={
        gate ? (
          <>
            <button type="button" className="btn" onClick={() => void onRefuse()}>
              不同意并退出
            </button>
            <button
              type="button"
              className="btn btn-primary"
              disabled={!agreed || busy}
              onClick={async () => {
                setBusy(true);
                try {
                  await onAccept();
                } finally {
                  setBusy(false);
                }
              }}
            >
              同意并开始使用
            </button>
          </>
        ) : (
          <button type="button" className="btn btn-primary" onClick={onClose}>
            我已知晓
          </button>
        )
      }
    >
      {gate && (
        <label className="consent-row">
          <input ref={boxRef} type="checkbox" checked={agreed} onChange={(e) => setAgreed(e.target.checked)} />
          我已阅读并同意上述免责声明
        </label>
      )}
    </Sheet>
  );
}

export const TOUR_TITLES = [
  '导入待脱敏文档',
  '脱敏规则与离线模型',
  '脱敏预览与逐项核对',
  '批量脱敏导出与复制',
  '批量还原与词库管理',
] as const;

export function TourPlaceholder({
  step,
  onStep,
  onComplete,
  onSkip,
}: {
  step: number;
  onStep: (step: number) => void;
  onComplete: () => void;
  onSkip: () => void;
}) {
  const skipRef = useRef(onSkip);
  skipRef.current = onSkip;
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape') skipRef.current();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, []);
  const index = Math.min(Math.max(step, 1), TOUR_TITLES.length) - 1;
  const last = index === TOUR_TITLES.length - 1;
  return (
    <div className="tour-layer" role="dialog" aria-modal="true" aria-label={`新手引导第 ${index + 1} 步：${TOUR_TITLES[index]}`}>
      <div className="tour-card">
        <div className="caption tabular">
          {index + 1} / {TOUR_TITLES.length}
        </div>
        <div className="tour-title">{TOUR_TITLES[index]}</div>
        <div className="tour-foot">
          <button type="button" className="btn btn-sm btn-ghost" onClick={onSkip}>
            跳过引导
          </button>
          <span style={{ flex: 1 }} />
          {index > 0 && (
            <button type="button" className="btn btn-sm" onClick={() => onStep(index)}>
              上一步
            </button>
          )}
          <button
            type="button"
            className="btn btn-sm btn-primary"
            onClick={() => (last ? onComplete() : onStep(index + 2))}
          >
            {last ? '完成体验' : '下一步'}
          </button>
        </div>
      </div>
    </div>
  );
}
