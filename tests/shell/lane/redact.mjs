// Lane steps for the redact workspace on the real back end: ten 20 KB documents dropped on the
// window, typing in one of them, the redacted preview following each keystroke (its latency is
// recorded), and the Selection API opening the term popover in WebKit.
import { mkdirSync, writeFileSync } from 'node:fs';
import { setTimeout as sleep } from 'node:timers/promises';
import { driver } from './driver.mjs';
import { timeKeystrokes } from './latency.mjs';
import { dragFiles } from './x_drag.mjs';

/** About 20 KB of contract-like text with names, phones and amounts for every rule group. */
function contractText(n) {
  const lines = [`合同编号 HT-2025-${String(n).padStart(3, '0')}`];
  for (let i = 0; lines.join('\n').length * 3 < 20000; i++) {
    const phone = `139${String(n * 100000 + i).padStart(8, '0')}`;
    lines.push(
      `第${i + 1}条 甲方澜川能源集团有限公司与乙方衡拓智能装备有限公司约定，联系人周明远（手机 ${phone}），` +
        `结算金额 ${(i + 1) * 13}.50 万元，付款至账户 6222021001234567894；服务器 10.20.${n}.${i % 250} 须在工期内完成维护。`,
    );
  }
  return lines.join('\n');
}

export async function redactSteps({ run, runAsync, invoke, check, wd, S, outDir, dragSource }) {
  const { find, click, type, waitFor } = driver({ wd, S, run });
  const until = async (script, what, ms = 20000) => {
    if (!(await waitFor(() => run(script), ms))) throw new Error(`timed out waiting for ${what}`);
  };
  try {
    // A returning user: the disclaimer accepted and the tour done, then the page opened afresh.
    const settings = JSON.parse(await invoke('cmd_get_settings', {})).ok;
    await invoke('cmd_save_settings', { settings: { ...settings, acceptedDisclaimerVersion: 1, onboardingCompleted: true } });
    await run('location.reload(); return null;');
    await sleep(500);
    await until(`return !!document.querySelector('[data-loaded="true"]')`, 'the page to load');
    check('redact: no gate for a returning user', (await run(`return !document.querySelector('[data-testid=disclaimer]:not([hidden])')`)) === true);

    const dir = `${outDir}/docs`;
    mkdirSync(dir, { recursive: true });
    const paths = [];
    for (let n = 1; n <= 10; n++) {
      const p = `${dir}/合同_${String(n).padStart(2, '0')}.txt`;
      writeFileSync(p, contractText(n));
      paths.push(p);
    }
    await dragFiles(dragSource, paths);
    await until(`return document.querySelectorAll('.queue-row').length === 10`, 'ten queued documents');
    check('redact: ten dropped documents are queued', true);
    await until(`return document.querySelectorAll('[data-testid=preview-text] [data-seg]').length > 100`, 'the redacted preview');
    const preview = await run(`return document.querySelector('[data-testid=preview-text]').textContent`);
    check('redact: the preview shows tokens, not the phone numbers', /〔号\d+〕/.test(preview) && !/1390{4}10000/.test(preview), preview.slice(0, 80));

    // Type at the end of the active document through the window's keyboard path.
    const el = await find('textarea.source-text');
    await click(el);
    await run(`const t = document.querySelector('textarea.source-text'); t.setSelectionRange(t.value.length, t.value.length); return null;`);
    await type(el, ' 13800001111 ');
    await until(
      `return /〔号\\d+〕 $/.test(document.querySelector('[data-testid=preview-text]').textContent);`,
      'the typed phone to come back as a token',
    );
    check('redact: a typed phone number comes back redacted by the back end', true);

    // Input-to-preview latency, one keystroke at a time: from the input event to the commit that
    // shows the text as typed.
    const latency = await timeKeystrokes({
      wd, S, run, element: el, input: 'textarea.source-text', preview: '[data-testid=preview-text]',
      keys: 'abcdefghijklmnopqrst', timeoutMs: 20000,
    });
    if (!latency) throw new Error('timed out waiting for the preview of a keystroke');
    // A burst of keys: the preview must end on the final text.
    await type(el, 'XYZXYZXYZ');
    await until(`return document.querySelector('[data-testid=preview-text]').lastChild.textContent.endsWith('tXYZXYZXYZ')`, 'the burst to settle');
    check('redact: after a burst of keys the preview shows the final text', true);

    // The Selection API in WebKit: a range over plain preview text opens the term popover.
    const opened = await run(`
      const root = document.querySelector('[data-testid=preview-text]');
      const walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);
      for (let n = walker.nextNode(); n; n = walker.nextNode()) {
        const i = n.data.indexOf('工期');
        if (i < 0 || n.parentElement.closest('[data-seg]')) continue;
        const range = document.createRange();
        range.setStart(n, i);
        range.setEnd(n, i + 2);
        getSelection().removeAllRanges();
        getSelection().addRange(range);
        root.dispatchEvent(new MouseEvent('mouseup', { bubbles: true }));
        return true;
      }
      return false;`);
    await sleep(200);
    check('redact: a selection in the preview opens the term popover', opened && (await run(`return !!document.querySelector('[aria-label="设为脱敏词"]')`)));

    return { queue: '10 documents × ~20 KB', ...latency };
  } catch (e) {
    check('redact: workspace steps', false, e.message);
    return null;
  }
}
