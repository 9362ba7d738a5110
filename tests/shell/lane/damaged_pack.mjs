// Real-application steps for a damaged pack file: after a start it is said in a toast that stays
// until dismissed, listed in the pack menu by the name the file still shows, marked 已损坏 and not
// to be chosen, on every list; deleting it from the menu (two clicks, the second one after the menu
// says every kept copy goes) removes all its kept copies, an older one from an earlier damage too,
// and leaves the active pack alone.
import { execFileSync } from 'node:child_process';
import { readdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { driver } from './driver.mjs';

const ID = 'p_lanebad';
const NAME = '损坏的项目包';

export async function damagedPackSteps({ wd, S, run, invoke, check, home, outDir, screenshotTool }) {
  const { find, findXpath, click, present, waitFor } = driver({ wd, S, run });
  const folder = `${home}/.qredaction/profiles`;
  const kept = () => readdirSync(folder).filter((f) => f.startsWith(`${ID}.json`));
  // A copy kept from an earlier damage, and the file itself cut short after the name, as by a disk
  // that filled up while another program wrote it.
  const older = `${ID}.json.broken-2020-01-02T03:04:05Z`;
  writeFileSync(`${folder}/${older}`, `{"version":1,"id":"${ID}","name":"${NAME}","dictRaw":"乙`);
  writeFileSync(`${folder}/${ID}.json`, `{"version":1,"id":"${ID}","name":"${NAME}","dictRaw":"甲`);

  await run('location.reload(); return null;');
  await sleep(500);
  await waitFor(() => present('[data-loaded="true"]'), 15000);
  check('a damaged pack is said at start-up', await waitFor(() =>
    run(`return document.querySelector('[data-testid=toast]')?.textContent ?? ''`)
      .then((t) => t.includes(`词库包「${NAME}」的文件已损坏`))));

  const rows = async () => JSON.parse(await invoke('cmd_list_profiles', {})).ok ?? [];
  const listed = [await rows(), await rows()].map((list) => list.find((p) => p.id === ID));
  check('it stays listed by its name, with its newest kept copy, on every list',
    listed.every((r) => r && r.name === NAME && r.setAsideAs?.startsWith(`${ID}.json.broken-`)) &&
      kept().length === 2 && kept().includes(older) && kept().includes(listed[0]?.setAsideAs) &&
      listed[0].setAsideAs !== older,
    JSON.stringify({ listed, kept: kept() }));

  // The start-up toast lies over the tabs until the user dismisses it: a fallback dictionary must
  // not pass for theirs once a few seconds have gone by.
  await sleep(3000);
  check('the start-up toast stays until dismissed',
    (await run(`return document.querySelector('[data-testid=toast][role=alert]')?.textContent ?? ''`))
      .includes(`词库包「${NAME}」的文件已损坏`));
  await click(await findXpath(`//div[@role='alert']//button[normalize-space(.)='知道了']`));
  await waitFor(async () => !(await present('[data-testid=toast]')), 5000);
  await click(await find('[role=tab][data-tab=dict]'));
  await waitFor(() => present('[data-testid=dict-profile-switcher]'));
  const activeBefore = await run(`return document.querySelector('[data-testid=dict-profile-switcher]').textContent`);
  await click(await find('[data-testid=dict-profile-switcher]'));
  const row = await run(`const b = document.querySelector('[data-testid=dict-profile-option-${ID}]');
    return b && { disabled: b.disabled, text: b.textContent }`);
  check('the pack menu marks it 已损坏 and it cannot be chosen',
    !!row && row.disabled && row.text.includes(NAME) && row.text.includes('已损坏'), JSON.stringify(row));

  const title = await run(`return document.querySelector('[data-testid=dict-profile-delete-${ID}]')?.title`);
  check('the delete button says every kept copy goes with the pack',
    title === `删除「${NAME}」及另存的全部损坏副本（最新为 ${listed[0]?.setAsideAs}），删除后无法恢复`, title);
  await click(await find(`[data-testid=dict-profile-delete-${ID}]`));
  check('deleting asks for a second click, saying again that every kept copy goes', await waitFor(() =>
    run(`return document.querySelector('[data-testid=dict-profile-delete-${ID}]')?.textContent === '确认删除' &&
      document.querySelector('[data-testid=dict-profile-confirm-${ID}]')?.textContent ===
        '再次点击将永久删除「${NAME}」及另存的全部损坏副本，无法恢复'`)));
  execFileSync(screenshotTool, [join(outDir, 'damaged-pack-confirm.png')]);
  await click(await find(`[data-testid=dict-profile-delete-${ID}]`));
  check('deleting it from the menu removes the pack and all its kept copies',
    await waitFor(async () => kept().length === 0 && !(await rows()).some((p) => p.id === ID)),
    JSON.stringify(kept()));
  check('the active pack stays as it was',
    (await run(`return document.querySelector('[data-testid=dict-profile-switcher]').textContent`)) === activeBefore);
}
