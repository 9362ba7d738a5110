// Segments cut into lines: nothing lost, keys made of each line's content, and a keystroke changing
// the key of its own line only.
import { describe, expect, it } from 'vitest';
import type { RedactedSegment } from '../src/bridge/types';
import { REDACTED_LINES } from '../src/redact/Segments';
import { RUN_ITEMS, stableLineIds, textLines, type TextLine } from '../src/ui/text_lines';

const plain = (text: string): RedactedSegment => ({ kind: 'plain', text });
const token = (t: string, source: 'dict' | 'model' = 'dict'): RedactedSegment => ({
  kind: 'token',
  token: t,
  orig: '张三',
  category: 'person',
  source,
});

const itemsOf = (l: TextLine<RedactedSegment>) => l.runs.flatMap((r) => r.items);
const joined = (segments: RedactedSegment[]) =>
  textLines(segments, REDACTED_LINES)
    .map((l) => itemsOf(l).map((i) => i.text ?? (i.segment.kind === 'token' ? i.segment.token : '')).join(''))
    .join('');

describe('text lines', () => {
  it.each([
    { name: 'no break', segments: [plain('甲方'), token('〔人01〕'), plain('签字')], lines: 1 },
    { name: 'breaks inside one plain piece', segments: [plain('第一行\n第二行\n第三行')], lines: 3 },
    { name: 'a final break closes the last line', segments: [plain('一\n'), token('〔人01〕'), plain('\n')], lines: 2 },
    { name: 'empty lines are lines', segments: [plain('一\n\n\n二')], lines: 4 },
    { name: 'a token at the start of a line', segments: [plain('一\n'), token('〔人01〕'), plain('二')], lines: 2 },
    { name: 'nothing at all', segments: [], lines: 0 },
  ])('$name: nothing lost, one block per line', ({ segments, lines }) => {
    const out = textLines(segments, REDACTED_LINES);
    expect(out).toHaveLength(lines);
    expect(joined(segments)).toBe(segments.map((s) => (s.kind === 'plain' ? s.text : s.token)).join(''));
    expect(new Set(out.map((l) => l.key)).size).toBe(out.length);
  });

  it('items keep their segment index, so a click finds its segment', () => {
    const segs = [plain('一\n二'), token('〔人01〕'), plain('三\n')];
    const out = textLines(segs, REDACTED_LINES);
    expect(out.map((l) => itemsOf(l).map((i) => i.index))).toEqual([[0], [0, 1, 2]]);
  });

  it('a long line is cut into runs; a keystroke at its end changes the last run only', () => {
    const long = (tail: string) => [
      ...Array.from({ length: 100 }, (_, i): RedactedSegment[] => [plain(`第${i}段`), token(`〔人${i}〕`)]).flat(),
      plain(tail),
    ];
    const [before] = textLines(long('完'), REDACTED_LINES);
    const [after] = textLines(long('完x'), REDACTED_LINES);
    expect(before.runs.map((r) => r.items.length)).toEqual([RUN_ITEMS, RUN_ITEMS, RUN_ITEMS, 201 - 3 * RUN_ITEMS]);
    expect(after.runs.map((r, i) => r.key === before.runs[i].key)).toEqual([true, true, true, false]);
  });

  it('a keystroke changes its own line’s key only; repeated lines and look-alike text get keys of their own', () => {
    const before = textLines([plain('一\n二\n'), token('〔人01〕'), plain('三')], REDACTED_LINES).map((l) => l.key);
    const after = textLines([plain('一\n二x\n'), token('〔人01〕'), plain('三')], REDACTED_LINES).map((l) => l.key);
    expect(after.filter((k, i) => k !== before[i])).toHaveLength(1);
    const repeated = textLines([plain('同\n同\n同')], REDACTED_LINES).map((l) => l.key);
    expect(new Set(repeated).size).toBe(3);
    const mark = textLines([token('〔人01〕')], REDACTED_LINES)[0].key;
    const text = textLines([plain('〔人01〕')], REDACTED_LINES)[0].key;
    const otherSource = textLines([token('〔人01〕', 'model')], REDACTED_LINES)[0].key;
    expect(new Set([mark, text, otherSource]).size).toBe(3);
  });
});

describe('stable line identities', () => {
  it.each([
    { name: 'typing in a line keeps every identity', shown: ['a', 'b', 'c'], keys: ['a', 'bx', 'c'], ids: [1, 2, 3] },
    { name: 'a line inserted in the middle is new', shown: ['a', 'b', 'c'], keys: ['a', 'b', 'n', 'c'], ids: [1, 2, 100, 3] },
    { name: 'a line split in two keeps its identity for the first part', shown: ['a', 'bc', 'd'], keys: ['a', 'b', 'c', 'd'], ids: [1, 2, 100, 3] },
    { name: 'a line removed takes its identity along', shown: ['a', 'b', 'c'], keys: ['a', 'c'], ids: [1, 3] },
    { name: 'a line added on top', shown: ['a', 'b'], keys: ['n', 'a', 'b'], ids: [100, 1, 2] },
    { name: 'everything new', shown: [], keys: ['a', 'b'], ids: [100, 101] },
  ])('$name', ({ shown, keys, ids }) => {
    let next = 100;
    expect(stableLineIds(shown, [1, 2, 3].slice(0, shown.length), keys, () => next++)).toEqual(ids);
  });
});
