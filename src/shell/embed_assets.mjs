// Turns the built front end into a C++ source: every file brotli-compressed into a table, the
// policy hashes of index.html's inline scripts, and the application icons (the 32 x 32 one
// first: it is also the tray's).
// Usage: node embed_assets.mjs <dist dir> <output .cc> <icon png>...
import { createHash } from 'node:crypto';
import { readdirSync, readFileSync, statSync, writeFileSync } from 'node:fs';
import { join, relative, extname } from 'node:path';
import { brotliCompressSync, constants } from 'node:zlib';

const [dist, out, ...iconPaths] = process.argv.slice(2);

const mimeTypes = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8', '.css': 'text/css; charset=utf-8',
  '.json': 'application/json', '.png': 'image/png', '.svg': 'image/svg+xml',
  '.ico': 'image/x-icon', '.jpg': 'image/jpeg', '.jpeg': 'image/jpeg', '.gif': 'image/gif',
  '.webp': 'image/webp', '.woff': 'font/woff', '.woff2': 'font/woff2', '.txt': 'text/plain; charset=utf-8',
  '.wasm': 'application/wasm',
};

function walk(dir) {
  return readdirSync(dir).sort().flatMap((name) => {
    const p = join(dir, name);
    return statSync(p).isDirectory() ? walk(p) : [p];
  });
}

function bytesLiteral(buf) {
  const parts = [];
  for (let i = 0; i < buf.length; i += 24) {
    parts.push('    ' + Array.from(buf.subarray(i, i + 24), (b) => `0x${b.toString(16).padStart(2, '0')}`).join(','));
  }
  return parts.join(',\n') || '    0';
}

function cString(s) {
  return '"' + Buffer.from(s, 'utf8').toString('latin1').replace(/[\\"]/g, '\\$&')
    .replace(/[^\x20-\x7e]/g, (c) => `\\${c.charCodeAt(0).toString(8).padStart(3, '0')}`) + '"';
}

const files = walk(dist);
const hashes = [];
let body = '';
const entries = [];
files.forEach((file, i) => {
  const data = readFileSync(file);
  const urlPath = '/' + relative(dist, file).split('\\').join('/');
  const mime = mimeTypes[extname(file).toLowerCase()] ?? 'application/octet-stream';
  if (urlPath === '/index.html') {
    const html = data.toString('utf8');
    for (const m of html.matchAll(/<script\b([^>]*)>([\s\S]*?)<\/script>/gi)) {
      if (/\bsrc\s*=/i.test(m[1]) || m[2].length === 0) continue;
      hashes.push(`'sha256-${createHash('sha256').update(m[2], 'utf8').digest('base64')}'`);
    }
  }
  const packed = brotliCompressSync(data, {
    params: { [constants.BROTLI_PARAM_QUALITY]: 11, [constants.BROTLI_PARAM_SIZE_HINT]: data.length },
  });
  body += `const unsigned char kFile${i}[] = {\n${bytesLiteral(packed)}};\n`;
  entries.push(`    {${cString(urlPath)}, ${cString(mime)}, kFile${i}, ${packed.length}},`);
});
const icons = iconPaths.map((p) => readFileSync(p));
const iconArrays = icons.map((icon, i) => `const unsigned char kIcon${i}[] = {\n${bytesLiteral(icon)}};\n`).join('');
const iconSpans = icons.map((icon, i) => `    {kIcon${i}, ${icon.length}},`).join('\n');

writeFileSync(out, `// Generated from the built front end; do not edit.
#include "shell/embedded_assets.h"

namespace qr {
namespace {

${body}
const EmbeddedFile kFiles[] = {
${entries.join('\n')}
};

${iconArrays}
const std::span<const unsigned char> kIcons[] = {
${iconSpans || '    {},'}
};

}  // namespace

EmbeddedAssets embedded_assets() {
  return EmbeddedAssets{kFiles, ${cString(hashes.join(' '))}, kIcons[0],
                        {kIcons, ${icons.length}}};
}

}  // namespace qr
`);
