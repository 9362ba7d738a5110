// The redacted text: plain pieces as text, tokens as chips, one block per line. A new reply
// renders only the runs whose content changed; selecting a token or changing the highlight renders
// only the runs that hold a chip whose look changes.
import { memo } from 'react';
import type { MappingEntry, MappingSource, RedactedSegment } from '../bridge/types';
import { TextLines } from '../ui/TextLines';
import type { LineItem, LineRules, TextRun } from '../ui/text_lines';
import { sameEntry } from './redaction_state';
import { isLowConfidence, percent } from './review';

type TokenSegment = Extract<RedactedSegment, { kind: 'token' }>;

function TokenChip({ seg, index, selected, faded }: { seg: TokenSegment; index: number; selected: boolean; faded: boolean }) {
  const low = isLowConfidence(seg);
  const cls = ['chip', seg.source === 'model' ? 'model' : '', low ? 'lowconf' : '', selected ? 'selected' : '', faded ? 'faded' : '']
    .filter(Boolean)
    .join(' ');
  return (
    <span
      className={cls}
      data-seg={index}
      role="button"
      title={low ? `低置信度模型识别（${percent(seg.confidence as number)}%），建议点击核对` : undefined}
    >
      {seg.token}
    </span>
  );
}

export const REDACTED_LINES: LineRules<RedactedSegment> = {
  plainText: (s) => (s.kind === 'plain' ? s.text : null),
  markKey: (s) => (s.kind === 'token' ? `${s.token}\u0003${s.source}\u0003${s.confidence ?? ''}` : ''),
  same: (a, b) => (a.kind === 'plain' ? b.kind === 'plain' && a.text === b.text : b.kind === 'token' && sameEntry(a, b)),
};

export interface SegmentsProps {
  segments: readonly RedactedSegment[];
  selectedToken: string | null;
  filter: MappingSource | null;
}

/** Clicks are handled by the container (one listener, not one per chip); see `segmentAt`. */
export const Segments = memo(function Segments({ segments, selectedToken, filter }: SegmentsProps) {
  const runMark = (run: TextRun<RedactedSegment>) => {
    let mark = '';
    for (const { segment: s } of run.items) {
      if (s.kind !== 'token') continue;
      if (filter !== null && s.source !== filter) mark = `faded:${filter}`;
      if (s.token === selectedToken) return `${mark}|selected:${s.token}`;
    }
    return mark;
  };
  const renderItem = ({ segment: s, index, text }: LineItem<RedactedSegment>) =>
    s.kind === 'plain' ? (
      text
    ) : (
      <TokenChip seg={s} index={index} selected={s.token === selectedToken} faded={filter !== null && s.source !== filter} />
    );
  return <TextLines segments={segments} rules={REDACTED_LINES} renderItem={renderItem} runMark={runMark} />;
});

/** The token mapping of a clicked chip, or null for a click elsewhere. */
export function segmentAt(target: EventTarget | null, segments: readonly RedactedSegment[]): MappingEntry | null {
  const el = target instanceof Element ? target.closest('[data-seg]') : null;
  if (!el) return null;
  const s = segments[Number(el.getAttribute('data-seg'))];
  if (!s || s.kind !== 'token') return null;
  const m: MappingEntry = { token: s.token, orig: s.orig, category: s.category, source: s.source };
  if (typeof s.confidence === 'number') m.confidence = s.confidence;
  return m;
}
