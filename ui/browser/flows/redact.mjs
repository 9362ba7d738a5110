// Browser-lane flows of the redact workspace and its review tools: the sample queue redacted by an
// in-page stand-in for the engine, typing, the low-confidence walk, the inspector, the selection
// popover over real Ranges, and the render time of a preview with 5,000 token chips. Screenshots at
// the largest and the minimum window size, light and dark.
import { join } from 'node:path';

const SIZES = [
  [1320, 840],
  [1060, 680],
];

// word, token, category, source, confidence
const MARKS = [
  ['澜川能源集团有限公司', '〔企01〕', 'org', 'dict', null],
  ['澜川集团', '〔企01〕', 'org', 'dict', null],
  ['青岚山风电二期项目', '〔项01〕', 'project', 'dict', null],
  ['岳川第七工程局', '〔企02〕', 'org', 'dict', null],
  ['衡拓智能装备有限公司', '〔企03〕', 'org', 'dict', null],
  ['周明远', '〔人01〕', 'person', 'model', 0.62],
  ['宋佳怡', '〔人02〕', 'person', 'model', 0.71],
  ['韩立军', '〔人03〕', 'person', 'model', 0.93],
  ['13812345678', '〔号01〕', 'phone', 'regex', null],
  ['330106198705124510', '〔证01〕', 'id_card', 'regex', null],
  ['4,680 万元', '〔金01〕', 'amount', 'regex', null],
  ['10.20.31.45', '〔网01〕', 'ip', 'regex', null],
];

/** Runs in the page: answers `cmd_redact_batch` from the request, as the engine would shape it. */
function installRedactor({ marks, secretWords }) {
  const bridge = window.webkit.messageHandlers.bridge;
  const real = bridge.postMessage.bind(bridge);
  const bench = (content) => {
    const segments = [];
    for (let i = 0; i < 5000; i++) {
      segments.push({ kind: 'plain', text: '合同约定' });
      segments.push({ kind: 'token', token: `〔人${i}〕`, orig: `某${i}`, category: 'person', source: i % 3 ? 'dict' : 'model', confidence: i % 3 ? undefined : 0.5 + (i % 5) / 10 });
    }
    segments.push({ kind: 'plain', text: `#${content.length}` });
    return segments;
  };
  const redactDoc = (doc) => {
    if (doc.content.startsWith('压测')) {
      const segments = bench(doc.content);
      return { docId: doc.id, redactedText: '', segments, mappings: [], secretHits: [], discoveredTerms: [], layerStats: { dictCount: 3333, regexCount: 0, modelCount: 1667, lowConfidenceCount: 1667 } };
    }
    const segments = [];
    const mappings = [];
    let rest = doc.content;
    while (rest) {
      let at = -1;
      let hit = null;
      for (const m of marks) {
        const i = rest.indexOf(m[0]);
        if (i >= 0 && (at < 0 || i < at)) [at, hit] = [i, m];
      }
      if (!hit) {
        segments.push({ kind: 'plain', text: rest });
        break;
      }
      if (at > 0) segments.push({ kind: 'plain', text: rest.slice(0, at) });
      const [orig, token, category, source, confidence] = hit;
      const entry = { token, orig, category, source, ...(confidence === null ? {} : { confidence }) };
      segments.push({ kind: 'token', ...entry });
      // As the engine does, a token's table entry holds its first word (the primary term), even
      // when the text used an alias.
      if (!mappings.some((x) => x.token === token)) mappings.push({ ...entry, orig: marks.find((m) => m[1] === token)[0] });
      rest = rest.slice(at + orig.length);
    }
    const n = (s) => mappings.filter((m) => m.source === s).length;
    return {
      docId: doc.id,
      redactedText: segments.map((s) => (s.kind === 'plain' ? s.text : s.token)).join(''),
      segments,
      mappings,
      secretHits: secretWords.filter((w) => doc.content.includes(w)),
      discoveredTerms: [],
      layerStats: { dictCount: n('dict'), regexCount: n('regex'), modelCount: n('model'), lowConfidenceCount: 0 },
    };
  };
  bridge.postMessage = (message) => {
    const { cmd, args } = JSON.parse(message);
    if (cmd !== 'cmd_redact_batch') return real(message);
    window.__calls.push({ cmd, args, at: performance.now() });
    const results = args.req.docs.map(redactDoc);
    const all = new Map(results.flatMap((r) => r.mappings).map((m) => [m.token, m]));
    return Promise.resolve(
      JSON.stringify({
        ok: {
          results,
          globalMappings: [...all.values()],
          discoveredTerms: [
            { text: '周明远', category: 'person' },
            { text: '宋佳怡', category: 'person' },
            { text: '韩立军', category: 'person' },
            { text: '林浩然', category: 'person' },
          ],
          activeInferenceBackends: [{ modelId: 'uie', activeProvider: 'cpu', fellBackToCpu: true, fallbackReason: null }],
          modelWarnings: ['模型「多语言 BERT-NER (INT8)」加载失败，已由启发式基线代替'],
        },
      }),
    );
  };
}

