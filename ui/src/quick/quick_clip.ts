// The quick clipboard sheet's pure rules: which mappings a restore uses, how many tokens the two
// tables disagree on, and the text written back after a redaction.
import type { MappingEntry, PlaceholderStyle } from '../bridge/types';
import { bracketPair } from '../shared/dict';

export const QUICK_DOC_ID = 'quick_clip';
export const QUICK_DOC_NAME = '剪贴板速脱.txt';
export const QUICK_RESTORE_ID = 'quick_clip_restore';

/**
 * The session's mappings followed by the quick cache, one entry per token. A token held by both
 * keeps its first place but takes the cache's entry: the cache is what the user last wrote to the
 * clipboard, so it is what the outside reply was made from.
 */
export function quickRestoreMappings(session: readonly MappingEntry[], cache: readonly MappingEntry[]): MappingEntry[] {
  const byToken = new Map<string, MappingEntry>();
  for (const m of session) if (!byToken.has(m.token)) byToken.set(m.token, m);
  for (const m of cache) byToken.set(m.token, m);
  return [...byToken.values()];
}

/** Tokens that both tables hold with different originals; the restore uses the cache's. */
export function conflictingTokens(session: readonly MappingEntry[], cache: readonly MappingEntry[]): string[] {
  const cached = new Map(cache.map((m) => [m.token, m.orig]));
  const seen = new Set<string>();
  for (const m of session) {
    const orig = cached.get(m.token);
    if (orig !== undefined && orig !== m.orig) seen.add(m.token);
  }
  return [...seen];
}

/** The line that asks the outside AI to keep every placeholder as it is. */
export function guardLine(style: PlaceholderStyle): string {
  const [open, close] = bracketPair(style);
  return `注：请原样保留文中所有${open}...${close}标记，不要修改或删除。`;
}

export function redactedClipboardText(redacted: string, appendGuard: boolean, style: PlaceholderStyle): string {
  return appendGuard ? `${redacted}\n\n${guardLine(style)}` : redacted;
}

export const QUICK_TEXTS = {
  redactWritten: (n: number) => `已写回脱敏文本至剪贴板（命中 ${n} 处，已缓存还原映射）`,
  restoreWritten: (n: number) => `已写回还原终稿至剪贴板（还原 ${n} 处）`,
  reread: '已重新读取系统剪贴板',
  rereadEmpty: '当前剪贴板为空，可直接粘贴文本',
  noCache: '暂无速脱映射缓存，请先执行一次「剪贴板速脱」或批量脱敏。',
  conflicts: (n: number) => `${n} 个占位符在批量映射中对应不同原文，已按速脱缓存还原`,
} as const;
