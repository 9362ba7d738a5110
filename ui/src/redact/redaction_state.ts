// The redaction area's state and every change to it: one pure reducer with named actions, no
// React and no back end. The queue of documents, the latest accepted redaction reply, the session's
// ledger of every mapping entry shown (session_ledger.ts) and the session's own terms live here; handlers with effects (dialogs, clipboard,
// toasts, the live redaction) are in useRedaction.ts.
import type {
  ActiveModelBackendInfo,
  BatchRedactionOutput,
  DictGroup,
  DiscoveredTerm,
  DocRedactionResult,
  MappingEntry,
} from '../bridge/types';
import type { RedactDoc } from '../shared/constants';
import { hasClassificationWord, plainCopyName } from './queue';
import { RDT } from './redact_texts';
import { EMPTY_LEDGER, ledgerGrown, shownByReply, type SessionLedger, type ShownDoc } from './session_ledger';

/** What "清空" keeps for its undo. */
export interface ClearedQueue {
  docs: readonly RedactDoc[];
  activeDocId: string | null;
  dismissedSecrets: Readonly<Record<string, boolean>>;
}

export interface RedactionState {
  /** The queue, newest first. */
  docs: readonly RedactDoc[];
  activeDocId: string | null;
  /** Document id to its result in the latest accepted reply. */
  results: Readonly<Record<string, DocRedactionResult>>;
  /** Every mapping entry shown in the session; it only grows, until 阅后即焚. */
  ledger: SessionLedger;
  discoveredTerms: readonly DiscoveredTerm[];
  activeBackends: readonly ActiveModelBackendInfo[];
  modelWarnings: readonly string[];
  /** The token under inspection. */
  selectedMapping: MappingEntry | null;
  /** Document id to true while its classification banner is dismissed. */
  dismissedSecrets: Readonly<Record<string, boolean>>;
  /** The queue "清空" took away, until undone or until a document is added. */
  cleared: ClearedQueue | null;
  /** Terms redacted in this session only, never saved. */
  sessionTerms: readonly DictGroup[];
  /** Texts the dictionary took in automatically from model findings in this session. */
  autoDictTerms: ReadonlySet<string>;
}

export const INITIAL_REDACTION: RedactionState = {
  docs: [],
  activeDocId: null,
  results: {},
  ledger: EMPTY_LEDGER,
  discoveredTerms: [],
  activeBackends: [],
  modelWarnings: [],
  selectedMapping: null,
  dismissedSecrets: {},
  cleared: null,
  sessionTerms: [],
  autoDictTerms: new Set(),
};

export type RedactionAction =
  /** Documents made from loaded files: on top, in answer order, the first active. */
  | { type: 'added'; docs: readonly RedactDoc[] }
  /** "+ 空白": an empty plain document on top. */
  | { type: 'blankAdded'; id: string }
  /** "从剪贴板新建速脱": a plain document holding the clipboard's text on top. */
  | { type: 'clipboardAdded'; id: string; text: string }
  /** The four samples in place of the queue. */
  | { type: 'samplesLoaded'; docs: readonly RedactDoc[] }
  | { type: 'removed'; id: string }
  /** "清空": the queue and what was derived from it go; the ledger and session terms stay. */
  | { type: 'queueCleared' }
  /** Undo of "清空", only while nothing was added since. */
  | { type: 'clearUndone'; snapshot: ClearedQueue }
  | { type: 'contentEdited'; id: string; content: string }
  | { type: 'convertedToPlain'; id: string }
  | { type: 'tickToggled'; id: string }
  | { type: 'allTicksToggled' }
  | { type: 'docSelected'; id: string }
  | { type: 'secretDismissed'; id: string }
  | { type: 'tokenSelected'; mapping: MappingEntry | null }
  /** The reply of the newest redaction call, for the documents the call was made from. */
  | { type: 'replyArrived'; reply: BatchRedactionOutput; docs: readonly Pick<RedactDoc, 'id' | 'name'>[] }
  /** The queue is empty: nothing is redacted, and the last reply's results no longer apply. */
  | { type: 'resultsCleared' }
  /**
   * Entries that left the page without being applied as the newest reply: an export's own
   * redaction that a newer call overtook, the quick sheet's redaction written to the clipboard.
   */
  | { type: 'entriesShown'; docs: readonly ShownDoc[] }
  /** A mapping file's entries join the ledger; nothing of it is dropped. */
  | { type: 'tableImported'; entries: readonly MappingEntry[] }
  | { type: 'sessionTermAdded'; term: string }
  | { type: 'sessionTermDropped'; term: string }
  | { type: 'autoTermsAdded'; texts: readonly string[] }
  /** The dictionary page replaced the automatic terms (removing them, or resetting to the samples). */
  | { type: 'autoTermsSet'; texts: ReadonlySet<string> }
  /** 阅后即焚: everything of the session but the automatically added terms. */
  | { type: 'wiped' };

