// The redaction queue and everything derived from redacting it.
import { useCallback, useRef, useState } from 'react';
import type { ActiveModelBackendInfo, DictGroup, DiscoveredTerm, DocRedactionResult, MappingEntry } from '../../bridge/types';
import { sampleDocs, type RedactDoc } from '../../shared/constants';
import type { MappingScope } from '../../restore/mapping_scope';

export function useRedaction() {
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
  const [clearedSnapshot, setClearedSnapshot] = useState<unknown>(null);
  const [sessionTerms, setSessionTerms] = useState<DictGroup[]>([]);
  const [autoDictTerms, setAutoDictTerms] = useState<Set<string>>(() => new Set());

  const loadSamples = useCallback(() => {
    const samples = sampleDocs();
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

  /** Forgets every document, result and mapping of the session. */
  const wipe = useCallback(() => {
    setClearedSnapshot(null);
    setDocs([]);
    setGlobalMappings([]);
    setMappingScopes([]);
    tableImported.current = false;
    setResultsMap({});
    setDiscoveredTerms([]);
    setActiveBackends([]);
    setModelWarnings([]);
    setActiveDocId(null);
    setSelectedMapping(null);
    setDismissedSecrets({});
    setSessionTerms([]);
  }, []);

  return {
    docs,
    setDocs,
    activeDocId,
    setActiveDocId,
    resultsMap,
    setResultsMap,
    globalMappings,
    setGlobalMappings,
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
    setDismissedSecrets,
    clearedSnapshot,
    setClearedSnapshot,
    sessionTerms,
    setSessionTerms,
    autoDictTerms,
    setAutoDictTerms,
    loadSamples,
    wipe,
  };
}

export type Redaction = ReturnType<typeof useRedaction>;
