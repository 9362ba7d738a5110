// What the export sheet shows and sends; plain functions over the queue and a redaction reply.
import type {
  BatchRedactionOutput,
  DocRedactionResult,
  DocumentMetadataSummary,
  ExportRedactedRequest,
  HiddenMetadataItem,
  MetadataHandling,
  RuleConfig,
} from '../bridge/types';
import type { RedactDoc } from '../shared/constants';
import { ET } from './export_texts';

export const isOfficeExt = (ext: string) => ext === 'docx' || ext === 'xlsx';

/**
 * The extension the export really writes: a PDF becomes Markdown, and an office document without
 * a source file is written as its text, so it gets ".txt" rather than a name Office cannot open.
 */
export function exportExtension(doc: Pick<RedactDoc, 'ext' | 'sourcePath'>): string {
  if (doc.ext === 'pdf') return 'md';
  if (isOfficeExt(doc.ext) && !doc.sourcePath) return 'txt';
  return doc.ext;
}

/** "合同.docx" → "合同_已脱敏.docx": the name the export uses unless the folder already holds it. */
export function exportName(doc: Pick<RedactDoc, 'name' | 'ext' | 'sourcePath'>): string {
  // As the back end names the file: the last extension goes even from ".docx", control
  // characters become spaces, leading dots and spaces go, nothing left is "文档".
  const file = doc.name.slice(doc.name.lastIndexOf('/') + 1);
  const dot = file.lastIndexOf('.');
  const stem = spacedControls(dot < 0 ? file : file.slice(0, dot))
    .replace(/^[. ]+/, '')
    .replace(/ +$/, '');
  return `${stem || '文档'}_已脱敏.${spacedControls(exportExtension(doc))}`;
}

// C0, DEL, C1 and the Unicode line and paragraph separators.
function spacedControls(text: string): string {
  return text.replace(/[\u0000-\u001f\u007f-\u009f\u2028\u2029]/g, ' ');
}

/** Unticked documents with classification markers: the export leaves them out. */
export function skippedSecretDocs(
  docs: readonly RedactDoc[],
  results: Readonly<Record<string, DocRedactionResult>>,
): RedactDoc[] {
  return docs.filter((d) => !d.selected && (results[d.id]?.secretHits?.length ?? 0) > 0);
}

/** Where the listing of the ticked files' hidden properties stands. */
export type MetadataListing = { state: 'listed' } | { state: 'pending' } | { state: 'failed'; text: string };

/** One line of the metadata box; `warn` marks what the export does not take care of. */
export interface MetadataLine {
  text: string;
  warn: boolean;
}

const distinctDetails = (items: readonly HiddenMetadataItem[]) => [...new Set(items.map((i) => i.detail))];

/** One summary line over `items`: their count and their first four distinct details. */
function summaryLine(
  items: readonly HiddenMetadataItem[],
  text: (count: number, details: string, more: boolean) => string,
): MetadataLine[] {
  if (items.length === 0) return [];
  const shown = distinctDetails(items).slice(0, 4);
  return [{ text: text(items.length, shown.join('、'), items.length > shown.length), warn: false }];
}

/**
 * The metadata box's lines. While the listing runs or when the call failed, only that. Otherwise:
 * each file that could not be read, with its own error; then, by what the export does with each
 * item (`handling`, from the back end): with the box ticked, one line for everything it redacts or
 * blanks; without it, the content it redacts all the same and the metadata it keeps, each apart;
 * last, what it cannot rewrite. "None found" only when every file was read and holds nothing, since
 * a file not read is never clean.
 */
export function metadataLines(
  summaries: readonly DocumentMetadataSummary[],
  scrub: boolean,
  listing: MetadataListing = { state: 'listed' },
): MetadataLine[] {
  if (listing.state === 'pending') return [{ text: ET.metaPending, warn: false }];
  if (listing.state === 'failed') return [{ text: ET.metaUnread(listing.text), warn: true }];
  const read = summaries.filter((s) => s.error == null);
  const lines: MetadataLine[] = summaries
    .filter((s) => s.error != null)
    .map((s) => ({ text: ET.metaFileUnread(s.error as string), warn: true }));
  const items = read.flatMap((s) => s.items);
  const handled = (...h: MetadataHandling[]) => items.filter((i) => h.includes(i.handling));
  if (scrub) {
    lines.push(...summaryLine(handled('redacted', 'scrubbed'), (n, d, more) => ET.metaFound(n, d, more, true)));
  } else {
    lines.push(...summaryLine(handled('redacted'), ET.metaContent));
    lines.push(...summaryLine(handled('scrubbed'), (n, d, more) => ET.metaFound(n, d, more, false)));
  }
  const unrewritable = handled('unrewritable');
  if (unrewritable.length > 0) lines.push({ text: ET.metaUnrewritable(distinctDetails(unrewritable)), warn: true });
  if (items.length === 0) {
    if (lines.length === 0) lines.push({ text: ET.metaNone, warn: false });
    else if (read.length > 0) lines.push({ text: ET.metaNoneInOthers(read.length), warn: false });
  }
  return lines;
}

/** The ticked office documents whose source files the metadata listing reads. */
export function metadataPaths(docs: readonly RedactDoc[]): string[] {
  return docs
    .filter((d) => d.selected && isOfficeExt(d.ext) && !!d.sourcePath)
    .map((d) => d.sourcePath as string);
}

export interface ExportChoices {
  autoOpenFolder: boolean;
  rules: RuleConfig;
  /** The whitelist the redaction used: the default pack's, plus the project pack's when active. */
  whitelist: string[];
  scrubOfficeMetadata: boolean;
}

/**
 * The redacted export of the ticked documents, built only from a redaction reply: a document the
 * reply does not cover is an error, never its original text. Each item carries its own table, so
 * that with one table per document no document is rewritten with another's tokens.
 */
export function exportRedactedRequest(
  docs: readonly RedactDoc[],
  reply: BatchRedactionOutput,
  choices: ExportChoices,
): ExportRedactedRequest | null {
  const byId = new Map(reply.results.map((r) => [r.docId, r]));
  const items: ExportRedactedRequest['items'] = [];
  for (const d of docs) {
    if (!d.selected) continue;
    const r = byId.get(d.id);
    if (!r) return null;
    const item: ExportRedactedRequest['items'][number] = {
      name: d.name,
      ext: d.ext,
      redactedText: r.redactedText,
      mappings: r.mappings,
    };
    if (d.sourcePath) item.sourcePath = d.sourcePath;
    items.push(item);
  }
  return {
    items,
    mappings: reply.globalMappings,
    autoOpenFolder: choices.autoOpenFolder,
    rules: choices.rules,
    whitelist: choices.whitelist,
    scrubOfficeMetadata: choices.scrubOfficeMetadata,
  };
}
