import { describe, expect, it } from 'vitest';
import type { DictGroup, OfflineModelInfo } from '../src/bridge/types';
import { CATEGORY_CODES, DEFAULT_WHITELIST, SAMPLE_DICT_RAW, catalogueCopy, defaultSettings, sampleDocs } from '../src/shared/constants';
import { bracketPair, parseDictRaw, serializeDictGroups } from '../src/shared/dict';
import { applyEnabledModelIds, enabledModelIdsOf } from '../src/shared/models';
import { buildRestoreDemoDocs, demoName } from '../src/restore/demo';

const g = (primary: string, aliases: string[], category: DictGroup['category'], autoAdded = false): DictGroup => ({
  primary,
  aliases,
  category,
  autoAdded,
});

describe('dictionary text', () => {
  it.each([
    ['甲公司 | 甲司 => 企', [g('甲公司', ['甲司'], 'org')]],
    ['只有名称', [g('只有名称', [], 'term')]],
    ['乙 => X', [g('乙', [], 'term')]],
    ['=> 企', []],
    [' | | => 人', []],
    ['# 注释\n\n  丙 => 人  \r\n丁|戊|丁 => 址\r', [g('丙', [], 'person'), g('丁', ['戊', '丁'], 'address')]],
    ['a => b => 企', [g('a', [], 'term')]],
    ['自动词 => 企', [g('自动词', [], 'org', true)]],
  ])('parses %j', (raw, groups) => {
    expect(parseDictRaw(raw, new Set(['自动词']))).toEqual(groups);
  });

  it('writes groups back one per line without a trailing line feed', () => {
    expect(serializeDictGroups([g('甲', [], 'org')])).toBe('甲 => 企');
    expect(serializeDictGroups([g('甲', ['乙', '丙'], 'project'), g('丁', [], 'term')])).toBe('甲 | 乙 | 丙 => 项\n丁 => 词');
    expect(serializeDictGroups([])).toBe('');
  });

  it('round-trips every category code and the sample dictionary', () => {
    for (const [cat, code] of CATEGORY_CODES) {
      expect(parseDictRaw(`x => ${code}`)[0].category).toBe(cat);
    }
    const groups = parseDictRaw(SAMPLE_DICT_RAW);
    expect(groups.map((x) => x.category)).toEqual(['org', 'project', 'org', 'org']);
    expect(groups.map((x) => x.aliases.length)).toEqual([2, 1, 1, 0]);
    expect(serializeDictGroups(groups)).toBe(SAMPLE_DICT_RAW);
  });

  it.each([
    ['lenticular', ['【', '】']],
    ['hex', ['〔', '〕']],
    ['other', ['〔', '〕']],
  ])('bracket pair of %s', (style, pair) => {
    expect(bracketPair(style)).toEqual(pair);
  });
});

describe('shared constants', () => {
  it('has the 21 preference keys with their defaults', () => {
    const s = defaultSettings();
    expect(Object.keys(s)).toHaveLength(21);
    expect(s).toMatchObject({ version: 1, enabledModelIds: ['tessfold'], globalShortcut: 'Alt+Shift+R', themeMode: 'system' });
    expect(DEFAULT_WHITELIST).toEqual(['国务院', '国资委', '国家发改委', '发改委', '财政部', '财务部', '集团党组']);
  });

  it('gives fresh sample documents whose sample dictionary terms they mention', () => {
    const a = sampleDocs();
    a[0].content = 'changed';
    const docs = sampleDocs();
    expect(docs.map((d) => [d.id, d.ext, d.selected])).toEqual([
      ['d1', 'docx', true],
      ['d2', 'xlsx', true],
      ['d3', 'txt', true],
      ['d4', 'docx', false],
    ]);
    expect(docs[0].content).not.toBe('changed');
    const all = docs.map((d) => d.content).join('\n');
    for (const group of parseDictRaw(SAMPLE_DICT_RAW)) expect(all).toContain(group.primary);
    expect(docs[3].content).toMatch(/内部资料/);
    expect(docs[3].content).toMatch(/工作秘密/);
  });
});

describe('applyEnabledModelIds', () => {
  const row = (id: string, installed: boolean, engineReady = true): OfflineModelInfo => ({
    ...catalogueCopy()[0],
    id,
    installed,
    engineReady,
    enabled: false,
  });
  const rows = [row('tessfold', true), row('uie', true), row('aiguard', true, false), row('lfm25', true), row('x', false)];

  it.each([
    ['single', ['lfm25', 'uie'], ['uie']],
    ['multi', ['lfm25', 'uie'], ['uie', 'lfm25']],
    ['multi', ['aiguard', 'x'], []],
    ['single', [], []],
    ['single', ['aiguard', 'tessfold'], ['tessfold']],
  ] as const)('%s mode with %j enables %j', (mode, ids, enabled) => {
    const out = applyEnabledModelIds(rows, ids, mode);
    expect(enabledModelIdsOf(out)).toEqual(enabled);
    expect(out.map((r) => r.id)).toEqual(rows.map((r) => r.id));
  });
});

describe('restore demo', () => {
  it.each([
    ['报告.docx', '报告_AI润色.docx'],
    ['noext', 'noext'],
    ['a.b.txt', 'a.b_AI润色.txt'],
  ])('names %s as %s', (name, out) => {
    expect(demoName(name)).toBe(out);
  });

  it('takes ticked documents, their latest redacted text, and loosens the first token of the first one', () => {
    const docs = [
      { id: 'a', name: 'a.txt', ext: 'txt', selected: true, content: '原文A' },
      { id: 'b', name: 'b.docx', ext: 'docx', sourcePath: '/b.docx', selected: true, content: '原文B 〔企01〕' },
      { id: 'c', name: 'c.txt', ext: 'txt', selected: false, content: 'C' },
    ];
    const results = {
      a: { docId: 'a', redactedText: '【人01】与〔企01〕和〔企02〕' } as never,
    };
    const out = buildRestoreDemoDocs(docs, results, 'hex');
    expect(out).toEqual([
      { id: 'r_a', name: 'a_AI润色.txt', ext: 'txt', aiText: '【人01】与[企01]和〔企02〕', fuzzyConfirmed: false, originDocId: 'a' },
      {
        id: 'r_b',
        name: 'b_AI润色.docx',
        ext: 'docx',
        sourcePath: '/b.docx',
        aiText: '原文B 〔企01〕',
        fuzzyConfirmed: false,
        originDocId: 'b',
      },
    ]);
    expect(buildRestoreDemoDocs(docs, results, 'lenticular')[0].aiText).toBe('[人01]与〔企01〕和〔企02〕');
    expect(buildRestoreDemoDocs([docs[2]], {}, 'hex')).toEqual([]);
  });
});
