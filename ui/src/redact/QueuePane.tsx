// The queue pane: the drop zone, one row per document, and the export footer. Typing in a
// document renders neither the pane nor its rows; a reply renders only the rows whose count changed.
import { memo } from 'react';
import { useRedaction, useRedactionActions } from './useRedaction';
import type { RedactDoc } from '../shared/constants';
import { dropZoneClass } from '../ui/drop_zone';
import type { RedactionState } from './redaction_state';

export interface QueuePaneProps {
  isDraggingFile: boolean;
  sharedMapping: boolean;
  onToggleSharedMapping: () => void;
  onOpenBatchExport: () => void;
}

/** The queue as its rows show it: a document's text is not part of its row. */
function sameRows(a: readonly RedactDoc[], b: readonly RedactDoc[]): boolean {
  if (a.length !== b.length) return false;
  for (let i = 0; i < a.length; i++) {
    const x = a[i];
    const y = b[i];
    if (x.id !== y.id || x.name !== y.name || x.ext !== y.ext || x.selected !== y.selected) return false;
  }
  return true;
}

const rowsOf = (s: RedactionState) => s.docs;

export const QueuePane = memo(function QueuePane(p: QueuePaneProps) {
  const docs = useRedaction(rowsOf, sameRows);
  const activeDocId = useRedaction((s) => s.activeDocId);
  const a = useRedactionActions();
  const empty = docs.length === 0;
  const ticked = docs.filter((d) => d.selected).length;
  const zoneClass = dropZoneClass(empty, p.isDraggingFile);
  return (
    <section className="pane queue-pane" aria-label="待处理队列">
      <header className="pane-head">
        <span className="pane-title">待处理队列 ({docs.length})</span>
        <span className="pane-actions">
          <button type="button" className="btn btn-ghost btn-sm" disabled={empty} onClick={a.onToggleSelectAll}>
            全选
          </button>
          {!empty && (
            <button type="button" className="btn btn-ghost btn-sm" title="清空待处理队列（保留会话还原映射）" onClick={a.onClearQueue}>
              清空
            </button>
          )}
          <button type="button" className="btn btn-ghost btn-sm" onClick={a.onAddBlankDoc}>
            + 空白
          </button>
        </span>
      </header>
      <div className="queue-body">
        <button
          type="button"
          className={zoneClass}
          data-tour="import"
          onClick={() => void a.onAddFiles()}
          onDragOver={(e) => e.preventDefault()}
          onDrop={(e) => e.preventDefault()}
        >
          {p.isDraggingFile ? '松开即可导入至待脱敏队列' : '拖入或点此添加：.docx / .xlsx / 文字版 .pdf / .md / .txt'}
        </button>
        {empty && (
          <div className="queue-starters">
            <button type="button" className="btn btn-primary" onClick={() => void a.onPasteQuickRedact()}>
              从剪贴板新建速脱
            </button>
            <button type="button" className="btn" onClick={a.onLoadSampleDocs}>
              加载示例文档
            </button>
          </div>
        )}
        <ul className="queue-list">
          {docs.map((d) => (
            <QueueRow key={d.id} id={d.id} name={d.name} ext={d.ext} selected={d.selected} active={d.id === activeDocId} />
          ))}
        </ul>
      </div>
      <footer className="pane-foot queue-foot" data-tour="export">
        <label className="check">
          <input type="checkbox" checked={p.sharedMapping} onChange={p.onToggleSharedMapping} />
          跨文档统一编号（共享映射表）
        </label>
        <button type="button" className="btn btn-primary" disabled={ticked === 0} onClick={p.onOpenBatchExport}>
          批量脱敏导出 ({ticked} 份)
        </button>
      </footer>
    </section>
  );
});

interface RowProps {
  id: string;
  name: string;
  ext: string;
  selected: boolean;
  active: boolean;
}

const QueueRow = memo(function QueueRow({ id, name, ext, selected, active }: RowProps) {
  const count = useRedaction((s) => s.results[id]?.mappings.length ?? 0);
  const secret = useRedaction((s) => (s.results[id]?.secretHits.length ?? 0) > 0);
  const a = useRedactionActions();
  return (
    <li className={active ? 'queue-row active' : 'queue-row'} data-doc-id={id} onClick={() => a.onSelectDoc(id)}>
      <input
        type="checkbox"
        checked={selected}
        aria-label={`勾选 ${name}`}
        onClick={(e) => e.stopPropagation()}
        onChange={() => a.onToggleDocSelected(id)}
      />
      <span className="queue-name" title={name}>
        {name}
      </span>
      <span className="badge ext-badge">{ext}</span>
      <span className="queue-count tabular">{count} 处</span>
      {secret && <span className="badge secret-pill">含密级</span>}
      <button
        type="button"
        className="queue-remove"
        title="移出队列"
        aria-label={`移出队列 ${name}`}
        onClick={(e) => {
          e.stopPropagation();
          a.onRemoveDoc(id);
        }}
      >
        ×
      </button>
    </li>
  );
});
