// The real-application lane: drives the real window through WebKitWebDriver under Xvfb.
// Usage: node app_lane.mjs <driver port> <wrapper> <out dir> <drag source> <screenshot tool>
//        <key-to-pixels tool> <bare page>
import { execFileSync } from 'node:child_process';
import { existsSync, readFileSync, writeFileSync, mkdirSync } from 'node:fs';
import { setTimeout as sleep } from 'node:timers/promises';
import { dirname, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { quickClipLane } from './lane/quick_clip.mjs';
import { dragFiles } from './lane/x_drag.mjs';
import { redactSteps } from './lane/redact.mjs';
import { desktopSteps, frameSteps, shortcutSteps } from './lane/shell_integration.mjs';
import { dictSettingsSteps } from './lane/dict_settings.mjs';
import { damagedPackSteps } from './lane/damaged_pack.mjs';
import { secondLaunchSteps } from './lane/second_launch.mjs';
import { modelSteps } from './lane/models.mjs';
import { restoreExportSteps } from './lane/restore_export.mjs';
import { sessionTokenSteps } from './lane/session_tokens.mjs';
import { dropFailureSteps } from './lane/drop_failures.mjs';
import { typingFigures } from './lane/typing_figures.mjs';

const [port, wrapper, outArg, dragSource, screenshotTool, keyToPixels, barePage] = process.argv.slice(2);
const outDir = resolve(outArg);
const base = `http://127.0.0.1:${port}`;
mkdirSync(outDir, { recursive: true });
let failures = 0;
let passes = 0;

function check(name, ok, detail = '') {
  if (ok) passes++;
  else failures++;
  console.log(`${ok ? 'ok  ' : 'FAIL'} ${name}${detail ? ` — ${detail}` : ''}`);
}

async function wd(method, path, body) {
  const res = await fetch(base + path, {
    method,
    headers: { 'content-type': 'application/json' },
    body: body === undefined ? undefined : JSON.stringify(body),
    signal: AbortSignal.timeout(90000),
  });
  const json = await res.json();
  if (!res.ok) throw new Error(`${method} ${path}: ${JSON.stringify(json.value)}`);
  return json.value;
}

function children(p) {
  const out = [];
  for (const d of execFileSync('ls', ['/proc']).toString().split('\n')) {
    if (!/^\d+$/.test(d)) continue;
    try {
      const stat = readFileSync(`/proc/${d}/stat`, 'utf8');
      const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (ppid === p) out.push(Number(d), ...children(Number(d)));
    } catch {}
  }
  return out;
}

const started = performance.now();
const session = await wd('POST', '/session', {
  capabilities: { alwaysMatch: { 'webkitgtk:browserOptions': { binary: wrapper, args: ['--automation'] } } },
});
const sid = session.sessionId;
const S = `/session/${sid}`;
const run = (script, args = []) => wd('POST', `${S}/execute/sync`, { script, args });
const runAsync = (script, args = []) => wd('POST', `${S}/execute/async`, { script, args });
const invoke = (cmd, args) =>
  runAsync(
    `const done = arguments[arguments.length - 1];
     window.webkit.messageHandlers.bridge.postMessage(JSON.stringify({cmd: arguments[0], args: arguments[1]}))
       .then((r) => done(r), (e) => done('rejected: ' + e));`,
    [cmd, args],
  );

for (let i = 0; i < 100; i++) {
  if ((await run('return document.readyState')) === 'complete') break;
  await sleep(100);
}
const sessionMs = performance.now() - started;
const pid = children(Number(readFileSync(`${outDir}/wrapper.pid`, 'utf8')))[0];
// From the process start (kernel clock ticks since boot) to the page's load event.
const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
const startTicks = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[19]);
const bootSec = Number(readFileSync('/proc/stat', 'utf8').match(/^btime (\d+)/m)[1]);
const loadEnd = await run('return performance.timing.loadEventEnd');
const startupMs = loadEnd - (bootSec * 1000 + startTicks * 10);

// The window "main" shows the embedded page.
check('page title', (await wd('GET', `${S}/title`)) === '栖砚文档脱敏专家');
check('page origin', (await wd('GET', `${S}/url`)).startsWith('app://localhost/'));
const body = await run('return document.body.innerText');
check('page renders Chinese text', /栖砚|脱敏/.test(body), body.slice(0, 60));

// Screenshot artefact.
await sleep(500);
execFileSync(screenshotTool, [`${outDir}/screenshot.png`]);

