// The 批量还原 tab: returned texts in, originals back in place of the tokens, loose matches held until
// confirmed. A view over the root's restore state.
import type { ReactNode } from 'react';
import type { RestoreDoc } from './demo';
import {
  ambiguousTokensIn,
  type AmbiguousTokens,
  type MappingScope,
  type RestoreView,
  type RestoreViewSegment,
} from './mapping_scope';
import { dropZoneClass } from '../ui/drop_zone';
import { totals } from './restore_queue';
import { RT } from './restore_texts';
import '../styles/restore.css';

export interface RestoreWorkspaceProps {
  restoreDocs: readonly RestoreDoc[];
  activeRestoreId: string | null;
  restoreResultsMap: Readonly<Record<string, RestoreView>>;
  globalMappingCount: number;
  highlightRestored: boolean;
  isDraggingFile: boolean;
  /** Tokens that stand for different originals in different documents of the session. */
  ambiguous: AmbiguousTokens;
  /** Each redaction document's own table (separate numbering), for tying a text to its document. */
  scopes: readonly MappingScope[];
  onSelectRestoreDoc: (id: string) => void;
  onAddRestoreFiles: () => void;
  onAddBlankRestoreDoc: (text: string) => void;
  onRemoveRestoreDoc: (id: string) => void;
  onUpdateAiText: (id: string, text: string) => void;
  onConfirmCurrentFuzzy: () => void;
  onConfirmAllFuzzy: () => void;
  onResetDemoDocs: () => void;
  onImportKey: () => void;
  onExportKey: () => void;
  onToggleHighlightRestored: (on: boolean) => void;
  onCopyRestored: () => void;
  onBatchRestoreExport: () => void;
  onSetOrigin: (id: string, originDocId: string | null) => void;
  onChooseToken: (id: string, token: string, orig: string | null) => void;
}

export function RestoreWorkspace(p: RestoreWorkspaceProps) {
  const active = p.restoreDocs.find((d) => d.id === p.activeRestoreId) ?? null;
  const activeResult = active ? p.restoreResultsMap[active.id] : undefined;
  const sum = totals(p.restoreDocs, p.restoreResultsMap);
  const n = p.restoreDocs.length;

  return (
    <section className="rs" aria-label="批量还原">
      <div className={sum.fuzzy > 0 ? 'rs-gate warn' : 'rs-gate ok'} role="status" data-testid="restore-gate">
        <span className="rs-gate-text">
          {sum.fuzzy > 0 ? RT.gateFuzzy(n, sum.exact, sum.fuzzy) : RT.gateClean(n, sum.exact)}
        </span>
        {sum.fuzzy > 0 && (activeResult?.fuzzyCount ?? 0) > 0 && (
          <button type="button" className="btn btn-sm" onClick={p.onConfirmCurrentFuzzy}>
            {RT.confirmCurrent}
          </button>
        )}
        {sum.fuzzy > 0 && (
          <button type="button" className="btn btn-sm btn-primary" onClick={p.onConfirmAllFuzzy}>
            {RT.confirmAll}
          </button>
        )}
        <button type="button" className="btn btn-sm" onClick={p.onExportKey}>
          {RT.exportKey}
        </button>
      </div>
      <div className="rs-panes">
        <QueuePane {...p} />
        <ReplyPane {...p} active={active} activeResult={activeResult} />
        <RestoredPane {...p} activeResult={activeResult} />
      </div>
    </section>
  );
}

