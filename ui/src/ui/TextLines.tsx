// Renders segments as one block per line and one inline run per stretch of it (see
// text_lines.ts). A run renders again only when its content or its `runMark` changes; `runMark`
// names what else a run's look depends on (the outlined token, the faded sources, the highlight),
// so a click on a token renders one run.
import { Fragment, memo, useLayoutEffect, useMemo, useRef, type ReactNode } from 'react';
import { mark } from '../bridge/perf_marks';
import { stableLineIds, updateLines, type CutText, type LineItem, type LineRules, type TextRun } from './text_lines';

export interface TextLinesProps<S> {
  segments: readonly S[];
  rules: LineRules<S>;
  /** Draws one item of a run; a plain item is usually its `text`. */
  renderItem: (item: LineItem<S>) => ReactNode;
  /** What a run's look depends on besides its content; '' for none. */
  runMark?: (run: TextRun<S>) => string;
}

type Draw<S> = (item: LineItem<S>) => ReactNode;

// The drawing function is new on every render of the list; the key and the mark say everything
// that changes what a run shows.
const Run = memo(
  function Run<S>({ run, renderItem }: { run: TextRun<S>; mark: string; renderItem: Draw<S> }) {
    return (
      <span className="text-run">
        {run.items.map((item, i) => (
          <Fragment key={i}>{renderItem(item)}</Fragment>
        ))}
      </span>
    );
  },
  // A run whose segments moved (a token appeared before it) draws its new places.
  (a, b) => a.run.key === b.run.key && a.mark === b.mark && a.run.items[0].index === b.run.items[0].index,
) as <S>(p: { run: TextRun<S>; mark: string; renderItem: Draw<S> }) => ReactNode;

const Line = memo(
  function Line<S>({ runs, marks, renderItem }: { runs: TextRun<S>[]; marks: string[]; lineKey: string; renderItem: Draw<S> }) {
    return (
      <div className="text-line">
        {runs.map((run, i) => (
          <Run key={i} run={run} mark={marks[i]} renderItem={renderItem} />
        ))}
      </div>
    );
  },
  (a, b) =>
    a.lineKey === b.lineKey &&
    a.runs[0].items[0].index === b.runs[0].items[0].index &&
    a.marks.join('\u0000') === b.marks.join('\u0000'),
) as <S>(p: { runs: TextRun<S>[]; marks: string[]; lineKey: string; renderItem: Draw<S> }) => ReactNode;

export function TextLines<S>({ segments, rules, renderItem, runMark }: TextLinesProps<S>) {
  // The lines on screen, what they were cut from, and their identities, as last committed.
  const shown = useRef<{ cut: CutText<S> | null; keys: string[]; ids: number[]; next: number }>({
    cut: null,
    keys: [],
    ids: [],
    next: 0,
  });
  const { lines, keys, ids } = useMemo(() => {
    const s = shown.current;
    const list = updateLines(s.cut, segments, rules);
    const k = list.map((l) => l.key);
    return { lines: list, keys: k, ids: stableLineIds(s.keys, s.ids, k, () => s.next++) };
  }, [segments, rules]);
  useLayoutEffect(() => {
    mark('commit');
    shown.current.cut = { segments, lines };
    shown.current.keys = keys;
    shown.current.ids = ids;
  }, [segments, lines, keys, ids]);
  return (
    <>
      {lines.map((line, i) => (
        <Line
          key={ids[i]}
          lineKey={line.key}
          runs={line.runs}
          marks={line.runs.map((r) => (runMark ? runMark(r) : ''))}
          renderItem={renderItem}
        />
      ))}
    </>
  );
}
