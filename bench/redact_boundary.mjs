// cmd_redact_batch at the process boundary, as a client sees it: one JSON request line written to
// tools/command_harness, the reply line read completely and decoded with JSON.parse. Given several
// harness binaries (for example the build before a change and after it), the runs alternate between
// them, so a busy machine weighs on each alike.
//
// Usage: node bench/redact_boundary.mjs [--bytes N] [--runs N] <harness> [<harness> …]
// Prints, per harness, the medians of: request written to reply line complete ("reply"), the
// decoding ("parse") and both ("whole"), with the reply's size and record counts.
import { spawn } from 'node:child_process';
import { mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { businessText } from './business_text.mjs';

const args = process.argv.slice(2);
const option = (name, fallback) => {
  const i = args.indexOf(name);
  if (i < 0) return fallback;
  const [, value] = args.splice(i, 2);
  return Number(value);
};
const bytes = option('--bytes', 1 << 20);
const runs = option('--runs', 15);
const harnesses = args;
if (harnesses.length === 0) {
  console.error('usage: node bench/redact_boundary.mjs [--bytes N] [--runs N] <harness> [<harness> …]');
  process.exit(2);
}

// ---- one harness process, one request at a time ----------------------------------------------------

function startHarness(path) {
  const home = mkdtempSync(join(tmpdir(), 'qr-boundary-'));
  const child = spawn(path, [], { stdio: ['pipe', 'pipe', 'ignore'], env: { ...process.env, HOME: home } });
  const waiting = [];
  let chunks = [];
  child.stdout.on('data', (chunk) => {
    let start = 0;
    for (let i = chunk.indexOf(10); i >= 0; i = chunk.indexOf(10, start)) {
      chunks.push(chunk.subarray(start, i));
      const line = Buffer.concat(chunks);
      chunks = [];
      start = i + 1;
      waiting.shift()?.(line);
    }
    if (start < chunk.length) chunks.push(chunk.subarray(start));
  });
  return {
    /** Writes one line; resolves with the reply line's bytes, read completely. */
    call(line) {
      return new Promise((resolve) => {
        waiting.push(resolve);
        child.stdin.write(line);
      });
    },
    close() {
      child.stdin.end();
    },
  };
}

const text = businessText(bytes);
const request = `${JSON.stringify({
  cmd: 'cmd_redact_batch',
  args: {
    req: {
      docs: [{ id: 'doc', name: '业务文本.txt', content: text }],
      whitelist: [],
      dictRaw: '',
      autoDictTerms: [],
      rules: { orgPerson: true, contact: true, amount: true, tech: true, sharedMapping: true, placeholderStyle: 'hex', keepAmountUnit: true },
      offlineModelEnabled: false,
      enabledModelIds: [],
      computePreference: 'cpu_only',
      sessionTerms: [],
    },
  },
})}\n`;

const procs = harnesses.map(startHarness);
const samples = harnesses.map(() => ({ reply: [], parse: [], whole: [] }));
let shape = null;
for (let run = -2; run < runs; run++) {
  for (let h = 0; h < procs.length; h++) {
    const t0 = performance.now();
    const line = await procs[h].call(request);
    const t1 = performance.now();
    const value = JSON.parse(line.toString('utf8'));
    const t2 = performance.now();
    if (!value.ok) throw new Error(`${harnesses[h]}: ${JSON.stringify(value.err)}`);
    shape ??= {
      requestBytes: Buffer.byteLength(request),
      replyBytes: line.length,
      segments: value.ok.results[0].segments.length,
      mappings: value.ok.results[0].mappings.length,
      globalMappings: value.ok.globalMappings.length,
    };
    if (run < 0) continue; // warm-up
    samples[h].reply.push(t1 - t0);
    samples[h].parse.push(t2 - t1);
    samples[h].whole.push(t2 - t0);
  }
}
procs.forEach((p) => p.close());

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
console.log(JSON.stringify({ textBytes: Buffer.byteLength(text), ...shape }));
harnesses.forEach((h, i) => {
  const s = samples[i];
  console.log(
    `${h}: reply ${median(s.reply).toFixed(1)} ms, parse ${median(s.parse).toFixed(1)} ms, ` +
      `whole ${median(s.whole).toFixed(1)} ms (median of ${runs})`,
  );
});
