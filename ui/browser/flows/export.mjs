// The export sheets in the real browser: the batch export sheet over a mixed queue (sample Word
// files without a source written as text, a loaded Word file with hidden metadata, a skipped
// classified document), the export itself, the discovered-terms sheet, and the restore demo it
// leads to, held on its loosened token and then restored. Screenshots at both window sizes in
// both themes.
import { join } from 'node:path';
import { REDACTOR } from './redact.mjs';
import { liveBridge } from './restore.mjs';

const SIZES = [
  [1320, 840],
  [1060, 680],
];

const SOURCE = '/home/u/合同/供货合同（2026 年度框架协议，含附件一至附件三）.docx';
const LOADED = {
  name: '供货合同（2026 年度框架协议，含附件一至附件三）.docx',
  ext: 'docx',
  path: SOURCE,
  content: '甲方：澜川能源集团有限公司\n联系人：周明远，手机 13812345678，结算金额 4,680 万元。',
  warning: null,
};
const METADATA = [
  {
    docPath: SOURCE,
    docName: LOADED.name,
    items: [
      { kind: 'author', label: '作者', detail: '作者：周明远', handling: 'scrubbed' },
      { kind: 'last_modified_by', label: '最后修改人', detail: '最后修改人：宋佳怡', handling: 'scrubbed' },
      { kind: 'comments', label: '批注', detail: '批注 3 条', handling: 'redacted' },
      { kind: 'company', label: '公司', detail: '公司：澜川能源集团有限公司', handling: 'scrubbed' },
      { kind: 'footnotes', label: '脚注', detail: '脚注 2 条', handling: 'redacted' },
    ],
    totalCount: 5,
  },
];

// Two Word files: one with content the export always redacts, metadata only the box blanks, and
// an object and pictures it cannot rewrite; one the back end could not read (its own error in the
// same answer).
const SECOND = '/home/u/合同/补充协议（已移走）.docx';
const PER_FILE = [
  {
    docPath: SOURCE,
    docName: LOADED.name,
    items: [
      {
        kind: 'embedded_objects',
        label: '无法脱敏的嵌入对象',
        detail: '无法脱敏的嵌入对象 1 个（oleObject1.bin），不含已脱敏原文时原样导出，否则拒绝导出',
        handling: 'unrewritable',
      },
      { kind: 'author', label: '作者', detail: '作者「周明远」', handling: 'scrubbed' },
      { kind: 'custom_xml', label: '自定义 XML 数据', detail: '自定义 XML 数据 2 个', handling: 'redacted' },
      { kind: 'glossary', label: '构建基块', detail: '构建基块 3 个', handling: 'redacted' },
      { kind: 'alt_chunks', label: '嵌入文档块', detail: '嵌入文档块 1 个（afchunk1.htm）', handling: 'redacted' },
      { kind: 'field_codes', label: '域代码', detail: '域代码 2 处', handling: 'redacted' },
      { kind: 'pictures', label: '图片', detail: '图片 3 张，图片中的文字无法检查', handling: 'unrewritable' },
    ],
    totalCount: 7,
  },
  {
    docPath: SECOND,
    docName: '补充协议（已移走）.docx',
    items: [],
    totalCount: 0,
    error: '无法检查「补充协议（已移走）.docx」的隐藏信息: 打开 DOCX 失败: 文件或文件夹不存在（错误码 2）',
  },
];

async function shootBoth(page, name, shots, theme) {
  for (const [w, h] of SIZES) {
    await page.setViewportSize({ width: w, height: h });
    await page.waitForTimeout(150);
    await page.screenshot({ path: join(shots, `${name}-${w}x${h}-${theme}.png`) });
  }
}

/** The element lies wholly inside the window at every size the shots use. */
async function fitsAtBothSizes(page, locator, check, what) {
  for (const [w, h] of SIZES) {
    await page.setViewportSize({ width: w, height: h });
    await page.waitForTimeout(50);
    const box = await locator.boundingBox();
    check(box && box.x >= 0 && box.y >= 0 && box.x + box.width <= w + 0.5 && box.y + box.height <= h + 0.5,
      `${what} leaves the ${w}x${h} window: ${JSON.stringify(box)}`);
  }
}

