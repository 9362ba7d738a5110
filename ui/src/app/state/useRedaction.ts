// The redaction queue and everything derived from redacting it.
import { useCallback, useState } from 'react';
import type { ActiveModelBackendInfo, DictGroup, DiscoveredTerm, DocRedactionResult, MappingEntry } from '../../bridge/types';
import { sampleDocs, type RedactDoc } from '../../shared/constants';

export function useRedaction() {
  const [docs, setDocs] = useState<RedactDoc[]>([]);
  const [activeDocId, setActiveDocId] = useState<string | null>(null);
  const [resultsMap, setResultsMap] = useState<Record<string, DocRedactionResult>>({});
  const [globalMappings, setGlobalMappings] = useState<MappingEntry[]>([]);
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

  /** Forgets every document, result and mapping of the session. */
  const wipe = useCallback(() => {
    setClearedSnapshot(null);
    setDocs([]);
    setGlobalMappings([]);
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
