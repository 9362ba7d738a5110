// The redaction queue and everything derived from redacting it, with the queue's handlers: adding
// documents (files, blank, clipboard, samples), removing, clearing with undo, editing, ticking,
// the rule switches and copying.
import { useCallback, useRef, useState } from 'react';
import * as api from '../../bridge/commands';
import { errorText } from '../../bridge/transport';
import type {
  ActiveModelBackendInfo,
  AppSettings,
  DictGroup,
  DiscoveredTerm,
  DocRedactionResult,
  LoadResult,
  MappingEntry,
  RuleConfig,
} from '../../bridge/types';
import { docsFromLoad, guardLine, hasClassificationWord, pasteDocId, plainCopyName } from '../../redact/queue';
import { sampleDocs, type RedactDoc } from '../../shared/constants';
import type { ShowToast } from '../../ui/toast';
import type { PrefsChain } from '../prefs_chain';
import type { MappingScope } from '../../restore/mapping_scope';

export interface ClearedQueue {
  docs: RedactDoc[];
  activeDocId: string | null;
  dismissedSecrets: Record<string, boolean>;
}

export type RuleKey = 'orgPerson' | 'contact' | 'amount' | 'tech' | 'sharedMapping';

export interface RedactionDeps {
  showToast: ShowToast;
  chain: PrefsChain;
  updatePrefs: (patch: Partial<AppSettings>) => Promise<void>;
}

