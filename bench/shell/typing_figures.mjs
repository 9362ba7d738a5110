// Key-to-pixels figures of typing, repeated: the window started by WebKitWebDriver as a returning
// user, then tests/shell/lane/typing_figures.mjs run `runs` times on a freshly reloaded page.
// Usage (under Xvfb and a D-Bus session):
//   node typing_figures.mjs <our binary> <key_to_pixels> <bare_page> <out dir> [runs]
import { spawn } from 'node:child_process';
import { mkdirSync, writeFileSync } from 'node:fs';
import { setTimeout as sleep } from 'node:timers/promises';
import { typingFigures } from '../../tests/shell/lane/typing_figures.mjs';

const [binary, keyToPixels, barePage, outDir, runsArg = '3'] = process.argv.slice(2);
const runs = Number(runsArg);
mkdirSync(outDir, { recursive: true });
const port = 4800 + Math.floor(Math.random() * 400);
const driver = spawn('WebKitWebDriver', [`--port=${port}`], { stdio: 'ignore' });
await sleep(1000);

async function wd(method, path, body) {
  const res = await fetch(`http://127.0.0.1:${port}${path}`, {
    method,
    headers: { 'content-type': 'application/json' },
    body: body === undefined ? undefined : JSON.stringify(body),
    signal: AbortSignal.timeout(120000),
  });
  const json = await res.json();
  if (!res.ok) throw new Error(`${method} ${path}: ${JSON.stringify(json.value)}`);
  return json.value;
}

const { sessionId } = await wd('POST', '/session', {
  capabilities: { alwaysMatch: { 'webkitgtk:browserOptions': { binary, args: ['--automation'] } } },
});
const S = `/session/${sessionId}`;
const run = (script, args = []) => wd('POST', `${S}/execute/sync`, { script, args });
const invoke = async (cmd, args) =>
  wd('POST', `${S}/execute/async`, {
    script: `const done = arguments[arguments.length - 1];
      window.webkit.messageHandlers.bridge.postMessage(JSON.stringify({cmd: arguments[0], args: arguments[1]}))
        .then((r) => done(r), (e) => done('rejected: ' + e));`,
    args: [cmd, args],
  });
const loaded = async () => {
  for (let t = 0; t < 30000; t += 100) {
    if (await run(`return !!document.querySelector('[data-loaded="true"]')`)) return;
    await sleep(100);
  }
  throw new Error('the page did not load');
};

try {
  await loaded();
  const settings = JSON.parse(await invoke('cmd_get_settings', {})).ok;
  await invoke('cmd_save_settings', { settings: { ...settings, acceptedDisclaimerVersion: 1, onboardingCompleted: true } });
  const all = [];
  for (let i = 0; i < runs; i++) {
    await run('location.reload(); return null;');
    await sleep(500);
    await loaded();
    const figures = await typingFigures({
      wd, S, run, invoke, outDir, keyToPixels, barePage, restore: process.env.QR_SKIP_RESTORE !== '1',
    });
    console.log(JSON.stringify(figures));
    all.push(figures);
  }
  writeFileSync(`${outDir}/typing-figures.json`, JSON.stringify(all, null, 2));
  // QR_HOLD_MS keeps the window open after the last key, for reading its memory once it is idle.
  await sleep(Number(process.env.QR_HOLD_MS ?? 0));
} finally {
  await wd('DELETE', S).catch(() => {});
  driver.kill();
}
