// Real-application steps for one window per data folder: with the window hidden and another
// window focused, the program is started a second time on the same folder, as from the menu or a
// terminal. The second process must end with status 0 at once, no second window may open, and the
// first window must be shown again and take the focus, its page still answering.
//
// The program takes nothing on its command line that the window would carry out (no file, link or
// tray action), so the launch hands over no more than itself.
import { execFileSync, spawn } from 'node:child_process';
import { setTimeout as sleep } from 'node:timers/promises';

const TITLE = '栖砚文档脱敏专家';

function visibleWindows() {
  try {
    return execFileSync('xdotool', ['search', '--onlyvisible', '--name', TITLE]).toString().trim().split('\n').filter(Boolean);
  } catch {
    return [];  // xdotool answers 1 when it finds none
  }
}

const focused = () => execFileSync('xdotool', ['getwindowfocus']).toString().trim();

function pidOf(win) {
  try {
    return Number(execFileSync('xdotool', ['getwindowpid', win]).toString().trim());
  } catch {
    return null;
  }
}

async function until(fn, ms) {
  for (let t = 0; t < ms; t += 100) {
    if (fn()) return true;
    await sleep(100);
  }
  return fn();
}

// Starts the program once more and answers its exit status (null when it did not end in time).
async function launchAgain(binary, env, ms) {
  const second = spawn(binary, [], { env, stdio: 'ignore' });
  const status = await new Promise((ok) => {
    second.once('exit', (code, signal) => ok(signal ? signal : code));
    setTimeout(() => ok(null), ms);
  });
  if (status === null) second.kill('SIGKILL');
  return status;
}

function area(win) {
  try {
    const g = execFileSync('xdotool', ['getwindowgeometry', '--shell', win]).toString();
    return Number(g.match(/WIDTH=(\d+)/)?.[1] ?? 0) * Number(g.match(/HEIGHT=(\d+)/)?.[1] ?? 0);
  } catch {
    return 0;
  }
}

export async function secondLaunchSteps({ check, binary, invoke, pid }) {
  // The first process's window: GTK's helper windows (a 1×1 one off screen, say) carry the
  // application's name as well.
  const mine = visibleWindows().filter((w) => pidOf(w) === pid).sort((a, b) => area(b) - area(a));
  const main = mine[0];
  check('the first window is on screen before the second launch', !!main, JSON.stringify({ pid, mine }));
  if (!main) return;
  const other = spawn('xmessage', ['-name', 'other-window', '另一个窗口'], { stdio: 'ignore' });
  try {
    let otherWin = '';
    await until(() => {
      try { otherWin = execFileSync('xdotool', ['search', '--name', '^other-window$']).toString().trim().split('\n')[0]; } catch {}
      return !!otherWin;
    }, 5000);
    execFileSync('xdotool', ['windowunmap', main]);
    if (otherWin) execFileSync('xdotool', ['windowfocus', otherWin]);
    await until(() => !visibleWindows().includes(main), 3000);
    check('the first window is hidden and another has the focus',
      !visibleWindows().includes(main) && focused() !== main, `focus ${focused()}`);
    const others = visibleWindows();

    const env = { ...process.env };
    delete env.DESKTOP_STARTUP_ID;
    delete env.XDG_ACTIVATION_TOKEN;
    const status = await launchAgain(binary, env, 20000);
    check('the second launch ends with status 0', status === 0, `status ${status}`);
    const shown = await until(() => visibleWindows().includes(main), 3000);
    await sleep(1000);  // a second window would be mapped by now
    const after = visibleWindows();
    check('no second window opens and the first is shown again',
      shown && after.length === others.length + 1 && after.every((w) => w === main || others.includes(w)),
      JSON.stringify({ before: others, after, main }));
    check('the first window takes the focus', await until(() => focused() === main, 3000), `focus ${focused()} vs ${main}`);
    check('the first window\'s page still answers', (await invoke('cmd_get_app_version', {})) === '{"ok":"0.3.0"}');
  } finally {
    other.kill();
  }
}
