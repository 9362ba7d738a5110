// The 批量还原 tab: returned texts in, originals back in place of the tokens, loose matches held until
// confirmed. Each part reads what it shows from the restore area; the props are what belongs to
// other areas (preferences, the mapping-file sheet, the demo built from the redaction queue).
import { memo, type ReactNode } from 'react';
import type { RestoreSegment } from '../bridge/types';
import { useRestore, useRestoreActions, useRestoreTable } from './useRestore';
import type { RestoreDoc } from './demo';
import { ambiguousTokensIn } from './mapping_scope';
import { dropZoneClass } from '../ui/drop_zone';
import { TextArea } from '../ui/TextArea';
import { TextLines } from '../ui/TextLines';
import { RESTORED_LINES } from './restore_lines';
import type { LineItem, TextRun } from '../ui/text_lines';
import { isClean, totals, unconfirmed, type RestoreTotals } from './restore_queue';
import { activeRestoreDoc, activeRestoreResult, type RestoreState } from './restore_state';
import { RT, gateOpen } from './restore_texts';
import '../styles/restore.css';

export interface RestoreWorkspaceProps {
  highlightRestored: boolean;
  isDraggingFile: boolean;
  onResetDemoDocs: () => void;
  onImportKey: () => void;
  onExportKey: () => void;
  onToggleHighlightRestored: (on: boolean) => void;
}

const sameSums = (a: RestoreTotals, b: RestoreTotals) =>
  a.exact === b.exact &&
  a.fuzzy === b.fuzzy &&
  a.unknownOpen === b.unknownOpen &&
  a.unknownKept === b.unknownKept &&
  a.ambiguous === b.ambiguous;
const sumsOf = (s: RestoreState) => totals(s.docs, s.results);

/** The active text's marks that wait for confirmation: loose ones, and unknown ones until confirmed. */
function activeUnconfirmed(s: RestoreState): number {
  const doc = activeRestoreDoc(s);
  const r = activeRestoreResult(s);
  if (!doc || !r) return 0;
  return r.fuzzyCount + (doc.fuzzyConfirmed ? 0 : (r.unknownCount ?? 0));
}

export const RestoreWorkspace = memo(function RestoreWorkspace(p: RestoreWorkspaceProps) {
  const sum = useRestore(sumsOf, sameSums);
  const n = useRestore((s) => s.docs.length);
  const activeOpen = useRestore(activeUnconfirmed);
  const a = useRestoreActions();
  // "零残留" is a promise: only while no text holds a loose, unknown or ambiguous token.
  const clean = isClean(sum);
  const open = unconfirmed(sum);

  return (
    <section className="rs" aria-label="批量还原">
      <div className={clean ? 'rs-gate ok' : 'rs-gate warn'} role="status" data-testid="restore-gate">
        <span className="rs-gate-text">{clean ? RT.gateClean(n, sum.exact) : gateOpen(n, sum.exact, sum)}</span>
        {open > 0 && activeOpen > 0 && (
          <button type="button" className="btn btn-sm" onClick={a.confirmCurrent}>
            {RT.confirmCurrent}
          </button>
        )}
        {open > 0 && (
          <button type="button" className="btn btn-sm btn-primary" onClick={a.confirmAll}>
            {RT.confirmAll}
          </button>
        )}
        <button type="button" className="btn btn-sm" onClick={p.onExportKey}>
          {RT.exportKey}
        </button>
      </div>
      <div className="rs-panes">
        <QueuePane {...p} />
        <ReplyPane onResetDemoDocs={p.onResetDemoDocs} />
        <RestoredPane highlightRestored={p.highlightRestored} onToggleHighlightRestored={p.onToggleHighlightRestored} />
      </div>
    </section>
  );
});

/** The queue as its rows show it: a returned text is not part of its row. */
function sameRows(a: readonly RestoreDoc[], b: readonly RestoreDoc[]): boolean {
  return a.length === b.length && a.every((d, i) => d.id === b[i].id && d.name === b[i].name && d.ext === b[i].ext);
}
const rowsOf = (s: RestoreState) => s.docs;

