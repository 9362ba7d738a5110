// The quick clipboard sheet's pure rules: which mappings a restore uses, how many tokens the two
// tables disagree on, and the text written back after a redaction.
import type { MappingEntry, PlaceholderStyle, RestoreSegment } from '../bridge/types';
import { tokenKey } from '../restore/mapping_scope';
import { bracketPair } from '../shared/dict';

export const QUICK_DOC_ID = 'quick_clip';
export const QUICK_DOC_NAME = '剪贴板速脱.txt';
export const QUICK_RESTORE_ID = 'quick_clip_restore';

/**
 * The session's ledger with the quick cache in place of the ledger's entries for the cache's
 * tokens (at the place the ledger first showed the token): the cache is what the user last wrote
 * to the clipboard, so it is what the outside reply was made from. Every other token goes with
 * every original the ledger gives it, so one that stands for several is flagged by the restore,
 * never given one of them.
 */
export function quickRestoreMappings(session: readonly MappingEntry[], cache: readonly MappingEntry[]): MappingEntry[] {
  if (cache.length === 0) return [...session];
  const cached = new Map<string, MappingEntry[]>();
  for (const m of cache) cached.set(tokenKey(m.token), [...(cached.get(tokenKey(m.token)) ?? []), m]);
  const out: MappingEntry[] = [];
  for (const m of session) {
    const key = tokenKey(m.token);
    const instead = cached.get(key);
    if (!instead) out.push(m);
    else if (instead.length > 0) {
      out.push(...instead);
      cached.set(key, []);
    }
  }
  for (const rest of cached.values()) out.push(...rest);
  return out;
}

/** Tokens that both tables hold with different originals; the restore uses the cache's. */
export function conflictingTokens(session: readonly MappingEntry[], cache: readonly MappingEntry[]): string[] {
  const cached = new Map(cache.map((m) => [tokenKey(m.token), m.orig]));
  const seen = new Set<string>();
  for (const m of session) {
    const orig = cached.get(tokenKey(m.token));
    if (orig !== undefined && orig !== m.orig) seen.add(tokenKey(m.token));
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
  restoreCaption: (exact: number, fuzzy: number, unknown: number, ambiguous: number) =>
    `还原 ${exact} 处${fuzzy > 0 ? ` · ${fuzzy} 疑似` : ''}${unknown > 0 ? ` · ${unknown} 未知标记` : ''}${
      ambiguous > 0 ? ` · ${ambiguous} 待定来源` : ''
    }`,
  /** The tooltip of a mark left in the restored text. */
  leftTip: (s: RestoreSegment): string | undefined => {
    switch (s.kind) {
      case 'fuzzy':
        return `疑似 ${s.expected_token}`;
      case 'unknown':
        return `还原映射中没有 ${s.raw} 对应的原词，已原样保留`;
      case 'ambiguous':
        return `${s.token} 对应多个不同原词（${s.candidates.join('、')}），未还原`;
      default:
        return undefined;
    }
  },
} as const;
