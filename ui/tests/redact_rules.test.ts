import { describe, expect, it } from 'vitest';
import type { ActiveModelBackendInfo, OfflineModelInfo, RedactedSegment } from '../src/bridge/types';
import {
  backendBadge,
  docsFromLoad,
  effectiveDictRaw,
  effectiveWhitelist,
  guardLine,
  hasClassificationWord,
  modelPillText,
  plainCopyName,
  redactRequest,
  redactSettings,
} from '../src/redact/queue';
import { lowConfidenceItems, normalizeSelectionTerm, popoverPlace, previewCounts, stepPosition } from '../src/redact/review';
import { EMPTY_LEDGER } from '../src/redact/session_ledger';
import { catalogueCopy, defaultSettings } from '../src/shared/constants';

const model = (id: string, over: Partial<OfflineModelInfo> = {}): OfflineModelInfo => ({
  ...catalogueCopy()[1],
  id,
  name: `模型${id}`,
  size: '98 MB',
  installed: true,
  enabled: true,
  engineReady: true,
  ...over,
});

describe('queue rules', () => {
  it.each([
    ['a.docx', 'a_纯文本副本.txt'],
    ['noext', 'noext_纯文本副本.txt'],
    ['.hidden', '_纯文本副本.txt'],
    ['报告.v2.xlsx', '报告.v2_纯文本副本.txt'],
  ])('plain copy of %j is %j', (name, copy) => {
    expect(plainCopyName(name)).toBe(copy);
  });

  it.each([
    ['普通通知', false],
    ['本纪要涉及工作秘密', true],
    ['【内部资料】', true],
    ['绝密★', true],
    ['机密', true],
    ['秘而不宣', false],
  ])('classification word in %j: %s', (text, hit) => {
    expect(hasClassificationWord(text)).toBe(hit);
  });

  it('loaded files become ticked documents unless a classification word is in them; errors and warnings are kept', () => {
    const out = docsFromLoad(
      [
        { ok: { name: 'a.docx', ext: 'docx', path: '/x/a.docx', content: '正文', warning: null }, err: null },
        { ok: null, err: '读取失败: b.pdf' },
        { ok: { name: 'c.txt', ext: 'txt', path: '/x/c.txt', content: '含工作秘密', warning: '编码已按 GBK 读取' }, err: null },
      ],
      1700000000000,
    );
    expect(out.errors).toEqual(['读取失败: b.pdf']);
    // A note is said with the name of its file; the document keeps it as it came.
    expect(out.warnings).toEqual(['c.txt：编码已按 GBK 读取']);
    expect(out.docs.map((d) => [d.name, d.sourcePath, d.selected, d.warning])).toEqual([
      ['a.docx', '/x/a.docx', true, undefined],
      ['c.txt', '/x/c.txt', false, '编码已按 GBK 读取'],
    ]);
    for (const d of out.docs) expect(d.id).toMatch(/^doc_1700000000000_[0-9a-z]{4}$/);
  });

  it('guard line follows the bracket style', () => {
    expect(guardLine('hex')).toBe('\n\n注：请原样保留文中所有〔...〕标记，不要修改或删除。');
    expect(guardLine('lenticular')).toBe('\n\n注：请原样保留文中所有【...】标记，不要修改或删除。');
  });

  it.each([
    ['default pack: its own texts', true, 'A => 企', ['国务院', '甲'], 'A => 企', ['国务院', '甲']],
    ['project pack first, base after, de-duplicated', false, ' P => 项 \n', ['甲', '国务院', '乙'], 'P => 项\nB => 企', ['国务院', '乙', '甲']],
    ['empty project text dropped', false, '  ', [], 'B => 企', ['国务院', '乙']],
  ])('effective dictionary and whitelist: %s', (_name, isDefault, dictRaw, whitelist, wantDict, wantWl) => {
    const base = { dictRaw: 'B => 企', whitelist: ['国务院', '乙'] };
    const active = isDefault ? { dictRaw, whitelist } : { dictRaw, whitelist };
    expect(effectiveDictRaw(isDefault, active, base)).toBe(wantDict);
    expect(effectiveWhitelist(isDefault, active, base)).toEqual(wantWl);
  });

  it('the request sends only ready, installed, enabled models and switches the model layer off without one', () => {
    const docs = [{ id: 'd1', name: 'a.txt', ext: 'txt', selected: true, content: '正文' }];
    const terms = { autoDictTerms: new Set(['自动']), sessionTerms: [], ledger: EMPTY_LEDGER };
    const request = (models: OfflineModelInfo[]) =>
      redactRequest(
        docs,
        redactSettings({
          isDefaultPack: true,
          activePack: { dictRaw: '', whitelist: ['甲'] },
          defaultPack: { dictRaw: '', whitelist: ['甲'] },
          rules: defaultSettings().rules,
          offlineModelEnabled: true,
          models,
          computePreference: 'auto',
        }),
        terms,
      );
    const req = request([model('a'), model('b', { engineReady: false }), model('c', { enabled: false })]);
    expect(req).toMatchObject({ docs: [{ id: 'd1', name: 'a.txt', content: '正文' }], autoDictTerms: ['自动'], offlineModelEnabled: true, enabledModelIds: ['a'] });
    expect(request([model('b', { installed: false })])).toMatchObject({ offlineModelEnabled: false, enabledModelIds: [] });
  });

  it.each([
    [false, [model('a')], '离线模型：已关闭（仅词库+正则）'],
    [true, [], '离线模型：未启用模型'],
    [true, [model('a')], '本地模型：模型a (98 MB)'],
    [true, [model('a'), model('b')], '本地模型：已融合 2 个模型'],
  ])('model pill (switch %s)', (on, models, text) => {
    expect(modelPillText(on, models)).toBe(text);
  });

  it('inference badge: distinct labels, warning on a fallback, one tooltip line per back end', () => {
    const b = (modelId: string, activeProvider: ActiveModelBackendInfo['activeProvider'], fell = false, reason: string | null = null) => ({
      modelId,
      activeProvider,
      fellBackToCpu: fell,
      fallbackReason: reason,
    });
    expect(backendBadge([], [])).toBeNull();
    expect(backendBadge([b('a', 'cpu'), b('x', 'cpu')], [model('a')])).toEqual({
      text: 'ONNX · CPU',
      warn: false,
      title: '模型a：CPU\nx：CPU',
    });
    expect(backendBadge([b('a', 'cuda'), b('b', 'cpu', true), b('c', 'cpu', true, '驱动缺失')], [])).toEqual({
      text: 'ONNX · CUDA / 已回退 CPU',
      warn: true,
      title: 'a：CUDA\nb：已回退 CPU（GPU 加速不可用）\nc：已回退 CPU（驱动缺失）',
    });
  });
});

