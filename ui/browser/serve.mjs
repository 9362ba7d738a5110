// Serves the built page the way the window shell does: the same lookup rule, and the
// content-security policy (from dist/csp.txt) on every HTML answer. Loopback only.
import { readFileSync, statSync } from 'node:fs';
import { createServer } from 'node:http';
import { extname, join, normalize, sep } from 'node:path';

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.png': 'image/png',
  '.svg': 'image/svg+xml',
  '.txt': 'text/plain; charset=utf-8',
};

function isFile(p) {
  try {
    return statSync(p).isFile();
  } catch {
    return false;
  }
}

/** The shell's rule: decode, strip slashes, "" is index.html; path, path.html, path/index.html, else index.html. */
export function resolvePath(root, urlPath) {
  let p;
  try {
    p = decodeURIComponent(urlPath.split('?')[0]);
  } catch {
    p = '';
  }
  p = p.replace(/^\/+/, '').replace(/\/+$/, '');
  if (p === '') p = 'index.html';
  for (const candidate of [p, `${p}.html`, `${p}/index.html`]) {
    const full = normalize(join(root, candidate));
    if (!full.startsWith(root + sep)) continue;
    if (isFile(full)) return full;
  }
  return join(root, 'index.html');
}

export function startServer(root, extraRoutes = {}) {
  const policy = readFileSync(join(root, 'csp.txt'), 'utf8').trim();
  const server = createServer((req, res) => {
    const extra = extraRoutes[req.url ?? ''];
    if (extra) {
      res.writeHead(200, { 'content-type': extra.type });
      res.end(extra.body);
      return;
    }
    const file = resolvePath(root, req.url ?? '/');
    const type = TYPES[extname(file)] ?? 'application/octet-stream';
    const headers = { 'content-type': type, 'cache-control': 'no-store' };
    if (type.startsWith('text/html')) headers['content-security-policy'] = policy;
    res.writeHead(200, headers);
    res.end(readFileSync(file));
  });
  return new Promise((resolve) => {
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      resolve({ server, origin: `http://127.0.0.1:${port}`, policy });
    });
  });
}
