// Keeps the redaction results current: every change of the queue or of what redaction depends on
// starts a new batch for the whole queue, with no debounce; it is posted once the frame showing the
// change has been drawn (ui/after_paint.ts). Entries that join the session's ledger from elsewhere
// (an imported mapping file, the quick sheet's redaction written back, an export's overtaken reply)
// start one too, so the preview shows what the ledger now makes of the queue; a reply's own entries
// joining it start none. Only the newest call's reply is applied; a reply that arrives after a
// newer call started is dropped before it is decoded, so the preview never steps back to an older
// text and typing never waits for an old reply.
//
// A plain object over the area's store: it watches the store itself, so a keystroke renders no
// component to start its redaction.
import * as api from '../bridge/commands';
import type { CallOptions } from '../bridge/transport';
import type { BatchRedactionOutput, DiscoveredTerm, RedactBatchRequest } from '../bridge/types';
import type { RedactDoc } from '../shared/constants';
import { mark } from '../bridge/perf_marks';
import { afterPaint } from '../ui/after_paint';
import type { AreaStore } from '../shared/area_store';
import { redactRequest, type RedactSettings } from './queue';
import type { RedactionAction, RedactionState } from './redaction_state';
import { shownByReply } from './session_ledger';

export interface LiveRedactionHooks {
  /** After an accepted reply: the security status is fetched afresh; called unless a newer call started. */
  securityStatus: (status: Awaited<ReturnType<typeof api.getSecurityStatus>>) => void;
  /** Writes newly discovered terms into the active pack (only when automatic adding is on). */
  autoAddTerms: (terms: DiscoveredTerm[]) => void;
}

export interface LiveRedaction {
  /** New settings: a new batch when any of them changed (compared by value). */
  configure(settings: RedactSettings, autoAddModelTerms: boolean): void;
  /** Redacts `docs` as the newest call and answers its reply (an export redacts afresh first). */
  redactNow(docs: readonly RedactDoc[]): Promise<BatchRedactionOutput>;
  /** Replies still on their way are dropped; the store is no longer watched. */
  dispose(): void;
}

type Send = (req: RedactBatchRequest, options: CallOptions) => Promise<BatchRedactionOutput>;

// Before the root has handed over what redaction depends on (start-up has not finished).
const NOT_READY = '页面尚未就绪，请稍后重试';

export function createLiveRedaction(
  store: AreaStore<RedactionState, RedactionAction>,
  hooks: () => LiveRedactionHooks,
  send: Send = api.redactBatch,
): LiveRedaction {
  let seq = 0;
  let settings: RedactSettings | null = null;
  let settingsKey = '';
  let autoAdd = false;
  // What the last batch was started for: a store change that leaves these alone starts none.
  let seen: Pick<RedactionState, 'docs' | 'sessionTerms' | 'autoDictTerms' | 'ledger'> | null = null;
  // True while an accepted reply is being applied: the ledger it grows is its own.
  let applying = false;

  const land = (out: BatchRedactionOutput, batchDocs: readonly RedactDoc[], isStale: () => boolean, exported: boolean) => {
    if (isStale()) {
      // An export writes this reply's tokens to files even when a newer call overtook it:
      // they join the session's ledger, so no later token stands for another original.
      if (exported) store.dispatch({ type: 'entriesShown', docs: shownByReply(out, batchDocs) });
      return;
    }
    const h = hooks();
    applying = true;
    try {
      store.dispatch({ type: 'replyArrived', reply: out, docs: batchDocs });
    } finally {
      applying = false;
    }
    mark('applied');
    api
      .getSecurityStatus()
      .then((s) => {
        if (!isStale()) hooks().securityStatus(s);
      })
      .catch(() => {});
    if (autoAdd && (out.discoveredTerms ?? []).length > 0) h.autoAddTerms(out.discoveredTerms);
  };

  /** The queue as it is now becomes the newest batch; it is posted once the frame is drawn. */
  const run = () => {
    const call = ++seq;
    const isStale = () => seq !== call;
    const state = store.get();
    seen = state;
    if (!settings) return;
    if (state.docs.length === 0) {
      store.dispatch({ type: 'resultsCleared' });
      return;
    }
    const req = redactRequest(state.docs, settings, state);
    mark('request-built');
    afterPaint(() => {
      send(req, { isStale })
        .then((out) => land(out, state.docs, isStale, false))
        .catch(() => {});
    });
  };

  /** An explicit batch (an export) is posted at once and answers its caller even when a newer one started. */
  const redactNow = (docs: readonly RedactDoc[]): Promise<BatchRedactionOutput> => {
    const call = ++seq;
    const isStale = () => seq !== call;
    seen = store.get();
    if (!settings) return Promise.reject(NOT_READY);
    const reply = send(redactRequest(docs, settings, seen), {});
    reply.then((out) => land(out, docs, isStale, true)).catch(() => {});
    return reply;
  };

  const unsubscribe = store.subscribe(() => {
    const s = store.get();
    if (applying) {
      seen = s;
      return;
    }
    if (
      seen &&
      s.docs === seen.docs &&
      s.sessionTerms === seen.sessionTerms &&
      s.autoDictTerms === seen.autoDictTerms &&
      s.ledger === seen.ledger
    ) {
      return;
    }
    run();
  });

  return {
    configure(next, autoAddModelTerms) {
      const key = JSON.stringify([next, autoAddModelTerms]);
      settings = next;
      autoAdd = autoAddModelTerms;
      if (key === settingsKey) return;
      settingsKey = key;
      run();
    },
    redactNow,
    dispose() {
      seq++;
      unsubscribe();
    },
  };
}
