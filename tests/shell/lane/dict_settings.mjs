// Real-application steps for the dictionary page and the settings sheet: a term typed in list mode
// lands in the stored pack, and a switch in the settings sheet lands in settings.json.
import { existsSync, readFileSync } from 'node:fs';
import { setTimeout as sleep } from 'node:timers/promises';
import { driver } from './driver.mjs';

const ENTER = '\uE007';

export async function dictSettingsSteps({ wd, S, run, invoke, check, home }) {
  const { find, findText, click, type, present, waitFor } = driver({ wd, S, run });

  // A first start shows the disclaimer gate and then the tour: go through both from the window.
  if (await present('[data-testid=disclaimer]:not([hidden])')) {
    await click(await find('[data-testid=disclaimer] input[type=checkbox]'));
    await click(await findText('button', '同意并开始使用'));
    await sleep(500);
  }
  if (await waitFor(() => run(`return [...document.querySelectorAll('button')].some((b) => b.textContent.includes('跳过引导'))`), 1500)) {
    await click(await findText('button', '跳过引导'));
    await sleep(300);
  }

  // Dictionary page: one term added in list mode is saved into the default pack on disk.
  await click(await find('[role=tab][data-tab=dict]'));
  check('dictionary page opens', await waitFor(() => present('[data-testid=dict-page]')));
  const term = '青岚资本管理有限公司';
  await type(await find('[data-testid=dict-add-primary]'), term);
  await type(await find('[data-testid=dict-add-aliases]'), `青岚资本${ENTER}`);
  const packFile = `${home}/.qredaction/profiles/default.json`;
  const stored = await waitFor(() => existsSync(packFile) && readFileSync(packFile, 'utf8').includes(`${term} | 青岚资本 =>`));
  check('a list-mode term is saved in the pack', stored, stored ? '' : existsSync(packFile) ? readFileSync(packFile, 'utf8').slice(0, 200) : 'no pack file');
  const shown = await run(`return document.querySelector('[data-testid=dict-list]').textContent`);
  check('the term is listed', shown.includes(term));
  // The redaction the page sends uses the stored pack: the term comes back as a dictionary token.
  const profile = JSON.parse(await invoke('cmd_get_profile', { profileId: 'default' })).ok;
  const out = JSON.parse(
    await invoke('cmd_redact_batch', {
      req: {
        docs: [{ id: 'x', name: 'x.txt', content: `请联系青岚资本的项目组。` }],
        whitelist: profile.whitelist,
        dictRaw: profile.dictRaw,
        autoDictTerms: [],
        rules: { orgPerson: true, contact: true, amount: true, tech: true, sharedMapping: true, placeholderStyle: 'hex', keepAmountUnit: true },
        offlineModelEnabled: false,
      },
    }),
  ).ok;
  check('the stored term redacts its short form', out?.results?.[0]?.redactedText === '请联系〔企01〕的项目组。', JSON.stringify(out?.results?.[0]?.redactedText));

  // A line typed in text mode after a byte-order mark (as a text pasted from a Notepad file can
  // carry one) is listed by its name, and the engine redacts that name too.
  await click(await find('[data-testid=dict-mode-toggle]'));
  const area = await find('[data-testid=dict-text]');
  await click(area);
  const marked = '澄湖物流有限公司';
  await type(area, `${ENTER}\uFEFF${marked} => 企`);
  const withMark = () => existsSync(packFile) && /(\uFEFF|\\ufeff)澄湖物流有限公司 => 企/i.test(readFileSync(packFile, 'utf8'));
  check('a line after a byte-order mark is saved as typed', await waitFor(withMark));
  await click(await find('[data-testid=dict-mode-toggle]'));
  const rows = await run(`return [...document.querySelectorAll('[data-testid=dict-list] .dict-primary')].map((e) => e.textContent)`);
  check('it is listed by its name', rows.includes(marked), JSON.stringify(rows));
  const marks = JSON.parse(await invoke('cmd_get_profile', { profileId: 'default' })).ok;
  const marksOut = JSON.parse(
    await invoke('cmd_redact_batch', {
      req: {
        docs: [{ id: 'y', name: 'y.txt', content: `${marked}已签收。` }],
        whitelist: marks.whitelist,
        dictRaw: marks.dictRaw,
        autoDictTerms: [],
        rules: { orgPerson: true, contact: true, amount: true, tech: true, sharedMapping: true, placeholderStyle: 'hex', keepAmountUnit: true },
        offlineModelEnabled: false,
      },
    }),
  ).ok;
  check('the engine redacts the name after the mark', /^〔企\d+〕已签收。$/.test(marksOut?.results?.[0]?.redactedText ?? ''), JSON.stringify(marksOut?.results?.[0]?.redactedText));

  // A project pack created from the switcher becomes the active pack, on disk as well.
  await click(await find('[data-testid=dict-profile-switcher]'));
  await click(await find('[data-testid=dict-profile-create]'));
  await type(await find('[data-testid=profile-create-name]'), `华东客户${ENTER}`);
  const created = await waitFor(() => run(`return document.querySelector('[data-testid=dict-profile-switcher]').textContent.includes('华东客户')`));
  check('a new pack is created and active', created);
  const packs = JSON.parse(await invoke('cmd_list_profiles', {})).ok ?? [];
  const project = packs.find((p) => p.name === '华东客户');
  const packStored = !!project && existsSync(`${home}/.qredaction/profiles/${project.id}.json`);
  check('the new pack is stored', packStored, packStored ? '' : JSON.stringify(packs));

  // Settings sheet: a switch persists through the preferences save.
  await click(await findText('button', '设置'));
  check('settings sheet opens', await waitFor(() => present('[data-testid=settings-sheet]:not([hidden])')));
  // The models tab reads the real catalogue; a rescan from the window answers with a toast.
  check('the models tab lists the baseline', await waitFor(() => present('[data-testid=model-card-tessfold]')));
  await click(await findText('button', '刷新目录'));
  check('rescanning the models folder', await waitFor(() =>
    run(`return document.querySelector('[data-testid=toast]')?.textContent === '已刷新本地离线模型目录'`)));
  await click(await find('[data-testid=settings-tab-rules]'));
  await click(await find('input[aria-label="复制时默认附带防改写提示"]'));
  const settingsFile = `${home}/.qredaction/settings.json`;
  const saved = await waitFor(() => existsSync(settingsFile) && JSON.parse(readFileSync(settingsFile, 'utf8')).appendGuardPrompt === false);
  check('a settings switch is saved to settings.json', saved);
  if (saved) {
    const s = JSON.parse(readFileSync(settingsFile, 'utf8'));
    check('the save carries the active pack and the enabled models', s.activeProfileId === project?.id && Array.isArray(s.enabledModelIds),
      JSON.stringify([s.activeProfileId, s.enabledModelIds]));
  }
  await click(await find('[data-testid=settings-tab-security]'));
  check('security tab shows', await waitFor(() => present('[data-testid=security-tab]')));
  await wd('POST', `${S}/actions`, { actions: [{ type: 'key', id: 'kb', actions: [{ type: 'keyDown', value: '\uE00C' }, { type: 'keyUp', value: '\uE00C' }] }] });
  check('Escape closes the settings sheet', await waitFor(() => present('[data-testid=settings-sheet][hidden]')));
}
