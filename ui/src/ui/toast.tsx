import { useCallback, useEffect, useRef, useState } from 'react';

export interface ToastOptions {
  actionLabel?: string;
  action?: () => void;
  durationMs?: number;
}

export interface ToastState extends ToastOptions {
  id: number;
  message: string;
}

export type ShowToast = (message: string, options?: ToastOptions) => void;

/** One toast at a time: a new one replaces the current one and restarts the timer. */
export function useToast(): { toast: ToastState | null; showToast: ShowToast; hideToast: () => void } {
  const [toast, setToast] = useState<ToastState | null>(null);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const seq = useRef(0);

  const hideToast = useCallback(() => {
    if (timer.current) clearTimeout(timer.current);
    timer.current = null;
    setToast(null);
  }, []);

  const showToast = useCallback<ShowToast>((message, options = {}) => {
    if (timer.current) clearTimeout(timer.current);
    const id = ++seq.current;
    const duration = options.durationMs ?? (options.actionLabel ? 5000 : 2200);
    setToast({ id, message, ...options });
    timer.current = setTimeout(() => {
      timer.current = null;
      setToast((t) => (t && t.id === id ? null : t));
    }, duration);
  }, []);

  useEffect(() => () => {
    if (timer.current) clearTimeout(timer.current);
  }, []);

  return { toast, showToast, hideToast };
}

export function Toast({ toast, onHide }: { toast: ToastState | null; onHide: () => void }) {
  if (!toast) return null;
  return (
    <div className="toast" role="status" aria-live="polite" data-testid="toast">
      <span className="toast-msg">{toast.message}</span>
      {toast.actionLabel && (
        <button
          type="button"
          className="toast-action"
          onClick={() => {
            onHide();
            toast.action?.();
          }}
        >
          {toast.actionLabel}
        </button>
      )}
    </div>
  );
}
