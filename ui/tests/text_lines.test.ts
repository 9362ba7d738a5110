// Segments cut into lines: nothing lost, keys made of each line's content, and a keystroke changing
// the key of its own line only.
import { describe, expect, it } from 'vitest';
import type { RedactedSegment } from '../src/bridge/types';
import { REDACTED_LINES } from '../src/redact/Segments';
import { RUN_ITEMS, stableLineIds, textLines, updateLines, type TextLine } from '../src/ui/text_lines';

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
    { name: 'repeated lines', segments: [plain('同\n同\n同')], lines: 3 },
    { name: 'breaks inside one plain piece', segments: [plain('第一行\n第二行\n第三行')], lines: 3 },
    { name: 'a final break closes the last line', segments: [plain('一\n'), token('〔人01〕'), plain('\n')], lines: 2 },
    { name: 'empty lines are lines', segments: [plain('一\n\n\n二')], lines: 4 },
    { name: 'a token at the start of a line', segments: [plain('一\n'), token('〔人01〕'), plain('二')], lines: 2 },
    { name: 'nothing at all', segments: [], lines: 0 },
  ])('$name: nothing lost, one block per line', ({ segments, lines }) => {
    const out = textLines(segments, REDACTED_LINES);
    expect(out).toHaveLength(lines);
    expect(joined(segments)).toBe(segments.map((s) => (s.kind === 'plain' ? s.text : s.token)).join(''));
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

  it('a keystroke changes its own line’s key only; marks are told from look-alike text', () => {
    const before = textLines([plain('一\n二\n'), token('〔人01〕'), plain('三')], REDACTED_LINES).map((l) => l.key);
    const after = textLines([plain('一\n二x\n'), token('〔人01〕'), plain('三')], REDACTED_LINES).map((l) => l.key);
    expect(after.filter((k, i) => k !== before[i])).toHaveLength(1);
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

describe('lines cut again only where a new reply differs', () => {
  // A random text of lines with marks, and random edits of the kinds typing makes.
  function random(seed: number) {
    let a = seed;
    return () => ((a = (a * 1103515245 + 12345) % 2147483648) / 2147483648);
  }
  const pieces = ['甲方', '乙', '\n', '条款\n第二行', '\n\n', '结尾', 'x'];
  function text(r: () => number, n: number): RedactedSegment[] {
    const out: RedactedSegment[] = [];
    for (let i = 0; i < n; i++) {
      if (r() < 0.35) out.push(token(`〔人0${Math.floor(r() * 3)}〕`, r() < 0.5 ? 'dict' : 'model'));
      else {
        const t = Array.from({ length: 1 + Math.floor(r() * 3) }, () => pieces[Math.floor(r() * pieces.length)]).join('');
        const last = out[out.length - 1];
        if (last?.kind === 'plain') out[out.length - 1] = plain(last.text + t);
        else out.push(plain(t));
      }
    }
    return out;
  }
  function edit(r: () => number, segs: RedactedSegment[]): RedactedSegment[] {
    const out = segs.map((s) => ({ ...s }));
    const i = Math.floor(r() * (out.length + 1));
    const kind = Math.floor(r() * 4);
    if (kind === 0 && out.length > 0) out.splice(Math.min(i, out.length - 1), 1);
    else if (kind === 1) out.splice(i, 0, token('〔人09〕'));
    else if (kind === 2) out.splice(i, 0, plain(pieces[Math.floor(r() * pieces.length)]));
    else if (out.length > 0) {
      const s = out[Math.min(i, out.length - 1)];
      if (s.kind === 'plain') s.text = s.text + (r() < 0.5 ? '字' : '\n');
    }
    return out;
  }
  const shape = (lines: TextLine<RedactedSegment>[]) =>
    lines.map((l) => ({ key: l.key, start: l.start, next: l.next, closed: l.closed, runs: l.runs.map((r) => ({ key: r.key, items: r.items.map((i) => [i.index, i.text]) })) }));

  it('gives what cutting the whole text gives, over a thousand random edits', () => {
    const r = random(7);
    let segs = text(r, 40);
    let lines = textLines(segs, REDACTED_LINES);
    for (let k = 0; k < 1000; k++) {
      const next = edit(r, segs);
      const updated = updateLines({ segments: segs, lines }, next, REDACTED_LINES);
      expect(shape(updated), `edit ${k}`).toEqual(shape(textLines(next, REDACTED_LINES)));
      segs = next;
      lines = updated;
    }
  });

  it('keeps the line objects the change leaves alone', () => {
    const before = [plain('一\n二\n'), token('〔人01〕'), plain('三'), token('〔人02〕'), plain('\n四\n五')];
    const lines = textLines(before, REDACTED_LINES);
    const typed = before.map((s, i) => (i === 2 ? plain('三x') : s));
    const after = updateLines({ segments: before, lines }, typed, REDACTED_LINES);
    expect(after.map((l, i) => l === lines[i])).toEqual([true, true, false, true, true]);
    expect(updateLines({ segments: before, lines }, before.map((s) => ({ ...s })), REDACTED_LINES)).toBe(lines);
  });
});
