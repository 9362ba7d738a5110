// The source pane: the active document's text, read-only for office documents. A keystroke renders
// this pane alone: it is echoed in the same frame, whatever the preview is doing.
import { memo } from 'react';
import { useRedaction, useRedactionActions } from './useRedaction';
import { TextArea } from '../ui/TextArea';
import { useSettledValue } from '../ui/useSettledValue';
import { isOfficeDoc } from './queue';
import { activeDoc } from './redaction_state';

export const SourcePane = memo(function SourcePane() {
  const doc = useRedaction(activeDoc);
  const queueEmpty = useRedaction((s) => s.docs.length === 0);
  const { onUpdateDocContent, onConvertOfficeToPlainText, onCopyOriginal } = useRedactionActions();
  const office = doc !== null && isOfficeDoc(doc);
  const length = useSettledValue(doc ? doc.content.length : 0, doc?.id);
  return (
    <section className="pane source-pane" aria-label="原文">
      <header className="pane-head">
        <span className="pane-title" title={doc?.name}>
          原文 · {doc ? doc.name : '未选择文档'}
        </span>
        <span className="caption tabular nowrap">{length} 字</span>
      </header>
      {office && (
        <div className="office-bar">
          <span>原格式文件默认只读，导出时直接按原 XML 结构安全替换</span>
          <button type="button" className="btn btn-sm" onClick={() => onConvertOfficeToPlainText(doc.id)}>
            转为纯文本副本编辑
          </button>
        </div>
      )}
      <TextArea
        className="source-text"
        aria-label="原文内容"
        value={doc?.content ?? ''}
        // Read-only rather than disabled without a document: a disabled control swallows the clicks
        // that close the page's popovers.
        aria-disabled={!doc}
        readOnly={!doc || office}
        spellCheck={false}
        placeholder={queueEmpty ? '拖入文档至左侧，或点击「从剪贴板新建速脱」立即开始...' : '编辑或粘贴当前文档内容...'}
        onChange={(text) => doc && onUpdateDocContent(doc.id, text)}
      />
      <footer className="pane-foot">
        <span className="caption foot-note">
          {office ? '导出按原文件 XML 上下文安全替换（保留公式、批注、样式并清理作者元数据）' : '纯文本 / Markdown 导出将输出您当前编辑后的脱敏文本'}
        </span>
        <button type="button" className="btn btn-sm" disabled={!doc} onClick={onCopyOriginal}>
          复制原文
        </button>
      </footer>
    </section>
  );
});
