// Browser-lane flows of the dictionary page, the pack sheet and the settings sheet, with
// screenshots at the largest and the minimum window size, light and dark.
import { join } from 'node:path';

const SIZES = [
  [1320, 840],
  [1060, 680],
];

const PROJECT = { version: 1, id: 'p_0123456789ab', name: '华东客户', dictRaw: '甲方集团 => 企', whitelist: ['国务院'], updatedAt: '2026-12-16T09:00:00Z' };
const ROWS = [
  { id: 'default', name: '通用', isDefault: true, dictCount: 4, whitelistCount: 7, updatedAt: '2026-12-16T09:00:00Z' },
  { id: PROJECT.id, name: PROJECT.name, isDefault: false, dictCount: 1, whitelistCount: 1, updatedAt: PROJECT.updatedAt },
];

function catalogue() {
  const row = (o) => ({
    localPath: null, installOrigin: null, verificationStatus: null, installedAt: null, engineNote: null,
    expectedSha256: null, expectedBytes: null, artifactFilename: null, enabled: false, installed: false,
    downloadAvailable: false, engineReady: true, badgeRec: false, ...o,
  });
  return [
    row({ id: 'tessfold', name: '内置启发式基线', size: '0 MB', ramMb: 0, runtime: '本地启发式规则 · 即开即用', badge: '默认内置', desc: '随软件内置的零体积上下文规则补漏器。', installed: true, enabled: true, installOrigin: 'builtin', verificationStatus: 'builtin' }),
    row({ id: 'uie', name: '中文 RoBERTa-CLUENER NER (INT8)', size: '98 MB', ramMb: 260, runtime: 'ONNX INT8 · GPU/CPU', badge: '中文机构推荐', badgeRec: true, desc: '标准中文命名实体识别模型包。', downloadAvailable: true }),
    row({ id: 'aiguard', name: '浙大 AIguard-0.6B-PII-Chinese', size: '420 MB', ramMb: 680, runtime: 'GGUF Q4 · GPU/CPU', badge: '中文证件/地址', desc: '专为中文隐私保护微调。', engineReady: false, installed: true, installOrigin: 'manual_import', verificationStatus: 'unverified_custom', engineNote: 'GGUF 引擎即将支持，当前可预先导入管理' }),
    row({ id: 'lfm25', name: '多语言 BERT-NER (INT8)', size: '173 MB', ramMb: 420, runtime: 'ONNX INT8 · GPU/CPU', badge: '中英多语言', desc: '多语言命名实体识别模型包。', installed: true, installOrigin: 'downloaded', verificationStatus: 'verified' }),
  ];
}

const calls = (page, cmd) => page.evaluate((c) => window.__calls.filter((x) => x.cmd === c).map((x) => x.args), cmd);

async function shootBoth(page, name, shots, dark) {
  for (const [w, h] of SIZES) {
    await page.setViewportSize({ width: w, height: h });
    await page.waitForTimeout(120);
    await page.screenshot({ path: join(shots, `${name}-${w}x${h}-${dark ? 'dark' : 'light'}.png`) });
  }
}