export function redactionReducer(state: RedactionState, action: RedactionAction): RedactionState {
  switch (action.type) {
    case 'added':
      return action.docs.length === 0 ? state : putOnTop(state, action.docs);
    case 'blankAdded':
      return putOnTop(state, [
        { id: action.id, name: RDT.blankName(state.docs.length + 1), ext: 'txt', selected: true, content: '' },
      ]);
    case 'clipboardAdded':
      return putOnTop(state, [
        {
          id: action.id,
          name: RDT.clipboardName(state.docs.length + 1),
          ext: 'txt',
          selected: !hasClassificationWord(action.text),
          content: action.text,
        },
      ]);
    case 'samplesLoaded':
      return { ...state, docs: action.docs, activeDocId: action.docs[0]?.id ?? null, dismissedSecrets: {}, cleared: null };
    case 'removed':
      return removed(state, action.id);
    case 'queueCleared':
      return queueCleared(state);
    case 'clearUndone':
      if (state.cleared !== action.snapshot) return state;
      return { ...state, ...action.snapshot, cleared: null };
    case 'contentEdited':
      return contentEdited(state, action.id, action.content);
    case 'convertedToPlain':
      return patchDoc(state, action.id, ({ sourcePath: _dropped, ...d }) => ({ ...d, name: plainCopyName(d.name), ext: 'txt' }));
    case 'tickToggled':
      return patchDoc(state, action.id, (d) => ({ ...d, selected: !d.selected }));
    case 'allTicksToggled': {
      const all = state.docs.length > 0 && state.docs.every((d) => d.selected);
      return { ...state, docs: state.docs.map((d) => ({ ...d, selected: !all })) };
    }
    case 'docSelected':
      return { ...state, activeDocId: action.id, selectedMapping: null };
    case 'secretDismissed':
      return { ...state, dismissedSecrets: { ...state.dismissedSecrets, [action.id]: true } };
    case 'tokenSelected':
      return state.selectedMapping === action.mapping ? state : { ...state, selectedMapping: action.mapping };
    case 'replyArrived':
      return replyArrived(state, action.reply, action.docs);
    case 'resultsCleared':
      return resultsCleared(state);
    case 'entriesShown':
      return withLedger(state, ledgerGrown(state.ledger, action.docs));
    case 'tableImported':
      return withLedger(state, ledgerGrown(state.ledger, [], action.entries));
    case 'sessionTermAdded':
      if (state.sessionTerms.some((g) => g.primary === action.term)) return state;
      return {
        ...state,
        sessionTerms: [...state.sessionTerms, { primary: action.term, aliases: [], category: 'term', autoAdded: false }],
      };
    case 'sessionTermDropped':
      if (!state.sessionTerms.some((g) => g.primary === action.term)) return state;
      return { ...state, sessionTerms: state.sessionTerms.filter((g) => g.primary !== action.term) };
    case 'autoTermsAdded':
      if (action.texts.every((t) => state.autoDictTerms.has(t))) return state;
      return { ...state, autoDictTerms: new Set([...state.autoDictTerms, ...action.texts]) };
    case 'autoTermsSet':
      return state.autoDictTerms.size === 0 && action.texts.size === 0 ? state : { ...state, autoDictTerms: action.texts };
    case 'wiped':
      return { ...INITIAL_REDACTION, autoDictTerms: state.autoDictTerms };
  }
}

// ---- the actions' rules -------------------------------------------------------------------------------

function withLedger(state: RedactionState, ledger: SessionLedger): RedactionState {
  return ledger === state.ledger ? state : { ...state, ledger };
}

/** New documents go on top and the first becomes active; an undo of "清空" is no longer possible. */
function putOnTop(state: RedactionState, added: readonly RedactDoc[]): RedactionState {
  return { ...state, docs: [...added, ...state.docs], activeDocId: added[0].id, cleared: null };
}

function patchDoc(state: RedactionState, id: string, change: (d: RedactDoc) => RedactDoc): RedactionState {
  const i = state.docs.findIndex((d) => d.id === id);
  if (i < 0) return state;
  const docs = [...state.docs];
  docs[i] = change(docs[i]);
  return { ...state, docs };
}

function removed(state: RedactionState, id: string): RedactionState {
  const docs = state.docs.filter((d) => d.id !== id);
  if (docs.length === state.docs.length) return state;
  const activeDocId = state.activeDocId === id ? (docs[0]?.id ?? null) : state.activeDocId;
  return { ...state, docs, activeDocId };
}

function queueCleared(state: RedactionState): RedactionState {
  if (state.docs.length === 0) return state;
  const snapshot: ClearedQueue = {
    docs: state.docs,
    activeDocId: state.activeDocId,
    dismissedSecrets: state.dismissedSecrets,
  };
  return {
    ...resultsCleared(state),
    docs: [],
    activeDocId: null,
    selectedMapping: null,
    dismissedSecrets: {},
    cleared: snapshot,
  };
}

