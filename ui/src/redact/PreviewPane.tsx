// The preview pane: the redacted text of the active document with the review tools — the walk
// through low-confidence model findings, the source highlight chips, the token inspector, the
// selection popover for missed words and the bar of newly discovered terms.
import { memo, useCallback, useEffect, useMemo, useRef, useState } from 'react';
import type { MappingEntry, MappingSource, OfflineModelInfo } from '../bridge/types';
import { useRedaction, useRedactionActions } from './useRedaction';
import { activeResult } from './redaction_state';
import { Inspector } from './Inspector';
import { backendBadge } from './queue';
import {
  SOURCES,
  SOURCE_NAMES,
  SOURCE_SHORT,
  discoveryText,
  lowConfidenceItems,
  normalizeSelectionTerm,
  popoverPlace,
  previewCounts,
  stepPosition,
  type PopoverPlace,
} from './review';
import { Segments, segmentAt } from './Segments';
import { SelectionPopover } from './SelectionPopover';

/** The dictionary side of the review tools (they change the active pack). */
export interface ReviewHandlers {
  onAddToWhitelist: (text: string) => void;
  onSaveModelTermToDict: (text: string, code: string) => void;
  onQuickAddSelectionTerm: (term: string, code: string) => void;
  onQuickSessionRedactTerm: (term: string) => void;
  onOpenDiscoverSheet: () => void;
  onAddAllDiscovered: () => void;
}

export interface PreviewPaneProps {
  review: ReviewHandlers;
  models: readonly OfflineModelInfo[];
  autoAddModelTerms: boolean;
  appendGuardPrompt: boolean;
  sharedMapping: boolean;
  onOpenModelSettings: () => void;
}

type Popover = PopoverPlace & { term: string };

function inTextField(el: Element | null): boolean {
  if (!el) return false;
  const tag = el.tagName;
  if (tag === 'TEXTAREA' || tag === 'SELECT') return true;
  if (tag === 'INPUT') return true;
  return el.getAttribute('role') === 'listbox' || (el as HTMLElement).isContentEditable;
}

