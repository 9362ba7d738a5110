// The quick clipboard sheet: the clipboard text on the left, the live redaction or restore preview
// on the right, and one key to write the result back. It reads what it shows from its area.
import { memo, useEffect, useRef } from 'react';
import type { DocRedactionResult, DocRestoreResult, RedactedSegment, RestoreSegment } from '../bridge/types';
import { useQuick, useQuickActions, useQuickMappings } from './useQuickClip';
import { REDACTED_LINES } from '../redact/Segments';
import { RESTORED_LINES } from '../restore/restore_lines';
import { Sheet } from '../ui/sheet';
import { TextArea } from '../ui/TextArea';
import { TextLines } from '../ui/TextLines';
import type { LineItem } from '../ui/text_lines';
import { QUICK_TEXTS } from './quick_clip';
import '../styles/quick.css';

export interface QuickClipboardSheetProps {
  shortcutLabel: string;
}

export const QuickClipboardSheet = memo(function QuickClipboardSheet({ shortcutLabel }: QuickClipboardSheetProps) {
  const open = useQuick((s) => s.open);
  const mode = useQuick((s) => s.mode);
  const text = useQuick((s) => s.text);
  const redactResult = useQuick((s) => s.redactResult);
  const restoreResult = useQuick((s) => s.restoreResult);
  const { count: cachedCount, conflicts } = useQuickMappings();
  const a = useQuickActions();
  const p = { open, mode, text, redactResult, restoreResult, cachedCount, conflicts, shortcutLabel };
  const redact = p.mode === 'redact';
  const canWrite = p.text.trim() !== '';
  const keys = useRef({ canWrite, onWriteBack: a.writeBackQuick });
  keys.current = { canWrite, onWriteBack: a.writeBackQuick };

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
      void keys.current.onWriteBack();
    };
    window.addEventListener('keydown', onKey, true);
    return () => window.removeEventListener('keydown', onKey, true);
  }, [p.open]);

  const hits = p.redactResult?.mappings.length ?? 0;
  const exact = p.restoreResult?.exactCount ?? 0;
  const fuzzy = p.restoreResult?.fuzzyCount ?? 0;
  const unknown = p.restoreResult?.unknownCount ?? 0;
  const ambiguous = p.restoreResult?.ambiguousCount ?? 0;

  return (
    <Sheet
      open={p.open}
      title="剪贴板速脱 / 速还"
      caption={p.shortcutLabel}
      onClose={a.closeQuickClip}
      width={820}
      testId="quick-clipboard"
      footer={
        <>
          <span className="caption quick-foot-caption">
            {redact ? '写回剪贴板后会自动缓存本次映射，供 AI 回复后一键速还' : '单遍无损还原，不污染正文'}
          </span>
          <button type="button" className="btn" onClick={a.closeQuickClip}>
            关闭 (Esc)
          </button>
          <button type="button" className="btn btn-primary" disabled={!canWrite} onClick={() => void a.writeBackQuick()}>
            写回剪贴板 (Ctrl+Enter)
          </button>
        </>
      }
    >
      <div className="quick-toolbar">
        <div className="seg" role="tablist" aria-label="速脱或速还">
          <button type="button" role="tab" className="seg-btn" aria-selected={redact} onClick={() => a.setQuickMode('redact')}>
            剪贴板速脱
          </button>
          <button type="button" role="tab" className="seg-btn" aria-selected={!redact} onClick={() => a.setQuickMode('restore')}>
            剪贴板速还 ({p.cachedCount} 条映射)
          </button>
        </div>
        <button type="button" className="btn btn-sm" onClick={() => void a.rereadClipboard()}>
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
          <TextArea
            className="quick-box quick-input"
            aria-label={redact ? '剪贴板原文' : '剪贴板 AI 返回稿'}
            value={p.text}
            placeholder={redact ? '粘贴或自动读取剪贴板中的敏感文本...' : '粘贴或自动读取外部 AI 返回的含占位符文本...'}
            onChange={a.setQuickText}
          />
        </div>
        <div className="quick-col">
          <div className="quick-caption">
            <span>{redact ? '脱敏结果预览' : '无损还原预览'}</span>
            <span className="caption tabular">
              {redact ? `命中 ${hits} 处` : QUICK_TEXTS.restoreCaption(exact, fuzzy, unknown, ambiguous)}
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
});

const renderRedacted = ({ segment: s, text }: LineItem<RedactedSegment>) =>
  s.kind === 'plain' ? (
    text
  ) : (
    <span className={s.source === 'model' ? 'chip model' : 'chip'} title={`原文：${s.orig}`}>
      {s.token}
    </span>
  );

function RedactPreview({ result }: { result: DocRedactionResult | null }) {
  if (!result) return <span className="caption">等待剪贴板文本…</span>;
  return <TextLines segments={result.segments} rules={REDACTED_LINES} renderItem={renderRedacted} />;
}

const renderRestored = ({ segment: s, text }: LineItem<RestoreSegment>) => {
  if (s.kind === 'plain') return text;
  if (s.kind === 'restored') {
    return (
      <span className="quick-restored" title={`由 ${s.token} 还原`}>
        {s.orig}
      </span>
    );
  }
  return (
    <span className="quick-fuzzy" title={QUICK_TEXTS.leftTip(s)}>
      {s.raw}
    </span>
  );
};

function RestorePreview({ result, cachedCount }: { result: DocRestoreResult | null; cachedCount: number }) {
  if (!result) return <span className="caption">{cachedCount === 0 ? QUICK_TEXTS.noCache : '等待粘贴 AI 返回稿…'}</span>;
  return <TextLines segments={result.segments} rules={RESTORED_LINES} renderItem={renderRestored} />;
}