function QueuePane(p: RestoreWorkspaceProps) {
  const n = p.restoreDocs.length;
  return (
    <div className="rs-pane rs-queue">
      <div className="rs-pane-header">
        <span className="rs-pane-title">{RT.queueHeader(n)}</span>
        <button type="button" className="btn btn-sm btn-ghost" onClick={p.onImportKey}>
          {RT.importKey}
        </button>
      </div>
      <div className="rs-queue-body">
        <button
          type="button"
          className={dropZoneClass(n === 0, p.isDraggingFile)}
          onClick={p.onAddRestoreFiles}
          onDragOver={(e) => e.preventDefault()}
          onDrop={(e) => e.preventDefault()}
        >
          {p.isDraggingFile ? RT.dropActive : RT.dropIdle}
        </button>
        <div className="rs-queue-actions">
          <button type="button" className="btn btn-sm" onClick={p.onAddRestoreFiles}>
            {RT.importReplies}
          </button>
          <button type="button" className="btn btn-sm" onClick={() => p.onAddBlankRestoreDoc('')}>
            {RT.paste}
          </button>
          {n === 0 && (
            <button type="button" className="btn btn-sm" onClick={p.onResetDemoDocs}>
              {RT.loadDemo}
            </button>
          )}
        </div>
        <ul className="rs-rows" aria-label="待还原文档">
          {p.restoreDocs.map((d) => (
            <QueueRow key={d.id} doc={d} result={p.restoreResultsMap[d.id]} {...p} />
          ))}
        </ul>
      </div>
      <div className="rs-pane-footer rs-queue-footer">
        <span className="caption">{RT.sharedTable(p.globalMappingCount)}</span>
        <button type="button" className="btn btn-primary" disabled={n === 0} onClick={p.onBatchRestoreExport}>
          {RT.exportAll(n)}
        </button>
      </div>
    </div>
  );
}

function QueueRow({
  doc,
  result,
  activeRestoreId,
  onSelectRestoreDoc,
  onRemoveRestoreDoc,
}: { doc: RestoreDoc; result: RestoreView | undefined } & RestoreWorkspaceProps) {
  const fuzzy = result?.fuzzyCount ?? 0;
  const ambiguous = result?.ambiguousCount ?? 0;
  return (
    <li
      className={doc.id === activeRestoreId ? 'rs-row active' : 'rs-row'}
      aria-current={doc.id === activeRestoreId ? 'true' : undefined}
      onClick={() => onSelectRestoreDoc(doc.id)}
    >
      <span className="rs-row-name" title={doc.name}>
        {doc.name}
      </span>
      <span className="badge">{doc.ext}</span>
      <span className="rs-row-count tabular">{RT.restoredCount(result?.exactCount ?? 0)}</span>
      {fuzzy > 0 ? (
        <span className="count-badge warn">{RT.fuzzyPill(fuzzy)}</span>
      ) : (
        <span className="count-badge ok">{RT.cleanPill}</span>
      )}
      {ambiguous > 0 && <span className="count-badge danger">{RT.ambiguousPill(ambiguous)}</span>}
      <button
        type="button"
        className="close-btn"
        title={RT.removeTitle}
        aria-label={RT.removeTitle}
        onClick={(e) => {
          e.stopPropagation();
          onRemoveRestoreDoc(doc.id);
        }}
      >
        ×
      </button>
    </li>
  );
}

function ReplyPane(
  p: RestoreWorkspaceProps & { active: RestoreDoc | null; activeResult: RestoreView | undefined },
) {
  const { active } = p;
  return (
    <div className="rs-pane rs-reply">
      <div className="rs-pane-header">
        <span className="rs-pane-title" title={active?.name}>
          {RT.replyHeader(active?.name ?? null)}
        </span>
        <span className="caption">{RT.replyHint}</span>
      </div>
      {active && <OriginBar {...p} doc={active} />}
      <textarea
        className="rs-text"
        aria-label="AI 返回稿"
        placeholder={RT.replyPlaceholder}
        value={active?.aiText ?? ''}
        onChange={(e) => {
          if (active) p.onUpdateAiText(active.id, e.target.value);
          else if (e.target.value) p.onAddBlankRestoreDoc(e.target.value);
        }}
      />
      <div className="rs-pane-footer">
        <span className="caption">{RT.tryHint}</span>
        <button type="button" className="btn btn-sm" onClick={p.onResetDemoDocs}>
          {RT.resetDemo}
        </button>
      </div>
    </div>
  );
}

