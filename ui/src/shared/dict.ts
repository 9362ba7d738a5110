// The page side of the dictionary text: one group per line, names split by "|", then "=>" and the
// category's one-character code.
import type { DictGroup, PlaceholderStyle } from '../bridge/types';
import { CATEGORY_OF_CODE, CODE_OF_CATEGORY } from './constants';

export function bracketPair(style: PlaceholderStyle | string): [string, string] {
  return style === 'lenticular' ? ['【', '】'] : ['〔', '〕'];
}

/**
 * The blanks trimmed off lines, names and codes: the Unicode White_Space characters and the
 * zero-width space U+200B. Not `String.prototype.trim`, which takes U+FEFF but leaves U+0085 and
 * U+200B: the engine (`parse_dict_dsl`) reads the text with exactly this set.
 */
function isDictBlank(code: number): boolean {
  return (
    (code >= 0x09 && code <= 0x0d) ||
    code === 0x20 ||
    code === 0x85 ||
    code === 0xa0 ||
    code === 0x1680 ||
    (code >= 0x2000 && code <= 0x200b) ||
    code === 0x2028 ||
    code === 0x2029 ||
    code === 0x202f ||
    code === 0x205f ||
    code === 0x3000
  );
}

/** `text` without the dictionary blanks at either end. */
export function trimDictBlanks(text: string): string {
  let start = 0;
  let end = text.length;
  while (start < end && isDictBlank(text.charCodeAt(start))) start += 1;
  while (end > start && isDictBlank(text.charCodeAt(end - 1))) end -= 1;
  return text.slice(start, end);
}

/** A name or code as the engine reads it: every U+FEFF dropped, the dictionary blanks trimmed. */
export function readDictName(text: string): string {
  return trimDictBlanks(text.replace(/\uFEFF/g, ''));
}

/** One line of the dictionary text: its names (possibly none) and its code, "词" without an arrow. */
export interface DictLine {
  names: string[];
  code: string;
}

/**
 * One line (without its LF) as the engine reads it: every U+FEFF (a byte-order mark, as Notepad saves
 * one) dropped wherever it stands, the line, its names and its code trimmed of the dictionary blanks
 * (a CR before the LF among them); null for an empty or comment line. Every page edit of the text
 * reads lines through this, so it finds a name where the engine does.
 */
export function readDictLine(rawLine: string): DictLine | null {
  const line = readDictName(rawLine);
  if (!line || line.startsWith('#')) return null;
  const arrow = line.indexOf('=>');
  const namesPart = arrow < 0 ? line : line.slice(0, arrow);
  const code = arrow < 0 ? '词' : trimDictBlanks(line.slice(arrow + 2));
  const names = namesPart
    .split('|')
    .map(trimDictBlanks)
    .filter((n) => n !== '');
  return { names, code };
}

/**
 * Reads the dictionary text as the engine does (the cases both sides run are
 * tests/data/redactor/dictionary/dict_text_cases.json): lines end at LF, each read by `readDictLine`.
 */
export function parseDictRaw(raw: string, autoAdded: ReadonlySet<string> = new Set()): DictGroup[] {
  const groups: DictGroup[] = [];
  for (const rawLine of raw.split('\n')) {
    const line = readDictLine(rawLine);
    if (!line || line.names.length === 0) continue;
    const [primary, ...aliases] = line.names;
    groups.push({
      primary,
      aliases,
      category: CATEGORY_OF_CODE.get(line.code) ?? 'term',
      autoAdded: autoAdded.has(primary),
    });
  }
  return groups;
}

export function serializeDictGroups(groups: readonly DictGroup[]): string {
  return groups
    .map((g) => `${[g.primary, ...g.aliases].join(' | ')} => ${CODE_OF_CATEGORY[g.category] ?? '词'}`)
    .join('\n');
}
