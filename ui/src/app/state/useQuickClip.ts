// The quick clipboard sheet's state and flows: opening on the clipboard text, the live preview
// (newest reply wins), writing the result back, re-reading the clipboard, and the cache of the
// last quick redaction's mappings that a later restore uses.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import * as api from '../../bridge/commands';
import type {
  DocRedactionResult,
  DocRestoreResult,
  MappingEntry,
  PlaceholderStyle,
  QuickClipMode,
  RedactBatchRequest,
} from '../../bridge/types';
import {
  QUICK_DOC_ID,
  QUICK_DOC_NAME,
  QUICK_RESTORE_ID,
  QUICK_TEXTS,
  conflictingTokens,
  quickRestoreMappings,
  redactedClipboardText,
} from '../../quick/quick_clip';
import type { ShowToast } from '../../ui/toast';
import { useBridgeEvent } from './bridge_event';

export interface QuickClipState {
  open: boolean;
  mode: QuickClipMode;
  text: string;
  redactResult: DocRedactionResult | null;
  restoreResult: DocRestoreResult | null;
  cachedMappings: MappingEntry[];
}

export interface QuickClipInputs {
  /** Everything of a workspace redaction request except its documents. */
  redactFields: Omit<RedactBatchRequest, 'docs'>;
  globalMappings: readonly MappingEntry[];
  appendGuardPrompt: boolean;
  placeholderStyle: PlaceholderStyle;
  showToast: ShowToast;
  /** While the first-start gate is up nothing else works: quick actions are dropped. */
  gateDue: boolean;
}

/** A preview and the input it was made from: only a preview of the current input is written back. */
interface Preview {
  mode: QuickClipMode;
  text: string;
  redact: DocRedactionResult | null;
  restore: DocRestoreResult | null;
}

const CLOSED: QuickClipState = {
  open: false,
  mode: 'redact',
  text: '',
  redactResult: null,
  restoreResult: null,
  cachedMappings: [],
};

