import { describe, expect, it } from 'vitest';
import type { OfflineModelInfo } from '../src/bridge/types';
import { catalogueCopy } from '../src/shared/constants';
import { applyEnabledModelIds } from '../src/shared/models';
import {
  SOURCE_URL_ERROR,
  checkSourceUrl,
  formatBytes,
  memoryEstimateMb,
  progressBytes,
  progressPercent,
  readyEnabledIds,
  rowsForSelectMode,
  toggleModelEnabled,
} from '../src/settings/labels';

describe('formatBytes and progress', () => {
  it.each([
    [0, '0 B'],
    [1023, '1023 B'],
    [1024, '1 KB'],
    [1024 * 1024 - 1, '1024 KB'],
    [1024 ** 2, '1.0 MB'],
    [1024 ** 3 - 1, '1024.0 MB'],
    [1024 ** 3, '1.00 GB'],
    [2.5 * 1024 ** 3, '2.50 GB'],
  ])('%d bytes read %s', (n, text) => expect(formatBytes(n)).toBe(text));

  it('rounds the percentage, caps it at 100 and knows none without a total', () => {
    expect(progressPercent(1, 3)).toBe(33);
    expect(progressPercent(150, 100)).toBe(100);
    expect(progressPercent(10, null)).toBeNull();
    expect(progressPercent(10, 0)).toBeNull();
    expect(progressBytes(1024 ** 2, 2 * 1024 ** 2, 0)).toBe('1.0 MB / 2.0 MB');
    expect(progressBytes(2048, null, 1024)).toBe('2 KB · 1 KB/s');
  });
});

describe('custom source address', () => {
  it.each([
    ['', { ok: true, url: null }],
    ['   ', { ok: true, url: null }],
    ['ftp://x', { ok: false, error: SOURCE_URL_ERROR }],
    ['http://', { ok: false, error: SOURCE_URL_ERROR }],
    ['http:// x', { ok: false, error: SOURCE_URL_ERROR }],
    ['https:///x', { ok: false, error: SOURCE_URL_ERROR }],
    ['HTTPS://h///', { ok: true, url: 'HTTPS://h' }],
    [' https://models.intra.example/base/ ', { ok: true, url: 'https://models.intra.example/base' }],
  ])('%j', (typed, answer) => expect(checkSourceUrl(typed)).toEqual(answer));
});

function rows(spec: string): OfflineModelInfo[] {
  // One letter per catalogue row: I installed+ready, N not installed, G installed but engine not ready;
  // upper case enabled.
  const base = catalogueCopy()[1];
  return [...spec].map((c, i) => ({
    ...base,
    id: `m${i}`,
    ramMb: 100 * (i + 1),
    installed: c.toUpperCase() !== 'N',
    engineReady: c.toUpperCase() !== 'G',
    enabled: c === c.toUpperCase() && c.toUpperCase() !== 'N',
  }));
}
const flags = (r: OfflineModelInfo[] | null) => r && r.map((x) => (x.enabled ? 1 : 0)).join('');

describe('enabled models', () => {
  it.each([
    // rows, enabled ids, mode, flags after applyEnabledModelIds
    ['iii', ['m0', 'm2'], 'multi', '101'],
    ['iii', ['m2', 'm0'], 'single', '100'],
    ['nii', ['m0', 'm1'], 'single', '010'],
    ['gii', ['m0', 'm2'], 'multi', '001'],
    ['iii', [], 'single', '000'],
  ] as const)('apply %s %j %s', (spec, ids, mode, want) => {
    expect(flags(applyEnabledModelIds(rows(spec), ids, mode))).toBe(want);
  });

  it.each([
    // rows, toggled, mode, flags after, ids saved
    ['Iii', 'm1', 'single', '010', ['m1']],
    ['Iii', 'm0', 'single', '100', ['m0']],
    ['IiI', 'm1', 'multi', '111', ['m0', 'm1', 'm2']],
    ['IiI', 'm2', 'multi', '100', ['m0']],
    ['IGi', 'm2', 'single', '011', ['m2']],
  ] as const)('toggle %s %s %s', (spec, id, mode, want, ids) => {
    const next = toggleModelEnabled(rows(spec), id, mode);
    expect(flags(next)).toBe(want);
    expect(readyEnabledIds(next!)).toEqual(ids);
  });

  it('refuses rows that cannot be chosen', () => {
    expect(toggleModelEnabled(rows('Ini'), 'm1', 'single')).toBeNull();
    expect(toggleModelEnabled(rows('Igi'), 'm1', 'multi')).toBeNull();
    expect(toggleModelEnabled(rows('Ii'), 'nope', 'multi')).toBeNull();
  });

  it('single mode keeps the first enabled row; the estimate follows the switch', () => {
    expect(flags(rowsForSelectMode(rows('iIII'), 'single'))).toBe('0100');
    expect(flags(rowsForSelectMode(rows('iIII'), 'multi'))).toBe('0111');
    expect(memoryEstimateMb(rows('IiI'), true)).toBe(400);
    expect(memoryEstimateMb(rows('IiI'), false)).toBe(0);
  });
});
