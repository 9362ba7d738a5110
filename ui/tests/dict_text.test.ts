import { describe, expect, it } from 'vitest';
import {
  mergeDepartmentConfig,
  mergeSummary,
  parseBatchRows,
  removeAutoTermLines,
  splitShortForms,
  upsertDictionaryLine,
  visibleGroups,
} from '../src/dict/dict_text';
import { parseDictRaw } from '../src/shared/dict';

describe('upsertDictionaryLine', () => {
  const cases: [string, string, string, string, string, string][] = [
    // name, text, term, code, next text, action
    ['blank term', 'A => 企', '  ', '人', 'A => 企', 'unchanged'],
    ['empty text', '', 'T', '人', 'T => 人', 'added'],
    ['blank text keeps nothing', '\n\n', 'T', '人', 'T => 人', 'added'],
    ['added on top, text kept as it is', 'A => 企\r\n# c', 'T', '人', 'T => 人\nA => 企\r\n# c', 'added'],
    ['alias with another code moves to the top', 'A | T => 企', 'T', '人', 'T => 人\nA => 企', 'updated'],
    ['alias with the same code stays', 'A | T => 人', 'T', '人', 'A | T => 人', 'unchanged'],
    ['same line same code', 'T => 人', 'T', '人', 'T => 人', 'unchanged'],
    ['same line other code replaced in place', '# h\nT => 企\nB', 'T', '人', '# h\nT => 人\nB', 'updated'],
    ['later duplicates dropped', 'T => 人\nT => 企', 'T', '人', 'T => 人', 'unchanged'],
    ['later line loses the term', 'T => 人\nB | T | C => 企', 'T', '人', 'T => 人\nB | C => 企', 'unchanged'],
    ['no code means 词', ' T ', 'T', '词', ' T ', 'unchanged'],
    ['comments and blank lines survive, CRLF becomes LF', '# c\r\n\r\nA | T => 企\r\n', 'T', '人', 'T => 人\n# c\n\nA => 企\n', 'updated'],
    ['moved term with leading blank lines', '\n\nT | A => 企', 'T', '人', 'T => 人\nA => 企', 'updated'],
    // Lines and the term read as the engine reads them: byte-order marks anywhere, the dictionary
    // blanks (U+200B and U+0085 too, which JavaScript's trim leaves) and CR LF.
    ['a byte-order mark before the line', '\uFEFFT => 人\nA => 企', 'T', '人', '\uFEFFT => 人\nA => 企', 'unchanged'],
    ['a byte-order mark inside the name', '甲\uFEFF公司 => 企', '甲公司', '企', '甲\uFEFF公司 => 企', 'unchanged'],
    ['a byte-order mark inside the name, other code', '甲\uFEFF公司 => 企\nB', '甲公司', '人', '甲公司 => 人\nB', 'updated'],
    ['a zero-width space after an alias', 'A | T\u200B => 企', 'T', '人', 'T => 人\nA => 企', 'updated'],
    ['a next-line mark before the name', '\u0085T => 人', 'T', '人', '\u0085T => 人', 'unchanged'],
    [
      'no-break and ideographic spaces, CR LF',
      '\u00A0T\u3000=>\u00A0人\r\nB',
      'T',
      '人',
      '\u00A0T\u3000=>\u00A0人\nB',
      'unchanged',
    ],
    ['a marked code', 'T => \uFEFF人\u200B', 'T', '人', 'T => \uFEFF人\u200B', 'unchanged'],
    ['a later marked line loses the term', 'T => 人\n\uFEFFB | T\u200B => 企', 'T', '人', 'T => 人\nB => 企', 'unchanged'],
    ['the term read as the engine reads it', 'T => 人', '\uFEFFT\u200B', '人', 'T => 人', 'unchanged'],
    [
      'a comment after a zero-width space stays a comment',
      '\u200B# T => 企',
      'T',
      '人',
      'T => 人\n\u200B# T => 企',
      'added',
    ],
    ['text of marks and blanks keeps nothing', '\uFEFF\u200B\n', 'T', '人', 'T => 人', 'added'],
  ];
  it.each(cases)('%s', (_name, text, term, code, next, action) => {
    expect(upsertDictionaryLine(text, term, code)).toEqual({ nextDictRaw: next, action });
  });
});

