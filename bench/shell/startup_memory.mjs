// Start-up time and idle memory of the window, next to WebKit's own MiniBrowser on about:blank,
// both started by WebKitWebDriver and measured the same way: from the process's start (kernel
// clock) to the page's load event (and, for our page, to its first contentful paint and to the
// moment its workspace shows), then the PSS and USS of the process and its WebKit children after 5 s idle.
// Usage (under Xvfb and a D-Bus session): node startup_memory.mjs <our binary> [runs]
import { spawn } from 'node:child_process';
import { readFileSync, readdirSync } from 'node:fs';
import { setTimeout as sleep } from 'node:timers/promises';

const [ourBinary, runsArg = '5'] = process.argv.slice(2);
const miniBrowser = '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser';
const runs = Number(runsArg);

function parentOf(pid) {
  const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
  return Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
}

function tree(root) {
  const out = [];
  for (const d of readdirSync('/proc')) {
    if (!/^\d+$/.test(d)) continue;
    try {
      if (parentOf(Number(d)) === root) out.push(Number(d), ...tree(Number(d)));
    } catch {}
  }
  return out;
}

function startEpochMs(pid) {
  const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
  const ticks = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[19]);
  const boot = Number(readFileSync('/proc/stat', 'utf8').match(/^btime (\d+)/m)[1]);
  return boot * 1000 + ticks * 10;
}

// PSS shares each page among the processes mapping it, so it falls while other programs map the
// same libraries; USS (private pages only) does not, and is reported beside it.
function memoryKb(pid) {
  try {
    const roll = readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
    const kb = (k) => [...roll.matchAll(new RegExp(`^${k}:\\s+(\\d+)`, 'gm'))].reduce((a, m) => a + Number(m[1]), 0);
    return { pss: kb('Pss'), uss: kb('Private_Clean') + kb('Private_Dirty') };
  } catch {
    return { pss: 0, uss: 0 };
  }
}

async function measure(binary, args, ours, port) {
  const driver = spawn('WebKitWebDriver', [`--port=${port}`], { stdio: 'ignore' });
  await sleep(500);
  const wd = async (method, path, body) => {
    const res = await fetch(`http://127.0.0.1:${port}${path}`, {
      method, headers: { 'content-type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body), signal: AbortSignal.timeout(60000),
    });
    return (await res.json()).value;
  };
  const { sessionId } = await wd('POST', '/session', {
    capabilities: { alwaysMatch: { 'webkitgtk:browserOptions': { binary, args } } },
  });
  const S = `/session/${sessionId}`;
  const run = (script) => wd('POST', `${S}/execute/sync`, { script, args: [] });
  const pid = tree(driver.pid)[0];
  const start = startEpochMs(pid);
  let usable = null;
  for (let i = 0; i < 200; i++) {
    const ready = await run(ours
      ? "return document.readyState === 'complete' && document.body.innerText.includes('批量脱敏') ? Date.now() : null"
      : "return document.readyState === 'complete' ? Date.now() : null");
    if (ready) { usable = ready; break; }
    await sleep(20);
  }
  const t = await run(`const p = performance.getEntriesByType('paint').find((e) => e.name === 'first-contentful-paint');
    return { load: performance.timing.loadEventEnd, fcp: p ? performance.timeOrigin + p.startTime : null };`);
  await sleep(5000);
  const procs = [pid, ...tree(pid)];
  const mem = procs.map((p) => ({ name: readFileSync(`/proc/${p}/comm`, 'utf8').trim(), ...memoryKb(p) }));
  const mb = (kb) => +(kb / 1024).toFixed(1);
  await wd('DELETE', S).catch(() => {});
  driver.kill();
  await sleep(500);
  return {
    loadMs: t.load - start, fcpMs: t.fcp ? Math.round(t.fcp - start) : null,
    usableMs: usable - start,
    pssMb: mb(mem.reduce((a, m) => a + m.pss, 0)), ussMb: mb(mem.reduce((a, m) => a + m.uss, 0)),
    byProcess: Object.fromEntries(mem.map((m) => [m.name, `${mb(m.pss)}/${mb(m.uss)}`])),
  };
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const results = { ours: [], miniBrowser: [] };
for (let i = 0; i < runs; i++) {
  results.ours.push(await measure(ourBinary, ['--automation'], true, 4800 + i * 2));
  results.miniBrowser.push(await measure(miniBrowser, ['--automation'], false, 4801 + i * 2));
}
for (const [name, rs] of Object.entries(results)) {
  const pick = (k) => median(rs.map((r) => r[k] ?? 0));
  console.log(JSON.stringify({ name, loadMs: pick('loadMs'), fcpMs: pick('fcpMs'), usableMs: pick('usableMs'),
    pssMb: pick('pssMb'), ussMb: pick('ussMb'), sample: rs[Math.floor(rs.length / 2)].byProcess }));
}
