// The dictionary text's cases that the engine's parser tests run too: the page and the engine read
// every line alike, so the dictionary page never lists a term the engine does not apply.
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import type { DictGroup } from '../src/bridge/types';
import { upsertDictionaryLine } from '../src/dict/dict_text';
import { CODE_OF_CATEGORY } from '../src/shared/constants';
import { parseDictRaw } from '../src/shared/dict';

interface DictTextCases {
  autoAdded: string[];
  cases: Array<{ name: string; text: string; groups: DictGroup[] }>;
}

const file: DictTextCases = JSON.parse(
  readFileSync(join(__dirname, '..', '..', 'tests', 'data', 'redactor', 'dictionary', 'dict_text_cases.json'), 'utf8'),
);

describe('dictionary text, as the engine reads it', () => {
  it('holds the shared cases', () => {
    expect(file.cases.length).toBeGreaterThanOrEqual(20);
  });

  it.each(file.cases.map((c) => [c.name, c] as const))('%s', (_name, c) => {
    expect(parseDictRaw(c.text, new Set(file.autoAdded))).toEqual(c.groups);
  });
});

// The page's edits read the text as the engine does: taking in a name the engine reads on some line
// finds that line (never adds a second group for it), and leaves the name in one group, with the
// code it was taken in with, as the engine reads the result.
describe('taking in a name the engine reads', () => {
  const named = file.cases.flatMap((c) =>
    c.groups.flatMap((g) =>
      [g.primary, ...g.aliases].map((name) => [`${c.name}: ${name}`, c.text, name, g.category] as const),
    ),
  );
  it.each(named)('%s', (_name, text, name, category) => {
    const code = CODE_OF_CATEGORY[category] ?? '词';
    const { nextDictRaw, action } = upsertDictionaryLine(text, name, code);
    expect(action).not.toBe('added');
    const holding = parseDictRaw(nextDictRaw).filter((g) => g.primary === name || g.aliases.includes(name));
    expect(holding.map((g) => g.category)).toEqual([category]);
  });
});
