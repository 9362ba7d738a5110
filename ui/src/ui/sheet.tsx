import { useEffect, useRef, type ReactNode } from 'react';

export interface SheetProps {
  open: boolean;
  title: string;
  onClose?: () => void;
  /** Closable sheets close with Escape, their close control and a click on the backdrop. */
  closable?: boolean;
  width?: number;
  zIndex?: number;
  backdropStyle?: React.CSSProperties;
  footer?: ReactNode;
  children?: ReactNode;
  testId?: string;
  /** The close control as a word (for example "关闭") instead of the cross. */
  closeText?: string;
}

/** A modal sheet. It stays mounted while hidden, so what the user typed survives closing. */
export function Sheet({
  open,
  title,
  onClose,
  closable = true,
  width,
  zIndex,
  backdropStyle,
  footer,
  children,
  testId,
  closeText,
}: SheetProps) {
  const onCloseRef = useRef(onClose);
  onCloseRef.current = onClose;

  useEffect(() => {
    if (!open) return;
    // Taken in the capture phase, before any other key handler of the page.
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== 'Escape') return;
      e.preventDefault();
      e.stopPropagation();
      if (closable) onCloseRef.current?.();
    };
    window.addEventListener('keydown', onKey, true);
    return () => window.removeEventListener('keydown', onKey, true);
  }, [open, closable]);

  return (
    <div
      className="sheet-backdrop"
      hidden={!open}
      style={{ ...(zIndex ? { zIndex } : {}), ...backdropStyle }}
      onMouseDown={(e) => {
        if (e.target === e.currentTarget && closable) onClose?.();
      }}
      data-testid={testId}
    >
      <div className="sheet" role="dialog" aria-modal="true" aria-label={title} style={width ? { width } : undefined}>
        <div className="sheet-header">
          <span>{title}</span>
          {closable && (
            <button
              type="button"
              className={closeText ? 'btn btn-sm btn-ghost' : 'close-btn'}
              aria-label={closeText ? undefined : '关闭'}
              onClick={() => onClose?.()}
            >
              {closeText ?? '✕'}
            </button>
          )}
        </div>
        <div className="sheet-body">{children}</div>
        {footer && <div className="sheet-footer">{footer}</div>}
      </div>
    </div>
  );
}
