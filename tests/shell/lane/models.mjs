// Real-application steps for model downloads: with a custom download source on a loopback server
// whose manifest.json names a weight file without a hash, the download button installs the model,
// and its row says the package could not be checked against a published hash.
import { createServer } from 'node:http';
import { randomBytes } from 'node:crypto';
import { existsSync, readFileSync } from 'node:fs';
import { driver } from './driver.mjs';

const FILE = 'w.onnx';

export async function modelSteps({ wd, S, run, invoke, check, home }) {
  const { find, findXpath, click, type, present, waitFor } = driver({ wd, S, run });

  const body = randomBytes(300000);
  const asked = [];
  const server = createServer((req, res) => {
    asked.push(req.url);
    if (req.url === '/r/manifest.json') {
      const manifest = JSON.stringify({ version: 1, models: { uie: { url: `${base}/files/${FILE}` } } });
      res.writeHead(200, { 'Content-Type': 'application/json', 'Content-Length': Buffer.byteLength(manifest) });
      res.end(manifest);
    } else if (req.url === `/r/files/${FILE}`) {
      res.writeHead(200, { 'Content-Length': body.length });
      res.end(body);
    } else {
      res.writeHead(404, { 'Content-Length': 0 });
      res.end();
    }
  });
  let base = '';
  await new Promise((done) => server.listen(0, '127.0.0.1', done));
  base = `http://127.0.0.1:${server.address().port}/r`;
  try {
    await click(await findXpath(`//button[normalize-space(.)='设置']`));
    check('models tab opens', await waitFor(() => present('[data-testid=models-tab]')));
    await click(await find('[data-testid=source-toggle]'));
    await type(await find('[data-testid=source-input]'), base);
    await click(await findXpath(`//div[@data-testid='source-panel']//button[normalize-space(.)='保存']`));
    const settingsFile = `${home}/.qredaction/settings.json`;
    check('the custom source is saved', await waitFor(() => existsSync(settingsFile) && JSON.parse(readFileSync(settingsFile, 'utf8')).customModelSourceUrl === base));

    await click(await find('[data-testid=model-download-uie]'));
    const installed = await waitFor(() => present('[data-testid=model-unverified-uie]'), 20000);
    check('a download from the custom source installs the model', installed, JSON.stringify(asked));
    const file = `${home}/.qredaction/models/uie/${FILE}`;
    check('the downloaded file is in the model folder', existsSync(file) && readFileSync(file).equals(body));
    const badge = await run(`return document.querySelector('[data-testid=model-unverified-uie]')?.textContent ?? ''`);
    check('the row says no published hash was checked', badge === '未校验 · 无发布哈希', badge);
    check('the manifest first, then the file it names', asked.join(' ') === `/r/manifest.json /r/files/${FILE}`, asked.join(' '));
    const status = JSON.parse(await invoke('cmd_get_security_status', {})).ok;
    check('both requests are in the security status', status?.outboundRequestCount >= 2, JSON.stringify(status?.outboundRequestCount));
    await wd('POST', `${S}/actions`, { actions: [{ type: 'key', id: 'kb', actions: [{ type: 'keyDown', value: '\uE00C' }, { type: 'keyUp', value: '\uE00C' }] }] });
    await waitFor(() => present('[data-testid=settings-sheet][hidden]'));
  } finally {
    server.close();
  }
}
