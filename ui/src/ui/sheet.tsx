import { useEffect, useRef, type ReactNode } from 'react';

export interface SheetProps {
  open: boolean;
  title: string;
  /** A short muted text after the title. */
  caption?: string;
  onClose?: () => void;
  /** Closable sheets close with Escape, their close control and a click on the backdrop. */
  closable?: boolean;
  width?: number;
  zIndex?: number;
  backdropStyle?: React.CSSProperties;
  backdropClass?: string;
  footer?: ReactNode;
  children?: ReactNode;
  testId?: string;
  /** The close control as a word (for example "关闭") instead of the cross. */
  closeText?: string;
  /** Controls after the title, before the close control. */
  headerExtra?: ReactNode;
  /** The dialog element itself, which can take the focus. */
  dialogRef?: React.Ref<HTMLDivElement>;
}

/** A modal sheet. It stays mounted while hidden, so what the user typed survives closing. */
export function Sheet({
  open,
  title,
  caption,
  onClose,
  closable = true,
  width,
  zIndex,
  backdropStyle,
  backdropClass,
  footer,
  children,
  testId,
  closeText,
  dialogRef,
  headerExtra,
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
      className={backdropClass ? `sheet-backdrop ${backdropClass}` : 'sheet-backdrop'}
      hidden={!open}
      style={{ ...(zIndex ? { zIndex } : {}), ...backdropStyle }}
      onMouseDown={(e) => {
        if (e.target === e.currentTarget && closable) onClose?.();
      }}
      data-testid={testId}
    >
      <div
        ref={dialogRef}
        className="sheet"
        role="dialog"
        aria-modal="true"
        aria-label={title}
        tabIndex={-1}
        style={width ? { width } : undefined}
      >
        <div className="sheet-header">
          <span>
            {title}
            {caption && <span className="caption sheet-caption">{caption}</span>}
          </span>
          {headerExtra}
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
