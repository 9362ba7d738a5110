// Key-to-pixels figures of typing in the real window, next to a bare page of the same WebKit build
// that holds the same text in one plain text area. Keys go through the X server (XTest), and
// key_to_pixels polls the screen until the pixels of the text box (the echo) and of the preview
// change. The runs alternate key by key between our window and the bare page, so a busy machine
// weighs on both alike. Inside the page, listeners and a wrapped bridge split each keystroke into
// its steps: key to input event, the input handler, the request, the back end's answer, decoding it,
// the update up to the preview's mutation, the layout it forces and the next frame.
import { spawn } from 'node:child_process';
import { writeFileSync } from 'node:fs';
import { createInterface } from 'node:readline';
import { setTimeout as sleep } from 'node:timers/promises';

const LETTERS = 'abcdefghijklmnopqrstuvwxyz';

/** About `chars` characters of contract text with a name, phone, amount, account and server per clause. */
export function contractChars(chars, n = 1) {
  const lines = [`合同编号 HT-2025-${String(n).padStart(3, '0')}`];
  let length = lines[0].length;
  for (let i = 0; length < chars; i++) {
    const phone = `139${String(n * 100000 + i).padStart(8, '0')}`;
    const line =
      `第${i + 1}条 甲方澜川能源集团有限公司与乙方衡拓智能装备有限公司约定，联系人周明远（手机 ${phone}），` +
      `结算金额 ${(i + 1) * 13}.50 万元，付款至账户 6222021001234567894；服务器 10.20.${n}.${i % 250} 须在工期内完成维护。`;
    lines.push(line);
    length += line.length + 1;
  }
  return lines.join('\n').slice(0, chars);
}

/** The screen tool, driven one command per line. */
export function keyTool(path) {
  const child = spawn(path, [], { stdio: ['pipe', 'pipe', 'inherit'] });
  const lines = createInterface({ input: child.stdout });
  const waiting = [];
  lines.on('line', (l) => waiting.shift()?.(l));
  const ask = (command) =>
    new Promise((resolve) => {
      waiting.push(resolve);
      child.stdin.write(`${command}\n`);
    });
  const rect = (r) => `${Math.round(r.x)} ${Math.round(r.y)} ${Math.round(r.width)} ${Math.round(r.height)}`;
  return {
    focus: (p) => ask(`focus ${Math.round(p.x)} ${Math.round(p.y)}`),
    /** Sends one key; per region the ms until its pixels changed (-1: not within the time-out). */
    async key(keysym, regions, timeoutMs) {
      const [sent, ...times] = (await ask(`key ${keysym} ${timeoutMs} ${regions.map(rect).join(' ')}`))
        .split(' ')
        .map(Number);
      return { sent, times };
    },
    /** One key every `intervalMs`; per key the ms until the region changed (-1: not before the next key). */
    async burst(keysyms, intervalMs, region) {
      const [sent, ...times] = (await ask(`burst ${intervalMs} ${keysyms.join(',')} ${rect(region)}`))
        .split(' ')
        .map(Number);
      return { sent, times };
    },
    close: () => child.stdin.end(),
  };
}

// ---- inside the page: the steps of one keystroke ------------------------------------------------------

/**
 * Installs the page's listeners. `command` is the bridge command a keystroke starts; `preview` the
 * element whose mutation shows its answer. Keeps one record per keystroke in window.__kt.
 */
const INSTRUMENT = `
  const [command, previewSelector] = arguments;
  const now = () => performance.timeOrigin + performance.now();
  const kt = (window.__kt = { records: [], cur: null, pending: null });
  if (!window.__ktInstalled) {
    window.__ktInstalled = true;
    window.addEventListener('keydown', () => {
      const r = { keydown: now() };
      window.__kt.records.push(r);
      window.__kt.cur = r;
    }, true);
    window.addEventListener('input', () => { const r = window.__kt.cur; if (r && !r.inputStart) r.inputStart = now(); }, true);
    window.addEventListener('input', () => {
      const r = window.__kt.cur;
      if (!r || r.inputEnd) return;
      r.inputEnd = now();
      requestAnimationFrame(() => {
        r.echoFrame = now();
        // The style and layout this frame needs, done here so that it can be timed.
        void document.body.offsetHeight;
        r.echoLayout = now() - r.echoFrame;
      });
    }, false);
    // The page calls the bridge's postMessage on every call: a wrapper on its prototype sees each.
    const proto = Object.getPrototypeOf(window.webkit.messageHandlers.bridge);
    const post = proto.postMessage;
    proto.postMessage = function (message) {
      const k = window.__kt;
      const isCommand = message.startsWith('{"cmd":"' + k.command + '"');
      const r = isCommand ? k.cur : null;
      if (r && !r.sent) { r.sent = now(); r.requestChars = message.length; }
      const reply = post.call(this, message);
      if (!r) return reply;
      return reply.then((text) => {
        if (!r.arrived) { r.arrived = now(); r.replyChars = typeof text === 'string' ? text.length : 0; k.pending = r; }
        return text;
      });
    };
    const parse = JSON.parse;
    JSON.parse = function (text, reviver) {
      const r = window.__kt.pending;
      if (!r || typeof text !== 'string' || text.length < 4096 || r.parsed) return parse.call(JSON, text, reviver);
      const t0 = now();
      const value = parse.call(JSON, text, reviver);
      r.parseStart = t0;
      r.parsed = now();
      return value;
    };
  }
  kt.command = command;
  // The page's own marks (in builds that have them): see ui/src/bridge/perf_marks.ts.
  window.__qrMarks = true;
  const target = document.querySelector(previewSelector);
  new MutationObserver(() => {
    const r = window.__kt.pending;
    if (!r || r.commit) return;
    r.commit = now();
    const l0 = now();
    void document.body.offsetHeight;
    r.layoutMs = now() - l0;
    requestAnimationFrame(() => { r.previewFrame = now(); window.__kt.pending = null; });
  }).observe(target, { childList: true, characterData: true, subtree: true });
  return true;`;

