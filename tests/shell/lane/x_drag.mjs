// Drags files from a tiny X drag source onto the application window with real pointer motion, the
// way a file manager would.
import { execFileSync, spawn } from 'node:child_process';
import { setTimeout as sleep } from 'node:timers/promises';

const xdo = (...a) => execFileSync('xdotool', a);
const findWin = (name) => execFileSync('xdotool', ['search', '--name', name]).toString().trim().split('\n')[0];

export async function dragFiles(dragSource, paths) {
  const src = spawn(dragSource, paths, { stdio: 'ignore' });
  await sleep(1500);
  try {
    const srcWin = findWin('^drag-source$');
    const appWin = findWin('栖砚文档脱敏专家');
    xdo('windowmove', appWin, '200', '0');
    await sleep(300);
    xdo('mousemove', '--window', srcWin, '60', '60');
    xdo('mousedown', '1');
    for (let i = 1; i <= 20; i++) {
      xdo('mousemove', String(60 + i * 30), String(60 + i * 15));
      await sleep(40);
    }
    await sleep(300);
    xdo('mouseup', '1');
    await sleep(800);
  } catch (e) {
    console.log(`drag failed: ${e.message}`);
  }
  src.kill();
}
