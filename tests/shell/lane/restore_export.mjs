// The export and restore road in the real window, on the real back end: the export sheet lists each
// dropped file's hidden places, or the error of one it could not read; a Word file dropped on
// the window is redacted and exported (button and Ctrl+E) with its mapping file; an AI reply whose
// brackets were loosened is pasted into the restore tab, held until confirmed and exported restored
// together with the redacted Word copy. What was written is read back from disk. Also times one
// keystroke in a 100,000-character reply, from the input event to the restored preview.
import { copyFileSync, existsSync, mkdirSync, readFileSync, readdirSync, unlinkSync } from 'node:fs';
import { execFileSync } from 'node:child_process';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { driver } from './driver.mjs';
import { timeKeystrokes } from './latency.mjs';
import { dragFiles } from './x_drag.mjs';

const CTRL = '\uE009';
const RELEASE = '\uE000';
const ESCAPE = '\uE00C';
const ENTER = '\uE007';

/** The paragraphs of a Word file's body, one line each. */
const docxText = (path) =>
  execFileSync('unzip', ['-p', path, 'word/document.xml'], { encoding: 'utf8' })
    .replace(/<w:p[ >][\s\S]*?<\/w:p>/g, (p) => `${p.replace(/<[^>]+>/g, '')}\n`)
    .replace(/<[^>]+>/g, '')
    .trim();

const TOKEN = /〔[^〕]+〕/g;
/** The bracket pairs an AI tends to swap in, which the restore still recognises. */
const LOOSE = [
  ['[', ']'],
  ['【', '】'],
  ['（', '）'],
];

/** The redacted text with its first tokens' brackets changed, one pair each. */
function loosened(text) {
  let i = 0;
  return text.replace(TOKEN, (t) => {
    if (i >= LOOSE.length) return t;
    const [open, close] = LOOSE[i++];
    return `${open}${t.slice(1, -1)}${close}`;
  });
}

