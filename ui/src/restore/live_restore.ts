// Keeps the restore results current: every change of the restore queue or of the session's
// ledger restores the whole queue again. Only the newest call's reply is applied; one that
// a newer call has made stale is dropped before it is decoded.
//
// A plain object over the area's store and the table's source: a keystroke renders no component
// to start its restore.
import * as api from '../bridge/commands';
import type { CallOptions } from '../bridge/transport';
import type { DocRestoreResult, RestoreDocRequest } from '../bridge/types';
import { mark } from '../bridge/perf_marks';
import { afterPaint } from '../ui/after_paint';
import type { AreaStore } from '../shared/area_store';
import { restoreRequests, type RestoreTable } from './restore_queue';
import type { RestoreAction, RestoreState } from './restore_state';

/** The session's ledger as it is now, and word of its changes. */
export interface TableSource {
  get(): RestoreTable;
  subscribe(listener: () => void): () => void;
}

export interface LiveRestore {
  dispose(): void;
}

type Send = (docs: RestoreDocRequest[], options: CallOptions) => Promise<DocRestoreResult[]>;

export function createLiveRestore(
  store: AreaStore<RestoreState, RestoreAction>,
  table: TableSource,
  send: Send = api.restoreBatch,
): LiveRestore {
  let seq = 0;
  let seenDocs = store.get().docs;
  let seenTable = table.get();

  const run = () => {
    const call = ++seq;
    const isStale = () => seq !== call;
    const { docs } = store.get();
    seenDocs = docs;
    seenTable = table.get();
    if (docs.length === 0) {
      store.dispatch({ type: 'resultsCleared' });
      return;
    }
    const requests = restoreRequests(docs, seenTable);
    mark('request-built');
    // Posted once the frame showing the change is drawn, as the live redaction's.
    afterPaint(() => {
      send(requests, { isStale })
        .then((list) => {
          if (isStale()) return;
          const results: Record<string, DocRestoreResult> = {};
          for (const r of list) results[r.docId] = r;
          store.dispatch({ type: 'replyArrived', results });
          mark('applied');
        })
        .catch(() => {});
    });
  };

  const onChange = () => {
    if (store.get().docs !== seenDocs || table.get() !== seenTable) run();
  };
  const stopStore = store.subscribe(onChange);
  const stopTable = table.subscribe(onChange);
  return {
    dispose() {
      seq++;
      stopStore();
      stopTable();
    },
  };
}
