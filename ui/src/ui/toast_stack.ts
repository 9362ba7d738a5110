// What the window's toasts show, as a pure reducer. A notice (a success, a hint) is one at a time:
// a newer notice takes its place. A failure is never taken away by a newer message: it stays, in
// the order it came, until the user dismisses it, so a drop whose last file loaded cannot hide the
// files before it that did not.

export interface ToastOptions {
  actionLabel?: string;
  action?: () => void;
  durationMs?: number;
  /** One line each under the message: the files a report names. */
  details?: readonly string[];
  /** Something did not happen: stays until dismissed, and no newer message replaces it. */
  failure?: boolean;
}

export interface ToastState extends ToastOptions {
  id: number;
  message: string;
}

export type ShowToast = (message: string, options?: ToastOptions) => void;

export interface ToastStack {
  notice: ToastState | null;
  /** Oldest first. */
  failures: readonly ToastState[];
}

export const NO_TOASTS: ToastStack = { notice: null, failures: [] };

export type ToastAction = { type: 'shown'; toast: ToastState } | { type: 'hidden'; id: number } | { type: 'cleared' };

export function toastReducer(state: ToastStack, action: ToastAction): ToastStack {
  switch (action.type) {
    case 'shown':
      if (action.toast.failure) return { ...state, failures: [...state.failures, action.toast] };
      return { ...state, notice: action.toast };
    case 'hidden': {
      const notice = state.notice?.id === action.id ? null : state.notice;
      const failures = state.failures.filter((t) => t.id !== action.id);
      if (notice === state.notice && failures.length === state.failures.length) return state;
      return { notice, failures };
    }
    case 'cleared':
      return NO_TOASTS;
  }
}

/** The toasts in the order they are shown, top down: the notice first, then the failures. */
export function shownToasts(stack: ToastStack): ToastState[] {
  return stack.notice ? [stack.notice, ...stack.failures] : [...stack.failures];
}

const PLAIN_MS = 2200;
const WITH_ACTION_MS = 5000;
const READING_MS_PER_CHAR = 60;
const LONGEST_MS = 15000;

/**
 * How long a notice stays: a short one 2200 ms, one with an action 5000 ms; one that lists lines
 * stays long enough to read them (60 ms a character, at most 15 s). Null: until dismissed.
 */
export function toastDuration(toast: ToastOptions & { message: string }): number | null {
  if (toast.failure) return null;
  if (toast.durationMs !== undefined) return toast.durationMs;
  if (toast.actionLabel) return WITH_ACTION_MS;
  if (!toast.details?.length) return PLAIN_MS;
  const chars = toast.message.length + toast.details.reduce((n, d) => n + d.length, 0);
  return Math.min(LONGEST_MS, Math.max(WITH_ACTION_MS, chars * READING_MS_PER_CHAR));
}