export async function restoreExportSteps({ wd, S, run, invoke, check, outDir, dragSource, screenshotTool, dataDir }) {
  const { find, findText, click, type, present, waitFor } = driver({ wd, S, run });
  const text = (css) => run(`return document.querySelector(arguments[0])?.textContent ?? ''`, [css]);
  const toastSays = (part, ms = 8000) =>
    waitFor(async () => (await text('[data-testid=toast]')).includes(part), ms);
  const must = async (what, ok, detail = '') => {
    check(`export/restore: ${what}`, ok, detail);
    if (!ok) throw new Error(`stopped at: ${what}`);
  };
  const keys = async (css, sequence) => type(await find(css), sequence);

  // A private export folder, and no file manager popping up after each export.
  const exportRoot = join(outDir, '导出');
  mkdirSync(exportRoot, { recursive: true });
  const settings = JSON.parse(await invoke('cmd_get_settings', {})).ok;
  await invoke('cmd_save_settings', { settings: { ...settings, customExportDir: exportRoot, autoOpenFolder: false } });
  // A fresh page: an empty queue and an empty session ledger.
  const reload = async () => {
    await run('location.reload(); return null;');
    await sleep(500);
    await must('the page reloads', await waitFor(() => present('[data-loaded="true"]'), 15000));
  };
  await reload();
  const sheetOpen = () => present('[data-testid=batch-export-sheet]:not([hidden])');

  // ---- the inspection answers per file -------------------------------------------------------------
  // Two Word files dropped; one is gone before the sheet opens. The sheet shows that one's error and
  // the other's findings (bound data, building blocks, a field code; its picture kept as it is).
  const places = join(outDir, '检查甲.docx');
  const gone = join(outDir, '检查乙.docx');
  copyFileSync(join(dataDir, 'hidden_places.docx'), places);
  copyFileSync(join(dataDir, 'contract_a.docx'), gone);
  await dragFiles(dragSource, [places, gone]);
  await must('both dropped Word files are queued',
    await waitFor(async () => (await run(`return document.querySelectorAll('.queue-row').length`)) === 2, 8000));
  unlinkSync(gone);
  await click(await findText('button', '批量脱敏导出 (2 份)'));
  await must('the export button opens the sheet for both', await waitFor(sheetOpen));
  const metaLines = () => run(`return [...document.querySelectorAll('[data-testid=metadata-line] .ex-meta-line')]
    .map((e) => e.textContent)`);
  const goneLine =
    '无法检查「检查乙.docx」的隐藏信息: 打开 DOCX 失败: 文件或文件夹不存在（错误码 2）。请确认文件可读后再导出。';
  const pictureLine = '以下内容无法清理/脱敏，请自行检查：图片 1 张，图片中的文字无法检查';
  const wanted = [
    goneLine,
    '已发现 4 项隐藏属性：作者「张三」、构建基块 1 个、域代码 1 处、自定义 XML 数据 1 个，导出时自动清理/脱敏',
    pictureLine,
  ];
  check('export/restore: the sheet shows the gone file\'s error beside the other file\'s findings',
    await waitFor(async () => JSON.stringify(await metaLines()) === JSON.stringify(wanted), 8000),
    JSON.stringify(await metaLines()));
  execFileSync(screenshotTool, [join(outDir, 'export-inspection-per-file.png')]);
  // Blanking off: the building blocks, the field code and the bound data are redacted all the same,
  // only the author is kept; the back end says which is which.
  const scrubBox = '[data-testid=batch-export-sheet] .ex-meta .ex-check input';
  await click(await find(scrubBox));
  const unticked = [
    goneLine,
    '已发现 3 项隐藏内容：构建基块 1 个、域代码 1 处、自定义 XML 数据 1 个，导出时仍自动脱敏（不受上方选项影响）',
    '已发现 1 项隐藏属性：作者「张三」，导出时已保留（未清理）',
    pictureLine,
  ];
  check('export/restore: without blanking the sheet tells the content it still redacts from the metadata it keeps',
    await waitFor(async () => JSON.stringify(await metaLines()) === JSON.stringify(unticked), 8000),
    JSON.stringify(await metaLines()));
  execFileSync(screenshotTool, [join(outDir, 'export-inspection-unticked.png')]);
  await click(await find(scrubBox));
  await must('blanking is on again for the export below',
    await waitFor(async () => JSON.stringify(await metaLines()) === JSON.stringify(wanted), 8000));
  await keys('[data-testid=batch-export-sheet] [aria-label=还原口令]', ESCAPE);
  await must('Escape closes the sheet', await waitFor(async () => !(await sheetOpen())));
  await reload();

  // ---- redact and export -------------------------------------------------------------------------
  const original = docxText(join(dataDir, 'contract_a.docx'));
  const source = join(outDir, '合同甲.docx');
  copyFileSync(join(dataDir, 'contract_a.docx'), source);
  await dragFiles(dragSource, [source]);
  await must('the dropped Word file is queued', await waitFor(() => present('.queue-row'), 8000));
  await must('its preview shows tokens, not the name or phone',
    await waitFor(async () => {
      const p = await text('[data-testid=preview-text]');
      return /〔[^〕]+〕/.test(p) && !/张三|13812345678/.test(p);
    }, 10000), await text('[data-testid=preview-text]'));

  await click(await findText('button', '批量脱敏导出 (1 份)'));
  await must('the export button opens the sheet', await waitFor(sheetOpen));
  const rows = await text('[data-testid=batch-export-sheet] .ex-rows');
  check('export/restore: its row names the file to be written', rows.includes('合同甲_已脱敏.docx'), rows);
  await keys('[data-testid=batch-export-sheet] [aria-label=还原口令]', ESCAPE);
  await must('Escape closes the sheet', await waitFor(async () => !(await sheetOpen())));
  await keys('textarea.source-text', `${CTRL}e${RELEASE}`);
  await must('Ctrl+E opens the sheet again', await waitFor(sheetOpen));
  await type(await find('[data-testid=batch-export-sheet] [aria-label=还原口令]'), 'lane pass 1');
  await click(await findText('button', '立即导出'));
  await must('the export reports its file', await toastSays('已导出 1 份脱敏文档至'), await text('[data-testid=toast]'));

  const redacted = join(exportRoot, '已脱敏', '合同甲_已脱敏.docx');
  const redactedText = existsSync(redacted) ? docxText(redacted) : '';
  await must('the redacted Word copy is written', existsSync(redacted), redacted);
  check('export/restore: the redacted copy holds no name or phone number, but tokens',
    !/张三|13812345678/.test(redactedText) && /〔[^〕]+〕/.test(redactedText), redactedText);
  const qmapDir = join(exportRoot, '映射与词库');
  const qmaps = () => (existsSync(qmapDir) ? readdirSync(qmapDir).filter((f) => /^批量任务_\d+条( \(\d+\))?\.qmap$/.test(f)) : []);
  check('export/restore: the mapping file is written under its final name', qmaps().length === 1, JSON.stringify(qmaps()));

  // ---- restore a reply with loosened brackets --------------------------------------------------
  await keys('textarea.source-text', `${CTRL}2${RELEASE}`);
  await must('Ctrl+2 shows the restore tab', await waitFor(() => present('[aria-label="AI 返回稿"]')));
  // The tab opens on a demo built from the redaction queue; this road brings its own replies.
  while (await present('.rs-row .close-btn')) {
    await click(await find('.rs-row .close-btn'));
    await sleep(100);
  }
  const reply = loosened(redactedText);
  const altered = Math.min(LOOSE.length, (redactedText.match(TOKEN) ?? []).length);
  await invoke('cmd_write_clipboard_text', { text: reply });
  await keys('[aria-label="AI 返回稿"]', `${CTRL}v${RELEASE}`);
  await must('the pasted reply becomes a document to restore',
    await waitFor(async () => (await text('.rs-row-name')) === 'AI粘贴稿_1.txt'), await text('.rs-rows'));
  await must('the loosened tokens are held as suspected',
    await waitFor(async () => (await text('[data-testid=restore-gate]')).includes(`发现 ${altered} 处疑似`)),
    await text('[data-testid=restore-gate]'));
  await click(await findText('button', '批量导出还原终稿 (1 份)'));
  check('export/restore: the restored export is refused while unconfirmed',
    await toastSays(`仍有 ${altered} 处疑似被 AI 改写标记未确认，已拦截批量导出`), await text('[data-testid=toast]'));
  await click(await findText('button', '全部文档一键确认'));
  await must('confirming clears the gate', await waitFor(async () => (await text('[data-testid=restore-gate]')).includes('全部零残留')));
  const preview = await text('[data-testid=restored-text]');
  check('export/restore: the restored preview shows the originals', preview === original, preview);

  // The redacted Word copy comes back too, and both are exported restored (Ctrl+E on this tab).
  await dragFiles(dragSource, [redacted]);
  await must('the redacted Word copy is queued for restoring',
    await waitFor(async () => (await run(`return document.querySelectorAll('.rs-row').length`)) === 2));
  await waitFor(async () => (await text('[data-testid=restore-gate]')).includes('全部零残留'));
  await keys('[aria-label="AI 返回稿"]', `${CTRL}e${RELEASE}`);
  await must('the restored export reports both files', await toastSays('已批量导出 2 份还原终稿'), await text('[data-testid=toast]'));
  const restoredTxt = join(exportRoot, '已还原', 'AI粘贴稿_1_已还原.txt');
  const restoredDocx = join(exportRoot, '已还原', '合同甲_已脱敏_已还原.docx');
  const txt = existsSync(restoredTxt) ? readFileSync(restoredTxt, 'utf8') : 'missing';
  check('export/restore: the restored reply holds the original text', txt === original, txt);
  const docx = existsSync(restoredDocx) ? docxText(restoredDocx) : 'missing';
  check('export/restore: the restored Word copy holds the original text', docx === original, docx);
  execFileSync(screenshotTool, [join(outDir, 'restore-exported.png')]);

  // The mapping file from the restore tab, through the passphrase sheet.
  await click(await findText('button', '导出统一还原钥匙 (.qmap)'));
  await must('the passphrase sheet opens', await waitFor(() => present('[data-testid=passphrase-sheet]:not([hidden])')));
  await type(await find('[data-testid=passphrase-sheet] [aria-label=还原钥匙口令]'), `lane pass 2${ENTER}`);
  check('export/restore: the passphrase sheet saves the mapping file', await toastSays('已保存加密还原钥匙：'), await text('[data-testid=toast]'));
  check('export/restore: a second mapping file exists', qmaps().length === 2, JSON.stringify(qmaps()));

  return keystrokeInLongReply({ run, wd, S, find, click, present, waitFor, invoke, must, redactedText });
}

