// The quick clipboard sheet's area: its store (the pure reducer of quick/quick_state.ts), the live
// preview over it and over the redaction area, and the flows with effects — opening on the
// clipboard text, writing the result back, re-reading the clipboard. The root creates the area
// once (`useQuickArea`) and hands it to `QuickProvider`; the sheet reads what it shows through
// `useQuick(select)` and acts through `useQuickActions()`.
import { createContext, createElement, useContext, useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import * as api from '../bridge/commands';
import type { PlaceholderStyle, QuickClipMode } from '../bridge/types';
import { createLiveQuick, type LiveQuick } from './live_quick';
import {
  QUICK_DOC_ID,
  QUICK_DOC_NAME,
  QUICK_TEXTS,
  conflictingTokens,
  quickRestoreMappings,
  redactedClipboardText,
} from './quick_clip';
import { INITIAL_QUICK, quickReducer, type QuickAction, type QuickState } from './quick_state';
import type { RedactSettings } from '../redact/queue';
import type { ShowToast } from '../ui/toast';
import { createAreaStore, useAreaSelector, type AreaStore } from '../shared/area_store';
import { useBridgeEvent } from '../shared/bridge_event';
import type { RedactionStore } from '../redact/useRedaction';

export type QuickStore = AreaStore<QuickState, QuickAction>;

export interface QuickDeps {
  appendGuardPrompt: boolean;
  placeholderStyle: PlaceholderStyle;
  showToast: ShowToast;
  /** While the first-start gate is up nothing else works: quick actions are dropped. */
  gateDue: boolean;
}

/** The sheet's flows; every one keeps its identity for the life of the window. */
export interface QuickActions {
  openQuickClip(mode: QuickClipMode): Promise<void>;
  closeQuickClip(): void;
  setQuickMode(mode: QuickClipMode): void;
  setQuickText(text: string): void;
  rereadClipboard(): Promise<void>;
  writeBackQuick(): Promise<void>;
  /** 阅后即焚: the cache of the last quick redaction goes. */
  wipe(): void;
}

export interface QuickArea {
  store: QuickStore;
  redaction: RedactionStore;
  live: LiveQuick;
  actions: QuickActions;
}

function quickActions(
  store: QuickStore,
  redaction: RedactionStore,
  live: LiveQuick,
  deps: () => QuickDeps,
): QuickActions {
  const dispatch = (a: QuickAction) => store.dispatch(a);
  // Which opening the clipboard read belongs to, and whether the user has typed since: a read that
  // comes back late must not refill a box the user has cleared or edited meanwhile.
  let opening = { edited: false };
  let writing = false;
  return {
    async openQuickClip(mode) {
      if (deps().gateDue) return;
      dispatch({ type: 'opened', mode });
      const mine = { edited: false };
      opening = mine;
      let read = '';
      try {
        read = (await api.readClipboardText()) ?? '';
      } catch {
        read = '';
      }
      if (opening !== mine || mine.edited) return;
      dispatch({ type: 'clipboardRead', text: read });
    },
    closeQuickClip: () => dispatch({ type: 'closed' }),
    setQuickMode: (mode) => dispatch({ type: 'modeChosen', mode }),
    setQuickText(text) {
      opening.edited = true;
      dispatch({ type: 'textEdited', text });
    },
    async rereadClipboard() {
      let read: string;
      try {
        read = (await api.readClipboardText()) ?? '';
      } catch {
        return;
      }
      dispatch({ type: 'reread', text: read });
      deps().showToast(read === '' ? QUICK_TEXTS.rereadEmpty : QUICK_TEXTS.reread);
    },
    async writeBackQuick() {
      if (writing || store.get().text.trim() === '') return;
      writing = true;
      try {
        // A preview still on its way belongs to newer input than the one shown: wait for it, and
        // never write a preview made from other text than the input as it is now.
        await live.settled();
        const q = store.get();
        if (!q.madeFrom || q.madeFrom.mode !== q.mode || q.madeFrom.text !== q.text) return;
        const { appendGuardPrompt, placeholderStyle, showToast } = deps();
        if (q.mode === 'redact' && q.redactResult) {
          const result = q.redactResult;
          await api.writeClipboardText(redactedClipboardText(result.redactedText, appendGuardPrompt, placeholderStyle));
          dispatch({ type: 'writtenBack', mappings: result.mappings });
          // The text left the window: its tokens join the session's, and no later token of the
          // queue stands for another original.
          redaction.dispatch({
            type: 'entriesShown',
            docs: [{ id: QUICK_DOC_ID, name: QUICK_DOC_NAME, mappings: result.mappings }],
          });
          showToast(QUICK_TEXTS.redactWritten(result.mappings.length));
        } else if (q.mode === 'restore' && q.restoreResult) {
          const result = q.restoreResult;
          await api.writeClipboardText(result.restoredText);
          dispatch({ type: 'writtenBack', mappings: [] });
          showToast(QUICK_TEXTS.restoreWritten(result.exactCount));
        }
      } catch {
        // A failed write leaves the sheet open as it was.
      } finally {
        writing = false;
      }
    },
    wipe: () => dispatch({ type: 'cacheWiped' }),
  };
}

/** The area for the life of the root; its previews redact with the redaction area's session terms and ledger. */
export function useQuickArea(redaction: RedactionStore, deps: QuickDeps): QuickArea {
  const latest = useRef(deps);
  latest.current = deps;
  const [area] = useState<QuickArea>(() => {
    const store = createAreaStore(quickReducer, INITIAL_QUICK);
    const live = createLiveQuick(store, redaction);
    return { store, redaction, live, actions: quickActions(store, redaction, live, () => latest.current) };
  });
  useEffect(() => () => area.live.dispose(), [area]);
  // From the tray menu and the global shortcut.
  useBridgeEvent(api.onQuickClipboardAction, (mode) => void area.actions.openQuickClip(mode));
  return area;
}

const AreaContext = createContext<QuickArea | null>(null);

export function QuickProvider({ area, settings, children }: { area: QuickArea; settings: RedactSettings; children?: ReactNode }) {
  useEffect(() => area.live.configure(settings), [area, settings]);
  return createElement(AreaContext.Provider, { value: area }, children);
}

function useArea(): QuickArea {
  const area = useContext(AreaContext);
  if (!area) throw new Error('useQuick outside QuickProvider');
  return area;
}

/** The part of the sheet's state it shows; it renders again only when that part changes. */
export function useQuick<T>(select: (s: QuickState) => T, equal?: (a: T, b: T) => boolean): T {
  return useAreaSelector(useArea().store, select, equal);
}

export function useQuickActions(): QuickActions {
  return useArea().actions;
}

/** The restore's mappings as the sheet counts them: how many, and how many the two tables disagree on. */
export function useQuickMappings(): { count: number; conflicts: number } {
  const { store, redaction } = useArea();
  const cache = useAreaSelector(store, (s) => s.cachedMappings);
  const session = useAreaSelector(redaction, (s) => s.ledger.mappings);
  return useMemo(
    () => ({ count: quickRestoreMappings(session, cache).length, conflicts: conflictingTokens(session, cache).length }),
    [session, cache],
  );
}
