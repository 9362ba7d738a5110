// The page side of the dictionary text: one group per line, names split by "|", then "=>" and the
// category's one-character code.
import type { DictGroup, PlaceholderStyle } from '../bridge/types';
import { CATEGORY_OF_CODE, CODE_OF_CATEGORY } from './constants';

export function bracketPair(style: PlaceholderStyle | string): [string, string] {
  return style === 'lenticular' ? ['【', '】'] : ['〔', '〕'];
}

export function parseDictRaw(raw: string, autoAdded: ReadonlySet<string> = new Set()): DictGroup[] {
  const groups: DictGroup[] = [];
  for (const rawLine of raw.split('\n')) {
    const line = rawLine.replace(/\r$/, '').trim();
    if (!line || line.startsWith('#')) continue;
    const arrow = line.indexOf('=>');
    const namesPart = arrow < 0 ? line : line.slice(0, arrow);
    const code = arrow < 0 ? '词' : line.slice(arrow + 2).trim();
    const names = namesPart
      .split('|')
      .map((n) => n.trim())
      .filter((n) => n !== '');
    if (names.length === 0) continue;
    const [primary, ...aliases] = names;
    groups.push({
      primary,
      aliases,
      category: CATEGORY_OF_CODE.get(code) ?? 'term',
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
