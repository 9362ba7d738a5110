// The redacted text: plain pieces as text, tokens as chips. Chips are memoised and keyed by their
// segment index, so selecting a token or changing the highlight re-renders only the chips whose
// look changes, not the thousands of others.
import { Fragment, memo } from 'react';
import type { MappingEntry, MappingSource, RedactedSegment } from '../bridge/types';
import { isLowConfidence, percent } from './review';

type TokenSegment = Extract<RedactedSegment, { kind: 'token' }>;

interface ChipProps {
  seg: TokenSegment;
  index: number;
  selected: boolean;
  faded: boolean;
}

// Every reply brings new segment records; a chip whose token reads the same need not render again.
function sameChip(a: ChipProps, b: ChipProps): boolean {
  return (
    a.index === b.index &&
    a.selected === b.selected &&
    a.faded === b.faded &&
    a.seg.token === b.seg.token &&
    a.seg.source === b.seg.source &&
    a.seg.confidence === b.seg.confidence
  );
}

const TokenChip = memo(function TokenChip({ seg, index, selected, faded }: ChipProps) {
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
}, sameChip);

export interface SegmentsProps {
  segments: RedactedSegment[];
  selectedToken: string | null;
  filter: MappingSource | null;
}

/** Clicks are handled by the container (one listener, not one per chip); see `segmentAt`. */
export const Segments = memo(function Segments({ segments, selectedToken, filter }: SegmentsProps) {
  return (
    <>
      {segments.map((s, i) =>
        s.kind === 'plain' ? (
          <Fragment key={i}>{s.text}</Fragment>
        ) : (
          <TokenChip key={i} seg={s} index={i} selected={s.token === selectedToken} faded={filter !== null && s.source !== filter} />
        ),
      )}
    </>
  );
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
