// The queue pane: the drop zone, one row per document, and the export footer.
import type { DocRedactionResult } from '../bridge/types';
import type { RedactDoc } from '../shared/constants';
import { dropZoneClass } from '../ui/drop_zone';

export interface QueuePaneProps {
  docs: RedactDoc[];
  activeDocId: string | null;
  resultsMap: Record<string, DocRedactionResult>;
  isDraggingFile: boolean;
  sharedMapping: boolean;
  onSelectDoc: (id: string) => void;
  onToggleDocSelected: (id: string) => void;
  onToggleSelectAll: () => void;
  onAddBlankDoc: () => void;
  onPasteQuickRedact: () => void;
  onLoadSampleDocs: () => void;
  onAddFiles: () => void;
  onRemoveDoc: (id: string) => void;
  onClearQueue: () => void;
  onToggleSharedMapping: () => void;
  onOpenBatchExport: () => void;
}

export function QueuePane(p: QueuePaneProps) {
  const empty = p.docs.length === 0;
  const ticked = p.docs.filter((d) => d.selected).length;
  const zoneClass = dropZoneClass(empty, p.isDraggingFile);
  return (
    <section className="pane queue-pane" aria-label="待处理队列">
      <header className="pane-head">
        <span className="pane-title">待处理队列 ({p.docs.length})</span>
        <span className="pane-actions">
          <button type="button" className="btn btn-ghost btn-sm" disabled={empty} onClick={p.onToggleSelectAll}>
            全选
          </button>
          {!empty && (
            <button type="button" className="btn btn-ghost btn-sm" title="清空待处理队列（保留会话还原映射）" onClick={p.onClearQueue}>
              清空
            </button>
          )}
          <button type="button" className="btn btn-ghost btn-sm" onClick={p.onAddBlankDoc}>
            + 空白
          </button>
        </span>
      </header>
      <div className="queue-body">
        <button
          type="button"
          className={zoneClass}
          data-tour="import"
          onClick={p.onAddFiles}
          onDragOver={(e) => e.preventDefault()}
          onDrop={(e) => e.preventDefault()}
        >
          {p.isDraggingFile ? '松开即可导入至待脱敏队列' : '拖入或点此添加：.docx / .xlsx / 文字版 .pdf / .md / .txt'}
        </button>
        {empty && (
          <div className="queue-starters">
            <button type="button" className="btn btn-primary" onClick={p.onPasteQuickRedact}>
              从剪贴板新建速脱
            </button>
            <button type="button" className="btn" onClick={p.onLoadSampleDocs}>
              加载示例文档
            </button>
          </div>
        )}
        <ul className="queue-list">
          {p.docs.map((d) => {
            const result = p.resultsMap[d.id];
            return (
              <li
                key={d.id}
                className={d.id === p.activeDocId ? 'queue-row active' : 'queue-row'}
                data-doc-id={d.id}
                onClick={() => p.onSelectDoc(d.id)}
              >
                <input
                  type="checkbox"
                  checked={d.selected}
                  aria-label={`勾选 ${d.name}`}
                  onClick={(e) => e.stopPropagation()}
                  onChange={() => p.onToggleDocSelected(d.id)}
                />
                <span className="queue-name" title={d.name}>
                  {d.name}
                </span>
                <span className="badge ext-badge">{d.ext}</span>
                <span className="queue-count tabular">{result ? result.mappings.length : 0} 处</span>
                {result && result.secretHits.length > 0 && <span className="badge secret-pill">含密级</span>}
                <button
                  type="button"
                  className="queue-remove"
                  title="移出队列"
                  aria-label={`移出队列 ${d.name}`}
                  onClick={(e) => {
                    e.stopPropagation();
                    p.onRemoveDoc(d.id);
                  }}
                >
                  ×
                </button>
              </li>
            );
          })}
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
}