/** The page's own marks of one keystroke, as wall-clock times: the first of each after the one before. */
const MARKS = `
  const order = ['input', 'request-built', 'input-done', 'posted', 'reply', 'decoded', 'applied', 'commit'];
  const entries = performance.getEntriesByType('mark').filter((e) => order.includes(e.name));
  const out = {};
  let after = -1;
  for (const name of order) {
    const e = entries.find((x) => x.name === name && x.startTime >= after);
    if (!e) continue;
    out[name] = performance.timeOrigin + e.startTime;
    after = e.startTime;
  }
  performance.clearMarks();
  return out;`;

/** The steps of one keystroke, in ms, from the page's record and the key's wall-clock time. */
function steps(r, sentWall, m = {}) {
  const d = (a, b) => (r[a] !== undefined && r[b] !== undefined ? r[b] - r[a] : null);
  const dm = (a, b) => (m[a] !== undefined && m[b] !== undefined ? m[b] - m[a] : null);
  return {
    // From the page's marks: our handler, the request, the back end, decoding, the store, the commit.
    handler: dm('input', 'input-done'),
    buildRequest: dm('input', 'request-built'),
    // The request waits for the frame that shows the key, then is encoded and posted.
    frameThenPost: dm('input-done', 'posted'),
    backEndMarked: dm('posted', 'reply'),
    decode: dm('reply', 'decoded'),
    stateUpdate: dm('decoded', 'applied'),
    renderCommit: dm('applied', 'commit'),
    keyToInput: r.keydown !== undefined ? r.inputStart - sentWall : null,
    inputHandler: d('inputStart', 'inputEnd'),
    toEchoFrame: d('inputEnd', 'echoFrame'),
    echoLayout: r.echoLayout ?? null,
    backEnd: d('sent', 'arrived'),
    arrivedToParse: d('arrived', 'parseStart'),
    parse: d('parseStart', 'parsed'),
    updateToCommit: r.parsed !== undefined ? d('parsed', 'commit') : d('arrived', 'commit'),
    layout: r.layoutMs ?? null,
    commitToFrame: d('commit', 'previewFrame'),
    requestChars: r.requestChars ?? null,
    replyChars: r.replyChars ?? null,
  };
}

const median = (xs) => {
  const v = xs.filter((x) => x !== null && x >= 0).sort((a, b) => a - b);
  return v.length ? Math.round(v[Math.floor(v.length / 2)] * 10) / 10 : null;
};

function summarise(samples) {
  const keys = Object.keys(samples[0] ?? {});
  return Object.fromEntries(keys.map((k) => [k, median(samples.map((s) => s[k]))]));
}

// ---- the bare page ----------------------------------------------------------------------------------------

/** The bare page's HTML: one text area with the same box, font and text as ours, caret at the end. */
function barePageHtml(text, box) {
  return `<!doctype html><meta charset="utf-8"><style>
html, body { margin: 0; background: #fff; }
textarea { position: absolute; left: ${box.x}px; top: ${box.y}px; box-sizing: border-box; resize: none;
  caret-color: transparent; width: ${box.width}px; height: ${box.height}px; font-family: ${box.fontFamily};
  font-size: ${box.fontSize}; line-height: ${box.lineHeight}; padding: ${box.padding}; border: ${box.border};
  white-space: ${box.whiteSpace}; }
</style><textarea id="t" spellcheck="false"></textarea><script>
const t = document.getElementById('t');
t.value = ${JSON.stringify(text)};
t.focus();
t.setSelectionRange(t.value.length, t.value.length);
t.scrollTop = t.scrollHeight;
</script>`;
}