describe('review rules', () => {
  it.each([
    ['甲', '甲'],
    ['  王五  ', '王五'],
    ['一'.repeat(40), '一'.repeat(40)],
    ['一'.repeat(41), null],
    ['𠀀'.repeat(40), '𠀀'.repeat(40)],
    ['甲\n乙', null],
    ['甲\r乙', null],
    ['   ', null],
    ['', null],
  ])('selection %j gives %j', (text, term) => {
    expect(normalizeSelectionTerm(text)).toBe(term);
  });

  it.each([
    [-1, 3, -1, 2],
    [-1, 3, 1, 0],
    [2, 3, 1, 0],
    [0, 3, -1, 2],
    [1, 3, 1, 2],
    [-1, 0, 1, -1],
  ])('walk from %i of %i by %i lands on %i', (from, len, d, to) => {
    expect(stepPosition(from, len, d as 1 | -1)).toBe(to);
  });

  it.each([
    ['centred, room above', { left: 400, top: 300, width: 40, height: 20 }, { left: 320, top: 192, placement: 'above' }],
    ['clamped left, placed below near the top', { left: 110, top: 150, width: 10, height: 20 }, { left: 158, top: 78, placement: 'below' }],
    ['clamped right', { left: 680, top: 400, width: 30, height: 20 }, { left: 442, top: 292, placement: 'above' }],
    ['exactly 88 below the top is above', { left: 400, top: 188, width: 40, height: 20 }, { left: 320, top: 80, placement: 'above' }],
  ])('popover %s', (_n, sel, want) => {
    expect(popoverPlace(sel, { left: 100, top: 100, width: 600, height: 500 })).toEqual(want);
  });

  it('low-confidence items are model tokens under 0.85, in segment order; counts prefer the layer stats', () => {
    const t = (source: 'dict' | 'regex' | 'model', confidence?: number): RedactedSegment => ({
      kind: 'token',
      token: `〔人0${confidence ?? 0}〕`,
      orig: '某',
      category: 'person',
      source,
      confidence,
    });
    const segs = [t('model', 0.5), { kind: 'plain', text: 'x' } as RedactedSegment, t('model', 0.85), t('dict', 0.1), t('model'), t('model', 0.84)];
    expect(lowConfidenceItems(segs).map((i) => i.index)).toEqual([0, 5]);
    const result = {
      docId: 'd',
      redactedText: '',
      segments: segs,
      mappings: [
        { token: 'a', orig: 'a', category: 'person' as const, source: 'model' as const },
        { token: 'b', orig: 'b', category: 'person' as const, source: 'dict' as const },
      ],
      secretHits: [],
      discoveredTerms: [],
      layerStats: { dictCount: 7, regexCount: 0, modelCount: 2, lowConfidenceCount: 2 },
    };
    expect(previewCounts(result)).toEqual({ dict: 7, regex: 0, model: 2 });
    expect(previewCounts({ ...result, layerStats: undefined as never })).toEqual({ dict: 1, regex: 0, model: 1 });
  });
});
