// Lane steps for the window shell as a desktop user meets it: the global shortcut pressed on the
// X server, frames and navigation that must stay refused, and a second start on a laptop-sized
// screen with inspector variables set, checked from the outside (window geometry, class, icons,
// listening ports, WebKit's folders).
import { execFileSync, spawn } from 'node:child_process';
import { mkdirSync, readFileSync, statSync } from 'node:fs';
import { createServer } from 'node:http';
import { connect, createServer as createTcpServer } from 'node:net';
import { setTimeout as sleep } from 'node:timers/promises';

const xdotool = (...args) => execFileSync('xdotool', args);

// Each combination is registered by saving the preferences (the real shortcut component behind
// cmd_save_settings), pressed once with xdotool, and must reach the page as exactly one
// "quick-clipboard-action" with "redact". Shift+letter combinations are the ones a layout-aware
// matcher drops; Num Lock adds a modifier bit the grab must ignore.
const SHORTCUT_CASES = [
  { text: 'Alt+Shift+R', keys: 'alt+shift+r' },
  { text: 'Ctrl+Shift+K', keys: 'ctrl+shift+k' },
  { text: 'Ctrl+Alt+R', keys: 'ctrl+alt+r' },
  { text: 'Alt+Shift+R', keys: 'alt+shift+r', numLock: true },
];

export async function shortcutSteps({ run, invoke, check }) {
  await run(`window.__quick = [];
    const prev = window.__appEvent;
    window.__appEvent = (n, p) => { if (n === 'quick-clipboard-action') window.__quick.push(p); if (prev) prev(n, p); };
    return null;`);
  const original = JSON.parse(await invoke('cmd_get_settings', {})).ok;
  for (const c of SHORTCUT_CASES) {
    const saved = await invoke('cmd_save_settings', {
      settings: { ...original, globalShortcutEnabled: true, globalShortcut: c.text },
    });
    await run('window.__quick = []; return null;');
    if (c.numLock) xdotool('key', 'Num_Lock');
    xdotool('key', c.keys);
    let seen = [];
    for (let i = 0; i < 30 && seen.length === 0; i++) {
      await sleep(100);
      seen = await run('return window.__quick');
    }
    await sleep(500);  // a second event would arrive by now
    seen = await run('return window.__quick');
    if (c.numLock) xdotool('key', 'Num_Lock');
    check(`shortcut ${c.text}${c.numLock ? ' with Num Lock on' : ''} sends one quick action`,
      seen.length === 1 && seen[0] === 'redact', `saved ${saved}, events ${JSON.stringify(seen)}`);
  }
  await invoke('cmd_save_settings', { settings: original });
  // Whatever the quick action opened stays out of the later steps.
  xdotool('key', 'Escape');
}

// A loopback server that counts what reaches it: no frame, navigation or form may get there.
async function countingServer() {
  const hits = [];
  const server = createServer((req, res) => {
    hits.push(req.url);
    res.end('<!doctype html><script>parent.postMessage("foreign frame ran", "*")</script>');
  });
  await new Promise((ok) => server.listen(0, '127.0.0.1', ok));
  return { hits, origin: `http://127.0.0.1:${server.address().port}`, close: () => server.close() };
}

export async function frameSteps({ run, runAsync, wd, S, check }) {
  const server = await countingServer();
  const r = await runAsync(`
    const origin = arguments[0];
    const done = arguments[arguments.length - 1];
    const seen = [];
    const messages = [];
    const onViolation = (e) => seen.push(e.violatedDirective);
    const onMessage = (e) => messages.push(String(e.data));
    document.addEventListener('securitypolicyviolation', onViolation);
    window.addEventListener('message', onMessage);
    const frames = {};
    const add = (name, set) => {
      const f = document.createElement('iframe');
      f.style.display = 'none';
      set(f);
      document.body.appendChild(f);
      frames[name] = f;
    };
    add('foreign', (f) => { f.src = origin + '/frame'; });
    add('data', (f) => { f.src = 'data:text/html,<script>parent.postMessage("data frame ran", "*")</script>'; });
    add('srcdoc', (f) => { f.srcdoc = '<script>parent.__srcdocRan = true</script>'; });
    setTimeout(() => {
      for (const f of Object.values(frames)) f.remove();
      document.removeEventListener('securitypolicyviolation', onViolation);
      window.removeEventListener('message', onMessage);
      done({ seen, messages, srcdocRan: window.__srcdocRan === true });
    }, 1500);`, [server.origin]);
  check('foreign and data: frames refused by the page policy',
    r.seen.filter((d) => d === 'frame-src').length >= 2 && r.messages.length === 0, JSON.stringify(r));
  check('inline script of a srcdoc frame does not run', r.srcdocRan === false);

  // The navigation lock alone (the policy does not cover top-level navigation or forms).
  await run(`const f = document.createElement('form');
    f.method = 'post'; f.action = arguments[0] + '/form';
    document.body.appendChild(f); f.submit(); f.remove(); return null;`, [server.origin]);
  await sleep(500);
  await run('location.href = arguments[0] + "/top"; return null;', [server.origin]);
  await sleep(800);
  check('form post and navigation to a loopback server refused',
    (await wd('GET', `${S}/url`)).startsWith('app://localhost/') && server.hits.length === 0,
    `server saw ${JSON.stringify(server.hits)}`);
  server.close();
}

