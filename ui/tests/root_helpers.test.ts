import { describe, expect, it, vi } from 'vitest';
import { createHash } from 'node:crypto';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { inlineScripts, policyFor } from '../build-tools/csp';
import { createPrefsChain } from '../src/shared/prefs_chain';
import { emptySecurityStatus, engineLabel, layerShares, requestTime, visibleRequests } from '../src/app/security';
import { shortcutAction, type ShortcutContext } from '../src/app/shortcuts';
import { osAttribute } from '../src/app/AppRoot';
import { applyTheme, effectiveTheme } from '../src/theme/theme';
import { defaultSettings } from '../src/shared/constants';
import type { AppSettings } from '../src/bridge/types';
import { unverifiedLabel } from '../src/settings/labels';

describe('security popover figures', () => {
  it.each([
    [[1, 1, 1], [33, 33, 34]],
    [[0, 0, 0], [0, 0, 0]],
    [[2, 1, 0], [67, 33, 0]],
    [[1, 0, 0], [100, 0, 0]],
    [[1, 1, 0], [50, 50, 0]],
  ])('layer counts %j give shares %j', ([d, r, m], [sd, sr, sm]) => {
    expect(layerShares({ dictCount: d, regexCount: r, modelCount: m, lowConfidenceCount: 0 })).toEqual({
      dict: sd,
      regex: sr,
      model: sm,
      total: d + r + m,
    });
  });

  it.each([
    ['2025-03-18T21:47:05Z', '21:47:05'],
    ['21:47', '21:47'],
    ['', ''],
  ])('request time of %j is %j', (ts, out) => {
    expect(requestTime(ts)).toBe(out);
  });

  it.each([
    ['', '', '未启用模型（仅词库 + 正则）'],
    ['未启用模型', 'CPU', '未启用模型（仅词库 + 正则）'],
    ['内置启发式基线', '', '内置启发式基线 · CPU'],
    ['中文 NER', 'CUDA', '中文 NER · CUDA'],
  ])('engine label of %j / %j', (name, backend, label) => {
    expect(engineLabel({ ...emptySecurityStatus(), activeModelName: name, activeBackend: backend })).toBe(label);
  });

  it('lists the requests the back end counted, in strict offline mode too', () => {
    const s = {
      ...emptySecurityStatus(),
      outboundRequestCount: 2,
      recentOutboundRequests: [{ purpose: '更新检查', targetDomain: 'h', timestamp: '' }],
    };
    expect(visibleRequests(s)).toEqual({ count: 2, list: s.recentOutboundRequests });
  });
});

describe('shortcuts', () => {
  const ctx = (over: Partial<ShortcutContext> = {}): ShortcutContext => ({
    blocked: false,
    tab: 'redact',
    tickedDocs: 1,
    restoreDocs: 0,
    ...over,
  });
  const key = (k: string, mods: { meta?: boolean; ctrl?: boolean; shift?: boolean } = { ctrl: true }) => ({
    key: k,
    metaKey: !!mods.meta,
    ctrlKey: !!mods.ctrl,
    shiftKey: !!mods.shift,
  });

  it.each([
    [key(','), ctx(), 'open-settings'],
    [key('1', { meta: true }), ctx({ tab: 'dict' }), 'tab-redact'],
    [key('2'), ctx(), 'tab-restore'],
    [key('3'), ctx(), 'tab-dict'],
    [key('O'), ctx(), 'add-redact-docs'],
    [key('o'), ctx({ tab: 'dict' }), 'add-redact-docs'],
    [key('o'), ctx({ tab: 'restore' }), 'add-restore-docs'],
    [key('e'), ctx(), 'open-export'],
    [key('e'), ctx({ tickedDocs: 0 }), null],
    [key('e'), ctx({ tab: 'restore', restoreDocs: 2 }), 'export-restored'],
    [key('e'), ctx({ tab: 'restore' }), null],
    [key('e'), ctx({ tab: 'dict' }), null],
    [key('C', { ctrl: true, shift: true }), ctx(), 'copy-redacted'],
    [key('C', { meta: true, shift: true }), ctx({ tab: 'restore' }), 'copy-restored'],
    [key('C', { ctrl: true, shift: true }), ctx({ tab: 'dict' }), null],
    [key('c'), ctx(), null],
    [key('1', {}), ctx(), null],
    [key('1'), ctx({ blocked: true }), null],
    [key(','), ctx({ blocked: true }), null],
  ])('%j on %j → %s', (k, c, action) => {
    expect(shortcutAction(k, c)).toBe(action);
  });
});