/** An edit shows the document's classification banner again while its markers remain. */
function contentEdited(state: RedactionState, id: string, content: string): RedactionState {
  const i = state.docs.findIndex((d) => d.id === id);
  if (i < 0) return state;
  let docs = state.docs;
  if (docs[i].content !== content) {
    const copy = [...docs];
    copy[i] = { ...docs[i], content };
    docs = copy;
  }
  const dismissed = state.dismissedSecrets;
  const dismissedSecrets = dismissed[id] === false ? dismissed : { ...dismissed, [id]: false };
  if (docs === state.docs && dismissedSecrets === dismissed) return state;
  return { ...state, docs, dismissedSecrets };
}

function resultsCleared(state: RedactionState): RedactionState {
  const empty =
    Object.keys(state.results).length === 0 &&
    state.discoveredTerms.length === 0 &&
    state.activeBackends.length === 0 &&
    state.modelWarnings.length === 0;
  if (empty) return state;
  return { ...state, results: {}, discoveredTerms: [], activeBackends: [], modelWarnings: [] };
}

/**
 * One accepted reply, one state change. Lists equal to the ones shown keep their identity, so the
 * views that show them (the badge, the warnings, the status bar's count) do not render again on
 * a keystroke that did not change them; so does a document's result when the reply repeats it,
 * and the ledger when the reply shows no entry it lacks.
 */
function replyArrived(
  state: RedactionState,
  reply: BatchRedactionOutput,
  docs: readonly Pick<RedactDoc, 'id' | 'name'>[],
): RedactionState {
  const results: Record<string, DocRedactionResult> = {};
  for (const r of reply.results ?? []) {
    const before = state.results[r.docId];
    results[r.docId] = before && sameResult(before, r) ? before : r;
  }
  return {
    ...state,
    results,
    ledger: ledgerGrown(state.ledger, shownByReply(reply, docs), reply.globalMappings ?? []),
    discoveredTerms: keepIfSame(state.discoveredTerms, reply.discoveredTerms ?? [], sameTerm),
    activeBackends: keepIfSame(state.activeBackends, reply.activeInferenceBackends ?? [], sameBackend),
    modelWarnings: keepIfSame(state.modelWarnings, reply.modelWarnings ?? [], Object.is),
  };
}

// ---- comparisons that keep identities ------------------------------------------------------------------

function keepIfSame<T>(before: readonly T[], after: readonly T[], same: (a: T, b: T) => boolean): readonly T[] {
  if (before.length !== after.length) return after;
  for (let i = 0; i < before.length; i++) if (!same(before[i], after[i])) return after;
  return before;
}

export function sameEntry(a: MappingEntry, b: MappingEntry): boolean {
  return (
    a.token === b.token && a.orig === b.orig && a.category === b.category && a.source === b.source && a.confidence === b.confidence
  );
}

function sameEntries(a: readonly MappingEntry[], b: readonly MappingEntry[]): boolean {
  return keepIfSame(a, b, sameEntry) === a;
}

const sameTerm = (a: DiscoveredTerm, b: DiscoveredTerm) => a.text === b.text && a.category === b.category;
const sameBackend = (a: ActiveModelBackendInfo, b: ActiveModelBackendInfo) =>
  a.modelId === b.modelId &&
  a.activeProvider === b.activeProvider &&
  a.fellBackToCpu === b.fellBackToCpu &&
  a.fallbackReason === b.fallbackReason;

/** The same text, segments and table: the reply repeats what the view already shows. */
function sameResult(a: DocRedactionResult, b: DocRedactionResult): boolean {
  return (
    a.redactedText === b.redactedText &&
    a.segments.length === b.segments.length &&
    sameEntries(a.mappings, b.mappings) &&
    keepIfSame(a.secretHits, b.secretHits, Object.is) === a.secretHits &&
    keepIfSame(a.discoveredTerms, b.discoveredTerms, sameTerm) === a.discoveredTerms &&
    a.layerStats.dictCount === b.layerStats.dictCount &&
    a.layerStats.regexCount === b.layerStats.regexCount &&
    a.layerStats.modelCount === b.layerStats.modelCount &&
    a.layerStats.lowConfidenceCount === b.layerStats.lowConfidenceCount &&
    sameTokenSegments(a, b)
  );
}

/** The same segments, piece by piece. */
function sameTokenSegments(a: DocRedactionResult, b: DocRedactionResult): boolean {
  for (let i = 0; i < a.segments.length; i++) {
    const x = a.segments[i];
    const y = b.segments[i];
    if (x.kind === 'plain' ? y.kind !== 'plain' || x.text !== y.text : y.kind !== 'token' || !sameEntry(x, y)) return false;
  }
  return true;
}

// ---- what views and handlers read ---------------------------------------------------------------------------

export function activeDoc(state: RedactionState): RedactDoc | null {
  return state.docs.find((d) => d.id === state.activeDocId) ?? null;
}

export function activeResult(state: RedactionState): DocRedactionResult | null {
  return state.activeDocId ? (state.results[state.activeDocId] ?? null) : null;
}

export function tickedCount(state: RedactionState): number {
  let n = 0;
  for (const d of state.docs) if (d.selected) n++;
  return n;
}
