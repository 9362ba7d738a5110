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

// Each sample, a text of its own that shows the preview is its, and the numbers it holds: the real
// back end must give every one of them back as a token (a number whose check character is wrong
// would stay in clear, and the sample would show the opposite of what it is for).
const SAMPLES = [
  {
    name: '关于青岚山风电二期项目追加投资的请示.docx',
    text: '追加资金拟由集团自有资金解决',
    numbers: ['330106198705124510', '13812345678', 'zhoumy@lanchuan-energy.example.cn'],
  },
  {
    name: '供应商合同台账.xlsx',
    text: '统一社会信用代码',
    numbers: ['91330100MA2H7K5Q3J', '91420100MA4K8T2L65', '6222021001234567896', '13987654321', 'hanlj@yuechuan7.example.com'],
  },
  {
    name: '系统故障排查日志.txt',
    text: '连接池耗尽',
    numbers: ['10.20.31.45', '192.168.8.23', 'scada-db01.lanchuan.internal', 'sk-7f3a9c2e5b1d4e60'],
  },
];

async function sampleSteps({ run, check, until }) {
  await run(`[...document.querySelectorAll('button')].find((b) => b.textContent.trim() === '加载示例文档').click(); return null;`);
  await until(`return document.querySelectorAll('.queue-row').length === 4`, 'the samples');
  const preview = `return document.querySelector('[data-testid=preview-text]')?.textContent ?? ''`;
  for (const sample of SAMPLES) {
    await run(`[...document.querySelectorAll('.queue-row')].find((r) => r.querySelector('.queue-name').title === arguments[0]).click(); return null;`, [sample.name]);
    // The preview is this sample's once it shows the sample's text and a token.
    const ready = await until(`const p = (() => { ${preview} })(); return p.includes(${JSON.stringify(sample.text)}) && p.includes('〔');`,
      `the preview of ${sample.name}`).then(() => true, () => false);
    const text = await run(preview);
    const clear = sample.numbers.filter((n) => text.includes(n));
    check(`redact: sample ${sample.name} shows every number as a token`, ready && clear.length === 0,
      clear.length ? `in clear: ${clear.join(', ')}` : text.slice(0, 80));
  }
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
    await sampleSteps({ run, check, until });
    // An empty queue again for the dropped documents.
    await run('location.reload(); return null;');
    await sleep(500);
    await until(`return !!document.querySelector('[data-loaded="true"]')`, 'the page to load again');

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
    // A phone written in groups is one token, separators and all.
    await type(el, '138-1234-5678 ');
    await until(
      `return /〔号\\d+〕 〔号\\d+〕 $/.test(document.querySelector('[data-testid=preview-text]').textContent);`,
      'the typed grouped phone to come back as one token',
    );
    check('redact: a phone typed in groups comes back as one token', true);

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
    await until(
      `return document.querySelector('.source-pane .pane-head .caption').textContent ===
         document.querySelector('textarea.source-text').value.length + ' 字'`,
      'the character count to follow the typing',
    );
    check('redact: once the typing pauses, the header counts the typed text', true);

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
