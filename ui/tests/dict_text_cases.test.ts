// The dictionary text's cases that the engine's parser tests run too: the page and the engine read
// every line alike, so the dictionary page never lists a term the engine does not apply.
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import type { DictGroup } from '../src/bridge/types';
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