export async function exportFlows({ test, openPage, answers, loaded, check, eq, shots, RETURNING, assertNoOverlap, assertNoTruncation }) {
  const calls = (page, cmd) => page.evaluate((c) => window.__calls.filter((x) => x.cmd === c), cmd);

  for (const theme of ['light', 'dark']) {
    await test(`export sheet: each file's findings or its own error, and what is kept as it is (${theme})`, async () => {
      const second = { ...LOADED, name: '补充协议（已移走）.docx', path: SECOND, content: '乙方：青岚数智科技有限公司' };
      const table = answers(RETURNING, {
        dialog_open: [SOURCE, SECOND],
        cmd_load_files: [{ Ok: LOADED }, { Ok: second }],
        cmd_inspect_documents_metadata: PER_FILE,
      });
      const { page, context, errors } = await openPage(table, { colorScheme: theme, init: [...REDACTOR, liveBridge] });
      await loaded(page);
      await page.getByRole('button', { name: '添加文档' }).click();
      await page.locator('.queue-row').nth(1).waitFor();
      await page.getByRole('button', { name: '批量脱敏导出 (2 份)' }).click();
      const sheet = page.getByRole('dialog', { name: '批量脱敏导出 (2 份)' });
      await sheet.waitFor();
      const box = page.getByTestId('metadata-line');
      await box.getByText(/^已发现 5 项隐藏属性：/).waitFor();
      const unread =
        '无法检查「补充协议（已移走）.docx」的隐藏信息: 打开 DOCX 失败: 文件或文件夹不存在（错误码 2）。请确认文件可读后再导出。';
      const unrewritable =
        '以下内容无法清理/脱敏，请自行检查：无法脱敏的嵌入对象 1 个（oleObject1.bin），不含已脱敏原文时原样导出，' +
        '否则拒绝导出；图片 3 张，图片中的文字无法检查';
      eq(await box.locator('.ex-meta-line').allTextContents(), [
        unread,
        '已发现 5 项隐藏属性：作者「周明远」、自定义 XML 数据 2 个、构建基块 3 个、嵌入文档块 1 个（afchunk1.htm） 等，导出时自动清理/脱敏',
        unrewritable,
      ], 'metadata lines');
      eq(await box.locator('.ex-meta-warn').count(), 2, 'lines marked as what the export does not take care of');
      eq((await calls(page, 'cmd_inspect_documents_metadata')).at(-1).args.paths, [SOURCE, SECOND], 'inspected paths');
      // Blanking off: the content is still redacted, only the metadata is kept; what cannot be
      // rewritten still says so.
      const scrubBox = sheet.getByLabel('同步脱敏批注/脚注，并清空文档作者与修改人元数据');
      await scrubBox.uncheck();
      await box.getByText(/导出时已保留（未清理）$/).waitFor();
      eq(await box.locator('.ex-meta-line').allTextContents(), [
        unread,
        '已发现 4 项隐藏内容：自定义 XML 数据 2 个、构建基块 3 个、嵌入文档块 1 个（afchunk1.htm）、域代码 2 处，' +
          '导出时仍自动脱敏（不受上方选项影响）',
        '已发现 1 项隐藏属性：作者「周明远」，导出时已保留（未清理）',
        unrewritable,
      ], 'metadata lines without blanking');
      await fitsAtBothSizes(page, sheet, check, 'the export sheet with four metadata lines');
      await assertNoTruncation(page, '.sheet-footer button, .ex-check');
      await shootBoth(page, 'export-sheet-per-file-unticked', shots, theme);
      await scrubBox.check();
      await fitsAtBothSizes(page, sheet, check, 'the export sheet with three metadata lines');
      await assertNoTruncation(page, '.sheet-footer button, .ex-check');
      await shootBoth(page, 'export-sheet-per-file', shots, theme);
      eq(errors, [], 'console errors');
      await context.close();
    });
  }

  for (const theme of ['light', 'dark']) {
    await test(`export sheets: rows, metadata, export, discovered terms, restore demo (${theme})`, async () => {
      const table = answers(RETURNING, {
        cmd_save_profile: null,
        dialog_open: [SOURCE],
        cmd_load_files: [{ Ok: LOADED }],
        cmd_inspect_documents_metadata: METADATA,
        cmd_export_qmap: '/home/u/导出/映射与词库/批量任务_12条.qmap',
        cmd_write_clipboard_text: null,
      });
      const { page, context, errors } = await openPage(table, { colorScheme: theme, init: [...REDACTOR, liveBridge] });
      await loaded(page);
      await page.getByRole('button', { name: '加载示例文档' }).click();
      await page.getByTestId('preview-text').getByText('〔人01〕').first().waitFor();
      await page.getByRole('button', { name: '添加文档' }).click();
      await page.locator('.queue-row').nth(4).waitFor();

      // The sheet: one row per ticked document under the name really written.
      await page.getByRole('button', { name: '批量脱敏导出 (4 份)' }).click();
      const sheet = page.getByRole('dialog', { name: '批量脱敏导出 (4 份)' });
      await sheet.waitFor();
      const rows = await sheet.locator('.ex-row-name').allTextContents();
      eq([...rows].sort(), [
        '供货合同（2026 年度框架协议，含附件一至附件三）_已脱敏.docx',
        '供应商合同台账_已脱敏.txt',
        '关于青岚山风电二期项目追加投资的请示_已脱敏.txt',
        '系统故障排查日志_已脱敏.txt',
      ].sort(), 'row names');
      eq(await sheet.getByRole('note').textContent(), '已自动跳过 1 份含密级标识文档（季度经营分析会议纪要.docx）。', 'skipped banner');
      await page.getByTestId('metadata-line').getByText(/^已发现 5 项隐藏属性：/).waitFor();
      eq(await page.getByTestId('metadata-line').textContent(),
        '已发现 5 项隐藏属性：作者：周明远、最后修改人：宋佳怡、批注 3 条、公司：澜川能源集团有限公司 等，导出时自动清理/脱敏', 'metadata line');
      const exportNow = sheet.getByRole('button', { name: '立即导出' });
      await sheet.getByRole('textbox', { name: '还原口令' }).fill('   ');
      check(await exportNow.isDisabled(), 'a password of spaces allows the export');
      await sheet.getByRole('textbox', { name: '还原口令' }).fill('浏览器 口令');
      await fitsAtBothSizes(page, sheet, check, 'the export sheet');
      await assertNoTruncation(page, '.sheet-footer button, .ex-check');
      await shootBoth(page, 'export-sheet', shots, theme);

      // Exporting redacts afresh first, sends each document's own table and never the raw text.
      const before = (await calls(page, 'cmd_redact_batch')).length;
      await exportNow.click();
      await page.locator('.toast-msg').getByText('已导出 4 份脱敏文档至 /home/u/导出/已脱敏').waitFor();
      eq(await page.locator('.toast-action').textContent(), '清空队列', 'toast action');
      await sheet.waitFor({ state: 'hidden' });
      const redacts = await calls(page, 'cmd_redact_batch');
      const [exported] = await calls(page, 'cmd_export_redacted');
      check(redacts.length > before && redacts.at(-1).at < exported.at, 'the export did not redact afresh first');
      eq(exported.args.req.items.length, 4, 'export items');
      check(exported.args.req.items.every((i) => Array.isArray(i.mappings) && !i.redactedText.includes('13812345678')),
        'an export item without its own table, or with a phone number in clear');
      eq((await calls(page, 'cmd_export_qmap')).map((c) => c.args.passphrase), ['浏览器 口令'], 'mapping file password');
      await shootBoth(page, 'export-done', shots, theme);

      // The discovered words: untick one, take the rest into the pack.
      await page.getByRole('button', { name: '勾选收纳' }).click();
      const discover = page.getByRole('dialog', { name: '收纳本地模型新发现词 (4)' });
      await discover.waitFor();
      await discover.getByRole('checkbox', { name: '林浩然' }).uncheck();
      await fitsAtBothSizes(page, discover, check, 'the discovered-terms sheet');
      await shootBoth(page, 'discover-terms', shots, theme);
      await discover.getByRole('button', { name: '收入词库' }).click();
      await page.locator('.toast-msg').getByText('已收纳 3 个词到必脱词库').waitFor();
      const saved = (await calls(page, 'cmd_save_profile')).at(-1).args.profile.dictRaw;
      check(saved.includes('周明远') && !saved.includes('林浩然'), `saved pack: ${saved}`);

      // From the sheet to the restore demo: one token loosened, held, confirmed, restored.
      await page.keyboard.press('Control+E');
      await sheet.waitFor();
      await sheet.getByRole('button', { name: '去批量还原演示' }).click();
      await page.getByText('待还原队列 (4)').waitFor();
      await page.waitForFunction(() => document.querySelector('[data-testid=restore-gate]')?.textContent.includes('发现 1 处疑似'));
      await assertNoOverlap(page, ['.rs-queue', '.rs-reply', '.rs-restored']);
      await shootBoth(page, 'restore-demo-fuzzy', shots, theme);
      await page.keyboard.press('Control+E');
      await page.locator('.toast-msg').getByText('仍有 1 处疑似被 AI 改写标记未确认，已拦截批量导出').waitFor();
      await page.getByRole('button', { name: '全部文档一键确认' }).click();
      await page.waitForFunction(() => document.querySelector('[data-testid=restore-gate]')?.textContent.includes('全部零残留'));
      const restored = await page.getByTestId('restored-text').textContent();
      check(restored.includes('周明远') && !/〔[^〕]+〕|\[[^\]]+\]/.test(restored), `restored preview: ${restored.slice(0, 80)}`);
      await assertNoOverlap(page, ['.rs-queue', '.rs-reply', '.rs-restored']);
      await assertNoTruncation(page, '.rs-gate button, .rs-pane-footer button, .rs-pane-header .caption');
      await shootBoth(page, 'restore-demo-restored', shots, theme);
      eq(errors, [], 'console errors');
      await context.close();
    });
  }
}
