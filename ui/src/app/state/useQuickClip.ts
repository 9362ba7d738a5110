// The quick clipboard sheet: open state, mode, text and its last results.
import { useCallback, useState } from 'react';
import * as api from '../../bridge/commands';
import type { DocRedactionResult, DocRestoreResult, MappingEntry, QuickClipMode } from '../../bridge/types';
import { useBridgeEvent } from './bridge_event';

export interface QuickClipState {
  open: boolean;
  mode: QuickClipMode;
  text: string;
  redactResult: DocRedactionResult | null;
  restoreResult: DocRestoreResult | null;
  cachedMappings: MappingEntry[];
}

export function useQuickClip() {
  const [quickClip, setQuickClip] = useState<QuickClipState>({
    open: false,
    mode: 'redact',
    text: '',
    redactResult: null,
    restoreResult: null,
    cachedMappings: [],
  });
  const openQuickClip = useCallback((mode: QuickClipMode) => {
    setQuickClip((q) => ({ ...q, open: true, mode }));
  }, []);
  const closeQuickClip = useCallback(() => setQuickClip((q) => ({ ...q, open: false })), []);
  const wipe = useCallback(() => setQuickClip((q) => ({ ...q, cachedMappings: [] })), []);
  useBridgeEvent(api.onQuickClipboardAction, openQuickClip);
  return { quickClip, setQuickClip, openQuickClip, closeQuickClip, wipe };
}

export type QuickClip = ReturnType<typeof useQuickClip>;
