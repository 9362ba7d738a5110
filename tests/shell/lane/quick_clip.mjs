// The first minute and the clipboard quick actions in the real window: accept the disclaimer
// gate, leave the tour, open the quick sheet with the global shortcut (pressed on the X server) and
// the tray menu (driven over D-Bus as a panel would), then redact and restore the clipboard.
import { execFileSync } from 'node:child_process';
import { setTimeout as sleep } from 'node:timers/promises';
import { ELEMENT, driver } from './driver.mjs';
const MENU_PATH = '/org/ayatana/NotificationItem/qiyan_redaction/Menu';

function gdbus(...args) {
  return execFileSync('gdbus', ['call', '--session', ...args], {
    encoding: 'utf8',
    timeout: 10000,
    stdio: ['ignore', 'pipe', 'ignore'],
  });
}

/** The bus name and item ids of our tray menu, found the way a status-notifier host finds them. */
function trayMenu() {
  const names = gdbus('--dest', 'org.freedesktop.DBus', '--object-path', '/org/freedesktop/DBus',
    '--method', 'org.freedesktop.DBus.ListNames').match(/':[0-9.]+'/g) ?? [];
  for (const quoted of names) {
    const name = quoted.slice(1, -1);
    let layout;
    try {
      layout = gdbus('--dest', name, '--object-path', MENU_PATH, '--method', 'com.canonical.dbusmenu.GetLayout',
        '--', '0', '-1', "['label']");
    } catch {
      continue;
    }
    const items = {};
    for (const m of layout.matchAll(/\((\d+), \{'label': <'([^']*)'>\}/g)) items[m[2]] = Number(m[1]);
    return { name, items };
  }
  return null;
}

function clickTray(menu, label) {
  gdbus('--dest', menu.name, '--object-path', MENU_PATH, '--method', 'com.canonical.dbusmenu.Event',
    '--', String(menu.items[label]), 'clicked', '<int32 0>', '0');
}

export async function quickClipLane({ wd, S, run, invoke, check, outDir, screenshotTool }) {
  const { find, findText: byText, click, type } = driver({ wd, S, run });
  const shown = async (id) => wd('GET', `${S}/element/${id}/displayed`);
  const until = async (what, script, ms = 8000) => {
    for (let t = 0; t < ms; t += 100) {
      if (await run(script)) {
        check(what, true);
        return true;
      }
      await sleep(100);
    }
    const input = await run(`return document.querySelector('[data-testid="quick-clipboard"] textarea')?.value ?? null`);
    check(what, false, `timed out; input ${JSON.stringify(input)}`);
    return false;
  };
  const shot = (name) => execFileSync(screenshotTool, [`${outDir}/${name}`]);

  // First start: the gate shows the whole disclaimer; accepting needs the tick.
  await until('page loaded', `return !!document.querySelector('[data-loaded="true"]')`);
  const amber = await find('[data-testid="disclaimer"] .disclaimer-amber');
  check('gate shows the full disclaimer', await shown(amber));
  const accept = await byText('button', '同意并开始使用');
  check('accept disabled before the tick', (await run(`return arguments[0].disabled`, [{ [ELEMENT]: accept }])) === true);
  shot('gate.png');
  await click(await find('[data-testid="disclaimer"] input[type=checkbox]'));
  await click(accept);
  await until('tour starts after accepting', `return !!document.querySelector('[role=dialog][aria-label^="新手引导第 1 步"]')`);
  // The card moves to its target once the spotlight is measured (and slides there): a click
  // aimed at where it stood before lands on the dimmed backdrop. Wait until it holds still.
  let last = '';
  for (let t = 0, still = 0; t < 5000 && still < 3; t += 100) {
    const rect = await run(`const r = document.querySelector('[role=dialog][aria-label^="新手引导"]')?.getBoundingClientRect(); return r ? [r.x, r.y, r.width, r.height].join() : ''`);
    still = rect === last ? still + 1 : 0;
    last = rect;
    await sleep(100);
  }
  await click(await byText('button', '跳过引导'));
  await until('tour skipped', `return !document.querySelector('[role=dialog][aria-label^="新手引导"]')`);

  // The sheet keeps what was typed between openings; empty it from the window first, so each
  // opening below shows what it read from the clipboard.
  const sheet = `const s = document.querySelector('[data-testid="quick-clipboard"]');`;
  const sheetOpen = `${sheet} return !!s && !s.hidden`;
  const sheetClosed = `${sheet} return !s || s.hidden`;
  const input = () => find('[data-testid="quick-clipboard"] textarea');
  const emptyAndClose = async (what) => {
    // The opening's clipboard read lands in an empty box whenever it comes back: wait for it, or
    // it may arrive after the box was emptied and stay there for the next opening.
    await until(`${what}: clipboard text shown`, `return document.querySelector('[data-testid="quick-clipboard"] textarea').value !== ''`);
    // Typed like a user: Ctrl+A, then Backspace.
    await type(await input(), '\uE009a\uE000\uE003');
    await until(`${what}: input emptied`, `return document.querySelector('[data-testid="quick-clipboard"] textarea').value === ''`);
    await click(await byText('button', '关闭 (Esc)'));
    await until(`${what}: sheet closed`, sheetClosed);
  };
  await click(await byText('button', '剪贴板速脱'));
  await until('title bar button opens the quick sheet', sheetOpen);
  await emptyAndClose('title bar opening');

  // The global shortcut (pressed on the X server) opens the sheet on the clipboard text.
  const source = '请联系王建国，手机 13912345678，邮箱 wangjg@example.com。';
  const holdsSource = `return document.querySelector('[data-testid="quick-clipboard"] textarea').value === ${JSON.stringify(source)}`;
  check('clipboard seeded', (await invoke('cmd_write_clipboard_text', { text: source })) === '{"ok":null}');
  execFileSync('xdotool', ['key', 'alt+shift+r']);
  await until('Alt+Shift+R opens the quick sheet', sheetOpen);
  await until('shortcut opening holds the clipboard text', holdsSource);
  await emptyAndClose('shortcut opening');

  // Tray "剪贴板速脱": the sheet opens on the clipboard text and previews the redaction.
  const menu = trayMenu();
  check('tray menu on the session bus', menu && menu.items['剪贴板速脱'] && menu.items['剪贴板速还'], JSON.stringify(menu));
  if (!menu) return;
  clickTray(menu, '剪贴板速脱');
  await until('tray opens the quick sheet', sheetOpen);
  await until('tray opening holds the clipboard text', holdsSource);
  // The tokens continue the session's numbering (the tour's samples showed tokens already), so
  // they are read from the preview, and the reply below is made of them.
  const preview = `return document.querySelector('[data-testid="quick-preview"]').textContent`;
  await until('preview shows placeholders',
    `const t = document.querySelector('[data-testid="quick-preview"]').textContent; return /〔号\\d+〕/.test(t) && /〔邮\\d+〕/.test(t)`);
  const shownTokens = (await run(preview)) ?? '';
  const phoneToken = shownTokens.match(/〔号\d+〕/)?.[0] ?? '〔号?〕';
  const mailToken = shownTokens.match(/〔邮\d+〕/)?.[0] ?? '〔邮?〕';
  shot('quick-redact.png');
  await click(await byText('button', '写回剪贴板 (Ctrl+Enter)'));
  await until('sheet closes after write back', sheetClosed);
  const written = JSON.parse(await invoke('cmd_read_clipboard_text', {})).ok ?? '';
  check('clipboard holds the redacted text',
    written.includes(phoneToken) && written.includes(mailToken) && !/13912345678|wangjg@example\.com/.test(written), written);
  check('guard line appended', written.endsWith('\n\n注：请原样保留文中所有〔...〕标记，不要修改或删除。'), written);
  const toast = await run(`return document.querySelector('[data-testid="toast"]')?.textContent ?? ''`);
  check('write back toast', /^已写回脱敏文本至剪贴板（命中 \d+ 处，已缓存还原映射）/.test(toast), toast);

  // Tray "剪贴板速还": the AI's reply comes back with the originals.
  const reply = `润色稿：如需沟通请拨打${phoneToken}，材料发送至${mailToken}。`;
  await invoke('cmd_write_clipboard_text', { text: reply });
  clickTray(menu, '剪贴板速还');
  await until('tray opens the sheet in restore mode',
    `${sheetOpen} && document.querySelector('[data-testid="quick-clipboard"] [role=tab][aria-selected=true]').textContent.startsWith('剪贴板速还')`);
  await click(await byText('button', '重新读取剪贴板'));
  await until('restore preview shows the originals',
    `return document.querySelector('[data-testid="quick-preview"]').textContent.includes('13912345678')`);
  shot('quick-restore.png');
  await click(await byText('button', '写回剪贴板 (Ctrl+Enter)'));
  await until('sheet closes after restoring', sheetClosed);
  const restored = JSON.parse(await invoke('cmd_read_clipboard_text', {})).ok ?? '';
  check('clipboard holds the restored text',
    restored === '润色稿：如需沟通请拨打13912345678，材料发送至wangjg@example.com。', restored);
  // The toast sits over the title bar's tabs: leave the window as the next steps expect it.
  await until('write back toast goes', `return !document.querySelector('[data-testid="toast"]')`);
}