export function useRedaction({ showToast, chain, updatePrefs }: RedactionDeps) {
  const [docs, setDocs] = useState<RedactDoc[]>([]);
  const [activeDocId, setActiveDocId] = useState<string | null>(null);
  const [resultsMap, setResultsMap] = useState<Record<string, DocRedactionResult>>({});
  const [globalMappings, setGlobalMappings] = useState<MappingEntry[]>([]);
  // Each document's own table from the same reply: with separate numbering a token of one document
  // is not the same token of the next.
  const [mappingScopes, setMappingScopes] = useState<MappingScope[]>([]);
  const tableImported = useRef(false);
  const [discoveredTerms, setDiscoveredTerms] = useState<DiscoveredTerm[]>([]);
  const [activeBackends, setActiveBackends] = useState<ActiveModelBackendInfo[]>([]);
  const [modelWarnings, setModelWarnings] = useState<string[]>([]);
  const [selectedMapping, setSelectedMapping] = useState<MappingEntry | null>(null);
  const [dismissedSecrets, setDismissedSecrets] = useState<Record<string, boolean>>({});
  const [clearedSnapshot, setClearedSnapshotState] = useState<ClearedQueue | null>(null);
  const [sessionTerms, setSessionTerms] = useState<DictGroup[]>([]);
  const [autoDictTerms, setAutoDictTerms] = useState<ReadonlySet<string>>(() => new Set());

  // Handlers read the newest values here: a toast's undo runs long after the render it came from.
  const live = useRef({ docs, activeDocId, dismissedSecrets, resultsMap, clearedSnapshot });
  live.current = { docs, activeDocId, dismissedSecrets, resultsMap, clearedSnapshot };
  const setClearedSnapshot = useCallback((s: ClearedQueue | null) => {
    live.current.clearedSnapshot = s;
    setClearedSnapshotState(s);
  }, []);
  // Two documents made in the same millisecond would share a "paste_" id.
  const lastMs = useRef(0);
  const nowMs = () => {
    lastMs.current = Math.max(Date.now(), lastMs.current + 1);
    return lastMs.current;
  };

  const putOnTop = useCallback(
    (added: RedactDoc[]) => {
      setClearedSnapshot(null);
      const next = [...added, ...live.current.docs];
      live.current.docs = next;
      setDocs(next);
      setActiveDocId(added[0].id);
    },
    [setClearedSnapshot],
  );

  const addLoaded = useCallback(
    (results: LoadResult[]) => {
      const loaded = docsFromLoad(results, nowMs());
      for (const e of loaded.errors) showToast(e);
      for (const w of loaded.warnings) showToast(w);
      if (loaded.docs.length === 0) return;
      putOnTop(loaded.docs);
      showToast(`已导入 ${loaded.docs.length} 份文档`);
    },
    [putOnTop, showToast],
  );

  const onAddFiles = useCallback(async () => {
    try {
      addLoaded(await api.pickAndLoadDocuments());
    } catch (e) {
      showToast(errorText(e));
    }
  }, [addLoaded, showToast]);

  const onAddBlankDoc = useCallback(() => {
    const k = live.current.docs.length + 1;
    putOnTop([{ id: pasteDocId(nowMs()), name: `剪贴板文本_${k}.txt`, ext: 'txt', selected: true, content: '' }]);
  }, [putOnTop]);

  const onPasteQuickRedact = useCallback(async () => {
    setClearedSnapshot(null);
    let text = '';
    try {
      text = (await api.readClipboardText()) ?? '';
    } catch {
      text = '';
    }
    const k = live.current.docs.length + 1;
    putOnTop([
      { id: pasteDocId(nowMs()), name: `剪贴板速脱_${k}.txt`, ext: 'txt', selected: !hasClassificationWord(text), content: text },
    ]);
    showToast(text.trim() ? '已读取剪贴板并完成实时脱敏' : '已新建空白速脱文档，请直接粘贴文本');
  }, [putOnTop, setClearedSnapshot, showToast]);

  const loadSamples = useCallback(() => {
    const samples = sampleDocs();
    live.current.docs = samples;
    setDocs(samples);
    setActiveDocId(samples[0].id);
  }, []);

  /** A redaction reply's tables; answers true when they took the place of an imported mapping file. */
  const takeReplyTable = useCallback((mappings: MappingEntry[], scopes: MappingScope[]) => {
    setGlobalMappings(mappings);
    setMappingScopes(scopes);
    const replaced = tableImported.current;
    tableImported.current = false;
    return replaced;
  }, []);

  /** A table read from a mapping file becomes the session's; it names no documents. */
  const importTable = useCallback((entries: MappingEntry[]) => {
    setGlobalMappings(entries);
    setMappingScopes([]);
    tableImported.current = true;
  }, []);

  const onLoadSampleDocs = useCallback(() => {
    setClearedSnapshot(null);
    loadSamples();
    setDismissedSecrets({});
    showToast(`已加载 ${live.current.docs.length} 份示例文档`);
  }, [loadSamples, setClearedSnapshot, showToast]);

  const onRemoveDoc = useCallback((id: string) => {
    const next = live.current.docs.filter((d) => d.id !== id);
    live.current.docs = next;
    setDocs(next);
    if (live.current.activeDocId === id) setActiveDocId(next[0]?.id ?? null);
  }, []);

  const emptyQueue = useCallback(() => {
    setDocs([]);
    setResultsMap({});
    setDiscoveredTerms([]);
    setActiveBackends([]);
    setModelWarnings([]);
    setActiveDocId(null);
    setSelectedMapping(null);
    setDismissedSecrets({});
  }, []);

  const onClearQueue = useCallback(() => {
    const { docs: cur, activeDocId: active, dismissedSecrets: dismissed } = live.current;
    if (cur.length === 0) return;
    const snap: ClearedQueue = { docs: cur, activeDocId: active, dismissedSecrets: dismissed };
    setClearedSnapshot(snap);
    live.current.docs = [];
    emptyQueue();
    showToast(`已清空 ${cur.length} 份待处理文档（已保留会话还原映射）`, {
      actionLabel: '撤销',
      durationMs: 5000,
      action: () => {
        // Anything added since the clear dropped the snapshot: undo then does nothing.
        if (live.current.clearedSnapshot !== snap) return;
        setClearedSnapshot(null);
        live.current.docs = snap.docs;
        setDocs(snap.docs);
        setActiveDocId(snap.activeDocId);
        setDismissedSecrets(snap.dismissedSecrets);
        showToast(`已恢复 ${snap.docs.length} 份待处理文档`);
      },
    });
  }, [emptyQueue, setClearedSnapshot, showToast]);

  const patchDoc = useCallback((id: string, patch: (d: RedactDoc) => RedactDoc) => {
    const next = live.current.docs.map((d) => (d.id === id ? patch(d) : d));
    live.current.docs = next;
    setDocs(next);
  }, []);

  const onUpdateDocContent = useCallback(
    (id: string, content: string) => {
      patchDoc(id, (d) => ({ ...d, content }));
      setDismissedSecrets((s) => ({ ...s, [id]: false }));
    },
    [patchDoc],
  );

  const onConvertOfficeToPlainText = useCallback(
    (id: string) => {
      patchDoc(id, ({ sourcePath: _dropped, ...d }) => ({ ...d, name: plainCopyName(d.name), ext: 'txt' }));
      showToast('已转为纯文本副本，现在可自由编辑（导出时将输出为 .txt 纯文本）');
    },
    [patchDoc, showToast],
  );

  const onToggleDocSelected = useCallback(
    (id: string) => patchDoc(id, (d) => ({ ...d, selected: !d.selected })),
    [patchDoc],
  );

  const onToggleSelectAll = useCallback(() => {
    const cur = live.current.docs;
    const all = cur.length > 0 && cur.every((d) => d.selected);
    const next = cur.map((d) => ({ ...d, selected: !all }));
    live.current.docs = next;
    setDocs(next);
  }, []);

  const onSelectDoc = useCallback((id: string) => {
    setActiveDocId(id);
    setSelectedMapping(null);
  }, []);

  const onDismissSecret = useCallback((id: string) => setDismissedSecrets((s) => ({ ...s, [id]: true })), []);

  const onToggleRule = useCallback(
    (key: RuleKey) => {
      const rules: RuleConfig = chain.current().rules;
      void updatePrefs({ rules: { ...rules, [key]: !rules[key] } });
    },
    [chain, updatePrefs],
  );

  const onToggleAppendGuard = useCallback((on: boolean) => void updatePrefs({ appendGuardPrompt: on }), [updatePrefs]);

  const onCopyRedacted = useCallback(() => {
    const id = live.current.activeDocId;
    const result = id ? live.current.resultsMap[id] : undefined;
    if (!result) return;
    const prefs = chain.current();
    const guard = prefs.appendGuardPrompt;
    api
      .writeClipboardText(result.redactedText + (guard ? guardLine(prefs.rules.placeholderStyle) : ''))
      .then(() => showToast(guard ? '已复制脱敏文本（附带防改写提示）' : '已复制脱敏文本'))
      .catch(() => {});
  }, [chain, showToast]);

  const onCopyOriginal = useCallback(() => {
    const doc = live.current.docs.find((d) => d.id === live.current.activeDocId);
    if (!doc) return;
    api
      .writeClipboardText(doc.content)
      .then(() => showToast('已复制当前文档原文'))
      .catch(() => {});
  }, [showToast]);

  /** Forgets every document, result and mapping of the session; `autoDictTerms` stays. */
  const wipe = useCallback(() => {
    setClearedSnapshot(null);
    live.current.docs = [];
    emptyQueue();
    setGlobalMappings([]);
    setMappingScopes([]);
    tableImported.current = false;
    setSessionTerms([]);
  }, [emptyQueue, setClearedSnapshot]);

  return {
    docs,
    activeDocId,
    resultsMap,
    setResultsMap,
    globalMappings,
    mappingScopes,
    takeReplyTable,
    importTable,
    discoveredTerms,
    setDiscoveredTerms,
    activeBackends,
    setActiveBackends,
    modelWarnings,
    setModelWarnings,
    selectedMapping,
    setSelectedMapping,
    dismissedSecrets,
    clearedSnapshot,
    sessionTerms,
    setSessionTerms,
    autoDictTerms,
    setAutoDictTerms,
    loadSamples,
    wipe,
    addLoaded,
    onAddFiles,
    onAddBlankDoc,
    onPasteQuickRedact,
    onLoadSampleDocs,
    onRemoveDoc,
    onClearQueue,
    onUpdateDocContent,
    onConvertOfficeToPlainText,
    onToggleDocSelected,
    onToggleSelectAll,
    onSelectDoc,
    onDismissSecret,
    onToggleRule,
    onToggleAppendGuard,
    onCopyRedacted,
    onCopyOriginal,
  };
}

export type Redaction = ReturnType<typeof useRedaction>;
