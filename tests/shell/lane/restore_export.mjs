// The export and restore road in the real window: a Word file dropped on the window is redacted and
// exported with its mapping file; the redacted copy and a reply whose brackets the AI altered come
// back through the restore workspace, are confirmed, and are exported restored with the original
// text. Also times the live restore of one keystroke in a 100,000-character reply.
import { copyFileSync, existsSync, readFileSync, readdirSync, writeFileSync } from 'node:fs';
import { execFileSync } from 'node:child_process';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';

const ELEMENT = 'element-6066-11e4-a52e-4f735466cecf';
const ENTER = '\uE007';

const docxText = (path) =>
  execFileSync('unzip', ['-p', path, 'word/document.xml'], { encoding: 'utf8' })
    .replace(/<w:p[ >][\s\S]*?<\/w:p>/g, (p) => `${p.replace(/<[^>]+>/g, '')}\n`)
    .replace(/<[^>]+>/g, '')
    .trim();

export async function restoreExportSteps({ wd, S, run, invoke, check, dropFile, dataDir, outDir, figures }) {
  const find = async (css) => (await wd('POST', `${S}/element`, { using: 'css selector', value: css }))[ELEMENT];
  const findText = async (tag, text) =>
    (await wd('POST', `${S}/element`, { using: 'xpath', value: `//${tag}[starts-with(normalize-space(.), '${text}')]` }))[ELEMENT];
  const click = async (id) => wd('POST', `${S}/element/${id}/click`, {});
  const type = async (id, text) => wd('POST', `${S}/element/${id}/value`, { text });
  const text = (css) => run(`return document.querySelector(arguments[0])?.textContent ?? ''`, [css]);
  const present = async (css) => (await run(`return !!document.querySelector(arguments[0])`, [css])) === true;
  const waitFor = async (fn, ms = 8000) => {
    for (let t = 0; t < ms; t += 100) {
      if (await fn()) return true;
      await sleep(100);
    }
    return false;
  };
  const toastSays = (part) => waitFor(async () => (await text('[data-testid=toast]')).includes(part));

  if (await present('[data-testid=disclaimer]:not([hidden])')) {
    await click(await find('[data-testid=disclaimer] input[type=checkbox]'));
    await click(await findText('button', '同意并开始使用'));
    await sleep(500);
  }
  if (await waitFor(() => run(`return [...document.querySelectorAll('button')].some((b) => b.textContent.includes('跳过引导'))`), 1500)) {
    await click(await findText('button', '跳过引导'));
    await sleep(300);
  }

  const exportRoot = JSON.parse(await invoke('cmd_get_export_dir_info', {})).ok.effectiveDir;
  const original = docxText(join(dataDir, 'contract_a.docx'));

  // ---- redact and export -------------------------------------------------------------------------
  await click(await find('[role=tab][data-tab=redact]'));
  if (await waitFor(() => present('[data-testid=redact-clear]'), 1000)) await click(await find('[data-testid=redact-clear]'));
  const source = join(outDir, '合同甲.docx');
  copyFileSync(join(dataDir, 'contract_a.docx'), source);
  await dropFile(source);
  check('the dropped Word file is queued', await toastSays('已导入 1 份文档'));
  const exportButton = async () => findText('button', '批量脱敏导出 (1 份)');
  await waitFor(async () => (await run(`return [...document.querySelectorAll('button')].some((b) => b.textContent.trim() === '批量脱敏导出 (1 份)' && !b.disabled)`)) === true);
  await click(await exportButton());
  check('the export sheet opens', await waitFor(() => present('[data-testid=batch-export-sheet]:not([hidden])')));
  check('its row names the file to be written', (await text('[data-testid=batch-export-sheet] .ex-rows')).includes('合同甲_已脱敏.docx'));
  await type(await find('[aria-label=还原口令]'), 'lane pass 1');
  await click(await findText('button', '立即导出'));
  check('the export reports its files', await toastSays('已导出 1 份脱敏文档至'));
  const redacted = join(exportRoot, '已脱敏', '合同甲_已脱敏.docx');
  const redactedText = existsSync(redacted) ? docxText(redacted) : '';
  check('the redacted copy is written', existsSync(redacted), redacted);
  check('it holds no name or phone number', redactedText !== '' && !/张三|13812345678/.test(redactedText), redactedText);
  const qmaps = () => (existsSync(join(exportRoot, '映射与词库')) ? readdirSync(join(exportRoot, '映射与词库')).filter((f) => f.endsWith('.qmap')) : []);
  check('the mapping file is written with it', qmaps().length === 1, JSON.stringify(qmaps()));

  // ---- restore ----------------------------------------------------------------------------------------
  await click(await find('[role=tab][data-tab=restore]'));
  // The tab switch builds the demo from the ticked document; this road uses real replies instead.
  await waitFor(() => present('.rs-row'));
  while (await present('.rs-row .close-btn')) {
    await click(await find('.rs-row .close-btn'));
    await sleep(100);
  }
  // The AI answers in text and loosens the brackets of the first token.
  const reply = join(outDir, 'AI回复.txt');
  writeFileSync(reply, redactedText.replace(/〔([^〕]+)〕/, '[$1]'));
  await dropFile(reply);
  check('the reply is queued for restoring', await toastSays('已导入 1 份待还原文档'));
  await dropFile(redacted);
  check('the redacted Word copy is queued too', await toastSays('已导入 1 份待还原文档'));
  check('the altered token is held as suspected', await waitFor(async () => (await text('[data-testid=restore-gate]')).includes('发现 1 处疑似')));
  await click(await findText('button', '批量导出还原终稿'));
  check('the export is refused while it is unconfirmed', await toastSays('仍有 1 处疑似被 AI 改写标记未确认，已拦截批量导出'));
  await click(await findText('button', '全部文档一键确认'));
  check('confirming clears the gate', await waitFor(async () => (await text('[data-testid=restore-gate]')).includes('全部零残留')));
  await click(await findText('button', '批量导出还原终稿'));
  check('the restored export reports both files', await toastSays('已批量导出 2 份还原终稿'));
  const restoredTxt = join(exportRoot, '已还原', 'AI回复_已还原.txt');
  const restoredDocx = join(exportRoot, '已还原', '合同甲_已脱敏_已还原.docx');
  check('the restored reply holds the original text', existsSync(restoredTxt) && readFileSync(restoredTxt, 'utf8') === original,
    existsSync(restoredTxt) ? readFileSync(restoredTxt, 'utf8') : 'missing');
  check('the restored Word copy holds the original text', existsSync(restoredDocx) && docxText(restoredDocx) === original,
    existsSync(restoredDocx) ? docxText(restoredDocx) : 'missing');

  // The mapping file from the restore workspace.
  await click(await findText('button', '导出统一还原钥匙 (.qmap)'));
  check('the passphrase sheet opens', await waitFor(() => present('[data-testid=passphrase-sheet]:not([hidden])')));
  await type(await find('[aria-label=还原钥匙口令]'), `lane pass 2${ENTER}`);
  check('the mapping file is saved', await toastSays('已保存加密还原钥匙：'));
  check('a second mapping file exists', qmaps().length === 2, JSON.stringify(qmaps()));

  // ---- one keystroke in a 100,000-character reply ------------------------------------------------------
  const tokens = [...redactedText.matchAll(/〔[^〕]+〕/g)].map((m) => m[0]);
  let big = '';
  for (let i = 0; big.length < 100000; i++) big += `第${i}条：由${tokens[i % tokens.length]}负责，与${tokens[(i + 1) % tokens.length]}核对金额。\n`;
  const bigFile = join(outDir, '长回复.txt');
  writeFileSync(bigFile, big);
  await dropFile(bigFile);
  check('the long reply is queued', await toastSays('已导入 1 份待还原文档'));
  await waitFor(async () => (await text('[data-testid=restored-text]')).length > 90000, 20000);
  await run(`const area = document.querySelector('[aria-label="AI 返回稿"]');
    window.__keys = [];
    area.addEventListener('input', () => {
      const t0 = performance.now();
      const out = document.querySelector('[data-testid=restored-text]');
      const before = out.textContent.length;
      const obs = new MutationObserver(() => {
        if (out.textContent.length === before) return;
        obs.disconnect();
        requestAnimationFrame(() => window.__keys.push(performance.now() - t0));
      });
      obs.observe(out, { childList: true, subtree: true, characterData: true });
    });
    area.focus();
    area.setSelectionRange(area.value.length, area.value.length);
    return null;`);
  const area = await find('[aria-label="AI 返回稿"]');
  for (let i = 0; i < 7; i++) {
    await type(area, 'x');
    await waitFor(async () => (await run('return window.__keys.length')) > i, 5000);
  }
  const times = (await run('return window.__keys')).slice().sort((a, b) => a - b);
  check('every keystroke in the long reply was restored', times.length === 7, JSON.stringify(times));
  figures.restoreKeystrokeMs = { median: Math.round(times[3] ?? NaN), max: Math.round(times.at(-1) ?? NaN), chars: big.length };
}
