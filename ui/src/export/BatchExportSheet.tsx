// 批量脱敏导出: the ticked documents as redacted files, their hidden metadata, and optionally the
// session's mapping file in the same step.
import type { DocRedactionResult, DocumentMetadataSummary } from '../bridge/types';
import type { RedactDoc } from '../shared/constants';
import { Sheet } from '../ui/sheet';
import { exportName, isOfficeExt, metadataLines, skippedSecretDocs, type MetadataListing } from './export_model';
import { ET } from './export_texts';
import '../styles/export.css';

export interface BatchExportSheetProps {
  open: boolean;
  docs: readonly RedactDoc[];
  resultsMap: Readonly<Record<string, DocRedactionResult>>;
  scrubOfficeMetadata: boolean;
  metadataSummaries: readonly DocumentMetadataSummary[];
  /**
   * Whether the summaries are in: pending or failed, the box says so instead of "none found"; a
   * summary with an `error` is a file that could not be read, shown with its error.
   */
  metadataListing?: MetadataListing;
  /** The sheet's own values, kept by the root for as long as the window lives. */
  withQmap: boolean;
  password: string;
  /** True while an export runs: the button is not pressed twice. */
  busy: boolean;
  onWithQmap: (on: boolean) => void;
  onPassword: (text: string) => void;
  onToggleScrubOfficeMetadata: (on: boolean) => void;
  onClose: () => void;
  onConfirmExport: (withQmap: boolean, password: string) => void;
  onGoToRestoreDemo: () => void;
}

export function BatchExportSheet(p: BatchExportSheetProps) {
  const ticked = p.docs.filter((d) => d.selected);
  const skipped = skippedSecretDocs(p.docs, p.resultsMap);
  const hasOffice = ticked.some((d) => isOfficeExt(d.ext));
  const trimmed = p.password.trim();
  const blocked = p.busy || (p.withQmap && trimmed === '');

  return (
    <Sheet
      open={p.open}
      title={ET.sheetTitle(ticked.length)}
      onClose={p.onClose}
      width={560}
      testId="batch-export-sheet"
      footer={
        <>
          <button type="button" className="btn btn-ghost" onClick={p.onGoToRestoreDemo}>
            {ET.goDemo}
          </button>
          <button
            type="button"
            className="btn btn-primary"
            disabled={blocked}
            onClick={() => p.onConfirmExport(p.withQmap, trimmed)}
          >
            {ET.exportNow}
          </button>
        </>
      }
    >
      {skipped.length > 0 && (
        <div className="ex-banner" role="note">
          {ET.skipped(
            skipped.length,
            skipped.map((d) => d.name),
          )}
        </div>
      )}
      <ul className="ex-rows" aria-label="导出文件">
        {ticked.map((d) => (
          <li key={d.id} className="ex-row">
            <span className="ex-row-name" title={exportName(d)}>
              {exportName(d)}
            </span>
            <span className="caption tabular">{ET.rowCount(p.resultsMap[d.id]?.mappings.length ?? 0)}</span>
          </li>
        ))}
      </ul>
      {hasOffice && (
        <div className="ex-meta">
          <label className="ex-check">
            <input
              type="checkbox"
              checked={p.scrubOfficeMetadata}
              onChange={(e) => p.onToggleScrubOfficeMetadata(e.target.checked)}
            />
            {ET.scrubBox}
          </label>
          <div className="ex-meta-lines" data-testid="metadata-line">
            {metadataLines(p.metadataSummaries, p.scrubOfficeMetadata, p.metadataListing).map((line, i) => (
              <div key={i} className={line.warn ? 'ex-meta-line ex-meta-warn' : 'ex-meta-line'}>
                {line.text}
              </div>
            ))}
          </div>
          <div className="caption">{ET.metaNote}</div>
        </div>
      )}
      <label className="ex-check">
        <input type="checkbox" checked={p.withQmap} onChange={(e) => p.onWithQmap(e.target.checked)} />
        {ET.qmapBox}
      </label>
      {p.withQmap && (
        <input
          type="password"
          className="ex-password"
          aria-label="还原口令"
          autoComplete="new-password"
          placeholder={ET.qmapPlaceholder}
          value={p.password}
          onChange={(e) => p.onPassword(e.target.value)}
        />
      )}
    </Sheet>
  );
}
