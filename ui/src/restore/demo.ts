import type { DocRedactionResult, PlaceholderStyle } from '../bridge/types';
import type { RedactDoc } from '../shared/constants';
import { bracketPair } from '../shared/dict';
import type { RestoreTie } from './mapping_scope';

/** One document of the restore queue. */
export interface RestoreDoc extends RestoreTie {
  id: string;
  name: string;
  ext: string;
  sourcePath?: string;
  aiText: string;
  fuzzyConfirmed: boolean;
}

function escapeRegExp(s: string): string {
  return s.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
}

/** "报告.docx" → "报告_AI润色.docx"; a name without an extension stays as it is. */
export function demoName(name: string): string {
  const dot = name.lastIndexOf('.');
  return dot < 0 ? name : `${name.slice(0, dot)}_AI润色${name.slice(dot)}`;
}

/**
 * The restore demo: one document per ticked redaction document, carrying its latest redacted text.
 * The first token of the first document gets loose brackets, so the demo shows one suspected mark.
 */
export function buildRestoreDemoDocs(
  docs: readonly RedactDoc[],
  results: Readonly<Record<string, DocRedactionResult>>,
  style: PlaceholderStyle,
): RestoreDoc[] {
  const [open, close] = bracketPair(style);
  const token = new RegExp(`${escapeRegExp(open)}[^${escapeRegExp(close)}]+${escapeRegExp(close)}`);
  return docs
    .filter((d) => d.selected)
    .map((d, i) => {
      let aiText = results[d.id]?.redactedText ?? d.content;
      if (i === 0) aiText = aiText.replace(token, (m) => `[${m.slice(open.length, m.length - close.length)}]`);
      const out: RestoreDoc = {
        id: `r_${d.id}`,
        name: demoName(d.name),
        ext: d.ext,
        aiText,
        fuzzyConfirmed: false,
        originDocId: d.id,
      };
      if (d.sourcePath) out.sourcePath = d.sourcePath;
      return out;
    });
}
