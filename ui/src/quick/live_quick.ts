// The quick sheet's live preview: rerun whenever the sheet opens or closes, the mode or the input
// changes, or what the redaction or the restore of its mode depends on changes. Only the newest
// run's reply is used, none that arrives after the sheet closed, and one that a newer run has made
// stale is dropped before it is decoded.
import * as api from '../bridge/commands';
import type { CallOptions } from '../bridge/transport';
import type { BatchRedactionOutput, DocRestoreResult, RedactBatchRequest, RestoreDocRequest } from '../bridge/types';
import type { AreaStore } from '../shared/area_store';
import { afterPaint } from '../ui/after_paint';
import { redactRequest, type RedactSettings } from '../redact/queue';
import type { RedactionAction, RedactionState } from '../redact/redaction_state';
import { QUICK_DOC_ID, QUICK_DOC_NAME, QUICK_RESTORE_ID, quickRestoreMappings } from './quick_clip';
import type { QuickAction, QuickState } from './quick_state';

export interface LiveQuick {
  /** New redaction settings: a new preview when they changed (compared by value). */
  configure(settings: RedactSettings): void;
  /** Settles when the newest preview run has ended (answered, failed or dropped). */
  settled(): Promise<void>;
  dispose(): void;
}

export interface QuickSend {
  redact(req: RedactBatchRequest, options: CallOptions): Promise<BatchRedactionOutput>;
  restore(docs: RestoreDocRequest[], options: CallOptions): Promise<DocRestoreResult[]>;
}

const BRIDGE: QuickSend = { redact: api.redactBatch, restore: api.restoreBatch };

export function createLiveQuick(
  store: AreaStore<QuickState, QuickAction>,
  redaction: AreaStore<RedactionState, RedactionAction>,
  send: QuickSend = BRIDGE,
): LiveQuick {
  let seq = 0;
  let settings: RedactSettings | null = null;
  let settingsKey = '';
  let inFlight: Promise<void> = Promise.resolve();
  let seen: readonly unknown[] = [];

  // What the current mode's preview is made of; a change of anything else starts no run.
  const inputs = (): readonly unknown[] => {
    const q = store.get();
    const r = redaction.get();
    if (!q.open || q.text === '') return [q.open, q.text];
    return q.mode === 'redact'
      ? [q.open, q.mode, q.text, settingsKey, r.sessionTerms, r.autoDictTerms, r.ledger]
      : [q.open, q.mode, q.text, r.ledger.mappings, q.cachedMappings];
  };

  const run = () => {
    const call = ++seq;
    const isStale = () => seq !== call;
    const current = () => !isStale() && store.get().open;
    const q = store.get();
    const r = redaction.get();
    if (!q.open || q.text === '' || !settings) {
      inFlight = Promise.resolve();
      store.dispatch({ type: 'previewsCleared' });
      return;
    }
    const text = q.text;
    const post = async () => {
      try {
        if (q.mode === 'redact') {
          // The session's entries go along, so a text redacted in the queue is redacted here too,
          // with the token the queue showed for it.
          const req = redactRequest([{ id: QUICK_DOC_ID, name: QUICK_DOC_NAME, content: text }], settings!, r);
          const out = await send.redact(req, { isStale });
          if (current()) store.dispatch({ type: 'redactPreviewArrived', text, result: out?.results?.[0] ?? null });
        } else {
          const mappings = quickRestoreMappings(r.ledger.mappings, q.cachedMappings);
          const out = await send.restore([{ docId: QUICK_RESTORE_ID, aiText: text, mappings, fuzzyConfirmed: true }], {
            isStale,
          });
          if (current()) store.dispatch({ type: 'restorePreviewArrived', text, result: out?.[0] ?? null });
        }
      } catch {
        // A failed preview keeps the one shown; nothing is said.
      }
    };
    // Posted once the frame showing the change is drawn, as the live redaction's.
    inFlight = new Promise<void>((done) => afterPaint(() => void post().then(done)));
  };

  const onChange = () => {
    const next = inputs();
    if (next.length === seen.length && next.every((v, i) => v === seen[i])) return;
    seen = next;
    run();
  };
  const stopQuick = store.subscribe(onChange);
  const stopRedaction = redaction.subscribe(onChange);

  return {
    configure(next) {
      settings = next;
      const key = JSON.stringify(next);
      if (key === settingsKey) return;
      settingsKey = key;
      onChange();
    },
    settled: () => inFlight,
    dispose() {
      seq++;
      stopQuick();
      stopRedaction();
    },
  };
}