export async function dictSettingsFlows({ test, openPage, answers, loaded, check, eq, shots, RETURNING, assertNoTruncation }) {
  const table = (settingsOver = {}, okOver = {}) =>
    answers({ ...RETURNING, ...settingsOver }, {
      cmd_list_profiles: ROWS,
      cmd_save_profile: PROJECT,
      cmd_switch_profile: PROJECT,
      cmd_create_profile: PROJECT,
      cmd_list_models: catalogue(),
      cmd_download_model: null,
      cmd_cancel_model_download: true,
      cmd_export_department_toml: '/home/u/导出/映射与词库/处室共享词库.toml',
      ...okOver,
    });

  for (const dark of [false, true]) {
    await test(`dictionary page: add in list mode, type in text mode, create a pack (${dark ? 'dark' : 'light'})`, async () => {
      const { page, context, errors } = await openPage(table(), { colorScheme: dark ? 'dark' : 'light' });
      await loaded(page);
      await page.getByRole('tab', { name: /词库与白名单/ }).click();
      await page.getByTestId('dict-page').waitFor();
      await page.getByTestId('dict-add-category').selectOption('person');
      await page.getByTestId('dict-add-primary').fill('周明远');
      await page.getByTestId('dict-add-aliases').fill('周总，明远');
      await page.getByTestId('dict-add-aliases').press('Enter');
      const saves = await calls(page, 'cmd_save_profile');
      eq(saves.length, 1, 'one save per list-mode edit');
      check(saves[0].profile.dictRaw.startsWith('周明远 | 周总 | 明远 => 人\n'), `saved text ${JSON.stringify(saves[0].profile.dictRaw)}`);
      eq(saves[0].profile.id, 'default', 'saved pack');
      await assertNoTruncation(page, '.dict-pane-head h3');
      await shootBoth(page, 'dict-page', shots, dark);

      await page.getByTestId('dict-mode-toggle').click();
      await page.getByTestId('dict-text').press('Control+End');
      await page.getByTestId('dict-text').type('\n# 备注');
      await page.waitForTimeout(150);
      eq((await calls(page, 'cmd_save_profile')).length, 1, 'typing saved before the pause');
      await page.waitForTimeout(450);
      const typed = await calls(page, 'cmd_save_profile');
      eq(typed.length, 2, 'one save after the typing paused');
      check(typed[1].profile.dictRaw.endsWith('# 备注'), 'the typed text was saved');

      await page.getByTestId('dict-profile-switcher').click();
      await page.getByTestId('dict-profile-menu').waitFor();
      await shootBoth(page, 'dict-switcher', shots, dark);
      await page.getByTestId('dict-profile-create').click();
      await page.getByTestId('profile-create-name').fill('华东客户');
      await shootBoth(page, 'dict-create-pack', shots, dark);
      await page.getByTestId('profile-create-submit').click();
      await page.getByTestId('profile-modal').waitFor({ state: 'hidden' });
      eq(await calls(page, 'cmd_create_profile'), [{ name: '华东客户', dictRaw: '', whitelist: [] }], 'create');
      check((await page.getByTestId('toast').textContent()).includes('已创建并切换至项目词库「华东客户」'), 'create toast');
      check((await page.getByTestId('dict-profile-switcher').textContent()).includes('华东客户'), 'the new pack is active');
      eq(errors, [], 'console errors');
      await context.close();
    });

    await test(`settings sheet: models with progress, rules, strict offline (${dark ? 'dark' : 'light'})`, async () => {
      const { page, context, errors } = await openPage(table({ enabledModelIds: ['tessfold', 'lfm25'], modelSelectMode: 'multi' }), {
        colorScheme: dark ? 'dark' : 'light',
      });
      await loaded(page);
      await page.getByRole('button', { name: '设置', exact: true }).click();
      const sheet = page.getByTestId('settings-sheet');
      await sheet.getByTestId('models-tab').waitFor();
      check(await page.getByTestId('model-card-aiguard').isVisible(), 'an installed row whose engine is not ready is shown');
      await page.getByTestId('model-download-uie').click();
      await page.waitForFunction(() => window.__calls.some((c) => c.cmd === 'cmd_download_model'));
      await page.evaluate(() =>
        window.__appEvent('model-download-progress', {
          modelId: 'uie', downloadedBytes: 41943040, totalBytes: 102899812, speedBytesPerSec: 3145728, stage: 'downloading', error: null,
        }),
      );
      const bar = page.getByTestId('model-progress-uie');
      await bar.waitFor();
      check((await bar.textContent()).includes('40.0 MB / 98.1 MB · 3.0 MB/s'), `progress text ${await bar.textContent()}`);
      await shootBoth(page, 'settings-models', shots, dark);
      await page.getByTestId('source-toggle').click();
      await page.getByTestId('source-input').fill('ftp://mirror.example');
      await page.getByText('保存', { exact: true }).click();
      await page.getByText('自定义下载源地址必须以 http:// 或 https:// 开头并包含有效主机名').waitFor();

      await page.getByTestId('settings-tab-rules').click();
      await page.getByTestId('rules-tab').waitFor();
      await shootBoth(page, 'settings-rules', shots, dark);

      await page.getByTestId('settings-tab-security').click();
      await page.getByTestId('strict-offline-switch').check();
      await page.waitForFunction(() => window.__calls.some((c) => c.cmd === 'cmd_cancel_model_download'));
      eq(await calls(page, 'cmd_cancel_model_download'), [{ modelId: 'uie' }], 'the busy download is cancelled');
      const saved = (await calls(page, 'cmd_save_settings')).at(-1).settings;
      eq([saved.strictOfflineMode, saved.enabledModelIds, saved.activeProfileId], [true, ['tessfold', 'lfm25'], 'default'], 'saved record');
      check(await page.getByTestId('check-update').isDisabled(), 'update check disabled in strict offline mode');
      await shootBoth(page, 'settings-security', shots, dark);
      await page.getByTestId('settings-tab-models').click();
      check(!(await page.getByTestId('model-download-uie').count()), 'download hidden in strict offline mode');

      await page.keyboard.press('Escape');
      await sheet.waitFor({ state: 'hidden' });
      // The popover still tells the requests already made, with the strict badge.
      await page.getByTestId('security-trigger').click();
      await page.getByRole('dialog', { name: '本地安全白盒' }).waitFor();
      eq(await page.getByTestId('request-count').textContent(), '2 次', 'requests in strict offline mode');
      eq(await page.locator('.whitebox-badge').textContent(), '纯离线', 'strict badge');
      eq(errors, [], 'console errors');
      await context.close();
    });
  }
}