/** One key at a time at the end of a 100,000-character reply: input event to restored preview. */
async function keystrokeInLongReply({ run, wd, S, find, click, present, waitFor, invoke, must, redactedText }) {
  while (await present('.rs-row .close-btn')) {
    await click(await find('.rs-row .close-btn'));
    await sleep(100);
  }
  const tokens = redactedText.match(TOKEN);
  let big = '';
  for (let i = 0; big.length < 100000; i++) {
    big += `第${i + 1}条：由${tokens[i % tokens.length]}负责，与${tokens[(i + 1) % tokens.length]}核对结算金额。\n`;
  }
  big += '结尾';
  await invoke('cmd_write_clipboard_text', { text: big });
  const area = await find('[aria-label="AI 返回稿"]');
  await wd('POST', `${S}/element/${area}/value`, { text: `${CTRL}v${RELEASE}` });
  await must('the long reply is restored',
    await waitFor(() => run(`return document.querySelector('[data-testid=restored-text]').textContent.endsWith('结尾')`), 20000));
  await run(`const t = document.querySelector('[aria-label="AI 返回稿"]'); t.setSelectionRange(t.value.length, t.value.length); return null;`);

  const latency = await timeKeystrokes({
    wd, S, run, element: area, input: '[aria-label="AI 返回稿"]', preview: '[data-testid=restored-text]',
    keys: 'abcdefghijklmnop',
  });
  await must('every keystroke in the long reply reaches the restored preview', latency !== null);
  return { reply: `${big.length} characters, ${(big.match(TOKEN) ?? []).length} tokens`, ...latency };
}