// A command round trip and refusals.
check('cmd_get_app_version', (await invoke('cmd_get_app_version', {})) === '{"ok":"0.3.0"}');
check('unknown command refused',
  (await invoke('cmd_nope', {})) === '{"err":"Command cmd_nope not found"}');
check('framework clipboard command refused',
  (await invoke('plugin:clipboard-manager|read_text', {})) ===
    '{"err":"Command plugin:clipboard-manager|read_text not found"}');
check('argument refusal names key and command',
  (await invoke('cmd_write_clipboard_text', { text: 5 })) ===
    '{"err":"invalid args `text` for command `cmd_write_clipboard_text`: invalid type: integer `5`, expected a string"}');
check('clipboard write', (await invoke('cmd_write_clipboard_text', { text: '栖砚 ✓' })) === '{"ok":null}');
check('clipboard read', (await invoke('cmd_read_clipboard_text', {})) === '{"ok":"栖砚 ✓"}');

// The page's policy: an inline script without its hash does not run; a remote image is refused.
const csp = await runAsync(`
  const done = arguments[arguments.length - 1];
  const seen = [];
  document.addEventListener('securitypolicyviolation', (e) => seen.push(e.violatedDirective));
  const s = document.createElement('script');
  s.textContent = 'window.__inlineRan = true;';
  document.head.appendChild(s);
  const img = new Image();
  img.onload = () => seen.push('img-loaded');
  img.src = 'http://127.0.0.1:9/x.png';
  setTimeout(() => done({ ran: window.__inlineRan === true, seen }), 500);`);
check('inline script without hash blocked', csp.ran === false && csp.seen.some((d) => d.startsWith('script-src')),
  JSON.stringify(csp));
check('remote image refused', csp.seen.some((d) => d.startsWith('img-src')) && !csp.seen.includes('img-loaded'));

// Navigation away and new windows are refused.
await run(`location.href = 'http://127.0.0.1:9/elsewhere'; return null;`);
await sleep(800);
check('navigation away refused', (await wd('GET', `${S}/url`)).startsWith('app://localhost/'));
check('new window refused', (await run(`return window.open('app://localhost/index.html') === null`)) === true);
const deepLink = await run(`return fetch('/no/such/route').then(r => r.text()).then(t => t.includes('<html'))`)
  .catch((e) => `the fetch failed: ${e.message}`);
check('deep link serves the page', deepLink === true, deepLink === true ? '' : String(deepLink));


// A file dropped on the window reaches the page as paths.
await run(`window.__drops = [];
  const prev = window.__appEvent;
  window.__appEvent = (n, p) => { if (n === 'app-drag-drop') window.__drops.push(p); if (prev) prev(n, p); };
  return null;`);
const dropped = `${outDir}/合同 草稿.docx`;
writeFileSync(dropped, 'x');
await dragFiles(dragSource, [dropped]);
const drops = await run('return window.__drops');
const last = drops.filter((d) => d.type === 'drop').pop();
check('file drop reaches the page as paths', last && last.paths.length === 1 && last.paths[0] === dropped,
  JSON.stringify(last ?? drops.map((d) => d.type)));
check('page still ours after the drop', (await wd('GET', `${S}/url`)).startsWith('app://localhost/'));
// It is no Word file: the toast that says so names it, and stays until dismissed.
let dropReport = '';
for (let i = 0; i < 80 && !dropReport; i++) {
  await sleep(100);
  dropReport = await run(`return document.querySelector('[data-testid=toast][role=alert]')?.textContent ?? ''`);
}
check('a dropped file that cannot load is named in a toast that stays',
  dropReport === '1 份文件无法导入：合同 草稿.docx：解压 DOCX 失败: 不是有效的 ZIP 压缩包知道了', dropReport);
await run(`document.querySelector('[data-testid=toast][role=alert] button')?.click(); return null;`);

await shortcutSteps({ run, invoke, check });
await frameSteps({ run, runAsync, wd, S, check });

await quickClipLane({ wd, S, run, invoke, check, outDir, screenshotTool });
await dictSettingsSteps({ wd, S, run, invoke, check, home: process.env.HOME }).catch((e) => check('dictionary and settings steps', false, e.message));
await modelSteps({ wd, S, run, invoke, check, home: process.env.HOME }).catch((e) => check('model download steps', false, e.message));

