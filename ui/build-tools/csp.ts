// The page runs under a fixed content-security policy. Its one inline script (the pre-paint theme
// script) may run only through its hash, so the build computes the hashes from the page as built and
// leaves the full policy beside it for the window shell to send.
import { createHash } from 'node:crypto';
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import type { Plugin } from 'vite';

export const BASE_POLICY = "default-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data:";

/** The texts of every inline script (a script element without `src`) of an HTML page. */
export function inlineScripts(html: string): string[] {
  const out: string[] = [];
  const re = /<script\b([^>]*)>([\s\S]*?)<\/script\s*>/gi;
  for (let m = re.exec(html); m; m = re.exec(html)) {
    if (/\ssrc\s*=/i.test(` ${m[1]}`)) continue;
    out.push(m[2]);
  }
  return out;
}

export function scriptHash(text: string): string {
  return `'sha256-${createHash('sha256').update(text, 'utf8').digest('base64')}'`;
}

/** The policy extended with a `script-src` that admits our own files and the given inline scripts. */
export function policyFor(html: string): string {
  const hashes = inlineScripts(html).map(scriptHash);
  return `${BASE_POLICY}; script-src 'self'${hashes.map((h) => ` ${h}`).join('')}`;
}

export function cspPlugin(): Plugin {
  let outDir = 'dist';
  return {
    name: 'qr-csp',
    apply: 'build',
    configResolved(config) {
      outDir = join(config.root, config.build.outDir);
    },
    writeBundle() {
      const html = readFileSync(join(outDir, 'index.html'), 'utf8');
      writeFileSync(join(outDir, 'csp.txt'), `${policyFor(html)}\n`);
    },
  };
}
