// The restore workspace and the export sheets in the real browser: the main flows, with screenshots
// at both window sizes in both themes.
import { join } from 'node:path';

/**
 * Runs in the page after the stand-in bridge: answers the restore with a small imitation of the back
 * end (exact tokens restored, loosened brackets held as suspected until confirmed) and the exports
 * with the names they would write.
 */
export function liveBridge() {
  const bridge = window.webkit.messageHandlers.bridge;
  const inner = bridge.postMessage.bind(bridge);
  const SCAN = /[〔【[]\s*([^〔〕【】[\]\s]{1,3}\s*\d{2,})\s*[〕】\]]/gu;
  const key = (s) => s.replace(/^[〔【[]|[〕】\]]$/gu, '').replace(/\s+/gu, '');
  function restore(doc) {
    const exact = new Map(doc.mappings.map((e) => [e.token, e]));
    const loose = new Map(doc.mappings.map((e) => [key(e.token), e]));
    const segments = [];
    let out = '';
    let cursor = 0;
    let exactCount = 0;
    let fuzzyCount = 0;
    const plain = (text) => {
      segments.push({ kind: 'plain', text });
      out += text;
    };
    for (const m of doc.aiText.matchAll(SCAN)) {
      if (m.index > cursor) plain(doc.aiText.slice(cursor, m.index));
      cursor = m.index + m[0].length;
      const e = exact.get(m[0]) ?? (doc.fuzzyConfirmed ? loose.get(key(m[0])) : undefined);
      const f = e ? undefined : loose.get(key(m[0]));
      if (e) {
        segments.push({ kind: 'restored', token: e.token, orig: e.orig });
        out += e.orig;
        exactCount++;
      } else if (f) {
        segments.push({ kind: 'fuzzy', raw: m[0], expected_token: f.token, orig: f.orig });
        out += m[0];
        fuzzyCount++;
      } else plain(m[0]);
    }
    if (cursor < doc.aiText.length) plain(doc.aiText.slice(cursor));
    return { docId: doc.docId, restoredText: out, segments, exactCount, fuzzyCount };
  }
  bridge.postMessage = (message) => {
    const { cmd, args } = JSON.parse(message);
    if (cmd === 'cmd_restore_batch') {
      window.__calls.push({ cmd, args, at: performance.now() });
      return Promise.resolve(JSON.stringify({ ok: args.docs.map(restore) }));
    }
    if (cmd === 'cmd_export_restored' || cmd === 'cmd_export_redacted') {
      window.__calls.push({ cmd, args, at: performance.now() });
      const dir = cmd === 'cmd_export_restored' ? '/home/u/导出/已还原' : '/home/u/导出/已脱敏';
      return Promise.resolve(JSON.stringify({ ok: { outputDir: dir, exportedPaths: args.req.items.map((i) => `${dir}/${i.name}`) } }));
    }
    return inner(message);
  };
}

const SIZES = [
  [1320, 840],
  [1060, 680],
];

/** Both sizes, both themes: the caller's page is resized and its theme set for each shot. */
async function shootAll(page, shots, name) {
  for (const theme of ['light', 'dark']) {
    await page.evaluate((t) => document.documentElement.setAttribute('data-theme', t), theme);
    for (const [w, h] of SIZES) {
      await page.setViewportSize({ width: w, height: h });
      await page.waitForTimeout(50);
      await page.screenshot({ path: join(shots, `${name}-${w}x${h}-${theme}.png`) });
    }
  }
  await page.setViewportSize({ width: SIZES[1][0], height: SIZES[1][1] });
}

export async function restoreFlows({ test, openPage, answers, RETURNING, check, eq, shots, assertNoOverlap, assertNoTruncation }) {
  const mappings = [
    { token: '〔企01〕', orig: '星河科技有限公司', category: 'org', source: 'dict' },
    { token: '〔人01〕', orig: '张三', category: 'person', source: 'dict' },
  ];
  const calls = (page, cmd) => page.evaluate((c) => window.__calls.filter((x) => x.cmd === c), cmd);

  await test('restore: a pasted reply, a loosened token held, refused, confirmed, exported', async () => {
    const { page, context, errors } = await openPage(answers(RETURNING, { cmd_import_qmap: mappings, dialog_open: '/home/u/批量任务_2条.qmap' }), { init: [liveBridge] });
    await page.waitForSelector('[data-loaded="true"]');
    await page.keyboard.press('Control+2');
    const reply = page.getByRole('textbox', { name: 'AI 返回稿' });
    await reply.waitFor();
    // An imported mapping file is the table the restore uses.
    await page.getByRole('button', { name: '导入钥匙' }).click();
    await page.getByRole('dialog', { name: '输入 .qmap 还原钥匙口令' }).waitFor();
    await shootAll(page, shots, 'passphrase-import');
    await page.keyboard.type('  口令 ');
    await page.keyboard.press('Enter');
    await page.getByText('已导入 2 条还原映射').waitFor();
    eq((await calls(page, 'cmd_import_qmap')).map((c) => c.args.passphrase), ['口令'], 'import password');

    await reply.fill('请联系[企01]的〔人01〕，确认合同。');
    await page.locator('.rs-row-name', { hasText: 'AI粘贴稿_1.txt' }).waitFor();
    const gate = page.getByTestId('restore-gate');
    await page.waitForFunction(() => document.querySelector('[data-testid=restore-gate]')?.textContent.includes('发现 1 处疑似'));
    check((await page.getByTestId('restored-text').textContent()).includes('张三'), 'exact token not restored');
    await assertNoOverlap(page, ['.rs-queue', '.rs-reply', '.rs-restored']);
    await assertNoTruncation(page, '.rs-gate button, .rs-pane-footer button');
    await shootAll(page, shots, 'restore-fuzzy');

    await page.getByRole('button', { name: /批量导出还原终稿/ }).click();
    await page.getByText('仍有 1 处疑似被 AI 改写标记未确认，已拦截批量导出').waitFor();
    eq((await calls(page, 'cmd_export_restored')).length, 0, 'export calls while a mark is unconfirmed');

    await page.getByRole('button', { name: '全部文档一键确认' }).click();
    await page.waitForFunction(() => document.querySelector('[data-testid=restore-gate]')?.textContent.includes('全部零残留'));
    eq(await page.getByTestId('restored-text').textContent(), '请联系星河科技有限公司的张三，确认合同。', 'restored text');
    check((await gate.getAttribute('class')).includes('ok'), 'gate not green');
    await shootAll(page, shots, 'restore-clean');
    await page.keyboard.press('Control+E');
    await page.getByText('已批量导出 1 份还原终稿').waitFor();
    const req = (await calls(page, 'cmd_export_restored'))[0].args.req;
    eq(req.items.map((i) => [i.name, i.fuzzyConfirmed]), [['AI粘贴稿_1.txt', true]], 'export items');

    await page.getByRole('button', { name: '导出统一还原钥匙 (.qmap)' }).click();
    await page.getByRole('dialog', { name: '设置 .qmap 还原钥匙口令' }).waitFor();
    await shootAll(page, shots, 'passphrase-export');
    await page.keyboard.press('Escape');
    eq(errors, [], 'console errors');
    await context.close();
  });
}
