// Throughput of the reference tokenizer on the benchmark's own tokenizer.json and text, for the
// side-by-side figure in bench/README.md. Run the benchmarks once first (they write both files),
// then, with the reference installed as in tests/data/redactor/tokenizer/make_goldens.js:
//   NODE_PATH=/tmp/oracle/node_modules node bench/tokenizer_reference.js
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');
const { Tokenizer } = require('@anush008/tokenizers');

const dir = path.join(os.tmpdir(), 'qr_bench_ner_pkg_v1');
const tok = Tokenizer.fromFile(path.join(dir, 'tokenizer.json'));
const text = fs.readFileSync(path.join(dir, 'bench_text.txt'), 'utf8');
const bytes = Buffer.byteLength(text, 'utf8');

(async () => {
  await tok.encode(text, null, { addSpecialTokens: true });  // warm-up
  const runs = 5;
  const t0 = process.hrtime.bigint();
  for (let i = 0; i < runs; ++i) await tok.encode(text, null, { addSpecialTokens: true });
  const ms = Number(process.hrtime.bigint() - t0) / 1e6 / runs;
  console.log(`reference: ${(bytes / 1048576).toFixed(2)} MiB in ${ms.toFixed(1)} ms = ` +
              `${(bytes / 1048576 / (ms / 1000)).toFixed(1)} MiB/s`);
})();