const BOX = `
  const el = document.querySelector(arguments[0]);
  const s = getComputedStyle(el);
  const r = el.getBoundingClientRect();
  return { x: r.x, y: r.y, width: r.width, height: r.height, fontFamily: s.fontFamily, fontSize: s.fontSize,
    lineHeight: s.lineHeight, padding: s.padding, border: s.border, whiteSpace: s.whiteSpace };`;

// The bare page's window is as large as ours (the shell redraws whole windows), and lies over ours
// shifted right and down; each is raised in turn before its keys.
const BARE_SHIFT = { x: 600, y: 240 };

/** Starts the bare page over our window; answers its text area's box and a point only it covers. */
async function startBarePage({ barePage, outDir, text, box, win }) {
  const file = `${outDir}/bare-page.html`;
  writeFileSync(file, barePageHtml(text, box));
  const x = win.x + BARE_SHIFT.x;
  const y = win.y + BARE_SHIFT.y;
  const child = spawn(barePage, [String(x), String(y), String(win.width), String(win.height), file], { stdio: 'ignore' });
  await sleep(2500);
  return {
    child,
    area: { x: x + box.x, y: y + box.y, width: box.width, height: box.height },
    focus: { x: x + win.width - 20, y: y + win.height - 20 },
  };
}

// ---- one scenario: our window against the bare page, key by key ---------------------------------------

/**
 * Types `keys` one at a time in our text area (alternating with the bare page), waiting for the
 * preview between keys; then a burst of 20 keys at 100 ms in ours. Answers the figures.
 */
async function scenario(ctx, { name, source, preview, command, text, keys, settleMs = 300 }) {
  const { run, wd, S, tool } = ctx;
  const win = await wd('GET', `${S}/window/rect`);
  const onScreen = (r) => ({ x: win.x + r.x, y: win.y + r.y, width: r.width, height: r.height });
  await run(`
    const ta = document.querySelector(arguments[0]);
    ta.style.caretColor = 'transparent';
    ta.focus();
    ta.setSelectionRange(ta.value.length, ta.value.length);
    ta.scrollTop = ta.scrollHeight;
    for (let el = document.querySelector(arguments[1]); el; el = el.parentElement) el.scrollTop = el.scrollHeight;
    return null;`, [source, preview]);
  await run(INSTRUMENT, [command, preview]);
  await sleep(settleMs);
  const box = await run(BOX, [source]);
  const visible = await run(`
    const r = document.querySelector(arguments[0]).getBoundingClientRect();
    let top = r.top, bottom = r.bottom;
    for (let el = document.querySelector(arguments[0]).parentElement; el; el = el.parentElement) {
      const p = el.getBoundingClientRect();
      top = Math.max(top, p.top); bottom = Math.min(bottom, p.bottom);
    }
    return { x: r.x, y: top, width: r.width, height: Math.max(0, bottom - top) };`, [preview]);
  // A point of our window that the bare page does not cover: the queue pane's header.
  const ours = { focus: onScreen({ x: 20, y: 120 }), echo: onScreen(box), preview: onScreen(visible) };
  const bare = await startBarePage({ ...ctx, text, box, win });

  const rows = [];
  try {
    for (const key of keys) {
      await tool.focus(ours.focus);
      await sleep(settleMs);
      await run('window.__kt.records = []; window.__kt.cur = null; window.__kt.pending = null; performance.clearMarks(); return null;');
      const mine = await tool.key(key, [ours.echo, ours.preview], 10000);
      await sleep(settleMs);
      const record = (await run('return window.__kt.records[0] ?? null')) ?? {};
      const marks = await run(MARKS);
      await tool.focus(bare.focus);
      await sleep(settleMs);
      const theirs = await tool.key(key, [bare.area], 3000);
      rows.push({ echo: mine.times[0], preview: mine.times[1], bareEcho: theirs.times[0], ...steps(record, mine.sent, marks) });
    }

    // A burst at ten keys a second: the echo of every key, and the preview ending on the final text.
    await tool.focus(ours.focus);
    await sleep(settleMs);
    const burstKeys = [...LETTERS.slice(0, 20)];
    const burst = await tool.burst(burstKeys, 100, ours.echo);
    const typed = burstKeys.join('');
    let settled = false;
    for (let t = 0; t < 15000 && !settled; t += 100) {
      settled = await run(
        `return document.querySelector(arguments[0]).textContent.endsWith(arguments[1]) &&
                document.querySelector(arguments[2]).value.endsWith(arguments[1])`,
        [preview, typed, source],
      );
      if (!settled) await sleep(100);
    }
    await sleep(1000);
    const finalOk =
      settled &&
      (await run(`return document.querySelector(arguments[0]).textContent.endsWith(arguments[1])`, [preview, typed]));
    await tool.focus(bare.focus);
    await sleep(settleMs);
    const bareBurst = await tool.burst(burstKeys, 100, bare.area);
    const echoRatio = (a, b) => (a !== null && b ? Math.round((a / b) * 100) / 100 : null);
    const echo = median(rows.map((r) => r.echo));
    const bareEcho = median(rows.map((r) => r.bareEcho));
    const previewMs = median(rows.map((r) => r.preview));
    return {
      name,
      keys: rows.length,
      echoMs: echo,
      bareEchoMs: bareEcho,
      echoRatio: echoRatio(echo, bareEcho),
      previewMs,
      previewRatio: echoRatio(previewMs, bareEcho),
      steps: summarise(rows.map(({ echo: _e, preview: _p, bareEcho: _b, ...s }) => s)),
      burst: {
        echoMs: median(burst.times),
        slowEchoes: burst.times.filter((t) => t < 0).length,
        bareEchoMs: median(bareBurst.times),
        finalPreviewShowsFinalText: finalOk,
      },
    };
  } finally {
    bare.child.kill();
  }
}

