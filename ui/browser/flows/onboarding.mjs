// Browser-lane flows of the first minute and the quick clipboard sheet: the disclaimer gate with
// its whole text, the tour, the walkthrough, and redacting and restoring the clipboard.
import { join } from 'node:path';

const SIZES = [
  [1060, 680],
  [1320, 840],
];

const REDACTED = {
  docId: 'quick_clip',
  redactedText: '请联系〔人01〕，手机〔号01〕。',
  segments: [
    { kind: 'plain', text: '请联系' },
    { kind: 'token', token: '〔人01〕', orig: '王建国', category: 'person', source: 'model', confidence: 0.93 },
    { kind: 'plain', text: '，手机' },
    { kind: 'token', token: '〔号01〕', orig: '13912345678', category: 'phone', source: 'regex' },
    { kind: 'plain', text: '。' },
  ],
  mappings: [
    { token: '〔人01〕', orig: '王建国', category: 'person', source: 'model', confidence: 0.93 },
    { token: '〔号01〕', orig: '13912345678', category: 'phone', source: 'regex' },
  ],
  secretHits: [],
  discoveredTerms: [],
  layerStats: { dictCount: 0, regexCount: 1, modelCount: 1, lowConfidenceCount: 0 },
};

const RESTORED = {
  docId: 'quick_clip_restore',
  restoredText: '已确认：王建国，电话13912345678。',
  segments: [
    { kind: 'plain', text: '已确认：' },
    { kind: 'restored', token: '〔人01〕', orig: '王建国' },
    { kind: 'plain', text: '，电话' },
    { kind: 'fuzzy', raw: '[号01]', expected_token: '〔号01〕', orig: '13912345678' },
    { kind: 'plain', text: '。' },
  ],
  exactCount: 1,
  fuzzyCount: 1,
};

