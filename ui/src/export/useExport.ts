// The export sheet's handlers, and the values the sheet keeps for as long as the window lives.
import { useCallback, useEffect, useRef, useState } from 'react';
import * as api from '../bridge/commands';
import { errorText } from '../bridge/transport';
import type { BatchRedactionOutput, DocumentMetadataSummary, MappingEntry } from '../bridge/types';
import type { RedactDoc } from '../shared/constants';
import type { ShowToast } from '../ui/toast';
import {
  exportRedactedRequest,
  metadataPaths,
  type ExportChoices,
  type MetadataListing,
} from './export_model';
import { ET } from './export_texts';
import { failureReport } from '../shared/load_report';

export interface ExportDeps {
  showToast: ShowToast;
  /** The redaction queue. */
  docs: readonly RedactDoc[];
  sheetOpen: boolean;
  closeSheet: () => void;
  /**
   * Redacts the queue afresh as the newest live-redaction call and answers its reply; the export is
   * built from it alone, so a document is never exported from its original text.
   */
  redactNow: (docs: readonly RedactDoc[]) => Promise<BatchRedactionOutput>;
  choices: () => ExportChoices;
  clearQueue: () => void;
  /** The session's ledger as it is now: the export's own reply has joined it when it answers. */
  ledger: () => readonly MappingEntry[];
}

const REPLY_MISMATCH = '脱敏结果与待导出文档不一致，未写入任何文件，请重试';

export function useExport(d: ExportDeps) {
  const { showToast } = d;
  const [withQmap, setWithQmap] = useState(true);
  const [password, setPassword] = useState('');
  const [busy, setBusy] = useState(false);
  const busyRef = useRef(false);
  // The summaries and whether they are in, changed together.
  const [metadata, setMetadata] = useState<{ summaries: DocumentMetadataSummary[]; listing: MetadataListing }>({
    summaries: [],
    listing: { state: 'listed' },
  });

  // Metadata listing while the sheet is open: only the newest listing's answer is kept, and none
  // that arrives after the sheet closed.
  const listing = useRef(0);
  const paths = metadataPaths(d.docs);
  const pathsKey = JSON.stringify(paths);
  useEffect(() => {
    const call = ++listing.current;
    if (!d.sheetOpen) return;
    if (paths.length === 0) {
      setMetadata({ summaries: [], listing: { state: 'listed' } });
      return;
    }
    setMetadata({ summaries: [], listing: { state: 'pending' } });
    api
      .inspectDocumentsMetadata(paths.map((p) => ({ ext: 'docx', sourcePath: p })))
      .then((list) => {
        if (call === listing.current) setMetadata({ summaries: list, listing: { state: 'listed' } });
      })
      .catch((e) => {
        // A listing that did not answer calls no file clean. (A file the back end could not
        // read comes back in the answer, with its own error.)
        if (call === listing.current) {
          setMetadata({ summaries: [], listing: { state: 'failed', text: errorText(e) } });
        }
      });
    // The paths are compared by value: a new queue array with the same ticked files lists nothing anew.
  }, [d.sheetOpen, pathsKey]);

  const live = useRef(d);
  live.current = d;

  const confirmExport = useCallback(
    async (qmap: boolean, pass: string) => {
      if (busyRef.current) return;
      busyRef.current = true;
      setBusy(true);
      try {
        const { docs, redactNow, choices, clearQueue, ledger } = live.current;
        const reply = await redactNow(docs);
        const req = exportRedactedRequest(docs, reply, choices());
        if (!req) return showToast(REPLY_MISMATCH, { failure: true });
        const out = await api.exportRedacted(req);
        const written = ET.exported(out.exportedPaths.length, out.outputDir);
        // The mapping file holds every entry of the session, so it restores whatever text of
        // the session comes back, the files just written included.
        if (qmap && pass) {
          try {
            await api.exportQmap([...ledger()], pass, false);
          } catch (e) {
            // The documents are written all the same: saying only the key's error would hide them.
            return showToast(ET.qmapFailedAfterExport(written, errorText(e)), { failure: true });
          }
        }
        live.current.closeSheet();
        showToast(written, { actionLabel: ET.clearQueue, action: clearQueue, durationMs: 5000 });
      } catch (e) {
        // The back end names each file it could not write, one a line.
        const report = failureReport(errorText(e));
        showToast(report.message, report.options);
      } finally {
        busyRef.current = false;
        setBusy(false);
      }
    },
    [showToast],
  );

  /** The session wipe also forgets the password typed for the mapping file. */
  const wipe = useCallback(() => setPassword(''), []);

  return {
    withQmap,
    setWithQmap,
    password,
    setPassword,
    busy,
    metadataSummaries: metadata.summaries,
    metadataListing: metadata.listing,
    confirmExport,
    wipe,
  };
}

export type Export = ReturnType<typeof useExport>;