/**
 * The figures of the redaction workspace (a 20,000-character document with the four samples in the
 * queue) and of the restore workspace (a 100,000-character reply). Expects a page of a returning
 * user on the redaction tab with an empty queue.
 */
export async function typingFigures({
  wd, S, run, invoke, outDir, keyToPixels, barePage, keys = LETTERS.slice(0, 12), restore: withRestore = true,
}) {
  const tool = keyTool(keyToPixels);
  const ctx = { wd, S, run, tool, outDir, barePage };
  const until = async (script, what, ms = 20000, args = []) => {
    for (let t = 0; t < ms; t += 100) {
      if (await run(script, args)) return;
      await sleep(100);
    }
    throw new Error(`timed out waiting for ${what}`);
  };
  const clickText = (text) =>
    run(`[...document.querySelectorAll('button')].find((b) => b.textContent.trim() === arguments[0]).click(); return null;`, [text]);
  try {
    await clickText('加载示例文档');
    await until(`return document.querySelectorAll('.queue-row').length === 4`, 'the samples');
    const doc = contractChars(20000);
    await clickText('+ 空白');
    await until(`return document.querySelectorAll('.queue-row').length === 5`, 'the blank document');
    await invoke('cmd_write_clipboard_text', { text: doc });
    const source = 'textarea.source-text';
    const area = (await wd('POST', `${S}/element`, { using: 'css selector', value: source }))['element-6066-11e4-a52e-4f735466cecf'];
    await wd('POST', `${S}/element/${area}/value`, { text: '\uE009v\uE000' });
    await until(`return document.querySelector(arguments[0]).value.length === 20000`, 'the pasted document', 20000, [source]);
    await until(`return document.querySelector('[data-testid=preview-text]').textContent.endsWith(arguments[0])`,
      'its preview', 20000, [doc.slice(-6)]);
    const redact = await scenario(ctx, {
      name: 'redact: 20,000 characters + four samples',
      source,
      preview: '[data-testid=preview-text]',
      command: 'cmd_redact_batch',
      text: doc,
      keys: [...keys],
    });

    if (!withRestore) return { redact };
    // The restore workspace on a 100,000-character reply made of this session's tokens.
    const tokens = (await run(`return document.querySelector('[data-testid=preview-text]').textContent`)).match(/〔[^〕]+〕/g);
    let reply = '';
    for (let i = 0; reply.length < 100000; i++) {
      reply += `第${i + 1}条：由${tokens[i % tokens.length]}负责，与${tokens[(i + 1) % tokens.length]}核对结算金额。\n`;
    }
    reply = reply.slice(0, 100000);
    await run(`document.querySelector('[role=tablist] [data-tab=restore]').click(); return null;`);
    await until(`return !!document.querySelector('[aria-label="AI 返回稿"]')`, 'the restore tab');
    while (await run(`return !!document.querySelector('.rs-row .close-btn')`)) {
      await run(`document.querySelector('.rs-row .close-btn').click(); return null;`);
      await sleep(100);
    }
    await invoke('cmd_write_clipboard_text', { text: reply });
    const replyBox = '[aria-label="AI 返回稿"]';
    const replyArea = (await wd('POST', `${S}/element`, { using: 'css selector', value: replyBox }))['element-6066-11e4-a52e-4f735466cecf'];
    await wd('POST', `${S}/element/${replyArea}/value`, { text: '\uE009v\uE000' });
    await until(`return document.querySelector('[data-testid=restored-text]').textContent.length > 100000`, 'the restored reply', 30000);
    const restore = await scenario(ctx, {
      name: 'restore: 100,000-character reply',
      source: replyBox,
      preview: '[data-testid=restored-text]',
      command: 'cmd_restore_batch',
      text: reply,
      keys: [...keys],
    });
    return { redact, restore };
  } finally {
    tool.close();
  }
}