export const REDACTOR = [{ content: `(${installRedactor})(${JSON.stringify({ marks: MARKS, secretWords: ['内部资料', '工作秘密'] })});` }];

async function shootBoth(page, name, shots, dark) {
  for (const [w, h] of SIZES) {
    await page.setViewportSize({ width: w, height: h });
    await page.waitForTimeout(150);
    await page.screenshot({ path: join(shots, `${name}-${w}x${h}-${dark ? 'dark' : 'light'}.png`) });
  }
}

/** Selects `word` inside a plain text node of the preview (or from it into the next token). */
function selectInPreview(page, word, intoToken = false) {
  return page.evaluate(
    ([w, into]) => {
      const root = document.querySelector('[data-testid=preview-text]');
      const walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);
      for (let n = walker.nextNode(); n; n = walker.nextNode()) {
        const i = n.data.indexOf(w);
        if (i < 0 || n.parentElement.closest('[data-seg]')) continue;
        const range = document.createRange();
        range.setStart(n, i);
        const chip = n.nextSibling;
        if (into && chip) range.setEnd(chip.firstChild, 1);
        else range.setEnd(n, i + w.length);
        const sel = getSelection();
        sel.removeAllRanges();
        sel.addRange(range);
        root.dispatchEvent(new MouseEvent('mouseup', { bubbles: true }));
        return true;
      }
      return false;
    },
    [word, intoToken],
  );
}

