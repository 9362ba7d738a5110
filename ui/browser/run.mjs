// The real-browser lane: Debian's Chromium, driven by playwright-core, against the built page served
// on loopback with the production content-security policy and a recording stand-in for the shell's
// bridge. Screenshots go to build/ui-screenshots/ for a person to look at.
import { mkdirSync, readFileSync, readdirSync, statSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { brotliCompressSync, constants as zc } from 'node:zlib';
import { chromium } from 'playwright-core';
import { startServer } from './serve.mjs';
import { dictSettingsFlows } from './flows/dict_settings.mjs';
import { onboardingFlows } from './flows/onboarding.mjs';
import { restoreFlows } from './flows/restore.mjs';
import { redactFlows } from './flows/redact.mjs';
import { exportFlows } from './flows/export.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const dist = resolve(here, '..', 'dist');
const shots = resolve(here, '..', '..', 'build', 'ui-screenshots');
mkdirSync(shots, { recursive: true });

const W = 1060;
const H = 680;

// ---- the stand-in for the shell ---------------------------------------------------------------------

/**
 * Runs in the page before any of its scripts: records every request and answers from a table. Like
 * the shell, it keeps the values a message names in `held` and puts them back before anything reads
 * the message; a flow that sets its own `postMessage` is handed messages as the commands see them.
 */
function fakeBridge(table) {
  window.__calls = [];
  const kept = new Map();
  // The message as the commands read it; null when a value it names is not kept.
  const expand = ({ cmd, args, held }) => {
    for (const e of held) {
      const k = kept.get(JSON.stringify(e.path));
      if (!('value' in e) && (!k || k.id !== e.id)) return null;
    }
    for (const e of held) {
      const key = JSON.stringify(e.path);
      if ('value' in e) kept.set(key, { id: e.id, value: e.value });
      let node = args;
      for (const step of e.path.slice(0, -1)) node = node[step];
      node[e.path[e.path.length - 1]] = kept.get(key).value;
    }
    return JSON.stringify({ cmd, args });
  };
  let handle = (message) => {
    const { cmd, args } = JSON.parse(message);
    window.__calls.push({ cmd, args, at: performance.now() });
    if (Object.prototype.hasOwnProperty.call(table.fail, cmd)) {
      return Promise.resolve(JSON.stringify({ err: table.fail[cmd] }));
    }
    if (!Object.prototype.hasOwnProperty.call(table.ok, cmd)) {
      return Promise.resolve(JSON.stringify({ err: `Command ${cmd} not found` }));
    }
    return Promise.resolve(JSON.stringify({ ok: table.ok[cmd] }));
  };
  const bridge = {};
  Object.defineProperty(bridge, 'postMessage', {
    // Bound to the handler of the moment, so a flow's handler can pass a message on to the one before.
    get() {
      const inner = handle;
      return (message) => {
        const posted = JSON.parse(message);
        if (posted.cmd === 'held_release') {
          kept.clear();
          return Promise.resolve(JSON.stringify({ ok: null }));
        }
        if (!posted.held) return inner(message);
        const expanded = expand(posted);
        if (expanded === null) return Promise.resolve(JSON.stringify({ err: 'held value missing' }));
        return inner(expanded);
      };
    },
    set(next) {
      handle = next;
    },
  });
  window.webkit = { messageHandlers: { bridge } };
}

function settings(over = {}) {
  return {
    version: 1,
    strictOfflineMode: false,
    customModelSourceUrl: null,
    offlineModelEnabled: true,
    modelSelectMode: 'single',
    enabledModelIds: ['tessfold'],
    computePreference: 'auto',
    autoCheckUpdates: true,
    acceptedDisclaimerVersion: 0,
    onboardingCompleted: false,
    rules: { orgPerson: true, contact: true, amount: true, tech: true, sharedMapping: true, placeholderStyle: 'hex', keepAmountUnit: true },
    appendGuardPrompt: true,
    highlightRestored: true,
    autoOpenFolder: true,
    autoAddModelTerms: false,
    themeMode: 'system',
    customExportDir: null,
    scrubOfficeMetadata: true,
    globalShortcutEnabled: true,
    globalShortcut: 'Alt+Shift+R',
    activeProfileId: 'default',
    ...over,
  };
}

function answers(settingsOver = {}, okOver = {}, fail = {}) {
  return {
    ok: {
      cmd_get_settings: settings(settingsOver),
      cmd_list_models: [],
      cmd_load_dictionary_profile: { exists: false, version: 1, dictRaw: '', whitelist: [] },
      cmd_get_app_version: '0.3.0',
      cmd_get_update_status: { kind: 'idle' },
      cmd_get_export_dir_info: { defaultDir: '/home/u/导出', effectiveDir: '/home/u/导出', isCustom: false },
      cmd_list_profiles: [],
      cmd_get_security_status: {
        outboundRequestCount: 2,
        recentOutboundRequests: [
          { purpose: '模型下载', targetDomain: 'models.example.invalid', timestamp: '2026-12-16T09:15:02Z' },
          { purpose: '更新检查', targetDomain: 'updates.example.invalid', timestamp: '2026-12-16T09:12:40Z' },
        ],
        activeModelName: '内置启发式基线',
        activeBackend: 'CPU',
        lastRedactDurationMs: 38,
        lastLayerCounts: { dictCount: 5, regexCount: 7, modelCount: 2, lowConfidenceCount: 0 },
      },
      cmd_get_hardware_info: { os: 'linux', arch: 'x86_64', gpuAvailable: false, gpuName: null, computePreference: 'auto', onnxProviderChain: ['cpu'], ggufProviderChain: ['cpu'], activeSummary: 'CPU' },
      cmd_get_profile: { version: 1, id: 'default', name: '通用', dictRaw: '', whitelist: [], updatedAt: '' },
      cmd_save_settings: null,
      cmd_check_for_update: { kind: 'checking' },
      cmd_exit_app: null,
      ...okOver,
    },
    fail,
  };
}

const RETURNING = { acceptedDisclaimerVersion: 1, onboardingCompleted: true };

// ---- a tiny test runner -----------------------------------------------------------------------------

const results = [];
async function test(name, fn) {
  const started = Date.now();
  try {
    await fn();
    results.push({ name, ok: true });
    console.log(`  ok    ${name} (${Date.now() - started} ms)`);
  } catch (e) {
    results.push({ name, ok: false });
    console.log(`  FAIL  ${name}\n        ${String(e?.stack ?? e).split('\n').slice(0, 4).join('\n        ')}`);
  }
}

function check(cond, message) {
  if (!cond) throw new Error(message);
}

function eq(actual, expected, what) {
  const a = JSON.stringify(actual);
  const b = JSON.stringify(expected);
  if (a !== b) throw new Error(`${what}: expected ${b}, got ${a}`);
}

// ---- the lane -----------------------------------------------------------------------------------------

const iconFile = readdirSync(join(dist, 'assets')).find((f) => f.startsWith('32x32'));
const { server, origin } = await startServer(dist, {
  '/__probe.png': { type: 'image/png', body: readFileSync(join(dist, 'assets', iconFile)) },
});
const browser = await chromium.launch({
  executablePath: process.env.QR_CHROMIUM ?? '/usr/bin/chromium',
  headless: true,
  args: [
    '--no-sandbox',
    '--disable-gpu',
    '--disable-quic',
    '--no-first-run',
    '--disable-background-networking',
    '--disable-component-update',
    '--disable-sync',
    '--disable-features=Translate,MediaRouter,OptimizationHints',
  ],
  timeout: 60_000,
});

/** A fresh page at the minimum window size with the given shell answers. */
async function openPage(table, { colorScheme = 'light', storedTheme = null, bridge = true, viewport = { width: W, height: H }, init = [] } = {}) {
  const context = await browser.newContext({ viewport, colorScheme, locale: 'zh-CN' });
  const page = await context.newPage();
  const errors = [];
  page.on('console', (m) => {
    if (m.type() === 'error') errors.push(m.text());
  });
  page.on('pageerror', (e) => errors.push(String(e)));
  // Whatever the theme was at DOMContentLoaded is the pre-paint script's work: the module runs later.
  await page.addInitScript((stored) => {
    if (stored) localStorage.setItem('orvane_theme_mode', stored);
    window.__violations = [];
    document.addEventListener('securitypolicyviolation', (e) => window.__violations.push(e.violatedDirective));
    document.addEventListener('DOMContentLoaded', () => {
      window.__themeAtDomReady = document.documentElement.getAttribute('data-theme');
      window.__rootEmptyAtDomReady = document.getElementById('root')?.childElementCount === 0;
    });
  }, storedTheme);
  if (bridge) await page.addInitScript(fakeBridge, table);
  for (const script of init) await page.addInitScript(script);
  await page.goto(`${origin}/`);
  return { page, context, errors };
}

async function loaded(page) {
  await page.waitForSelector('[data-loaded="true"]', { timeout: 15_000 });
}

function boxesOverlap(a, b) {
  return a.x < b.x + b.width - 0.5 && b.x < a.x + a.width - 0.5 && a.y < b.y + b.height - 0.5 && b.y < a.y + a.height - 0.5;
}

async function assertNoOverlap(page, selectors) {
  const boxes = [];
  for (const sel of selectors) {
    const box = await page.locator(sel).first().boundingBox();
    check(box, `${sel} is not shown`);
    check(box.x >= 0 && box.y >= 0 && box.x + box.width <= W + 0.5 && box.y + box.height <= H + 0.5, `${sel} leaves the window: ${JSON.stringify(box)}`);
    boxes.push([sel, box]);
  }
  for (let i = 0; i < boxes.length; i++)
    for (let j = i + 1; j < boxes.length; j++)
      check(!boxesOverlap(boxes[i][1], boxes[j][1]), `${boxes[i][0]} overlaps ${boxes[j][0]}`);
}

async function assertNoTruncation(page, selector) {
  const cut = await page.$$eval(selector, (els) =>
    els.filter((e) => e.scrollWidth > e.clientWidth + 1 && getComputedStyle(e).textOverflow !== 'ellipsis').map((e) => e.textContent),
  );
  eq(cut, [], `text cut off in ${selector}`);
}

const perf = {};

console.log(`browser lane: ${await browser.version()} at ${W}x${H}`);

await test('first start: eight requests at once, the gate, the tour over four samples', async () => {
  const { page, context, errors } = await openPage(answers());
  await loaded(page);
  const calls = await page.evaluate(() => window.__calls);
  const first = calls.slice(0, 8).map((c) => c.cmd).sort();
  eq(first, [
    'cmd_get_app_version',
    'cmd_get_export_dir_info',
    'cmd_get_security_status',
    'cmd_get_settings',
    'cmd_get_update_status',
    'cmd_list_models',
    'cmd_list_profiles',
    'cmd_load_dictionary_profile',
  ], 'the first eight requests');
  check(calls[7].at - calls[0].at < 50, 'the eight requests were not sent together');
  check(calls.some((c) => c.cmd === 'cmd_get_hardware_info'), 'no hardware request');
  eq(await page.evaluate(() => document.body.dataset.os), 'mac', 'data-os');
  const gate = page.getByRole('dialog', { name: '安全合规与免责声明' });
  await gate.waitFor();
  await page.screenshot({ path: join(shots, 'first-start-gate.png') });
  // Escape does not close the gate.
  await page.keyboard.press('Escape');
  check(await gate.isVisible(), 'Escape closed the gate');
  await gate.getByRole('checkbox').check();
  await page.getByRole('button', { name: '同意并开始使用' }).click();
  await page.getByRole('dialog', { name: /新手引导第 1 步/ }).waitFor();
  const saved = await page.evaluate(() => window.__calls.filter((c) => c.cmd === 'cmd_save_settings').map((c) => c.args.settings));
  check(saved.length === 1 && saved[0].acceptedDisclaimerVersion === 1 && Object.keys(saved[0]).length === 21, 'accepting did not save the whole preferences');
  check((await page.getByRole('tab', { name: /批量脱敏/ }).textContent()).includes('4 份'), 'samples not queued');
  await page.screenshot({ path: join(shots, 'first-start-tour.png') });
  await page.keyboard.press('Escape');
  await page.getByRole('dialog', { name: /新手引导/ }).waitFor({ state: 'detached' });
  eq(errors, [], 'console errors');
  await context.close();
});

await test('tabs switch with Ctrl+1/2/3; Ctrl+2 builds the restore demo; the layout holds at 1060x680', async () => {
  const { page, context, errors } = await openPage(answers({ acceptedDisclaimerVersion: 1 }));
  await loaded(page);
  await assertNoOverlap(page, ['.titlebar-brand', '.titlebar .seg', '.titlebar-actions']);
  await assertNoOverlap(page, ['.statusbar-left', '.statusbar-right']);
  await assertNoTruncation(page, '.titlebar button, .statusbar button, .statusbar span');
  const selected = () => page.$eval('[role=tablist] [aria-selected=true]', (e) => e.dataset.tab);
  eq(await selected(), 'redact', 'start tab');
  await page.screenshot({ path: join(shots, 'redact-tab-light.png') });
  await page.keyboard.press('Control+2');
  eq(await selected(), 'restore', 'after Ctrl+2');
  check((await page.getByRole('tab', { name: /批量还原/ }).textContent()).includes('零残留'), 'restore badge');
  await page.getByText('待还原队列 (3)').waitFor();
  await page.keyboard.press('Control+3');
  eq(await selected(), 'dict', 'after Ctrl+3');
  await page.keyboard.press('Control+1');
  eq(await selected(), 'redact', 'after Ctrl+1');
  await page.keyboard.press('Control+,');
  await page.getByRole('dialog', { name: '偏好设置' }).waitFor();
  await page.keyboard.press('Control+3');
  eq(await selected(), 'redact', 'shortcut under the settings sheet');
  await page.keyboard.press('Escape');
  await page.getByRole('dialog', { name: '偏好设置' }).waitFor({ state: 'hidden' });
  await page.keyboard.press('Control+3');
  eq(await selected(), 'dict', 'after closing the settings sheet');
  eq(errors, [], 'console errors');
  await context.close();
});

await test('toasts show one at a time and go after their time', async () => {
  const { page, context, errors } = await openPage(answers(RETURNING));
  await loaded(page);
  const toast = page.getByTestId('toast');
  const progress = { modelId: 'uie', downloadedBytes: 1, totalBytes: 2, speedBytesPerSec: 1, error: null };
  await page.evaluate((p) => window.__appEvent('model-download-progress', { ...p, stage: 'cancelled' }), progress);
  await toast.waitFor();
  eq(await toast.textContent(), '已取消模型下载', 'toast text');
  await page.waitForTimeout(1500);
  await page.getByRole('button', { name: '阅后即焚' }).click();
  eq(await page.getByTestId('toast').count(), 1, 'toasts at once');
  eq(await toast.textContent(), '已清空队列与所有内存映射', 'replacing toast');
  await page.screenshot({ path: join(shots, 'toast.png') });
  // the replacing toast restarted the timer: it is still there after the first one's time
  await page.waitForTimeout(1000);
  check(await toast.isVisible(), 'the replacing toast went with the old timer');
  await toast.waitFor({ state: 'detached', timeout: 3000 });
  eq(errors, [], 'console errors');
  await context.close();
});

await test('the security popover opens from the status bar and closes with Escape and a click elsewhere', async () => {
  const { page, context, errors } = await openPage(answers(RETURNING));
  await loaded(page);
  const before = await page.evaluate(() => window.__calls.filter((c) => c.cmd === 'cmd_get_security_status').length);
  await page.getByTestId('security-trigger').click();
  const pop = page.getByRole('dialog', { name: '本地安全白盒' });
  await pop.waitFor();
  const after = await page.evaluate(() => window.__calls.filter((c) => c.cmd === 'cmd_get_security_status').length);
  eq(after, before + 1, 'status refreshed on opening');
  eq(await page.getByTestId('request-count').textContent(), '2 次', 'request count');
  const shares = await page.$$eval('[data-testid=layer-bar] span', (s) => s.map((x) => Number(x.dataset.share)));
  eq(shares, [36, 50, 14], 'layer shares');
  const box = await pop.boundingBox();
  check(Math.round(box.width) === 388 && Math.round(box.x) === 14 && Math.round(H - box.y - box.height) === 74, `popover placement ${JSON.stringify(box)}`);
  await page.screenshot({ path: join(shots, 'security-popover-light.png') });
  await pop.click({ position: { x: 40, y: 20 } });
  check(await pop.isVisible(), 'a click inside closed it');
  await page.keyboard.press('Escape');
  await pop.waitFor({ state: 'detached' });
  await page.getByTestId('security-trigger').click();
  await pop.waitFor();
  await page.mouse.click(W / 2, H / 2);
  await pop.waitFor({ state: 'detached' });
  eq(errors, [], 'console errors');
  await context.close();
});

await test('dark theme: a dark system paints dark before the module runs; a stored "light" wins', async () => {
  {
    const { page, context, errors } = await openPage(answers(RETURNING, { cmd_get_update_status: { kind: 'ready_to_install', version: '0.4.0', notes: '<b>不应成为标记</b>' } }), { colorScheme: 'dark' });
    await loaded(page);
    eq(await page.evaluate(() => [window.__themeAtDomReady, window.__rootEmptyAtDomReady]), ['dark', true], 'theme at DOMContentLoaded');
    const bg = await page.evaluate(() => getComputedStyle(document.body).backgroundColor);
    eq(bg, 'rgb(18, 18, 21)', 'dark window background');
    await page.getByTestId('update-banner').waitFor();
    await page.screenshot({ path: join(shots, 'redact-tab-dark-banner.png') });
    await page.getByTestId('security-trigger').click();
    await page.getByRole('dialog', { name: '本地安全白盒' }).waitFor();
    await page.screenshot({ path: join(shots, 'security-popover-dark.png') });
    eq(errors, [], 'console errors');
    await context.close();
  }
  {
    const { page, context } = await openPage(answers({ ...RETURNING, themeMode: 'light' }), { colorScheme: 'dark', storedTheme: 'light' });
    await loaded(page);
    eq(await page.evaluate(() => window.__themeAtDomReady), 'light', 'stored light on a dark system');
    await context.close();
  }
  {
    // the preference "system" removes the stored key once loaded
    const { page, context } = await openPage(answers(RETURNING), { colorScheme: 'dark', storedTheme: 'light' });
    await loaded(page);
    await page.waitForFunction(() => document.documentElement.dataset.theme === 'dark');
    eq(await page.evaluate(() => localStorage.getItem('orvane_theme_mode')), null, 'stored key after "system"');
    await context.close();
  }
});

await test('the page lives under the policy: inline scripts blocked, remote images blocked, data: allowed', async () => {
  const { page, context } = await openPage(answers(RETURNING));
  await loaded(page);
  const outcome = await page.evaluate(async (remote) => {
    const s = document.createElement('script');
    s.textContent = 'window.__injected = true';
    document.head.appendChild(s);
    const load = (src) =>
      new Promise((res) => {
        const img = new Image();
        img.onload = () => res('loaded');
        img.onerror = () => res('blocked');
        img.src = src;
      });
    const data = await load('data:image/gif;base64,R0lGODlhAQABAIAAAAAAAP///yH5BAEAAAAALAAAAAABAAEAAAIBRAA7');
    const far = await load(remote);
    await new Promise((r) => setTimeout(r, 50));
    return { injected: window.__injected === true, data, far, violations: window.__violations };
  }, `${origin.replace('127.0.0.1', 'localhost')}/__probe.png`);
  eq(outcome.injected, false, 'an injected inline script ran');
  eq(outcome.data, 'loaded', 'data: image');
  eq(outcome.far, 'blocked', 'image from another origin');
  check(outcome.violations.includes('script-src-elem') || outcome.violations.includes('script-src'), `no script violation: ${outcome.violations}`);
  check(outcome.violations.includes('img-src'), 'no image violation');
  await context.close();
});

await test('without the shell the production page stops with a clear error', async () => {
  const { page, context } = await openPage(answers(), { bridge: false });
  await page.getByTestId('fatal').waitFor();
  check((await page.getByTestId('fatal').textContent()).includes('未连接到本机后端'), 'fatal text');
  await page.screenshot({ path: join(shots, 'no-bridge.png') });
  await context.close();
});

await onboardingFlows({ test, openPage, loaded, answers, RETURNING, check, eq, shots });

await test('first paint and start-up timing of the built page', async () => {
  const runs = [];
  for (let i = 0; i < 5; i++) {
    const { page, context } = await openPage(answers(RETURNING));
    await loaded(page);
    runs.push(
      await page.evaluate(() => ({
        fcp: performance.getEntriesByName('first-contentful-paint')[0]?.startTime ?? NaN,
        dcl: performance.getEntriesByType('navigation')[0].domContentLoadedEventEnd,
      })),
    );
    await context.close();
  }
  const median = (xs) => xs.sort((a, b) => a - b)[Math.floor(xs.length / 2)];
  perf.fcp = median(runs.map((r) => r.fcp));
  perf.dcl = median(runs.map((r) => r.dcl));
  check(Number.isFinite(perf.fcp), 'no first paint recorded');
});

await dictSettingsFlows({ test, openPage, answers, loaded, check, eq, shots, RETURNING, assertNoTruncation });
await restoreFlows({ test, openPage, answers, RETURNING, check, eq, shots, assertNoOverlap, assertNoTruncation });
await redactFlows({ test, openPage, answers, loaded, check, eq, shots, RETURNING, assertNoOverlap, assertNoTruncation, perf });
await exportFlows({ test, openPage, answers, loaded, check, eq, shots, RETURNING, assertNoOverlap, assertNoTruncation });

await browser.close();
server.close();

const sizes = readdirSync(join(dist, 'assets')).map((f) => {
  const buf = readFileSync(join(dist, 'assets', f));
  return { f, raw: statSync(join(dist, 'assets', f)).size, br: brotliCompressSync(buf, { params: { [zc.BROTLI_PARAM_QUALITY]: 11 } }).length };
});
console.log('\nbundle (raw / brotli bytes):');
for (const s of sizes) console.log(`  ${s.f.padEnd(28)} ${String(s.raw).padStart(8)} ${String(s.br).padStart(8)}`);
if (perf.redact) console.log(`redact preview: ${JSON.stringify(perf.redact)}`);
if (perf.fcp) console.log(`first contentful paint (median of 5): ${perf.fcp.toFixed(0)} ms; DOMContentLoaded ${perf.dcl.toFixed(0)} ms`);

const passed = results.filter((r) => r.ok).length;
const failed = results.length - passed;
console.log(`\nbrowser lane: ${passed} passed, ${failed} failed`);
console.log(`screenshots: ${shots}`);
process.exit(failed ? 1 : 0);
