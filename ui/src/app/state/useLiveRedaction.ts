// Keeps the redaction results current: every change of the queue or of what redaction depends on
// starts a new batch for the whole queue, with no debounce. Only the newest call's reply is applied;
// a reply that arrives after a newer call started is dropped entirely, so the preview never steps
// back to an older text and typing never waits for the back end.
import { useCallback, useEffect, useRef } from 'react';
import * as api from '../../bridge/commands';
import type { BatchRedactionOutput, DiscoveredTerm, SecurityStatus } from '../../bridge/types';
import type { RedactDoc } from '../../shared/constants';
import { modelIdentity, redactRequest, type RedactInputs } from '../../redact/queue';
import { scopesFromReply } from '../../restore/mapping_scope';
import type { Redaction } from './useRedaction';

export interface LiveRedactionDeps {
  inputs: RedactInputs;
  autoAddModelTerms: boolean;
  redaction: Pick<
    Redaction,
    'setResultsMap' | 'takeReplyTable' | 'setDiscoveredTerms' | 'setActiveBackends' | 'setModelWarnings'
  >;
  setSecurity: (s: SecurityStatus) => void;
  /** Writes newly discovered terms into the active pack (only when automatic adding is on). */
  onAutoAddTerms: (terms: DiscoveredTerm[]) => void;
  /** A reply's table took the place of one imported from a mapping file. */
  onImportedTableReplaced: () => void;
}

export function useLiveRedaction(deps: LiveRedactionDeps) {
  const { inputs } = deps;
  const seq = useRef(0);
  const latest = useRef(deps);
  latest.current = deps;

  // Lists are compared by value: a new array with the same entries is no reason to redact again.
  const whitelistKey = JSON.stringify(inputs.whitelist);
  const rulesKey = JSON.stringify(inputs.rules);
  const modelsKey = modelIdentity(inputs.models);
  const modelSwitch = inputs.offlineModelEnabled && modelsKey !== '[]';

  // One batch for the queue as the newest call; its reply is applied only while no newer call has
  // started. `docs` asks for that queue explicitly (an export redacts afresh before it writes).
  const runBatch = useCallback((docs?: readonly RedactDoc[]): Promise<BatchRedactionOutput> | null => {
    const call = ++seq.current;
    const stale = () => seq.current !== call;
    const { inputs: current, redaction: r } = latest.current;
    const i = docs ? { ...current, docs } : current;
    if (i.docs.length === 0 && !docs) {
      r.setResultsMap({});
      r.setDiscoveredTerms([]);
      r.setActiveBackends([]);
      r.setModelWarnings([]);
      return null;
    }
    const reply = api.redactBatch(redactRequest(i));
    reply
      .then((out) => {
        if (stale()) return;
        const cur = latest.current;
        cur.redaction.setResultsMap(Object.fromEntries((out.results ?? []).map((res) => [res.docId, res])));
        if (cur.redaction.takeReplyTable(out.globalMappings ?? [], scopesFromReply(i.docs, out))) {
          cur.onImportedTableReplaced();
        }
        cur.redaction.setDiscoveredTerms(out.discoveredTerms ?? []);
        cur.redaction.setActiveBackends(out.activeInferenceBackends ?? []);
        cur.redaction.setModelWarnings(out.modelWarnings ?? []);
        api
          .getSecurityStatus()
          .then((s) => {
            if (!stale()) latest.current.setSecurity(s);
          })
          .catch(() => {});
        if (cur.autoAddModelTerms && (out.discoveredTerms ?? []).length > 0) cur.onAutoAddTerms(out.discoveredTerms);
      })
      .catch(() => {});
    return reply;
  }, []);

  useEffect(() => {
    void runBatch();
  }, [
    inputs.docs,
    whitelistKey,
    inputs.dictRaw,
    inputs.autoDictTerms,
    rulesKey,
    modelSwitch,
    modelsKey,
    inputs.computePreference,
    deps.autoAddModelTerms,
    inputs.sessionTerms,
  ]);

  // Replies that arrive after the root has gone are stale as well.
  useEffect(
    () => () => {
      seq.current++;
    },
    [],
  );

  const redactNow = useCallback(
    (docs: readonly RedactDoc[]) => runBatch(docs) as Promise<BatchRedactionOutput>,
    [runBatch],
  );
  return { redactNow };
}
