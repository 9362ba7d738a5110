// The window's toasts: the stack of ./toast_stack.ts behind a hook, and the view that shows it.
import { useCallback, useEffect, useReducer, useRef } from 'react';
import { T } from '../shared/texts';
import {
  NO_TOASTS,
  shownToasts,
  toastDuration,
  toastReducer,
  type ShowToast,
  type ToastStack,
  type ToastState,
} from './toast_stack';

export type { ShowToast, ToastOptions, ToastStack, ToastState } from './toast_stack';

/** The toasts of the window. `hideToast` takes one away by its id. */
export function useToast(): { toasts: ToastStack; showToast: ShowToast; hideToast: (id: number) => void } {
  const [toasts, dispatch] = useReducer(toastReducer, NO_TOASTS);
  // Only the notice has a timer: a newer notice stops the older one's.
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const seq = useRef(0);

  const hideToast = useCallback((id: number) => dispatch({ type: 'hidden', id }), []);

  const showToast = useCallback<ShowToast>((message, options = {}) => {
    const toast: ToastState = { id: ++seq.current, message, ...options };
    const duration = toastDuration(toast);
    if (duration !== null) {
      if (timer.current) clearTimeout(timer.current);
      timer.current = setTimeout(() => {
        timer.current = null;
        dispatch({ type: 'hidden', id: toast.id });
      }, duration);
    }
    dispatch({ type: 'shown', toast });
  }, []);

  useEffect(
    () => () => {
      if (timer.current) clearTimeout(timer.current);
    },
    [],
  );

  return { toasts, showToast, hideToast };
}

function OneToast({ toast, onHide }: { toast: ToastState; onHide: (id: number) => void }) {
  const failure = !!toast.failure;
  return (
    <div
      className={`toast${failure ? ' failure' : ''}${toast.details?.length ? ' listing' : ''}`}
      role={failure ? 'alert' : 'status'}
      aria-live={failure ? 'assertive' : 'polite'}
      data-testid="toast"
    >
      <div className="toast-body">
        <span className="toast-msg">{toast.message}</span>
        {!!toast.details?.length && (
          <ul className="toast-details">
            {toast.details.map((line, i) => (
              <li key={i}>{line}</li>
            ))}
          </ul>
        )}
      </div>
      {toast.actionLabel && (
        <button
          type="button"
          className="toast-action"
          onClick={() => {
            onHide(toast.id);
            toast.action?.();
          }}
        >
          {toast.actionLabel}
        </button>
      )}
      {failure && (
        <button type="button" className="toast-action" onClick={() => onHide(toast.id)}>
          {T.toastDismiss}
        </button>
      )}
    </div>
  );
}

export function Toast({ toasts, onHide }: { toasts: ToastStack; onHide: (id: number) => void }) {
  const shown = shownToasts(toasts);
  if (shown.length === 0) return null;
  return (
    <div className="toast-stack">
      {shown.map((t) => (
        <OneToast key={t.id} toast={t} onHide={onHide} />
      ))}
    </div>
  );
}
