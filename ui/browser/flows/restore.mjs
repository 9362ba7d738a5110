// The restore workspace and the export sheets in the real browser: the main flows, with screenshots
// at both window sizes in both themes.
import { join } from 'node:path';

/**
 * Runs in the page after the stand-in bridge: answers the restore with a small imitation of the back
 * end (exact tokens restored, loosened brackets held as suspected until confirmed, a token of several
 * originals flagged as ambiguous, a token of a category code that no entry stands for flagged as
 * unknown) and the exports with the names they would write.
 */
export function liveBridge() {
  const bridge = window.webkit.messageHandlers.bridge;
  const inner = bridge.postMessage.bind(bridge);
  const SCAN = /[〔【[]\s*([^〔〕【】[\]\s]{1,3}\s*\d{2,})\s*[〕】\]]/gu;
  const CODES = '企人项词号证卡码邮址金文密网域';
  const key = (s) => s.replace(/^[〔【[]|[〕】\]]$/gu, '').replace(/\s+/gu, '');
  function restore(doc) {
    const byText = new Map();
    const byKey = new Map();
    for (const e of doc.mappings) {
      byText.set(e.token, [...(byText.get(e.token) ?? []), e]);
      byKey.set(key(e.token), [...(byKey.get(key(e.token)) ?? []), e]);
    }
    const segments = [];
    let out = '';
    let cursor = 0;
    const counts = { exactCount: 0, fuzzyCount: 0, unknownCount: 0, ambiguousCount: 0 };
    const keep = (segment, text) => {
      segments.push(segment);
      out += text;
    };
    for (const m of doc.aiText.matchAll(SCAN)) {
      if (m.index > cursor) keep({ kind: 'plain', text: doc.aiText.slice(cursor, m.index) }, doc.aiText.slice(cursor, m.index));
      cursor = m.index + m[0].length;
      const exact = byText.get(m[0]);
      const list = exact ?? byKey.get(key(m[0])) ?? [];
      const candidates = [...new Set(list.map((e) => e.orig))];
      if (candidates.length > 1) {
        keep({ kind: 'ambiguous', raw: m[0], token: list[0].token, candidates }, m[0]);
        counts.ambiguousCount++;
      } else if (list.length > 0 && (exact || doc.fuzzyConfirmed)) {
        keep({ kind: 'restored', token: list[0].token, orig: list[0].orig }, list[0].orig);
        counts.exactCount++;
      } else if (list.length > 0) {
        keep({ kind: 'fuzzy', raw: m[0], expected_token: list[0].token, orig: list[0].orig }, m[0]);
        counts.fuzzyCount++;
      } else if (CODES.includes(m[1].trim()[0])) {
        keep({ kind: 'unknown', raw: m[0] }, m[0]);
        counts.unknownCount++;
      } else keep({ kind: 'plain', text: m[0] }, m[0]);
    }
    if (cursor < doc.aiText.length) keep({ kind: 'plain', text: doc.aiText.slice(cursor) }, doc.aiText.slice(cursor));
    return { docId: doc.docId, restoredText: out, segments, ...counts };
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

  await test('restore: unknown and ambiguous tokens are never "零残留"; unknown ones block the export until confirmed', async () => {
    // The file imported gives 〔人01〕 two originals, as a second mapping file beside the session's would.
    const twoOriginals = [...mappings, { token: '〔人01〕', orig: '李四', category: 'person', source: 'dict' }];
    const { page, context, errors } = await openPage(answers(RETURNING, { cmd_import_qmap: twoOriginals, dialog_open: '/home/u/k.qmap' }), {
      init: [liveBridge],
    });
    await page.waitForSelector('[data-loaded="true"]');
    await page.keyboard.press('Control+2');
    const reply = page.getByRole('textbox', { name: 'AI 返回稿' });
    await reply.waitFor();
    await page.getByRole('button', { name: '导入钥匙' }).click();
    await page.getByRole('dialog', { name: '输入 .qmap 还原钥匙口令' }).waitFor();
    await page.keyboard.type('口令');
    await page.keyboard.press('Enter');
    await page.getByText('已导入 3 条还原映射').waitFor();

    await reply.fill('请〔企01〕回复〔号04〕与【证01】，并由〔人01〕签收。');
    const gateText = () => page.getByTestId('restore-gate').textContent();
    await page.waitForFunction(() => document.querySelector('[data-testid=restore-gate]')?.textContent.includes('2 处未知标记'));
    check((await gateText()).includes('1 处待定来源'), 'ambiguous token not counted');
    check(!(await gateText()).includes('零残留'), 'gate says 零残留 over unknown tokens');
    check(!(await page.getByRole('tab', { name: /批量还原/ }).textContent()).includes('零残留'), 'badge says 零残留');
    await page.getByTestId('origin-bar').waitFor();
    await assertNoOverlap(page, ['.rs-queue', '.rs-reply', '.rs-restored']);
    await assertNoTruncation(page, '.rs-gate button, .rs-pane-footer button');
    await shootAll(page, shots, 'restore-unknown');

    await page.getByRole('button', { name: /批量导出还原终稿/ }).click();
    await page.getByText('仍有 2 处未知标记（还原映射中没有对应原词）未确认，已拦截批量导出').waitFor();
    await page.getByRole('button', { name: '全部文档一键确认' }).click();
    await page.waitForFunction(() => document.querySelector('[data-testid=restore-gate]')?.textContent.includes('2 处未知标记已确认'));
    await page.getByLabel('〔人01〕 的原词').selectOption('李四');
    await page.waitForFunction(() => !document.querySelector('[data-testid=restore-gate]')?.textContent.includes('待定来源'));
    eq(await page.getByTestId('restored-text').textContent(), '请星河科技有限公司回复〔号04〕与【证01】，并由李四签收。', 'restored text');
    check(!(await gateText()).includes('零残留'), 'gate says 零残留 over confirmed unknown tokens');
    await shootAll(page, shots, 'restore-unknown-confirmed');
    await page.keyboard.press('Control+E');
    await page.getByText('已批量导出 1 份还原终稿').waitFor();
    const req = (await calls(page, 'cmd_export_restored'))[0].args.req;
    eq(req.items[0].mappings.filter((e) => e.token === '〔人01〕').map((e) => e.orig), ['李四'], 'the chosen original alone');
    eq(errors, [], 'console errors');
    await context.close();
  });
}