export async function onboardingFlows({ test, openPage, loaded, answers, RETURNING, check, eq, shots }) {
  const shot = (page, name) => page.screenshot({ path: join(shots, name) });
  const inWindow = async (page, locator, what) => {
    const box = await locator.boundingBox();
    const vp = page.viewportSize();
    check(box && box.y >= 0 && box.x >= 0 && box.y + box.height <= vp.height + 0.5 && box.x + box.width <= vp.width + 0.5,
      `${what} is not on screen: ${JSON.stringify(box)} in ${JSON.stringify(vp)}`);
  };

  await test('the gate shows the whole disclaimer on screen; Tab stays inside; accept waits for the tick', async () => {
    for (const scheme of ['light', 'dark']) {
      const { page, context, errors } = await openPage(answers(), { colorScheme: scheme });
      for (const [w, h] of SIZES) {
        await page.setViewportSize({ width: w, height: h });
        await loaded(page);
        const gate = page.getByRole('dialog', { name: '安全合规与免责声明' });
        await gate.waitFor();
        for (const part of ['.disclaimer-note', '.disclaimer-items li:nth-child(3)', '.disclaimer-amber', '.consent-row']) {
          await inWindow(page, gate.locator(part), part);
        }
        await inWindow(page, page.getByRole('button', { name: '同意并开始使用' }), 'accept button');
        await shot(page, `disclaimer-gate-${w}x${h}-${scheme}.png`);
      }
      // The focus starts on the box; Tab cycles box → refuse (accept is disabled) → box.
      const focused = () => page.evaluate(() => document.activeElement?.textContent || document.activeElement?.type);
      eq(await focused(), 'checkbox', 'first focus');
      await page.keyboard.press('Tab');
      eq(await focused(), '不同意并退出', 'Tab from the box');
      await page.keyboard.press('Tab');
      eq(await focused(), 'checkbox', 'Tab wraps past the disabled accept');
      await page.keyboard.press('Space');
      await page.keyboard.press('Tab');
      await page.keyboard.press('Tab');
      eq(await focused(), '同意并开始使用', 'accept is reachable once ticked');
      await page.keyboard.press('Tab');
      eq(await focused(), 'checkbox', 'Tab wraps to the box');
      await page.keyboard.press('Shift+Tab');
      eq(await focused(), '同意并开始使用', 'Shift+Tab wraps to the last');
      await page.keyboard.press('Escape');
      check(await page.getByRole('dialog', { name: '安全合规与免责声明' }).isVisible(), 'Escape closed the gate');
      eq(errors, [], 'console errors');
      await context.close();
    }
  });

  await test('in a window too short for the whole disclaimer, accepting waits until its end is scrolled into view', async () => {
    const { page, context, errors } = await openPage(answers(), { viewport: { width: 1060, height: 420 } });
    await loaded(page);
    const accept = page.getByRole('button', { name: '同意并开始使用' });
    // The box has the focus; Space ticks it without scrolling the text.
    await page.getByRole('dialog', { name: '安全合规与免责声明' }).waitFor();
    await page.keyboard.press('Space');
    eq(await page.getByRole('checkbox', { name: '我已阅读并同意上述免责声明' }).isChecked(), true, 'Space ticks the focused box');
    await page.waitForTimeout(200);
    check(await accept.isDisabled(), 'accept enabled before the end of the text was on screen');
    await shot(page, 'disclaimer-gate-short-window.png');
    await page.locator('[data-testid="disclaimer"] .sheet-body').evaluate((b) => b.scrollTo(0, b.scrollHeight));
    await page.waitForFunction(() => !document.querySelector('[data-testid="disclaimer"] .btn-primary').disabled);
    await accept.click();
    await page.getByRole('dialog', { name: /新手引导第 1 步/ }).waitFor();
    eq(errors, [], 'console errors');
    await context.close();
  });

  await test('the tour spotlights its targets, keeps its card inside the window, and hands over to the walkthrough', async () => {
    const { page, context, errors } = await openPage(answers());
    await loaded(page);
    await page.getByRole('checkbox', { name: '我已阅读并同意上述免责声明' }).check();
    await page.getByRole('button', { name: '同意并开始使用' }).click();
    const tour = page.locator('.tour-layer');
    await tour.waitFor();
    for (let i = 1; i <= 5; i++) {
      await page.getByRole('dialog', { name: new RegExp(`^新手引导第 ${i} 步`) }).waitFor();
      await page.waitForTimeout(250);
      const card = page.locator('.tour-card');
      await inWindow(page, card, `tour card ${i}`);
      const spot = page.getByTestId('tour-spot');
      if (await spot.count()) {
        const [a, b] = [await spot.boundingBox(), await card.boundingBox()];
        check(!(a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height),
          `card ${i} covers its spotlight`);
      }
      if (i === 1 || i === 5) await shot(page, `tour-step-${i}.png`);
      if (i < 5) await page.getByRole('button', { name: '下一步' }).click();
    }
    eq(await page.locator('.tour-layer').getAttribute('data-step'), 'nav-tabs', 'last step');
    check(await page.getByTestId('tour-spot').count() === 1, 'the title bar tabs have no spotlight');
    await page.getByRole('button', { name: '10 秒原理演练' }).click();
    const walk = page.getByRole('dialog', { name: '10 秒本地脱敏原理演练' });
    await walk.waitFor();
    const saved = await page.evaluate(() => window.__calls.filter((c) => c.cmd === 'cmd_save_settings').map((c) => c.args.settings));
    eq(saved.at(-1).onboardingCompleted, true, 'opening the walkthrough completes onboarding');
    await shot(page, 'walkthrough-step-1-light.png');
    await page.getByRole('tab', { name: '2. 本地确定性替换' }).click();
    await shot(page, 'walkthrough-step-2-light.png');
    await page.keyboard.press('Escape');
    await walk.waitFor({ state: 'hidden' });
    eq(errors, [], 'console errors');
    await context.close();
  });

  await test('the walkthrough in the dark at both sizes; the disclaimer in view mode', async () => {
    const { page, context, errors } = await openPage(answers(RETURNING), { colorScheme: 'dark' });
    await loaded(page);
    for (const [w, h] of SIZES) {
      await page.setViewportSize({ width: w, height: h });
      await page.getByTestId('security-trigger').click();
      await page.getByRole('button', { name: '查看 10 秒原理演练' }).click();
      const walk = page.getByRole('dialog', { name: '10 秒本地脱敏原理演练' });
      await walk.waitFor();
      await page.getByRole('tab', { name: '4. 本地单遍还原' }).click();
      await inWindow(page, walk, 'walkthrough');
      await shot(page, `walkthrough-step-4-${w}x${h}-dark.png`);
      await page.getByRole('button', { name: '完成了解' }).click();
      await walk.waitFor({ state: 'hidden' });
      await page.getByRole('button', { name: '查看完整声明' }).click();
      const view = page.getByRole('dialog', { name: '安全合规与免责声明' });
      await view.waitFor();
      check((await view.textContent()).includes('因使用本软件或其处理结果产生的任何问题及后果'), 'view mode shows the text');
      await shot(page, `disclaimer-view-${w}x${h}-dark.png`);
      await page.keyboard.press('Escape');
      await view.waitFor({ state: 'hidden' });
    }
    eq(errors, [], 'console errors');
    await context.close();
  });

  await test('the quick sheet redacts the clipboard, writes back with Ctrl+Enter, and restores on the event', async () => {
    for (const scheme of ['light', 'dark']) {
      const { page, context, errors } = await openPage(
        answers(RETURNING, {
          cmd_read_clipboard_text: '请联系王建国，手机13912345678。',
          cmd_redact_batch: { results: [REDACTED], globalMappings: REDACTED.mappings, discoveredTerms: [], activeInferenceBackends: [], modelWarnings: [] },
          cmd_restore_batch: [RESTORED],
          cmd_write_clipboard_text: null,
        }),
        { colorScheme: scheme },
      );
      await loaded(page);
      await page.getByRole('button', { name: '剪贴板速脱', exact: true }).click();
      const sheet = page.getByRole('dialog', { name: '剪贴板速脱 / 速还' });
      await sheet.waitFor();
      await page.getByText('命中 2 处').waitFor();
      eq(await sheet.getByRole('textbox').inputValue(), '请联系王建国，手机13912345678。', 'input from the clipboard');
      for (const [w, h] of SIZES) {
        await page.setViewportSize({ width: w, height: h });
        await inWindow(page, page.getByRole('button', { name: '写回剪贴板 (Ctrl+Enter)' }), 'write back button');
        await shot(page, `quick-redact-${w}x${h}-${scheme}.png`);
      }
      await sheet.getByRole('textbox').focus();
      await page.keyboard.press('Enter');
      check(await sheet.isVisible(), 'plain Enter in the text area wrote back');
      await sheet.getByRole('textbox').fill('请联系王建国，手机13912345678。');
      await page.getByText('命中 2 处').waitFor();
      await page.keyboard.press('Control+Enter');
      await sheet.waitFor({ state: 'hidden' });
      const writes = await page.evaluate(() => window.__calls.filter((c) => c.cmd === 'cmd_write_clipboard_text').map((c) => c.args.text));
      eq(writes, ['请联系〔人01〕，手机〔号01〕。\n\n注：请原样保留文中所有〔...〕标记，不要修改或删除。'], 'written text');
      eq(await page.getByTestId('toast').textContent(), '已写回脱敏文本至剪贴板（命中 2 处，已缓存还原映射）', 'toast');

      await page.evaluate(() => window.__appEvent('quick-clipboard-action', 'restore'));
      await sheet.waitFor();
      await sheet.getByRole('textbox').fill('已确认：〔人01〕，电话[号01]。');
      await page.getByText('还原 1 处 · 1 疑似').waitFor();
      eq(await page.getByRole('tab', { name: /剪贴板速还/ }).textContent(), '剪贴板速还 (2 条映射)', 'cached count');
      const sent = await page.evaluate(() => window.__calls.filter((c) => c.cmd === 'cmd_restore_batch').at(-1).args.docs[0]);
      eq([sent.docId, sent.fuzzyConfirmed, sent.mappings.length], ['quick_clip_restore', true, 2], 'restore request');
      for (const [w, h] of SIZES) {
        await page.setViewportSize({ width: w, height: h });
        await shot(page, `quick-restore-${w}x${h}-${scheme}.png`);
      }
      await page.getByRole('button', { name: '写回剪贴板 (Ctrl+Enter)' }).click();
      await sheet.waitFor({ state: 'hidden' });
      eq(await page.getByTestId('toast').textContent(), '已写回还原终稿至剪贴板（还原 1 处）', 'restore toast');
      eq(errors, [], 'console errors');
      await context.close();
    }
  });
}