export function useQuickClip({ redactFields, globalMappings, appendGuardPrompt, placeholderStyle, showToast, gateDue }: QuickClipInputs) {
  const [state, setState] = useState<QuickClipState>(CLOSED);
  const live = useRef(state);
  live.current = state;
  const preview = useRef<Preview | null>(null);
  const inFlight = useRef<Promise<void>>(Promise.resolve());
  const runSeq = useRef(0);
  const writing = useRef(false);
  // Which opening the clipboard read belongs to, and whether the user has typed since: a read that
  // comes back late must not refill a box the user has cleared or edited meanwhile.
  const opening = useRef({ edited: false });
  const gate = useRef(gateDue);
  gate.current = gateDue;

  const restoreMappings = useMemo(
    () => quickRestoreMappings(globalMappings, state.cachedMappings),
    [globalMappings, state.cachedMappings],
  );
  const conflicts = useMemo(
    () => conflictingTokens(globalMappings, state.cachedMappings).length,
    [globalMappings, state.cachedMappings],
  );

  // The request of the current run as text: the preview reruns whenever any input of it changes,
  // whatever the identity of the objects the root hands in.
  const { open, mode, text } = state;
  const request = useMemo(() => {
    if (!open || text === '') return null;
    if (mode === 'redact') {
      const req: RedactBatchRequest = { ...redactFields, docs: [{ id: QUICK_DOC_ID, name: QUICK_DOC_NAME, content: text }] };
      return JSON.stringify({ mode, req });
    }
    return JSON.stringify({
      mode,
      docs: [{ docId: QUICK_RESTORE_ID, aiText: text, mappings: restoreMappings, fuzzyConfirmed: true }],
    });
  }, [open, mode, text, redactFields, restoreMappings]);

  useEffect(() => {
    const seq = ++runSeq.current;
    if (request === null) {
      preview.current = null;
      inFlight.current = Promise.resolve();
      setState((s) => (s.redactResult || s.restoreResult ? { ...s, redactResult: null, restoreResult: null } : s));
      return;
    }
    const parsed = JSON.parse(request);
    const forText: string = parsed.mode === 'redact' ? parsed.req.docs[0].content : parsed.docs[0].aiText;
    const current = () => seq === runSeq.current && live.current.open;
    inFlight.current = (async () => {
      try {
        if (parsed.mode === 'redact') {
          const out = await api.redactBatch(parsed.req);
          if (!current()) return;
          const result = out?.results?.[0] ?? null;
          preview.current = { mode: 'redact', text: forText, redact: result, restore: null };
          setState((s) => ({ ...s, redactResult: result }));
        } else {
          const out = await api.restoreBatch(parsed.docs);
          if (!current()) return;
          const result = out?.[0] ?? null;
          preview.current = { mode: 'restore', text: forText, redact: null, restore: result };
          setState((s) => ({ ...s, restoreResult: result }));
        }
      } catch {
        // A failed preview keeps the one shown; nothing is said.
      }
    })();
  }, [request]);

  const openIn = useCallback(async (next: QuickClipMode) => {
    if (gate.current) return;
    setState((s) => ({ ...s, open: true, mode: next }));
    const mine = { edited: false };
    opening.current = mine;
    let read = '';
    try {
      read = (await api.readClipboardText()) ?? '';
    } catch {
      read = '';
    }
    if (read === '' || opening.current !== mine || mine.edited) return;
    setState((s) => (s.open && s.text === '' ? { ...s, text: read } : s));
  }, []);

  // From the tray menu and the global shortcut.
  useBridgeEvent(api.onQuickClipboardAction, (mode) => void openIn(mode));

  const close = useCallback(() => setState((s) => ({ ...s, open: false })), []);
  const setMode = useCallback((next: QuickClipMode) => setState((s) => ({ ...s, mode: next })), []);
  const setText = useCallback((next: string) => {
    opening.current.edited = true;
    setState((s) => ({ ...s, text: next }));
  }, []);
  const clearCache = useCallback(() => setState((s) => ({ ...s, cachedMappings: [] })), []);

  const reread = useCallback(async () => {
    let read: string;
    try {
      read = (await api.readClipboardText()) ?? '';
    } catch {
      return;
    }
    setState((s) => ({ ...s, text: read }));
    showToast(read === '' ? QUICK_TEXTS.rereadEmpty : QUICK_TEXTS.reread);
  }, [showToast]);

  const writeBack = useCallback(async () => {
    if (writing.current || live.current.text.trim() === '') return;
    writing.current = true;
    try {
      // A preview still on its way belongs to newer input than the one shown: wait for it, and
      // never write a preview made from other text than the input as it is now.
      await inFlight.current;
      const { mode: m, text: t } = live.current;
      const p = preview.current;
      if (!p || p.mode !== m || p.text !== t) return;
      if (m === 'redact' && p.redact) {
        const result = p.redact;
        await api.writeClipboardText(redactedClipboardText(result.redactedText, appendGuardPrompt, placeholderStyle));
        setState((s) => ({
          ...s,
          open: false,
          cachedMappings: result.mappings.length > 0 ? result.mappings : s.cachedMappings,
        }));
        showToast(QUICK_TEXTS.redactWritten(result.mappings.length));
      } else if (m === 'restore' && p.restore) {
        const result = p.restore;
        await api.writeClipboardText(result.restoredText);
        setState((s) => ({ ...s, open: false }));
        showToast(QUICK_TEXTS.restoreWritten(result.exactCount));
      }
    } catch {
      // A failed write leaves the sheet open as it was.
    } finally {
      writing.current = false;
    }
  }, [appendGuardPrompt, placeholderStyle, showToast]);

  return {
    quickClip: state,
    restoreCount: restoreMappings.length,
    conflicts,
    openQuickClip: openIn,
    closeQuickClip: close,
    setQuickMode: setMode,
    setQuickText: setText,
    rereadClipboard: reread,
    writeBackQuick: writeBack,
    wipe: clearCache,
  };
}

export type QuickClip = ReturnType<typeof useQuickClip>;
