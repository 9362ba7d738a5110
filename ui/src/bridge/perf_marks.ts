// Timing marks of a keystroke's way through the page — the input handler, the request, the reply's
// arrival and decoding, the state update, the commit — read by the typing figures (bench/shell and
// the real-application lane). Off unless the lane switches them on (`window.__qrMarks = true`), so
// an ordinary session keeps no marks.
export type PageMark =
  | 'input'
  | 'input-done'
  | 'request-built'
  | 'posted'
  | 'reply'
  | 'decoded'
  | 'applied'
  | 'commit';

declare global {
  interface Window {
    __qrMarks?: boolean;
  }
}

export function mark(name: PageMark): void {
  if (typeof window !== 'undefined' && window.__qrMarks) performance.mark(name);
}
