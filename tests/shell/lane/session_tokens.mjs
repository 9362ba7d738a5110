// A token keeps its meaning for the whole session, in the real window on the real back end: with
// "跨文档统一编号" on, document A's redacted text is copied, two files are dropped before it, A is
// edited and B removed; the copied text pasted into the restore tab as the AI's reply gives back
// exactly A's originals. The quick sheet, meanwhile, redacts A's name and phone with A's tokens.
// Then a token the session never showed is typed into that reply: it is counted, "零残留" is not
// said, and the restored export waits until the user confirms. Last, the ledger the shell keeps
// for the page between keystrokes is gone once the user clicks 阅后即焚.
import { existsSync, mkdirSync, readFileSync, readdirSync, writeFileSync } from 'node:fs';
import { execFileSync } from 'node:child_process';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { driver } from './driver.mjs';
import { dragFiles } from './x_drag.mjs';

const CTRL = '\uE009';
const RELEASE = '\uE000';

const A = '联系人：李秀英，联系电话 13912345678，身份证 330203198207154414。本合同由李秀英负责签署。';
const B = '联系人：张伟，联系电话 18657123456，身份证 110101199003074514。';
const C = '经办人：王芳，电话 13700001111。';

export async function sessionTokenSteps({ wd, S, run, runAsync, invoke, check, outDir, dragSource, screenshotTool }) {
  const { find, findXpath, findText, click, type, present, waitFor } = driver({ wd, S, run });
  const text = (css) => run(`return document.querySelector(arguments[0])?.textContent ?? ''`, [css]);
  const must = async (what, ok, detail = '') => {
    check(`session tokens: ${what}`, ok, detail);
    if (!ok) throw new Error(`stopped at: ${what}`);
  };
  const rows = () => run(`return [...document.querySelectorAll('.queue-row .queue-name')].map((r) => r.textContent)`);
  const clipboard = async () => JSON.parse(await invoke('cmd_read_clipboard_text', {})).ok ?? '';
  const gate = () => text('[data-testid=restore-gate]');
  const toastSays = (part) => waitFor(async () => (await text('[data-testid=toast]')).includes(part), 8000);

  // What the shell keeps for the page under a number: a value, or the refusal once it is gone.
  const heldAs = (id, value) => runAsync(`const done = arguments[arguments.length - 1];
    window.webkit.messageHandlers.bridge.postMessage(JSON.stringify({
      cmd: 'cmd_get_app_version', args: { req: { priorMappings: null } },
      held: [{ path: ['req', 'priorMappings'], id: arguments[0], ...arguments[1] }],
    })).then(done, (e) => done('rejected: ' + e));`, [id, value === undefined ? {} : { value }]);
  const keptBefore = await heldAs(987654, []);

  // A fresh session (the page's memory is the session) with one table shared by the batch.
  await run('location.reload(); return null;');
  await sleep(500);
  await must('the page reloads', await waitFor(() => present('[data-loaded="true"]'), 15000));
  const keptAfter = await heldAs(987654);
  check('session tokens: what the shell kept for the page is gone once the page loads again',
    String(keptBefore).startsWith('{"ok":') && keptAfter === '{"err":"held value missing"}', `${keptBefore} / ${keptAfter}`);
  // Which number the shell keeps the session's ledger under, as the page posts it.
  await run(`const proto = Object.getPrototypeOf(window.webkit.messageHandlers.bridge);
    const post = proto.postMessage;
    proto.postMessage = function (message) {
      const held = JSON.parse(message).held ?? [];
      for (const e of held) if (e.path.join() === 'req,priorMappings') window.__ledgerHeld = e.id;
      return post.call(this, message);
    };
    return null;`);
  if (!(await run(`return document.querySelector('.queue-foot label.check input').checked`))) {
    await click(await find('.queue-foot label.check input'));
  }
  await must('跨文档统一编号 is on', await waitFor(() => run(`return document.querySelector('.queue-foot label.check input').checked`)));

  const dir = join(outDir, 'session');
  mkdirSync(dir, { recursive: true });
  const path = (name, content) => {
    writeFileSync(join(dir, name), content);
    return join(dir, name);
  };

  // A alone: its redacted text is copied as a user copies it for the AI.
  await dragFiles(dragSource, [path('A.txt', A)]);
  await must('A is queued and redacted', await waitFor(async () => /〔号01〕/.test(await text('[data-testid=preview-text]')), 10000),
    await text('[data-testid=preview-text]'));
  await click(await findText('button', '复制当前份'));
  await must('A’s redacted text is copied', await waitFor(async () => (await clipboard()).includes('〔号01〕')));
  const copied = await clipboard();
  check('session tokens: the copy holds tokens, not A’s phone or ID number',
    !/13912345678|330203198207154414/.test(copied), copied);

  // The quick sheet redacts with the session's entries: A's phone and name get A's tokens there
  // too, and a phone the session never showed gets a number no token of A used — though it
  // stands first in the text, where a table of its own would have given it 〔号01〕.
  const quick = '备用电话 13800002222，主电话 13912345678，联系人：李秀英。';
  await invoke('cmd_write_clipboard_text', { text: quick });
  await click(await findText('button', '剪贴板速脱'));
  const quickPreview = () => text('[data-testid=quick-preview]');
  await must('the quick sheet redacts with A’s tokens',
    await waitFor(async () => (await quickPreview()) === '备用电话 〔号02〕，主电话 〔号01〕，联系人：〔人01〕。', 10000),
    await quickPreview());
  await click(await findText('button', '关闭 (Esc)'));
  await must('the quick sheet closes',
    await waitFor(() => run(`const s = document.querySelector('[data-testid="quick-clipboard"]'); return !s || s.hidden`)));

  // Two files before A (they go on top), A edited, B removed.
  await dragFiles(dragSource, [path('B.txt', B), path('C.txt', C)]);
  await must('B and C are queued before A',
    await waitFor(async () => (await rows()).join() === 'B.txt,C.txt,A.txt'), JSON.stringify(await rows()));
  await click(await findXpath(`//span[@class='queue-name' and normalize-space(.)='A.txt']`));
  const source = await find('textarea.source-text');
  await click(source);
  await run(`const t = document.querySelector('textarea.source-text'); t.setSelectionRange(t.value.length, t.value.length); return null;`);
  await type(source, '补充：经办人赵敏，电话 13800001111。');
  await must('the edit is redacted',
    await waitFor(async () => /电话 〔号\d+〕。$/.test(await text('[data-testid=preview-text]')), 10000),
    await text('[data-testid=preview-text]'));
  const shownA = await text('[data-testid=preview-text]');
  check('session tokens: A keeps the tokens it was copied with',
    shownA.startsWith(copied.split('\n\n')[0]), `${shownA} / ${copied}`);
  await click(await find('[aria-label="移出队列 B.txt"]'));
  await must('B is removed', await waitFor(async () => (await rows()).length === 2));

  // The copied text comes back as the AI's reply.
  await type(source, `${CTRL}2${RELEASE}`);
  await must('Ctrl+2 shows the restore tab', await waitFor(() => present('[aria-label="AI 返回稿"]')));
  while (await present('.rs-row .close-btn')) {
    await click(await find('.rs-row .close-btn'));
    await sleep(100);
  }
  await invoke('cmd_write_clipboard_text', { text: copied });
  const reply = await find('[aria-label="AI 返回稿"]');
  await type(reply, `${CTRL}v${RELEASE}`);
  const body = copied.split('\n\n注：')[0];
  const expected = A + copied.slice(body.length);
  await must('the reply restores to exactly A’s originals',
    await waitFor(async () => (await text('[data-testid=restored-text]')) === expected, 10000),
    await text('[data-testid=restored-text]'));
  check('session tokens: and says 零残留', (await gate()).includes('全部零残留'), await gate());
  execFileSync(screenshotTool, [join(outDir, 'restore-session.png')]);

  // A token the session never showed: residue, not 零残留, and the export waits for confirmation.
  await run(`const t = document.querySelector('[aria-label="AI 返回稿"]'); t.setSelectionRange(t.value.length, t.value.length); return null;`);
  await type(reply, '请核对〔号99〕。');
  await must('an unknown token is counted',
    await waitFor(async () => (await gate()).includes('1 处未知标记')), await gate());
  const badge = await run(`return document.querySelector('[role=tab][data-tab=restore]').textContent`);
  check('session tokens: no 零残留 over an unknown token',
    !(await gate()).includes('零残留') && !(await text('.rs-rows')).includes('零残留') && !badge.includes('零残留'),
    `${await gate()} / ${badge}`);
  const exported = join(outDir, '导出', '已还原');
  const before = existsSync(exported) ? readdirSync(exported) : [];
  await click(await findText('button', '批量导出还原终稿 (1 份)'));
  check('session tokens: the restored export is refused until confirmed',
    await toastSays('仍有 1 处未知标记（还原映射中没有对应原词）未确认，已拦截批量导出'), await text('[data-testid=toast]'));
  check('session tokens: nothing is written while refused',
    (existsSync(exported) ? readdirSync(exported) : []).length === before.length);
  await click(await findText('button', '全部文档一键确认'));
  await must('confirmed, the token is kept and still counted',
    await waitFor(async () => (await gate()).includes('1 处未知标记已确认，原样保留')), await gate());
  check('session tokens: still no 零残留 after confirming', !(await gate()).includes('零残留'), await gate());
  await click(await findText('button', '批量导出还原终稿 (1 份)'));
  await must('the confirmed reply is exported', await toastSays('已批量导出 1 份还原终稿'), await text('[data-testid=toast]'));
  const added = readdirSync(exported).filter((f) => !before.includes(f));
  const written = added.length === 1 ? readFileSync(join(exported, added[0]), 'utf8') : `files: ${JSON.stringify(added)}`;
  check('session tokens: the file holds A’s originals and the unknown token as it came back',
    written === `${expected}请核对〔号99〕。`, written);

  // The ledger the shell keeps between keystrokes goes with 阅后即焚: its number no longer
  // brings anything back.
  const askLedger = async () => {
    const id = await run('return window.__ledgerHeld ?? null');
    return id === null ? 'the page sent no ledger to keep' : heldAs(id);
  };
  const held = await askLedger();
  check('session tokens: the shell keeps the ledger the page sent', String(held).startsWith('{"ok":'), held);
  await click(await findText('button', '阅后即焚'));
  await must('阅后即焚 wipes the session', await toastSays('已清空队列与所有内存映射'), await text('[data-testid=toast]'));
  const gone = await waitFor(async () => (await askLedger()) === '{"err":"held value missing"}', 5000);
  check('session tokens: after 阅后即焚 the shell keeps no ledger', gone, await askLedger());
}