// Idle memory of the application and its WebKit processes.
await sleep(2000);
const memory = [pid, ...children(pid)].map((p) => {
  try {
    const name = readFileSync(`/proc/${p}/comm`, 'utf8').trim();
    const roll = readFileSync(`/proc/${p}/smaps_rollup`, 'utf8');
    const kb = (k) => Number((roll.match(new RegExp(`^${k}:\\s+(\\d+)`, 'm')) || [0, 0])[1]);
    return { name, rss: kb('Rss'), pss: kb('Pss') };
  } catch {
    return null;
  }
}).filter(Boolean);

// The process that runs the page carries the window's extension (WebKit's heap kept while typing).
const webProcesses = children(pid).filter((p) => {
  try {
    return readFileSync(`/proc/${p}/comm`, 'utf8').startsWith('WebKitWebProces');
  } catch {
    return false;
  }
});
check('the page runs with the web process extension loaded',
  webProcesses.some((p) => readFileSync(`/proc/${p}/maps`, 'utf8').includes('/libqiyan-web-process.so')),
  `web processes ${webProcesses.join(', ') || 'none'}`);

// Its JavaScript heap is collected on one thread, as the window's (src/shell/js_heaps.h): the
// setting reaches it through the environment it inherits.
check('the page runs with its heap collected on one thread',
  webProcesses.some((p) => readFileSync(`/proc/${p}/environ`, 'utf8').split('\0').includes('JSC_numberOfGCMarkers=1')),
  `web processes ${webProcesses.join(', ') || 'none'}`);

const redact = await redactSteps({ run, runAsync, invoke, check, wd, S, outDir, dragSource });
const restore = await restoreExportSteps({ wd, S, run, invoke, check, outDir, dragSource, screenshotTool,
  dataDir: fileURLToPath(new URL('../data/commands', import.meta.url)) })
  .catch((e) => check('export and restore steps', false, e.message));
await sessionTokenSteps({ wd, S, run, runAsync, invoke, check, outDir, dragSource, screenshotTool })
  .catch((e) => check('session token steps', false, e.message));
await dropFailureSteps({ wd, S, run, invoke, check, outDir, dragSource, screenshotTool,
  dataDir: fileURLToPath(new URL('../data/commands', import.meta.url)) })
  .catch((e) => check('drop failure steps', false, e.message));

// Typing in the window, key to pixels, next to a bare page of the same WebKit build (a recorded
// figure, not a timed check); the preview must end on the final text after a burst of keys.
const typing = await typingAfterReload().catch((e) => {
  check('typing figures', false, e.message);
  return null;
});
if (typing) {
  for (const [what, f] of Object.entries(typing)) {
    check(`typing (${what}): after 20 keys at 100 ms the preview shows the final text`, f.burst.finalPreviewShowsFinalText);
  }
}

async function typingAfterReload() {
  await run('location.reload(); return null;');
  await sleep(500);
  for (let t = 0; t < 15000 && !(await run(`return !!document.querySelector('[data-loaded="true"]')`)); t += 100) await sleep(100);
  return typingFigures({ wd, S, run, invoke, outDir, keyToPixels, barePage, keys: 'abcdefgh' });
}

await damagedPackSteps({ wd, S, run, invoke, check, home: process.env.HOME, outDir, screenshotTool })
  .catch((e) => check('damaged pack steps', false, e.message));
await secondLaunchSteps({ check, binary: resolve(dirname(wrapper), 'qiyan-redaction'), invoke, pid })
  .catch((e) => check('second launch steps', false, e.message));

// cmd_exit_app ends the process with status 0.
await runAsync(`const done = arguments[arguments.length - 1];
  window.webkit.messageHandlers.bridge.postMessage(JSON.stringify({cmd: 'cmd_exit_app', args: {}}));
  setTimeout(() => done(null), 100);`).catch(() => {});
let status = null;
for (let i = 0; i < 50 && status === null; i++) {
  await sleep(100);
  if (existsSync(`${outDir}/app.status`)) status = readFileSync(`${outDir}/app.status`, 'utf8').trim();
}
check('cmd_exit_app ends the process with status 0', status === '0', `status ${status}`);
await wd('DELETE', S).catch(() => {});
await desktopSteps({ check, binary: resolve(dirname(wrapper), 'qiyan-redaction'), outDir, children, screenshotTool });

const figures = { startupMs: Math.round(startupMs), sessionMs: Math.round(sessionMs), memory, redact, restore, typing };
writeFileSync(`${outDir}/figures.json`, JSON.stringify(figures, null, 2));
console.log(JSON.stringify(figures));
console.log(`${passes} passed, ${failures} failed`);
process.exit(failures ? 1 : 0);
