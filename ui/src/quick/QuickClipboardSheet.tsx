// The quick clipboard sheet: the clipboard text on the left, the live redaction or restore preview
// on the right, and one key to write the result back. All state lives in the root.
import { useEffect, useRef } from 'react';
import type { DocRedactionResult, DocRestoreResult, QuickClipMode } from '../bridge/types';
import { Sheet } from '../ui/sheet';
import { QUICK_TEXTS } from './quick_clip';
import '../styles/quick.css';

export interface QuickClipboardSheetProps {
  open: boolean;
  mode: QuickClipMode;
  text: string;
  redactResult: DocRedactionResult | null;
  restoreResult: DocRestoreResult | null;
  cachedCount: number;
  /** Tokens whose original differs between the quick cache and the session's mappings. */
  conflicts: number;
  shortcutLabel: string;
  onMode: (mode: QuickClipMode) => void;
  onText: (text: string) => void;
  onReread: () => void;
  onWriteBack: () => void;
  onClose: () => void;
}

export function QuickClipboardSheet(p: QuickClipboardSheetProps) {
  const redact = p.mode === 'redact';
  const canWrite = p.text.trim() !== '';
  const keys = useRef({ canWrite, onWriteBack: p.onWriteBack });
  keys.current = { canWrite, onWriteBack: p.onWriteBack };

  useEffect(() => {
    if (!p.open) return;
    // Taken before any other key handler of the page. Enter while an input method composes a
    // character only confirms the character.
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== 'Enter' || e.isComposing || e.keyCode === 229) return;
      const inTextArea = document.activeElement instanceof HTMLTextAreaElement;
      if ((!(e.metaKey || e.ctrlKey) && inTextArea) || !keys.current.canWrite) return;
      e.preventDefault();
      e.stopPropagation();
      keys.current.onWriteBack();
    };
    window.addEventListener('keydown', onKey, true);
    return () => window.removeEventListener('keydown', onKey, true);
  }, [p.open]);

  const hits = p.redactResult?.mappings.length ?? 0;
  const exact = p.restoreResult?.exactCount ?? 0;
  const fuzzy = p.restoreResult?.fuzzyCount ?? 0;

  return (
    <Sheet
      open={p.open}
      title="剪贴板速脱 / 速还"
      caption={p.shortcutLabel}
      onClose={p.onClose}
      width={820}
      testId="quick-clipboard"
      footer={
        <>
          <span className="caption quick-foot-caption">
            {redact ? '写回剪贴板后会自动缓存本次映射，供 AI 回复后一键速还' : '单遍无损还原，不污染正文'}
          </span>
          <button type="button" className="btn" onClick={p.onClose}>
            关闭 (Esc)
          </button>
          <button type="button" className="btn btn-primary" disabled={!canWrite} onClick={p.onWriteBack}>
            写回剪贴板 (⌘/Ctrl+Enter)
          </button>
        </>
      }
    >
      <div className="quick-toolbar">
        <div className="seg" role="tablist" aria-label="速脱或速还">
          <button type="button" role="tab" className="seg-btn" aria-selected={redact} onClick={() => p.onMode('redact')}>
            剪贴板速脱
          </button>
          <button type="button" role="tab" className="seg-btn" aria-selected={!redact} onClick={() => p.onMode('restore')}>
            剪贴板速还 ({p.cachedCount} 条映射)
          </button>
        </div>
        <button type="button" className="btn btn-sm" onClick={p.onReread}>
          重新读取剪贴板
        </button>
      </div>
      {!redact && p.conflicts > 0 && (
        <div className="quick-conflicts" role="note">
          {QUICK_TEXTS.conflicts(p.conflicts)}
        </div>
      )}
      <div className="quick-columns">
        <div className="quick-col">
          <div className="quick-caption">{redact ? '剪贴板原文（可直接粘贴修改）' : '剪贴板 AI 返回稿'}</div>
          <textarea
            className="quick-box quick-input"
            aria-label={redact ? '剪贴板原文' : '剪贴板 AI 返回稿'}
            value={p.text}
            placeholder={redact ? '粘贴或自动读取剪贴板中的敏感文本...' : '粘贴或自动读取外部 AI 返回的含占位符文本...'}
            onChange={(e) => p.onText(e.target.value)}
          />
        </div>
        <div className="quick-col">
          <div className="quick-caption">
            <span>{redact ? '脱敏结果预览' : '无损还原预览'}</span>
            <span className="caption tabular">
              {redact ? `命中 ${hits} 处` : `还原 ${exact} 处${fuzzy > 0 ? ` · ${fuzzy} 疑似` : ''}`}
            </span>
          </div>
          <div className="quick-box quick-preview" data-testid="quick-preview">
            {redact ? <RedactPreview result={p.text ? p.redactResult : null} /> : (
              <RestorePreview result={p.text ? p.restoreResult : null} cachedCount={p.cachedCount} />
            )}
          </div>
        </div>
      </div>
    </Sheet>
  );
}

function RedactPreview({ result }: { result: DocRedactionResult | null }) {
  if (!result) return <span className="caption">等待剪贴板文本…</span>;
  return (
    <>
      {result.segments.map((s, i) =>
        s.kind === 'plain' ? (
          <span key={i}>{s.text}</span>
        ) : (
          <span key={i} className={s.source === 'model' ? 'chip model' : 'chip'} title={`原文：${s.orig}`}>
            {s.token}
          </span>
        ),
      )}
    </>
  );
}

function RestorePreview({ result, cachedCount }: { result: DocRestoreResult | null; cachedCount: number }) {
  if (!result) return <span className="caption">{cachedCount === 0 ? QUICK_TEXTS.noCache : '等待粘贴 AI 返回稿…'}</span>;
  return (
    <>
      {result.segments.map((s, i) => {
        if (s.kind === 'plain') return <span key={i}>{s.text}</span>;
        if (s.kind === 'restored') {
          return (
            <span key={i} className="quick-restored" title={`由 ${s.token} 还原`}>
              {s.orig}
            </span>
          );
        }
        return (
          <span key={i} className="quick-fuzzy" title={s.kind === 'fuzzy' ? `疑似 ${s.expected_token}` : undefined}>
            {s.raw}
          </span>
        );
      })}
    </>
  );
}
