// Prints, one a line, the targets a configured build folder's install rules carry, as CMake's file
// API answers them: the build folder must have been configured with the query
// <build>/.cmake/api/v1/query/codemodel-v2 in place. scripts/package builds exactly these, so a
// package never takes an output an earlier build happened to leave in the folder.
// Usage: node scripts/installed_targets.mjs <build folder>
import { readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';

const reply = join(process.argv[2], '.cmake/api/v1/reply');
const read = (name) => JSON.parse(readFileSync(join(reply, name), 'utf8'));

// The index with the greatest name is the latest configuration's.
const index = read(readdirSync(reply).filter((n) => /^index-.*\.json$/.test(n)).sort().at(-1));
const codemodel = read(index.reply['codemodel-v2'].jsonFile);
const targets = codemodel.configurations
  .flatMap((configuration) => configuration.targets)
  .map((target) => read(target.jsonFile))
  .filter((target) => target.install !== undefined)
  .map((target) => target.name);
console.log([...new Set(targets)].join('\n'));