/** Shown while the active text holds tokens that stand for different originals in the session. */
function OriginBar({
  doc,
  activeResult,
  ambiguous,
  scopes,
  onSetOrigin,
  onChooseToken,
}: RestoreWorkspaceProps & { doc: RestoreDoc; activeResult: RestoreView | undefined }) {
  const tokens = ambiguousTokensIn(activeResult, ambiguous);
  const tied = !!doc.originDocId && scopes.some((s) => s.docId === doc.originDocId);
  if (tokens.length === 0 && !tied) return null;
  if (tied && ambiguous.size === 0) return null;
  return (
    <div className={activeResult && activeResult.ambiguousCount > 0 ? 'rs-origin warn' : 'rs-origin'} data-testid="origin-bar">
      <span>{RT.ambiguousBar(tokens.length)}</span>
      <div className="rs-origin-controls">
        {scopes.length > 0 && (
          <label className="rs-origin-field">
            <span>{RT.originLabel}</span>
            <select
              aria-label={RT.originLabel}
              value={tied ? doc.originDocId : ''}
              onChange={(e) => onSetOrigin(doc.id, e.target.value || null)}
            >
              <option value="">{RT.originNone}</option>
              {scopes.map((s) => (
                <option key={s.docId} value={s.docId}>
                  {s.name}
                </option>
              ))}
            </select>
          </label>
        )}
        {!tied &&
          tokens.map((token) => (
            <label key={token} className="rs-origin-field">
              <span className="chip fuzzy">{token}</span>
              <select
                aria-label={`${token} 的原词`}
                value={doc.tokenChoices?.[token] ?? ''}
                onChange={(e) => onChooseToken(doc.id, token, e.target.value === '' ? null : e.target.value)}
              >
                <option value="">{RT.tokenChoiceNone}</option>
                {(ambiguous.get(token) ?? []).map((c) => (
                  <option key={c.orig} value={c.orig}>
                    {RT.tokenChoice(c.orig, c.docNames)}
                  </option>
                ))}
              </select>
            </label>
          ))}
      </div>
    </div>
  );
}

function RestoredPane(p: RestoreWorkspaceProps & { activeResult: RestoreView | undefined }) {
  const { activeResult } = p;
  return (
    <div className="rs-pane rs-restored">
      <div className="rs-pane-header">
        <span className="rs-pane-title">{RT.restoredHeader}</span>
        <label className="rs-check">
          <input
            type="checkbox"
            checked={p.highlightRestored}
            onChange={(e) => p.onToggleHighlightRestored(e.target.checked)}
          />
          {RT.highlight}
        </label>
      </div>
      <div className="rs-output" data-testid="restored-text">
        {activeResult ? (
          activeResult.segments.map((s, i) => <Segment key={i} s={s} highlight={p.highlightRestored} />)
        ) : (
          <span className="caption">{RT.noResult}</span>
        )}
      </div>
      <div className="rs-pane-footer">
        <span className="rs-legend">
          <span className="chip restored">{RT.legendRestored}</span>
          <span className="chip fuzzy">{RT.legendFuzzy}</span>
          {(activeResult?.ambiguousCount ?? 0) > 0 && <span className="chip ambiguous">{RT.legendAmbiguous}</span>}
        </span>
        <button type="button" className="btn btn-sm" disabled={!activeResult} onClick={p.onCopyRestored}>
          {RT.copy}
        </button>
      </div>
    </div>
  );
}

function Segment({ s, highlight }: { s: RestoreViewSegment; highlight: boolean }): ReactNode {
  switch (s.kind) {
    case 'plain':
      return s.text;
    case 'restored':
      return highlight ? (
        <span className="chip restored" title={RT.restoredTip(s.token)}>
          {s.orig}
        </span>
      ) : (
        s.orig
      );
    case 'fuzzy':
      return (
        <span className="chip fuzzy" title={RT.fuzzyTip(s.expected_token, s.orig)}>
          {s.raw}
        </span>
      );
    case 'ambiguous':
      return (
        <span className="chip ambiguous" title={RT.ambiguousTip(s.token)}>
          {s.raw}
        </span>
      );
  }
}
