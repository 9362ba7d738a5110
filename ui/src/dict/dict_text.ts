// Edits of the dictionary text: the list-mode edits of the dictionary page, taking one term into
// the text from elsewhere (`upsertDictionaryLine`), merging a department lexicon and dropping the
// terms the models added.
import type { DictGroup, EntityCategory, ImportedDepartmentConfig } from '../bridge/types';
import { parseDictRaw, readDictLine, readDictName, serializeDictGroups } from '../shared/dict';

/** The categories the page offers for new entries, in order. */
export const OFFERED_CATEGORIES: ReadonlyArray<{ value: EntityCategory; label: string; code: string }> = [
  { value: 'org', label: '单位', code: '企' },
  { value: 'person', label: '人员', code: '人' },
  { value: 'project', label: '项目', code: '项' },
  { value: 'term', label: '其他', code: '词' },
];

export type UpsertAction = 'unchanged' | 'updated' | 'added';

/**
 * Makes `term` a group of its own with `code`, touching as little of the text as it can: comment
 * and blank lines survive, a line naming the term with the same code stays, the term is taken out
 * of lines that give it another code or repeat it. Lines and the term are read as the engine reads
 * them (`readDictLine`), so a line the engine applies to the term is found whatever marks or blanks
 * stand around its names.
 */
export function upsertDictionaryLine(
  text: string,
  term: string,
  code: string,
): { nextDictRaw: string; action: UpsertAction } {
  const t = readDictName(term);
  if (!t) return { nextDictRaw: text, action: 'unchanged' };
  const own = `${t} => ${code}`;
  const lines = text === '' ? [] : text.split(/\r?\n/);
  const out: string[] = [];
  let found = false;
  let action: UpsertAction = 'unchanged';
  let toTop = false;
  for (const line of lines) {
    const read = readDictLine(line);
    if (!read?.names.includes(t)) {
      out.push(line);
      continue;
    }
    const { names, code: oldCode } = read;
    const onlyTerm = names.every((n) => n === t);
    const rest = names.filter((n) => n !== t);
    if (!found) {
      found = true;
      if (oldCode === code) {
        out.push(line);
      } else if (onlyTerm) {
        out.push(own);
        action = 'updated';
      } else {
        out.push(`${rest.join(' | ')} => ${oldCode}`);
        action = 'updated';
        toTop = true;
      }
      continue;
    }
    // Later lines naming the term lose it.
    if (!onlyTerm) out.push(`${rest.join(' | ')} => ${oldCode}`);
  }
  if (!found) {
    return { nextDictRaw: readDictName(text) !== '' ? `${own}\n${text}` : own, action: 'added' };
  }
  const joined = out.join('\n');
  if (!toTop) return { nextDictRaw: joined, action };
  const body = joined.replace(/^\n+/, '');
  return { nextDictRaw: body ? `${own}\n${body}` : own, action };
}

export interface MergedDepartmentConfig {
  dictRaw: string;
  whitelist: string[];
  addedGroups: number;
  addedAliases: number;
  addedWhitelist: number;
}

/** Lays an imported department lexicon over the active pack: nothing is removed or re-categorised. */
export function mergeDepartmentConfig(
  activeText: string,
  activeWhitelist: readonly string[],
  autoDictTerms: ReadonlySet<string>,
  imported: Pick<ImportedDepartmentConfig, 'dictionary' | 'whitelist'>,
): MergedDepartmentConfig {
  const groups = parseDictRaw(activeText, autoDictTerms).map((g) => ({ ...g, aliases: [...g.aliases] }));
  const index = new Map<string, DictGroup>();
  for (const g of groups) index.set(g.primary, g);
  let addedGroups = 0;
  let addedAliases = 0;
  for (const g of imported.dictionary ?? []) {
    const primary = readDictName(g.primary ?? '');
    if (!primary) continue;
    const aliases: string[] = [];
    for (const a of g.aliases ?? []) {
      const alias = readDictName(a);
      if (alias && alias !== primary && !aliases.includes(alias)) aliases.push(alias);
    }
    const existing = index.get(primary);
    if (existing) {
      for (const alias of aliases) {
        if (!existing.aliases.includes(alias)) {
          existing.aliases.push(alias);
          addedAliases++;
        }
      }
    } else {
      const group: DictGroup = { primary, aliases, category: g.category, autoAdded: false };
      groups.push(group);
      index.set(primary, group);
      addedGroups++;
    }
  }
  const whitelist = [...activeWhitelist];
  const seen = new Set(activeWhitelist.map((w) => w.trim()));
  let addedWhitelist = 0;
  for (const w of imported.whitelist ?? []) {
    const entry = w.trim();
    if (!entry || seen.has(entry)) continue;
    seen.add(entry);
    whitelist.push(entry);
    addedWhitelist++;
  }
  return { dictRaw: serializeDictGroups(groups), whitelist, addedGroups, addedAliases, addedWhitelist };
}

/** The toast after a department lexicon import. */
export function mergeSummary(m: MergedDepartmentConfig): string {
  const parts = [
    m.addedGroups ? `新增 ${m.addedGroups} 条词库` : '',
    m.addedAliases ? `合并 ${m.addedAliases} 个简称` : '',
    m.addedWhitelist ? `新增 ${m.addedWhitelist} 条白名单` : '',
  ].filter((p) => p !== '');
  return parts.length ? `已导入处室配置：${parts.join('，')}` : '配置中的词条与白名单均已存在';
}

/** The short forms typed beside a full name: split at "," "，" "|" "、", without the full name. */
export function splitShortForms(text: string, primary: string): string[] {
  return text
    .split(/[,，|、]/)
    .map(readDictName)
    .filter((s) => s !== '' && s !== primary);
}

/** Pasted rows (Excel columns): the first piece is the full name, the rest its short forms. */
export function parseBatchRows(text: string, category: EntityCategory): DictGroup[] {
  const groups: DictGroup[] = [];
  for (const raw of text.split('\n')) {
    const line = readDictName(raw);
    if (!line) continue;
    const pieces = line
      .split(/[\t,，|]+/)
      .map(readDictName)
      .filter((p) => p !== '');
    if (pieces.length === 0) continue;
    const [primary, ...aliases] = pieces;
    groups.push({ primary, aliases, category, autoAdded: false });
  }
  return groups;
}

/**
 * The text without the lines whose first name (the group's primary, as the engine reads it) the
 * models added; every other line stays as it is.
 */
export function removeAutoTermLines(text: string, autoTerms: ReadonlySet<string>): string {
  return text
    .split('\n')
    .filter((line) => {
      const primary = readDictLine(line)?.names[0];
      return primary === undefined || !autoTerms.has(primary);
    })
    .join('\n');
}

export type CategoryFilter = EntityCategory | 'all';

/** The rows shown: one offered category (or all), then the search over primary and aliases. */
export function visibleGroups(
  groups: readonly DictGroup[],
  filter: CategoryFilter,
  search: string,
): { group: DictGroup; index: number }[] {
  const q = search.trim().toLowerCase();
  return groups
    .map((group, index) => ({ group, index }))
    .filter(({ group }) => filter === 'all' || group.category === filter)
    .filter(
      ({ group }) =>
        !q || group.primary.toLowerCase().includes(q) || group.aliases.some((a) => a.toLowerCase().includes(q)),
    );
}