export async function redactFlows({ test, openPage, answers, loaded, check, eq, shots, RETURNING, assertNoOverlap, assertNoTruncation, perf }) {
  for (const dark of [false, true]) {
    await test(`redact workspace: samples, typing, review tools (${dark ? 'dark' : 'light'})`, async () => {
      const { page, context, errors } = await openPage(answers(RETURNING, { cmd_save_profile: null }), { colorScheme: dark ? 'dark' : 'light', init: REDACTOR });
      await loaded(page);
      await page.screenshot({ path: join(shots, `redact-empty-1060x680-${dark ? 'dark' : 'light'}.png`) });
      await page.getByRole('button', { name: '加载示例文档' }).click();
      const preview = page.getByTestId('preview-text');
      await preview.getByText('〔人01〕').first().waitFor();
      eq(await page.locator('.queue-row').count(), 4, 'queue rows');
      check((await page.getByRole('button', { name: /^批量脱敏导出/ }).textContent()) === '批量脱敏导出 (3 份)', 'ticked count');
      await page.getByText('离线模型推理已降级 · 请人工复核脱敏结果').waitFor();
      eq(await page.locator('.backend-badge').textContent(), 'ONNX · 已回退 CPU', 'badge');
      await page.getByText(/本地模型新发现 4 个词（周明远、宋佳怡、韩立军 等）/).waitFor();
      await assertNoOverlap(page, ['.queue-pane', '.source-pane', '.preview-pane']);
      await assertNoOverlap(page, ['.rule-chips', '.rule-bar-right']);
      await assertNoTruncation(page, '.rule-chip, .pane-head button, .queue-foot button, .pane-foot button');
      await shootBoth(page, 'redact-workspace', shots, dark);
      await page.setViewportSize({ width: 1060, height: 680 });

      // Typing reaches the preview through the stand-in engine.
      const source = page.getByRole('textbox', { name: '原文内容' });
      await source.click();
      await page.keyboard.press('Control+End');
      await page.keyboard.type('，抄送韩立军');
      await preview.getByText('〔人03〕').first().waitFor();

      // The low-confidence walk opens the inspector on the first item and scrolls to it.
      await page.getByRole('button', { name: /下一处待核对/ }).click();
      const inspector = page.getByRole('dialog', { name: '标记核对' });
      await inspector.waitFor();
      check((await inspector.textContent()).includes('周明远'), 'inspector shows the replaced text');
      eq(await page.getByRole('button', { name: /下一处待核对/ }).textContent(), '下一处待核对 (1/1)', 'walk label');
      await shootBoth(page, 'redact-inspector', shots, dark);
      await page.setViewportSize({ width: 1060, height: 680 });

      // A real Range over plain text opens the popover; one touching a token, or too long, does not.
      check(await selectInPreview(page, '风机基础加固'), 'no plain text to select');
      const popover = page.getByRole('dialog', { name: '设为脱敏词' });
      await popover.waitFor();
      check(!(await inspector.isVisible()), 'opening the popover keeps the inspector');
      await popover.getByRole('button', { name: '更多 ▾' }).click();
      await shootBoth(page, 'redact-popover', shots, dark);
      await page.setViewportSize({ width: 1060, height: 680 });
      const box = await popover.boundingBox();
      const pane = await page.locator('.preview-pane').boundingBox();
      check(box.x >= pane.x - 1 && box.x + box.width <= pane.x + pane.width + 1, `popover leaves the pane: ${JSON.stringify(box)}`);
      await page.keyboard.press('Escape');
      await popover.waitFor({ state: 'detached' });
      // Choosing a category saves the word into the active pack at once, with an undo.
      check(await selectInPreview(page, '升压站'), 'no plain text to select');
      await popover.getByRole('button', { name: '项' }).click();
      await page.locator('.toast-msg').getByText('已将「升压站」按 [项] 加入必脱词库').waitFor();
      const saved = await page.evaluate(() => window.__calls.filter((c) => c.cmd === 'cmd_save_profile').map((c) => c.args.profile.dictRaw));
      check(saved.length === 1 && saved[0].startsWith('升压站 => 项\n'), `saved pack text: ${JSON.stringify(saved)}`);
      check(await selectInPreview(page, '与', true), 'no text before a token');
      await page.waitForTimeout(100);
      eq(await popover.count(), 0, 'a selection touching a token opened the popover');
      eq(errors, [], 'console errors');
      await context.close();
    });
  }

  await test('redact preview with 5,000 token chips: input-to-commit and selection commit times', async () => {
    const { page, context, errors } = await openPage(answers(RETURNING), { init: REDACTOR });
    await loaded(page);
    await page.getByRole('button', { name: '+ 空白' }).click();
    const source = page.getByRole('textbox', { name: '原文内容' });
    await source.fill('压测');
    await page.getByTestId('preview-text').getByText('#2').waitFor();
    eq(await page.locator('[data-testid=preview-text] [data-seg]').count(), 5000, 'token chips');
    const typed = [];
    for (let i = 0; i < 7; i++) {
      await page.evaluate(() => {
        window.__lat = undefined;
        const ta = document.querySelector('textarea.source-text');
        const target = document.querySelector('[data-testid=preview-text]');
        ta.addEventListener(
          'input',
          () => {
            const t0 = performance.now();
            const want = `#${ta.value.length}`;
            const mo = new MutationObserver(() => {
              if (target.lastChild && target.lastChild.textContent.endsWith(want)) {
                mo.disconnect();
                window.__lat = performance.now() - t0;
              }
            });
            mo.observe(target, { childList: true, characterData: true, subtree: true });
          },
          { once: true, capture: true },
        );
      });
      await page.keyboard.type('字');
      await page.waitForFunction(() => window.__lat !== undefined);
      typed.push(await page.evaluate(() => window.__lat));
    }
    const selecting = [];
    for (let i = 0; i < 5; i++) {
      const seg = String(1 + i * 4);
      selecting.push(
        await page.evaluate((s) => {
          const chip = document.querySelector(`[data-seg="${s}"]`);
          return new Promise((resolve) => {
            const t0 = performance.now();
            const mo = new MutationObserver(() => {
              if (chip.classList.contains('selected')) {
                mo.disconnect();
                resolve(performance.now() - t0);
              }
            });
            mo.observe(chip, { attributes: true });
            chip.click();
          });
        }, seg),
      );
    }
    const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
    perf.redact = { inputToCommitMs: Math.round(median(typed.slice(2))), selectCommitMs: Math.round(median(selecting)) };
    eq(errors, [], 'console errors');
    await context.close();
  });

  // A drop of five files of which one loads: the queue holds it; one toast says how many came in
  // and lists every file that did not with its cause, and stays under newer toasts until dismissed.
  const failed = [
    'broken.docx：解压 DOCX 失败: 不是有效的 ZIP 压缩包',
    'missing.docx：打开 DOCX 失败: 文件或文件夹不存在（错误码 2）',
    'pipe.pdf：读取 PDF 文本层失败: 不是常规文件',
    'folder.docx：打开 DOCX 失败: 这是一个文件夹（错误码 21）',
  ];
  const good = { name: '采购合同（终稿）.docx', ext: 'docx', path: '/home/u/采购合同（终稿）.docx', content: '甲方澜川集团，联系人周明远。', warning: null };
  const paths = [good.path, ...failed.map((f) => `/home/u/${f.slice(0, f.indexOf('：'))}`)];
  for (const dark of [false, true]) {
    await test(`a drop of five files names each one that failed, until dismissed (${dark ? 'dark' : 'light'})`, async () => {
      const loads = [{ Ok: good }, ...failed.map((Err) => ({ Err }))];
      const table = answers(RETURNING, { cmd_load_files: loads, cmd_write_clipboard_text: null });
      const { page, context, errors } = await openPage(table, { colorScheme: dark ? 'dark' : 'light', init: REDACTOR });
      await loaded(page);
      await page.evaluate((p) => window.__appEvent('app-drag-drop', { type: 'drop', paths: p }), paths);
      const report = page.getByRole('alert').filter({ hasText: '无法导入' });
      await report.waitFor();
      eq(await report.locator('.toast-msg').textContent(), '已导入 1 份文档；4 份无法导入：', 'the headline');
      eq(await report.locator('li').allTextContents(), failed, 'the files that failed');
      eq(await page.locator('.queue-row .queue-name').allTextContents(), [good.name], 'the queue');
      // Newer toasts come and go; the report stays.
      await page.getByRole('button', { name: '复制原文' }).click();
      const notice = page.getByRole('status').filter({ hasText: '已复制当前文档原文' });
      await notice.waitFor();
      const [above, below] = [await notice.boundingBox(), await report.boundingBox()];
      check(above.y + above.height <= below.y, 'the newer toast lies over the report');
      await page.screenshot({ path: join(shots, `drop-failures-stacked-${dark ? 'dark' : 'light'}.png`) });
      await page.waitForTimeout(2600);
      check(await report.isVisible(), 'a newer toast took the report away');
      const box = await report.boundingBox();
      check(box.x >= 0 && box.y >= 0 && box.x + box.width <= 1060.5 && box.y + box.height <= 680.5, `the report leaves the window: ${JSON.stringify(box)}`);
      await assertNoTruncation(page, '.toast-msg, .toast-details li, .toast-action');
      await page.screenshot({ path: join(shots, `drop-failures-1060x680-${dark ? 'dark' : 'light'}.png`) });
      await report.getByRole('button', { name: '知道了' }).click();
      await report.waitFor({ state: 'detached' });
      eq(errors, [], 'console errors');
      await context.close();
    });
  }
}