describe('preferences save chain', () => {
  it('serialises saves, each sending the whole record, and carries on after a failure', async () => {
    const sent: AppSettings[] = [];
    const releases: (() => void)[] = [];
    let n = 0;
    const errors: string[] = [];
    const chain = createPrefsChain(
      defaultSettings(),
      (s) =>
        new Promise((res, rej) => {
          sent.push(structuredClone(s));
          const i = n++;
          releases.push(() => (i === 1 ? rej('磁盘已满') : res(null)));
        }),
      (e) => errors.push(e),
    );
    const a = chain.update({ themeMode: 'dark' });
    chain.update({ strictOfflineMode: true });
    const c = chain.update({ autoCheckUpdates: false });
    expect(chain.current()).toMatchObject({ themeMode: 'dark', strictOfflineMode: true, autoCheckUpdates: false, version: 1 });
    await vi.waitFor(() => expect(sent).toHaveLength(1));
    await Promise.resolve();
    expect(sent).toHaveLength(1); // the second waits for the first
    releases[0]();
    await a;
    await vi.waitFor(() => expect(sent).toHaveLength(2));
    releases[1]();
    await vi.waitFor(() => expect(sent).toHaveLength(3));
    releases[2]();
    await c;
    await chain.settled();
    expect(errors).toEqual(['磁盘已满']);
    expect(sent[2]).toMatchObject({ themeMode: 'dark', strictOfflineMode: true, autoCheckUpdates: false });
    expect(Object.keys(sent[2])).toHaveLength(21);
  });
});

describe('theme', () => {
  it.each([
    ['system', true, 'dark', null],
    ['system', false, 'light', null],
    ['light', true, 'light', 'light'],
    ['dark', false, 'dark', 'dark'],
  ] as const)('mode %s with a dark system %s', (mode, sysDark, theme, stored) => {
    localStorage.setItem('orvane_theme_mode', 'dark');
    expect(effectiveTheme(mode, sysDark)).toBe(theme);
    applyTheme(mode, sysDark);
    expect(document.documentElement.getAttribute('data-theme')).toBe(theme);
    expect(localStorage.getItem('orvane_theme_mode')).toBe(stored);
  });

  it('ignores a local storage that throws', () => {
    const spy = vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new Error('quota');
    });
    expect(() => applyTheme('dark', false)).not.toThrow();
    expect(spy).toHaveBeenCalled();
  });

  it.each([
    ['Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15', 'mac'],
    ['Mozilla/5.0 (Windows NT 10.0; Win64; x64)', 'win'],
  ])('os attribute for %s', (ua, os) => {
    expect(osAttribute(ua)).toBe(os);
  });
});

describe('content-security policy', () => {
  it('hashes exactly the inline scripts of the page', () => {
    const html = '<script>a()</script><script type="module" src="/x.js"></script><script >b()</script>';
    expect(inlineScripts(html)).toEqual(['a()', 'b()']);
    const hash = (t: string) => createHash('sha256').update(t).digest('base64');
    expect(policyFor(html)).toBe(
      `default-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data:; script-src 'self' 'sha256-${hash('a()')}' 'sha256-${hash('b()')}'`,
    );
  });

  it('the page has exactly one inline script: the pre-paint theme script', () => {
    const scripts = inlineScripts(readFileSync(join(__dirname, '..', 'index.html'), 'utf8'));
    expect(scripts).toHaveLength(1);
    expect(scripts[0]).toContain('orvane_theme_mode');
  });
});

describe('unverified model badge', () => {
  it('says a package without a published hash was not checked', () => {
    const cases: [Parameters<typeof unverifiedLabel>[0], string][] = [
      [{ installOrigin: 'downloaded', expectedSha256: null }, '未校验 · 无发布哈希'],
      [{ installOrigin: 'manual_import', expectedSha256: null }, '未校验 · 无发布哈希'],
      [{ installOrigin: 'manual_import', expectedSha256: 'ab'.repeat(32) }, '自定义导入·未验证'],
      [{ installOrigin: 'local_scan', expectedSha256: 'ab'.repeat(32) }, '自定义导入·未验证'],
    ];
    for (const [row, text] of cases) expect(unverifiedLabel(row).text).toBe(text);
  });
});