/** The workspace keys this pane by the active document, so its view state starts fresh per document. */
export const PreviewPane = memo(function PreviewPane(p: PreviewPaneProps) {
  const { review } = p;
  const { selectToken: onSelectToken, onToggleAppendGuard, onCopyRedacted } = useRedactionActions();
  const result = useRedaction(activeResult);
  const selectedMapping = useRedaction((s) => s.selectedMapping);
  const activeBackends = useRedaction((s) => s.activeBackends);
  const modelWarnings = useRedaction((s) => s.modelWarnings);
  const discoveredTerms = useRedaction((s) => s.discoveredTerms);
  const paneRef = useRef<HTMLElement>(null);
  const textRef = useRef<HTMLDivElement>(null);
  const [filter, setFilter] = useState<MappingSource | null>(null);
  const [popover, setPopover] = useState<Popover | null>(null);
  const [moreOpen, setMoreOpen] = useState(false);
  const [position, setPosition] = useState(-1);

  const segments = useMemo(() => result?.segments ?? [], [result]);
  const lowItems = useMemo(() => lowConfidenceItems(segments), [segments]);
  const counts = result ? previewCounts(result) : null;
  const badge = backendBadge(activeBackends, p.models);

  const closePopover = useCallback(() => {
    setPopover(null);
    setMoreOpen(false);
  }, []);

  // Choosing a token (by click or by the walk) closes the popover.
  useEffect(() => {
    if (selectedMapping) closePopover();
  }, [selectedMapping, closePopover]);

  const step = useCallback(
    (d: 1 | -1) => {
      const next = stepPosition(position, lowItems.length, d);
      if (next < 0) return;
      setPosition(next);
      const { segment, index } = lowItems[next];
      const m: MappingEntry = { token: segment.token, orig: segment.orig, category: segment.category, source: segment.source };
      if (typeof segment.confidence === 'number') m.confidence = segment.confidence;
      onSelectToken(m);
      const el = textRef.current?.querySelector(`[data-seg="${index}"]`);
      el?.scrollIntoView?.({ behavior: 'smooth', block: 'center' });
    },
    [position, lowItems, onSelectToken],
  );

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape' && popover) {
        closePopover();
        return;
      }
      if (e.key !== 'ArrowDown' && e.key !== 'ArrowUp') return;
      if (lowItems.length === 0 || e.metaKey || e.ctrlKey || e.altKey) return;
      if (inTextField(document.activeElement)) return;
      e.preventDefault();
      step(e.key === 'ArrowDown' ? 1 : -1);
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [popover, lowItems, step, closePopover]);

  useEffect(() => {
    if (!popover) return;
    const onChange = () => {
      const sel = window.getSelection();
      if (!sel || sel.rangeCount === 0 || sel.isCollapsed) closePopover();
    };
    document.addEventListener('selectionchange', onChange);
    return () => document.removeEventListener('selectionchange', onChange);
  }, [popover, closePopover]);

  const evaluateSelection = () => {
    const text = textRef.current;
    const pane = paneRef.current;
    const sel = window.getSelection();
    if (!text || !pane || !sel || sel.rangeCount === 0 || sel.isCollapsed) return closePopover();
    const range = sel.getRangeAt(0);
    if (!text.contains(range.startContainer) || !text.contains(range.endContainer)) return closePopover();
    const inChip = (n: Node) => (n instanceof Element ? n : n.parentElement)?.closest('[data-seg]');
    if (inChip(range.startContainer) || inChip(range.endContainer)) return closePopover();
    for (const chip of text.querySelectorAll('[data-seg]')) if (range.intersectsNode(chip)) return closePopover();
    const term = normalizeSelectionTerm(sel.toString());
    if (!term) return closePopover();
    const r = range.getBoundingClientRect();
    if (r.width === 0 && r.height === 0) return closePopover();
    setPopover({ term, ...popoverPlace(r, pane.getBoundingClientRect()) });
    setMoreOpen(false);
    onSelectToken(null);
  };

  const choose = (run: () => void) => {
    closePopover();
    window.getSelection()?.removeAllRanges();
    run();
  };

  const onTextClick = (e: React.MouseEvent) => {
    const m = segmentAt(e.target, segments);
    if (m) return onSelectToken(m);
    const sel = window.getSelection();
    if (!sel || sel.isCollapsed) {
      closePopover();
      if (selectedMapping) onSelectToken(null);
    }
  };

  const lowLabel = `下一处待核对 (${position >= 0 ? `${position + 1}/` : ''}${lowItems.length})`;

  return (
    <section className="pane preview-pane" aria-label="脱敏预览" data-tour="preview" ref={paneRef}>
      <header className="pane-head preview-head">
        <span className="pane-title">脱敏预览（点击标记核对 · 划选漏词入库）</span>
        <span className="preview-tools">
          {badge && (
            <span className={badge.warn ? 'badge backend-badge warn' : 'badge backend-badge'} title={badge.title}>
              {badge.text}
            </span>
          )}
          {lowItems.length > 0 && (
            <button type="button" className="btn btn-sm lowconf-walk" title="逐条核对低置信度模型识别项（支持 ↑/↓ 键跳转）" onClick={() => step(1)}>
              {lowLabel}
            </button>
          )}
          {result &&
            counts &&
            result.mappings.length > 0 &&
            SOURCES.filter((s) => counts[s] > 0).map((s) => (
              <button
                key={s}
                type="button"
                className={filter === s ? `source-chip ${s} on` : `source-chip ${s}`}
                aria-pressed={filter === s}
                title={`点击仅高亮${SOURCE_NAMES[s]}（再次点击取消）`}
                onClick={() => setFilter((f) => (f === s ? null : s))}
              >
                {SOURCE_SHORT[s]} {counts[s]}
              </button>
            ))}
          <span className="caption tabular">本份识别 {result ? result.mappings.length : 0} 处</span>
        </span>
      </header>
      {modelWarnings.length > 0 && (
        <div className="model-alert" role="alert">
          <strong>离线模型推理已降级 · 请人工复核脱敏结果</strong>
          <ul>
            {modelWarnings.map((w, i) => (
              <li key={i}>{w}</li>
            ))}
          </ul>
          <button type="button" className="btn btn-sm" onClick={p.onOpenModelSettings}>
            前往设置检查模型
          </button>
        </div>
      )}
      <div className="preview-body">
        {result ? (
          <div
            className="preview-text"
            ref={textRef}
            data-testid="preview-text"
            onClick={onTextClick}
            onMouseUp={evaluateSelection}
            onKeyUp={evaluateSelection}
            onScroll={closePopover}
          >
            <Segments segments={segments} selectedToken={selectedMapping?.token ?? null} filter={filter} />
          </div>
        ) : (
          <div className="preview-empty caption">请在左侧选择、拖入或粘贴文档。</div>
        )}
        {selectedMapping && (
          <Inspector
            key={selectedMapping.token}
            mapping={selectedMapping}
            sharedMapping={p.sharedMapping}
            onAddToWhitelist={review.onAddToWhitelist}
            onSaveModelTermToDict={review.onSaveModelTermToDict}
            onClose={() => onSelectToken(null)}
          />
        )}
      </div>
      {popover && (
        <SelectionPopover
          {...popover}
          moreOpen={moreOpen}
          onToggleMore={() => setMoreOpen((o) => !o)}
          onChoose={(code) => choose(() => review.onQuickAddSelectionTerm(popover.term, code))}
          onSessionOnly={() => choose(() => review.onQuickSessionRedactTerm(popover.term))}
        />
      )}
      {discoveredTerms.length > 0 && !p.autoAddModelTerms && (
        <div className="discovery-bar">
          <span className="discovery-text">{discoveryText(discoveredTerms)}</span>
          <button type="button" className="btn btn-sm" onClick={review.onOpenDiscoverSheet}>
            勾选收纳
          </button>
          <button type="button" className="btn btn-primary btn-sm" onClick={review.onAddAllDiscovered}>
            全部收入词库
          </button>
        </div>
      )}
      <footer className="pane-foot">
        <label className="check">
          <input type="checkbox" checked={p.appendGuardPrompt} onChange={(e) => onToggleAppendGuard(e.target.checked)} />
          复制附带防改写提示
        </label>
        <button type="button" className="btn btn-primary btn-sm" disabled={!result} onClick={onCopyRedacted}>
          复制当前份
        </button>
      </footer>
    </section>
  );
});