function QueuePane(p: RestoreWorkspaceProps) {
  const docs = useRestore(rowsOf, sameRows);
  const { table } = useRestoreTable();
  const a = useRestoreActions();
  const n = docs.length;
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
          onClick={() => void a.addRestoreDocuments()}
          onDragOver={(e) => e.preventDefault()}
          onDrop={(e) => e.preventDefault()}
        >
          {p.isDraggingFile ? RT.dropActive : RT.dropIdle}
        </button>
        <div className="rs-queue-actions">
          <button type="button" className="btn btn-sm" onClick={() => void a.addRestoreDocuments()}>
            {RT.importReplies}
          </button>
          <button type="button" className="btn btn-sm" onClick={() => a.addBlank('')}>
            {RT.paste}
          </button>
          {n === 0 && (
            <button type="button" className="btn btn-sm" onClick={p.onResetDemoDocs}>
              {RT.loadDemo}
            </button>
          )}
        </div>
        <ul className="rs-rows" aria-label="待还原文档">
          {docs.map((d) => (
            <QueueRow key={d.id} id={d.id} name={d.name} ext={d.ext} />
          ))}
        </ul>
      </div>
      <div className="rs-pane-footer rs-queue-footer">
        <span className="caption">{RT.sharedTable(table.mappings.length)}</span>
        <button type="button" className="btn btn-primary" disabled={n === 0} onClick={() => void a.exportRestored()}>
          {RT.exportAll(n)}
        </button>
      </div>
    </div>
  );
}

const QueueRow = memo(function QueueRow({ id, name, ext }: { id: string; name: string; ext: string }) {
  const active = useRestore((s) => s.activeId === id);
  const exact = useRestore((s) => s.results[id]?.exactCount ?? 0);
  const fuzzy = useRestore((s) => s.results[id]?.fuzzyCount ?? 0);
  const unknown = useRestore((s) => s.results[id]?.unknownCount ?? 0);
  const ambiguous = useRestore((s) => s.results[id]?.ambiguousCount ?? 0);
  const a = useRestoreActions();
  return (
    <li className={active ? 'rs-row active' : 'rs-row'} aria-current={active ? 'true' : undefined} onClick={() => a.select(id)}>
      <span className="rs-row-name" title={name}>
        {name}
      </span>
      <span className="badge">{ext}</span>
      <span className="rs-row-count tabular">{RT.restoredCount(exact)}</span>
      {fuzzy > 0 && <span className="count-badge warn">{RT.fuzzyPill(fuzzy)}</span>}
      {unknown > 0 && <span className="count-badge warn">{RT.unknownPill(unknown)}</span>}
      {ambiguous > 0 && <span className="count-badge danger">{RT.ambiguousPill(ambiguous)}</span>}
      {fuzzy === 0 && unknown === 0 && ambiguous === 0 && <span className="count-badge ok">{RT.cleanPill}</span>}
      <button
        type="button"
        className="close-btn"
        title={RT.removeTitle}
        aria-label={RT.removeTitle}
        onClick={(e) => {
          e.stopPropagation();
          a.remove(id);
        }}
      >
        ×
      </button>
    </li>
  );
});

function ReplyPane({ onResetDemoDocs }: { onResetDemoDocs: () => void }) {
  const active = useRestore(activeRestoreDoc);
  const a = useRestoreActions();
  return (
    <div className="rs-pane rs-reply">
      <div className="rs-pane-header">
        <span className="rs-pane-title" title={active?.name}>
          {RT.replyHeader(active?.name ?? null)}
        </span>
        <span className="caption">{RT.replyHint}</span>
      </div>
      {active && <OriginBar doc={active} />}
      <TextArea
        className="rs-text"
        aria-label="AI 返回稿"
        placeholder={RT.replyPlaceholder}
        value={active?.aiText ?? ''}
        onChange={(text) => {
          if (active) a.updateAiText(active.id, text);
          else if (text) a.addBlank(text);
        }}
      />
      <div className="rs-pane-footer">
        <span className="caption">{RT.tryHint}</span>
        <button type="button" className="btn btn-sm" onClick={onResetDemoDocs}>
          {RT.resetDemo}
        </button>
      </div>
    </div>
  );
}