describe('mergeDepartmentConfig', () => {
  const active = '甲公司 | 甲 => 企\n# comment\n乙项目 => 项';
  it('adds only missing aliases to an existing primary, keeping its category', () => {
    const m = mergeDepartmentConfig(active, ['国务院', ' 财政部 '], new Set(), {
      dictionary: [
        { primary: ' 甲公司 ', aliases: ['甲', ' 甲司 ', '甲公司', '', '甲司'], category: 'person', autoAdded: false },
        { primary: '丙', aliases: ['丙丙', '丙丙'], category: 'person', autoAdded: true },
        { primary: '  ', aliases: ['x'], category: 'org', autoAdded: false },
      ],
      whitelist: ['财政部', ' 发改委 ', '', '发改委'],
    });
    expect(m.dictRaw).toBe('甲公司 | 甲 | 甲司 => 企\n乙项目 => 项\n丙 | 丙丙 => 人');
    expect(m.whitelist).toEqual(['国务院', ' 财政部 ', '发改委']);
    expect([m.addedGroups, m.addedAliases, m.addedWhitelist]).toEqual([1, 1, 1]);
    expect(mergeSummary(m)).toBe('已导入处室配置：新增 1 条词库，合并 1 个简称，新增 1 条白名单');
  });
  it('finds an existing primary whatever marks and blanks the imported names carry', () => {
    const m = mergeDepartmentConfig('\uFEFF甲公司 | 甲 => 企', [], new Set(), {
      dictionary: [{ primary: '甲公司\u200B', aliases: ['\uFEFF甲', '甲司\u0085'], category: 'org', autoAdded: false }],
      whitelist: [],
    });
    expect(m.dictRaw).toBe('甲公司 | 甲 | 甲司 => 企');
    expect([m.addedGroups, m.addedAliases]).toEqual([0, 1]);
  });
  it('reports when everything is already there', () => {
    const m = mergeDepartmentConfig(active, ['国务院'], new Set(), {
      dictionary: [{ primary: '乙项目', aliases: [], category: 'project', autoAdded: false }],
      whitelist: [' 国务院'],
    });
    expect(mergeSummary(m)).toBe('配置中的词条与白名单均已存在');
    expect(mergeSummary({ ...m, addedAliases: 2 })).toBe('已导入处室配置：合并 2 个简称');
  });
});

describe('list-mode helpers', () => {
  it('splits short forms at the four separators without the full name', () => {
    expect(splitShortForms(' 甲, 乙，丙|丁、甲公司 ,, ', '甲公司')).toEqual(['甲', '乙', '丙', '丁']);
  });
  it('reads pasted Excel rows', () => {
    const rows = parseBatchRows('甲公司\t甲\t\t甲甲\n\n  \n乙,乙,丙|丁\n,,,', 'org');
    expect(rows).toEqual([
      { primary: '甲公司', aliases: ['甲', '甲甲'], category: 'org', autoAdded: false },
      { primary: '乙', aliases: ['乙', '丙', '丁'], category: 'org', autoAdded: false },
    ]);
  });
  it('drops only the lines whose first name the models added', () => {
    const text = '# 注释\n甲 | 乙 => 人\n\n丙 => 企\n乙 => 词';
    expect(removeAutoTermLines(text, new Set(['甲', '丙']))).toBe('# 注释\n\n乙 => 词');
  });
  it('reads the first name as the engine reads the primary', () => {
    const text = '\uFEFF甲\u200B => 人\n | 丙 => 企\n\u200B# 甲\n丁\u0085 => 词\n乙';
    expect(removeAutoTermLines(text, new Set(['甲', '丙', '丁']))).toBe('\u200B# 甲\n乙');
  });
  it('reads typed and pasted names as the engine reads them', () => {
    expect(splitShortForms('甲\u200B，\uFEFF乙\u0085、甲公司\u200B', '甲公司')).toEqual(['甲', '乙']);
    expect(parseBatchRows('甲公司\u200B\t\uFEFF甲\n\u200B\uFEFF', 'org')).toEqual([
      { primary: '甲公司', aliases: ['甲'], category: 'org', autoAdded: false },
    ]);
  });
  it('filters by category and searches primary and aliases in lower case', () => {
    const groups = parseDictRaw('Alpha公司 | AC => 企\n张三 => 人\n项目X | px => 项');
    const shown = (f: Parameters<typeof visibleGroups>[1], q: string) => visibleGroups(groups, f, q).map((v) => v.index);
    expect(shown('all', '')).toEqual([0, 1, 2]);
    expect(shown('org', '')).toEqual([0]);
    expect(shown('all', ' PX ')).toEqual([2]);
    expect(shown('all', 'alpha')).toEqual([0]);
    expect(shown('person', 'alpha')).toEqual([]);
  });
});
