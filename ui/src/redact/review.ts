// The review tools' pure rules: category choices, source names, the low-confidence walk, the
// selection popover's term and position, and the preview's counts.
import type { DiscoveredTerm, DocRedactionResult, MappingSource, RedactedSegment } from '../bridge/types';

export interface CategoryChoice {
  code: string;
  label: string;
  title: string;
}

export const CATEGORY_CHOICES: readonly CategoryChoice[] = [
  { code: '企', label: '单位', title: '单位 / 企业' },
  { code: '人', label: '人名', title: '人名' },
  { code: '项', label: '项目', title: '项目 / 产品' },
  { code: '词', label: '专词', title: '专有词 / 代号' },
];

export const MORE_CODES: ReadonlyArray<readonly [string, string]> = [
  ['址', '地址'],
  ['文', '公文文号'],
  ['密', '密钥/密级'],
  ['号', '电话号码'],
  ['证', '证件号'],
  ['卡', '银行卡号'],
  ['码', '信用代码'],
  ['邮', '邮箱'],
  ['金', '金额'],
  ['网', '内网IP'],
  ['域', '域名'],
];

export const SOURCE_NAMES: Record<MappingSource, string> = { dict: '自定义词库', regex: '确定性正则', model: '本地模型建议' };
export const SOURCE_SHORT: Record<MappingSource, string> = { dict: '词库', regex: '正则', model: '模型' };
export const SOURCES: readonly MappingSource[] = ['dict', 'regex', 'model'];

export const LOW_CONFIDENCE = 0.85;

type TokenSegment = Extract<RedactedSegment, { kind: 'token' }>;

export function isLowConfidence(seg: RedactedSegment): boolean {
  return seg.kind === 'token' && seg.source === 'model' && typeof seg.confidence === 'number' && seg.confidence < LOW_CONFIDENCE;
}

export interface LowConfidenceItem {
  index: number;
  segment: TokenSegment;
}

export function lowConfidenceItems(segments: readonly RedactedSegment[]): LowConfidenceItem[] {
  const out: LowConfidenceItem[] = [];
  segments.forEach((s, index) => {
    if (s.kind === 'token' && isLowConfidence(s)) out.push({ index, segment: s });
  });
  return out;
}

/** With no position (-1) the walk starts at the first (+1) or the last (-1) item; it wraps around. */
export function stepPosition(position: number, length: number, d: 1 | -1): number {
  if (length === 0) return -1;
  if (position < 0) return d > 0 ? 0 : length - 1;
  return (((position + d) % length) + length) % length;
}

export function previewCounts(result: DocRedactionResult): Record<MappingSource, number> {
  if (result.layerStats) {
    return { dict: result.layerStats.dictCount, regex: result.layerStats.regexCount, model: result.layerStats.modelCount };
  }
  const counts: Record<MappingSource, number> = { dict: 0, regex: 0, model: 0 };
  for (const m of result.mappings) counts[m.source] = (counts[m.source] ?? 0) + 1;
  return counts;
}

export const MAX_SELECTION_CHARS = 40;

/** The term a selection offers: one line, trimmed, 1 to 40 code points; otherwise none. */
export function normalizeSelectionTerm(text: string): string | null {
  if (!text || /[\r\n]/.test(text)) return null;
  const term = text.trim();
  if (!term || [...term].length > MAX_SELECTION_CHARS) return null;
  return term;
}

export interface Rect {
  left: number;
  top: number;
  width: number;
  height: number;
}

export interface PopoverPlace {
  left: number;
  top: number;
  placement: 'above' | 'below';
}

const HALF_POPOVER = 158;
const ROOM_ABOVE = 88;
const ANCHOR_GAP = 8;

/** Position relative to the pane: centred on the selection, kept inside, above when there is room. */
export function popoverPlace(selection: Rect, pane: Rect): PopoverPlace {
  const centre = selection.left + selection.width / 2 - pane.left;
  const left = Math.min(Math.max(centre, HALF_POPOVER), pane.width - HALF_POPOVER);
  const top = selection.top - pane.top;
  if (top >= ROOM_ABOVE) return { left, top: top - ANCHOR_GAP, placement: 'above' };
  return { left, top: top + selection.height + ANCHOR_GAP, placement: 'below' };
}

export function discoveryText(terms: readonly DiscoveredTerm[]): string {
  const first = terms
    .slice(0, 3)
    .map((t) => t.text)
    .join('、');
  return `本地模型新发现 ${terms.length} 个词（${first}${terms.length > 3 ? ' 等' : ''}），尚未入库`;
}

export function percent(confidence: number): number {
  return Math.round(confidence * 100);
}
