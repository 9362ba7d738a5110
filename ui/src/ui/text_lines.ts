// A long text shown as segments (plain pieces and marks) cut into its lines, and each line into
// runs of at most RUN_ITEMS items, each with a key made of its own content. The previews render one
// block per line and one inline run per key, and render a run again only when its key changes:
// a keystroke changes one run, so the other thousands of segments are neither rendered nor laid out
// again, and a line inserted above does not disturb those below.
//
// A new reply of the same text is cut again only where it differs from the one before
// (`updateLines`): cutting and keying a 100,000-character reply whole took longer than restoring it.

/** One segment of a line: the whole segment, or (for plain text) the part of it on this line. */
export interface LineItem<S> {
  segment: S;
  /** The segment's place in the whole list (views use it to find the segment of a click). */
  index: number;
  /** For a plain segment: its text on this line (with the line's break, when it ends the line). */
  text: string | null;
}

/** A stretch of a line; its key is its content, so equal runs render alike. */
export interface TextRun<S> {
  key: string;
  items: LineItem<S>[];
}

/** Where a line begins: a segment, and for a plain one the offset of the line's first character. */
export interface LinePlace {
  seg: number;
  offset: number;
}

export interface TextLine<S> {
  /** The line's content (lines that read the same have the same key). */
  key: string;
  runs: TextRun<S>[];
  start: LinePlace;
  /** Where the next line begins. */
  next: LinePlace;
  /** The line ends with its line break (every line but maybe the last). */
  closed: boolean;
}

export interface LineRules<S> {
  /** The text of a plain segment; null for a mark (a mark never ends a line). */
  plainText(segment: S): string | null;
  /** What tells one mark from another as drawn (its token, source, tooltip…). */
  markKey(segment: S): string;
  /** Whether two segments are drawn alike and stand for the same thing. */
  same(a: S, b: S): boolean;
}

/** Long enough that a line of prose is one run; short enough that a run renders in well under a ms. */
export const RUN_ITEMS = 64;

class LineBuilder<S> {
  lines: TextLine<S>[] = [];
  private runs: TextRun<S>[] = [];
  private items: LineItem<S>[] = [];
  private key = '';
  private start: LinePlace;

  constructor(from: LinePlace) {
    this.start = from;
  }

  add(item: LineItem<S>, key: string) {
    if (this.items.length === RUN_ITEMS) this.closeRun();
    this.items.push(item);
    this.key += key;
  }

  /** Ends the line; the next one begins at `next`. */
  closeLine(closed: boolean, next: LinePlace) {
    this.closeRun();
    const key = this.runs.map((r) => r.key).join('\u0004');
    this.lines.push({ key, runs: this.runs, start: this.start, next, closed });
    this.runs = [];
    this.start = next;
  }

  get open(): boolean {
    return this.items.length > 0 || this.runs.length > 0;
  }

  private closeRun() {
    if (this.items.length === 0) return;
    this.runs.push({ key: this.key, items: this.items });
    this.items = [];
    this.key = '';
  }
}

/** The lines of segments from `from` up to `to` (a line's start, or the end). */
function cut<S>(segments: readonly S[], rules: LineRules<S>, from: LinePlace, to: LinePlace | null): TextLine<S>[] {
  const b = new LineBuilder<S>(from);
  const endSeg = to ? to.seg : segments.length;
  for (let index = from.seg; index < segments.length && (index < endSeg || (to && index === endSeg && to.offset > 0)); index++) {
    const segment = segments[index];
    const text = rules.plainText(segment);
    if (text === null) {
      // The separators keep a mark apart from plain text that spells the same characters.
      b.add({ segment, index, text: null }, `\u0001${rules.markKey(segment)}\u0002`);
      continue;
    }
    let at = index === from.seg ? from.offset : 0;
    const stop = to && index === endSeg ? to.offset : text.length;
    for (let nl = text.indexOf('\n', at); nl >= 0 && nl < stop; nl = text.indexOf('\n', at)) {
      const piece = text.slice(at, nl + 1);
      b.add({ segment, index, text: piece }, piece);
      at = nl + 1;
      b.closeLine(true, at < text.length ? { seg: index, offset: at } : { seg: index + 1, offset: 0 });
    }
    if (at < stop) {
      const piece = text.slice(at, stop);
      b.add({ segment, index, text: piece }, piece);
    }
  }
  if (b.open) b.closeLine(false, { seg: segments.length, offset: 0 });
  return b.lines;
}

