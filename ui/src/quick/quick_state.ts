// The quick clipboard sheet's state and every change to it: one pure reducer with named actions,
// no React and no back end. The live preview and the handlers with effects are in
// useQuickClip.ts.
import type { DocRedactionResult, DocRestoreResult, MappingEntry, QuickClipMode } from '../bridge/types';

export interface QuickState {
  open: boolean;
  mode: QuickClipMode;
  /** The input; it stays when the sheet closes. */
  text: string;
  redactResult: DocRedactionResult | null;
  restoreResult: DocRestoreResult | null;
  /** The mode and input the preview shown was made from: only such a preview is written back. */
  madeFrom: { mode: QuickClipMode; text: string } | null;
  /** The mappings of the last redaction written back, for restoring the outside reply later. */
  cachedMappings: readonly MappingEntry[];
}

export const INITIAL_QUICK: QuickState = {
  open: false,
  mode: 'redact',
  text: '',
  redactResult: null,
  restoreResult: null,
  madeFrom: null,
  cachedMappings: [],
};

export type QuickAction =
  | { type: 'opened'; mode: QuickClipMode }
  /** The clipboard read at opening: it fills the box only while the box is empty. */
  | { type: 'clipboardRead'; text: string }
  /** "重新读取剪贴板": the box takes the clipboard's text, even an empty one. */
  | { type: 'reread'; text: string }
  | { type: 'closed' }
  | { type: 'modeChosen'; mode: QuickClipMode }
  | { type: 'textEdited'; text: string }
  | { type: 'redactPreviewArrived'; text: string; result: DocRedactionResult | null }
  | { type: 'restorePreviewArrived'; text: string; result: DocRestoreResult | null }
  /** Closed, or nothing to preview: both previews go. */
  | { type: 'previewsCleared' }
  /** Written back: the sheet closes; a redaction with hits replaces the cache. */
  | { type: 'writtenBack'; mappings: readonly MappingEntry[] }
  /** 阅后即焚. */
  | { type: 'cacheWiped' };

export function quickReducer(state: QuickState, action: QuickAction): QuickState {
  switch (action.type) {
    case 'opened':
      return { ...state, open: true, mode: action.mode };
    case 'clipboardRead':
      return state.open && state.text === '' && action.text !== '' ? { ...state, text: action.text } : state;
    case 'reread':
    case 'textEdited':
      return state.text === action.text ? state : { ...state, text: action.text };
    case 'closed':
      return state.open ? { ...state, open: false } : state;
    case 'modeChosen':
      return state.mode === action.mode ? state : { ...state, mode: action.mode };
    case 'redactPreviewArrived':
      return { ...state, redactResult: action.result, madeFrom: { mode: 'redact', text: action.text } };
    case 'restorePreviewArrived':
      return { ...state, restoreResult: action.result, madeFrom: { mode: 'restore', text: action.text } };
    case 'previewsCleared':
      if (!state.redactResult && !state.restoreResult && !state.madeFrom) return state;
      return { ...state, redactResult: null, restoreResult: null, madeFrom: null };
    case 'writtenBack':
      return {
        ...state,
        open: false,
        cachedMappings: action.mappings.length > 0 ? action.mappings : state.cachedMappings,
      };
    case 'cacheWiped':
      return state.cachedMappings.length === 0 ? state : { ...state, cachedMappings: [] };
  }
}
