// A drop of five files on the real window, on the real back end, as a new user makes it: a good
// Word file, one that is no zip, one that is gone, a FIFO named .pdf and a folder named .docx. The
// good one is queued; one toast says how many came in and names every other file with its cause,
// and stays until dismissed, under newer toasts. Then the good file's source turns into a FIFO and
// the export says which file it could not write. In both themes, with a screenshot of each.
import { copyFileSync, mkdirSync, rmSync, unlinkSync, writeFileSync } from 'node:fs';
import { execFileSync } from 'node:child_process';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { driver } from './driver.mjs';
import { dragFiles } from './x_drag.mjs';

const GOOD = '采购合同.docx';
const FAILED = [
  'broken.docx：解压 DOCX 失败: 不是有效的 ZIP 压缩包',
  'missing.docx：打开 DOCX 失败: 文件或文件夹不存在（错误码 2）',
  'pipe.pdf：读取 PDF 文本层失败: 不是常规文件',
  'folder.docx：打开 DOCX 失败: 这是一个文件夹（错误码 21）',
];

/** The five files, made afresh under `dir`: the good one first, then those that cannot load. */
function makeFiles(dir, dataDir) {
  rmSync(dir, { recursive: true, force: true });
  mkdirSync(join(dir, 'folder.docx'), { recursive: true });
  copyFileSync(join(dataDir, 'contract_a.docx'), join(dir, GOOD));
  writeFileSync(join(dir, 'broken.docx'), 'not a zip');
  execFileSync('mkfifo', [join(dir, 'pipe.pdf')]);
  return [GOOD, 'broken.docx', 'missing.docx', 'pipe.pdf', 'folder.docx'].map((n) => join(dir, n));
}

export async function dropFailureSteps({ wd, S, run, invoke, check, outDir, dragSource, screenshotTool, dataDir }) {
  const { find, findText, findXpath, click, present, waitFor } = driver({ wd, S, run });
  const must = async (what, ok, detail = '') => {
    check(`drop failures: ${what}`, ok, detail);
    if (!ok) throw new Error(`stopped at: ${what}`);
  };
  // The toasts that report a failure, as the user sees them: the headline and the lines below it.
  const alerts = () => run(`return [...document.querySelectorAll('[data-testid=toast][role=alert]')].map((t) => ({
      message: t.querySelector('.toast-msg').textContent,
      lines: [...t.querySelectorAll('li')].map((li) => li.textContent),
    }))`);
  const alertSays = (part) => waitFor(async () => (await alerts()).some((a) => a.message.includes(part)), 10000);
  const dismissAll = async () => {
    while (await present('[data-testid=toast][role=alert]')) {
      await click(await findXpath(`//div[@role='alert']//button[normalize-space(.)='知道了']`));
      await sleep(150);
    }
  };
  const settings = JSON.parse(await invoke('cmd_get_settings', {})).ok;

  for (const theme of ['light', 'dark']) {
    await invoke('cmd_save_settings', { settings: { ...settings, themeMode: theme } });
    await run('location.reload(); return null;');
    await sleep(500);
    await must(`the page loads (${theme})`, await waitFor(() => present('[data-loaded="true"]'), 15000));
    const dir = join(outDir, `拖入_${theme}`);
    const paths = makeFiles(dir, dataDir);
    await dragFiles(dragSource, paths);

    await must(`the drop is reported (${theme})`, await alertSays('无法导入'), JSON.stringify(await alerts()));
    const [report] = await alerts();
    check(`drop failures: one toast says how many came in and names each file that did not, with its cause (${theme})`,
      report.message === '已导入 1 份文档；4 份无法导入：' && JSON.stringify(report.lines) === JSON.stringify(FAILED),
      JSON.stringify(report));
    const queued = await run(`return [...document.querySelectorAll('.queue-row .queue-name')].map((r) => r.textContent)`);
    check(`drop failures: the good file is queued, alone (${theme})`, JSON.stringify(queued) === JSON.stringify([GOOD]),
      JSON.stringify(queued));
    // A newer toast comes and goes; the report stays until the user dismisses it.
    await click(await findText('button', '复制原文'));
    await sleep(3000);
    check(`drop failures: the report outlasts a newer toast (${theme})`,
      (await alerts()).some((a) => a.message === report.message));
    execFileSync(screenshotTool, [join(outDir, `drop-failures-${theme}.png`)]);
    await dismissAll();
    check(`drop failures: 知道了 takes the report away (${theme})`, !(await present('[data-testid=toast][role=alert]')));
    if (theme === 'dark') break;

    // The source of the queued file turns into a FIFO: the export names it with its cause.
    const source = paths[0];
    unlinkSync(source);
    execFileSync('mkfifo', [source]);
    await click(await findText('button', '批量脱敏导出 (1 份)'));
    await must('the export sheet opens', await waitFor(() => present('[data-testid=batch-export-sheet]:not([hidden])')));
    const qmapBox = await findXpath(`//label[contains(., '同时导出 AES-256-GCM')]/input`);
    if (await run(`return document.querySelector('[aria-label=还原口令]') !== null`)) await click(qmapBox);
    await click(await findText('button', '立即导出'));
    await must('the failed export is reported', await alertSays('导出失败'), JSON.stringify(await alerts()));
    const [failed] = await alerts();
    check('drop failures: the export names the file it could not write, with the cause',
      failed.message === '导出失败，未写入任何文件：1 份文档无法导出' &&
        JSON.stringify(failed.lines) === JSON.stringify([`${GOOD}：打开源 DOCX 失败: 不是常规文件`]),
      JSON.stringify(failed));
    check('drop failures: the sheet stays open after the failed export',
      await present('[data-testid=batch-export-sheet]:not([hidden])'));
    execFileSync(screenshotTool, [join(outDir, 'export-failure-named.png')]);
    await dismissAll();
    await run(`document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true })); return null;`);
    await waitFor(async () => !(await present('[data-testid=batch-export-sheet]:not([hidden])')));
  }
  await invoke('cmd_save_settings', { settings });
}