export function textLines<S>(segments: readonly S[], rules: LineRules<S>): TextLine<S>[] {
  return cut(segments, rules, { seg: 0, offset: 0 }, null);
}

/** Lines cut before, with the segments they were cut from. */
export interface CutText<S> {
  segments: readonly S[];
  lines: TextLine<S>[];
}

/**
 * The lines of `segments`, reusing those of `before` that the change leaves alone: the segments
 * both share at the start and at the end keep their lines (shifted when the count changed), and
 * only the lines between are cut again. Equal to textLines(segments) (a test holds it to that).
 */
export function updateLines<S>(before: CutText<S> | null, segments: readonly S[], rules: LineRules<S>): TextLine<S>[] {
  if (!before || before.lines.length === 0) return textLines(segments, rules);
  const old = before.segments;
  const m = old.length;
  const n = segments.length;
  let p = 0;
  while (p < m && p < n && rules.same(old[p], segments[p])) p++;
  if (p === m && p === n) return before.lines;
  let q = 0;
  while (q < m - p && q < n - p && rules.same(old[m - 1 - q], segments[n - 1 - q])) q++;

  const lines = before.lines;
  // Lines wholly inside the shared start: closed by a break in a segment before the change.
  let a = 0;
  while (a < lines.length && lines[a].closed && lastSeg(lines[a]) < p) a++;
  // Lines wholly inside the shared end: begun by a break in a segment of the shared end.
  const tail = m - q;
  let z = lines.length;
  while (z > a && beginsWithin(lines[z - 1].start, tail)) z--;

  const from = a > 0 ? lines[a - 1].next : { seg: 0, offset: 0 };
  const shift = n - m;
  const to = z < lines.length ? { seg: lines[z].start.seg + shift, offset: lines[z].start.offset } : null;
  const middle = cut(segments, rules, from, to);
  const end = lines.slice(z).map((l) => (shift === 0 ? l : shifted(l, shift)));
  return [...lines.slice(0, a), ...middle, ...end];
}

function lastSeg<S>(line: TextLine<S>): number {
  const run = line.runs[line.runs.length - 1];
  return run.items[run.items.length - 1].index;
}

/** A line whose start was decided by a break inside the unchanged end of the segments. */
function beginsWithin(start: LinePlace, tail: number): boolean {
  return start.offset > 0 ? start.seg >= tail : start.seg - 1 >= tail;
}

function shifted<S>(line: TextLine<S>, by: number): TextLine<S> {
  return {
    ...line,
    start: { seg: line.start.seg + by, offset: line.start.offset },
    next: { seg: line.next.seg + by, offset: line.next.offset },
    runs: line.runs.map((r) => ({ key: r.key, items: r.items.map((i) => ({ ...i, index: i.index + by })) })),
  };
}

/**
 * Identities for the lines of a new text, given the lines shown and their identities: the lines
 * the two texts share at the start and at the end keep theirs, and the changed lines between take
 * over those of the lines they replace, in order. So a line being typed in keeps its identity (and
 * renders only the run that changed), and a line inserted above others renders none of them again.
 */
export function stableLineIds(
  shownKeys: readonly string[],
  shownIds: readonly number[],
  keys: readonly string[],
  fresh: () => number,
): number[] {
  let start = 0;
  while (start < shownKeys.length && start < keys.length && shownKeys[start] === keys[start]) start++;
  let shownEnd = shownKeys.length;
  let end = keys.length;
  while (shownEnd > start && end > start && shownKeys[shownEnd - 1] === keys[end - 1]) {
    shownEnd--;
    end--;
  }
  const ids: number[] = [];
  for (let i = 0; i < keys.length; i++) {
    if (i < start) ids.push(shownIds[i]);
    else if (i >= end) ids.push(shownIds[shownEnd + (i - end)]);
    else ids.push(start + (i - start) < shownEnd ? shownIds[start + (i - start)] : fresh());
  }
  return ids;
}
