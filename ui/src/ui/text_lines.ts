// A long text shown as segments (plain pieces and marks) cut into its lines, and each line into
// runs of at most RUN_ITEMS items, each with a key made of its own content. The previews render one
// block per line and one inline run per key, and render a run again only when its key changes:
// a keystroke changes one run, so the other thousands of segments are neither rendered nor laid out
// again, and a line inserted above does not disturb those below.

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

export interface TextLine<S> {
  /** The line's content, unique among the lines (a repeated line gets a count). */
  key: string;
  runs: TextRun<S>[];
}

export interface LineRules<S> {
  /** The text of a plain segment; null for a mark (a mark never ends a line). */
  plainText(segment: S): string | null;
  /** What tells one mark from another as drawn (its token, source, tooltip…). */
  markKey(segment: S): string;
}

/** Long enough that a line of prose is one run; short enough that a run renders in well under a ms. */
export const RUN_ITEMS = 64;

class LineBuilder<S> {
  lines: TextLine<S>[] = [];
  private runs: TextRun<S>[] = [];
  private items: LineItem<S>[] = [];
  private key = '';
  private seen = new Map<string, number>();

  add(item: LineItem<S>, key: string) {
    if (this.items.length === RUN_ITEMS) this.closeRun();
    this.items.push(item);
    this.key += key;
  }

  closeLine() {
    this.closeRun();
    const key = this.runs.map((r) => r.key).join('\u0004');
    const n = this.seen.get(key) ?? 0;
    this.seen.set(key, n + 1);
    this.lines.push({ key: n === 0 ? key : `${key}\u0000${n}`, runs: this.runs });
    this.runs = [];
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

export function textLines<S>(segments: readonly S[], rules: LineRules<S>): TextLine<S>[] {
  const b = new LineBuilder<S>();
  segments.forEach((segment, index) => {
    const text = rules.plainText(segment);
    if (text === null) {
      // The separators keep a mark apart from plain text that spells the same characters.
      b.add({ segment, index, text: null }, `\u0001${rules.markKey(segment)}\u0002`);
      return;
    }
    let from = 0;
    for (let nl = text.indexOf('\n'); nl >= 0; nl = text.indexOf('\n', from)) {
      const piece = text.slice(from, nl + 1);
      b.add({ segment, index, text: piece }, piece);
      b.closeLine();
      from = nl + 1;
    }
    if (from < text.length) {
      const piece = text.slice(from);
      b.add({ segment, index, text: piece }, piece);
    }
  });
  if (b.open) b.closeLine();
  return b.lines;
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
