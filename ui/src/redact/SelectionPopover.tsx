// The popover over a selected word in the preview: add it to the dictionary under a category, or
// redact it for this session only.
import type { PopoverPlace } from './review';
import { CATEGORY_CHOICES, MORE_CODES } from './review';

export interface SelectionPopoverProps extends PopoverPlace {
  term: string;
  moreOpen: boolean;
  onToggleMore: () => void;
  onChoose: (code: string) => void;
  onSessionOnly: () => void;
}

export function SelectionPopover({ term, left, top, placement, moreOpen, onToggleMore, onChoose, onSessionOnly }: SelectionPopoverProps) {
  return (
    <div
      className={`selection-popover ${placement}`}
      role="dialog"
      aria-label="设为脱敏词"
      style={{ left, top }}
      // Pressing the mouse here must not drop the text selection the popover was opened for.
      onMouseDown={(e) => e.preventDefault()}
    >
      <div className="popover-row">
        <span className="popover-label" title={term}>
          设为脱敏词
        </span>
        {CATEGORY_CHOICES.map((c) => (
          <button key={c.code} type="button" className="code-btn" title={`按「${c.title}」加入必脱词库`} onClick={() => onChoose(c.code)}>
            {c.code}
          </button>
        ))}
        <button type="button" className="btn btn-sm" title="仅在当前会话脱敏该词，不写入永久词库" onClick={onSessionOnly}>
          仅本次
        </button>
        <button type="button" className="btn btn-ghost btn-sm" title="更多实体分类" aria-expanded={moreOpen} onClick={onToggleMore}>
          更多 ▾
        </button>
      </div>
      {moreOpen && (
        <ul className="popover-more" role="menu">
          {MORE_CODES.map(([code, label]) => (
            <li key={code}>
              <button type="button" role="menuitem" onClick={() => onChoose(code)}>
                <span className="code">{code}</span>
                {label}
              </button>
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}
