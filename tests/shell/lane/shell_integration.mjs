// Lane steps for the window shell as a desktop user meets it: the global shortcut pressed on the
// X server, registered through the preferences like the settings sheet does.
import { execFileSync } from 'node:child_process';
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