/** Shown while the active text holds tokens that stand for several originals in the session. */
function OriginBar({ doc }: { doc: RestoreDoc }) {
  const activeResult = useRestore(activeRestoreResult);
  const { table, ambiguous } = useRestoreTable();
  const { scopes } = table;
  const { setOrigin: onSetOrigin, chooseToken: onChooseToken } = useRestoreActions();
  // With one original per token (shared numbering, no conflicting import) there is nothing to walk
  // the text for.
  const open = activeResult?.ambiguousCount ?? 0;
  const tokens = ambiguous.size === 0 && open === 0 ? [] : ambiguousTokensIn(activeResult, ambiguous);
  const tied = !!doc.originDocId && scopes.some((s) => s.docId === doc.originDocId);
  if (tokens.length === 0 && !tied) return null;
  if (tied && ambiguous.size === 0 && open === 0) return null;
  return (
    <div className={open > 0 ? 'rs-origin warn' : 'rs-origin'} data-testid="origin-bar">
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
          tokens.map(({ token, candidates }) => (
            <label key={token} className="rs-origin-field">
              <span className="chip fuzzy">{token}</span>
              <select
                aria-label={`${token} 的原词`}
                value={doc.tokenChoices?.[token] ?? ''}
                onChange={(e) => onChooseToken(doc.id, token, e.target.value === '' ? null : e.target.value)}
              >
                <option value="">{RT.tokenChoiceNone}</option>
                {candidates.map((c) => (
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

function RestoredPane({ highlightRestored, onToggleHighlightRestored }: Pick<RestoreWorkspaceProps, 'highlightRestored' | 'onToggleHighlightRestored'>) {
  const activeResult = useRestore(activeRestoreResult);
  const { copyActiveRestored } = useRestoreActions();
  return (
    <div className="rs-pane rs-restored">
      <div className="rs-pane-header">
        <span className="rs-pane-title">{RT.restoredHeader}</span>
        <label className="rs-check">
          <input type="checkbox" checked={highlightRestored} onChange={(e) => onToggleHighlightRestored(e.target.checked)} />
          {RT.highlight}
        </label>
      </div>
      <div className="rs-output" data-testid="restored-text">
        {activeResult ? (
          <RestoredText segments={activeResult.segments} highlight={highlightRestored} />
        ) : (
          <span className="caption">{RT.noResult}</span>
        )}
      </div>
      <div className="rs-pane-footer">
        <span className="rs-legend">
          <span className="chip restored">{RT.legendRestored}</span>
          <span className="chip fuzzy">{RT.legendFuzzy}</span>
          {(activeResult?.unknownCount ?? 0) > 0 && <span className="chip unknown">{RT.legendUnknown}</span>}
          {(activeResult?.ambiguousCount ?? 0) > 0 && <span className="chip ambiguous">{RT.legendAmbiguous}</span>}
        </span>
        <button type="button" className="btn btn-sm" disabled={!activeResult} onClick={copyActiveRestored}>
          {RT.copy}
        </button>
      </div>
    </div>
  );
}

/** The restored text as lines of runs: a keystroke renders the run it changed. */
const RestoredText = memo(function RestoredText({ segments, highlight }: { segments: readonly RestoreSegment[]; highlight: boolean }) {
  // Only runs with a restored original look different with the highlight switched.
  const runMark = (run: TextRun<RestoreSegment>) =>
    highlight && run.items.some((i) => i.segment.kind === 'restored') ? 'highlight' : '';
  const renderItem = ({ segment, text }: LineItem<RestoreSegment>) =>
    segment.kind === 'plain' ? text : <Segment s={segment} highlight={highlight} />;
  return <TextLines segments={segments} rules={RESTORED_LINES} renderItem={renderItem} runMark={runMark} />;
});

function Segment({ s, highlight }: { s: RestoreSegment; highlight: boolean }): ReactNode {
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
    case 'unknown':
      // Stays in the text as it came back, marked so that it is seen.
      return (
        <span className="chip unknown" title={RT.unknownTip(s.raw)}>
          {s.raw}
        </span>
      );
  }
}