async function unusedPort() {
  const s = createTcpServer();
  await new Promise((ok) => s.listen(0, '127.0.0.1', ok));
  const { port } = s.address();
  await new Promise((ok) => s.close(ok));
  return port;
}

const listening = (port) =>
  new Promise((ok) => {
    const c = connect(port, '127.0.0.1');
    c.once('connect', () => { c.destroy(); ok(true); });
    c.once('error', () => ok(false));
  });

// The window's icon list as xprop prints it: width, height, then width × height pixels, per icon.
function iconSizes(text) {
  const n = (text.split('=')[1] ?? '').split(',').map((v) => Number(v.trim()));
  const sizes = [];
  for (let i = 0; i + 1 < n.length && n[i] > 0; i += 2 + n[i] * n[i + 1]) sizes.push(`${n[i]}x${n[i + 1]}`);
  return sizes;
}

export async function desktopSteps({ check, binary, outDir, children, screenshotTool }) {
  const xvfb = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1280x800x24', '-nolisten', 'tcp'],
    { stdio: ['ignore', 'ignore', 'ignore', 'pipe'] });
  const display = await new Promise((ok) => {
    let text = '';
    xvfb.stdio[3].on('data', (d) => { text += d; if (text.includes('\n')) ok(`:${text.trim()}`); });
    setTimeout(() => ok(null), 30000);  // a loaded two-core CI machine can be slow to start it
  });
  const home = `${outDir}/desktop-home`;
  const dataDir = `${home}/.local/share/com.orvane.redaction`;
  mkdirSync(dataDir, { recursive: true, mode: 0o755 });  // as an earlier version left it
  const [httpPort, serverPort] = [await unusedPort(), await unusedPort()];
  const env = { ...process.env, DISPLAY: display, HOME: home,
    WEBKIT_INSPECTOR_HTTP_SERVER: `127.0.0.1:${httpPort}`, WEBKIT_INSPECTOR_SERVER: `127.0.0.1:${serverPort}` };
  delete env.XDG_DATA_HOME;
  delete env.XDG_CACHE_HOME;
  const app = spawn(binary, [], { env, stdio: 'ignore' });
  const x = (tool, ...args) => execFileSync(tool, args, { env, maxBuffer: 16 << 20 }).toString().trim();
  let win = '';
  for (let i = 0; i < 300 && !win && app.exitCode === null; i++) {
    await sleep(200);
    try { win = x('xdotool', 'search', '--onlyvisible', '--name', '栖砚文档脱敏专家').split('\n')[0]; } catch {}
  }
  await sleep(3000);  // the page has loaded and the window has taken its final size by now
  try {
    const g = Object.fromEntries(x('xdotool', 'getwindowgeometry', '--shell', win).split('\n').map((l) => l.split('=')));
    const [gx, gy, gw, gh] = [g.X, g.Y, g.WIDTH, g.HEIGHT].map(Number);
    check('on a 1280×800 screen the whole window is on screen, not below 1060×680',
      gx >= 0 && gy >= 0 && gx + gw <= 1280 && gy + gh <= 800 && gw >= 1060 && gh >= 680,
      `${gw}×${gh} at ${gx},${gy}`);
    execFileSync(screenshotTool, [`${outDir}/screenshot-1280x800.png`], { env });

    const entry = readFileSync('src/shell/desktop/com.orvane.redaction.desktop', 'utf8');
    const wmClass = entry.match(/^StartupWMClass=(.*)$/m)?.[1];
    const classes = [...x('xprop', '-id', win, 'WM_CLASS').matchAll(/"([^"]*)"/g)].map((m) => m[1]);
    check('window class is the desktop entry\'s StartupWMClass', classes[1] === wmClass,
      `${JSON.stringify(classes)} vs ${wmClass}`);
    const sizes = iconSizes(x('xprop', '-id', win, '-notype', '-f', '_NET_WM_ICON', '32c', ' = $0+', '_NET_WM_ICON'));
    check('window carries the 32, 128 and 256 px icons',
      ['32x32', '128x128', '256x256'].every((s) => sizes.includes(s)), JSON.stringify(sizes));

    const open = [await listening(httpPort), await listening(serverPort)];
    const leaked = [app.pid, ...children(app.pid)].filter((p) => {
      if (p === app.pid) return false;  // its own start-up environment stays in /proc as it was
      try { return readFileSync(`/proc/${p}/environ`, 'latin1').includes('WEBKIT_INSPECTOR'); } catch { return false; }
    });
    check('inspector variables ignored: nothing listens, no WebKit process sees them',
      !open[0] && !open[1] && leaked.length === 0 && children(app.pid).length > 0,
      `listening ${JSON.stringify(open)}, leaked to ${JSON.stringify(leaked)}`);

    const modes = [dataDir, `${home}/.cache/com.orvane.redaction`].map((d) => {
      try { return (statSync(d).mode & 0o777).toString(8); } catch { return 'missing'; }
    });
    check('WebKit\'s data and cache folders are private (0700)', modes.every((m) => m === '700'),
      JSON.stringify(modes));
  } catch (e) {
    const why = win ? '' : `no window (display ${display}, app ${app.exitCode === null ? 'running' : `exited ${app.exitCode}`}); `;
    check('second start on a 1280×800 screen', false, `${why}${e.message}`);
  }
  app.kill('SIGTERM');
  await new Promise((ok) => { app.once('exit', ok); setTimeout(ok, 3000); });
  xvfb.kill('SIGTERM');
}
