// The restore area's state and every change to it: one pure reducer with named actions, no React
// and no back end. The queue of returned texts and the views of the latest accepted restore reply
// live here; the live restore and the handlers with effects are in useRestore.ts.
import type { DocRestoreResult } from '../bridge/types';
import type { RestoreDoc } from './demo';
import { pastedRestoreName } from './restore_queue';

export interface RestoreState {
  /** The queue, newest first. */
  docs: readonly RestoreDoc[];
  activeId: string | null;
  /** Document id to its result in the latest accepted reply. */
  results: Readonly<Record<string, DocRestoreResult>>;
}

export const INITIAL_RESTORE: RestoreState = { docs: [], activeId: null, results: {} };

export type RestoreAction =
  /** Returned texts from loaded files: on top, in answer order, the first active. */
  | { type: 'added'; docs: readonly RestoreDoc[] }
  /** "+ 粘贴文本", or typing with no document: a pasted text on top, active. */
  | { type: 'pasted'; id: string; text: string }
  | { type: 'removed'; id: string }
  | { type: 'selected'; id: string }
  /** An edit: the document's loose matches count again until confirmed anew. */
  | { type: 'aiTextEdited'; id: string; text: string }
  /** Ties a returned text to the redaction document it came from (none: the session's table). */
  | { type: 'originSet'; id: string; originDocId: string | null }
  /** The original a token stands for in this text (none: undecided again). */
  | { type: 'tokenChosen'; id: string; token: string; orig: string | null }
  | { type: 'currentConfirmed' }
  | { type: 'allConfirmed' }
  /** The restore demo in place of the queue, its first document active. */
  | { type: 'demoLoaded'; docs: readonly RestoreDoc[] }
  /** The newest restore call's reply. */
  | { type: 'replyArrived'; results: Readonly<Record<string, DocRestoreResult>> }
  /** The queue is empty: nothing is restored, and the last reply no longer applies. */
  | { type: 'resultsCleared' }
  /** 阅后即焚. */
  | { type: 'wiped' };

export function restoreReducer(state: RestoreState, action: RestoreAction): RestoreState {
  switch (action.type) {
    case 'added':
      if (action.docs.length === 0) return state;
      return { ...state, docs: [...action.docs, ...state.docs], activeId: action.docs[0].id };
    case 'pasted': {
      const doc: RestoreDoc = {
        id: action.id,
        name: pastedRestoreName(state.docs.length),
        ext: 'txt',
        aiText: action.text,
        fuzzyConfirmed: false,
      };
      return { ...state, docs: [doc, ...state.docs], activeId: doc.id };
    }
    case 'removed': {
      const docs = state.docs.filter((d) => d.id !== action.id);
      if (docs.length === state.docs.length) return state;
      return { ...state, docs, activeId: state.activeId === action.id ? (docs[0]?.id ?? null) : state.activeId };
    }
    case 'selected':
      return state.activeId === action.id ? state : { ...state, activeId: action.id };
    case 'aiTextEdited':
      return patch(state, action.id, (d) =>
        d.aiText === action.text && !d.fuzzyConfirmed ? d : { ...d, aiText: action.text, fuzzyConfirmed: false },
      );
    case 'originSet':
      return patch(state, action.id, (d) => {
        const next = { ...d, fuzzyConfirmed: false };
        if (action.originDocId) next.originDocId = action.originDocId;
        else delete next.originDocId;
        return next;
      });
    case 'tokenChosen':
      return patch(state, action.id, (d) => {
        const choices = { ...d.tokenChoices };
        if (action.orig === null) delete choices[action.token];
        else choices[action.token] = action.orig;
        return { ...d, tokenChoices: choices };
      });
    case 'currentConfirmed':
      return state.activeId ? patch(state, state.activeId, (d) => (d.fuzzyConfirmed ? d : { ...d, fuzzyConfirmed: true })) : state;
    case 'allConfirmed':
      return state.docs.every((d) => d.fuzzyConfirmed)
        ? state
        : { ...state, docs: state.docs.map((d) => (d.fuzzyConfirmed ? d : { ...d, fuzzyConfirmed: true })) };
    case 'demoLoaded':
      return { ...state, docs: action.docs, activeId: action.docs[0]?.id ?? null };
    case 'replyArrived':
      return { ...state, results: action.results };
    case 'resultsCleared':
      return Object.keys(state.results).length === 0 ? state : { ...state, results: {} };
    case 'wiped':
      return INITIAL_RESTORE;
  }
}

function patch(state: RestoreState, id: string, change: (d: RestoreDoc) => RestoreDoc): RestoreState {
  const i = state.docs.findIndex((d) => d.id === id);
  if (i < 0) return state;
  const next = change(state.docs[i]);
  if (next === state.docs[i]) return state;
  const docs = [...state.docs];
  docs[i] = next;
  return { ...state, docs };
}

// ---- what views and handlers read ---------------------------------------------------------------------

export function activeRestoreDoc(state: RestoreState): RestoreDoc | null {
  return state.docs.find((d) => d.id === state.activeId) ?? null;
}

export function activeRestoreResult(state: RestoreState): DocRestoreResult | null {
  return state.activeId ? (state.results[state.activeId] ?? null) : null;
}
