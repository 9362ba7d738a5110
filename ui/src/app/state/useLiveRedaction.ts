// Keeps the redaction results current: every change of the queue or of what redaction depends on
// starts a new batch for the whole queue, with no debounce. Only the newest call's reply is applied;
// a reply that arrives after a newer call started is dropped entirely, so the preview never steps
// back to an older text and typing never waits for the back end.
import { useEffect, useRef } from 'react';
import * as api from '../../bridge/commands';
import type { DiscoveredTerm, SecurityStatus } from '../../bridge/types';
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
}

export function useLiveRedaction({ inputs, autoAddModelTerms, redaction, setSecurity, onAutoAddTerms }: LiveRedactionDeps) {
  const seq = useRef(0);
  const latest = useRef({ inputs, autoAddModelTerms, redaction, setSecurity, onAutoAddTerms });
  latest.current = { inputs, autoAddModelTerms, redaction, setSecurity, onAutoAddTerms };

  // Lists are compared by value: a new array with the same entries is no reason to redact again.
  const whitelistKey = JSON.stringify(inputs.whitelist);
  const rulesKey = JSON.stringify(inputs.rules);
  const modelsKey = modelIdentity(inputs.models);
  const modelSwitch = inputs.offlineModelEnabled && modelsKey !== '[]';

  useEffect(() => {
    const call = ++seq.current;
    const stale = () => seq.current !== call;
    const { inputs: i, redaction: r } = latest.current;
    if (i.docs.length === 0) {
      r.setResultsMap({});
      r.setDiscoveredTerms([]);
      r.setActiveBackends([]);
      r.setModelWarnings([]);
      return;
    }
    api
      .redactBatch(redactRequest(i))
      .then((out) => {
        if (stale()) return;
        const cur = latest.current;
        cur.redaction.setResultsMap(Object.fromEntries((out.results ?? []).map((res) => [res.docId, res])));
        cur.redaction.takeReplyTable(out.globalMappings ?? [], scopesFromReply(i.docs, out));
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
  }, [
    inputs.docs,
    whitelistKey,
    inputs.dictRaw,
    inputs.autoDictTerms,
    rulesKey,
    modelSwitch,
    modelsKey,
    inputs.computePreference,
    autoAddModelTerms,
    inputs.sessionTerms,
  ]);

  // Replies that arrive after the root has gone are stale as well.
  useEffect(
    () => () => {
      seq.current++;
    },
    [],
  );
}
