// The restore workspace's texts, verbatim.
export const RT = {
  imported: (n: number) => `已导入 ${n} 份待还原文档`,
  confirmedCurrent: '已确认当前文档疑似标记',
  confirmedAll: '已确认全部文档疑似标记，达到零残留状态',
  demoReset: '已重置 AI 润色演示稿',
  fuzzyBlocked: (n: number) => `仍有 ${n} 处疑似被 AI 改写标记未确认，已拦截批量导出`,
  exported: (n: number) => `已批量导出 ${n} 份还原终稿`,
  gateRestored: (n: number, exact: number) => `共 ${n} 份文档：已精准还原 ${exact} 处`,
  fuzzyPart: (n: number) => `发现 ${n} 处疑似被 AI 改写标记`,
  gateClean: (n: number, exact: number) => `共 ${n} 份文档：已精准还原 ${exact} 处 · 全部零残留 · 可放心批量发稿`,
  confirmCurrent: '确认当前文档疑似项',
  confirmAll: '全部文档一键确认',
  exportKey: '导出统一还原钥匙 (.qmap)',
  queueHeader: (n: number) => `待还原队列 (${n})`,
  importKey: '导入钥匙',
  dropActive: '松开即可导入 AI 返回稿',
  dropIdle: '拖入或点此导入 AI 返回稿：.docx / .xlsx / .md / .txt',
  importReplies: '导入 AI 返回稿',
  paste: '+ 粘贴文本',
  loadDemo: '加载演示稿',
  restoredCount: (n: number) => `还原 ${n} 处`,
  fuzzyPill: (n: number) => `${n} 疑似`,
  cleanPill: '零残留',
  removeTitle: '移出待还原队列',
  sharedTable: (n: number) => `已自动匹配共享映射表（${n} 条）`,
  exportAll: (n: number) => `批量导出还原终稿 (${n} 份)`,
  replyHeader: (name: string | null) => `AI 返回稿 · ${name ?? '可直接粘贴文本'}`,
  replyHint: '支持粘贴或拖入还原',
  replyPlaceholder:
    '直接粘贴外部 AI 修改后的文本（空队列时粘贴将自动新建待还原稿），或在左侧拖入 AI 返回文档...',
  tryHint: '尝试把任意 〔企01〕 改成 [企01] 查看自动召回',
  resetDemo: '重置演示稿',
  restoredHeader: '还原终稿（绿色为已回填原词）',
  highlight: '高亮原词',
  restoredTip: (token: string) => `由 ${token} 精准还原`,
  fuzzyTip: (token: string, orig: string) => `疑似原标记 ${token} → ${orig}，请确认`,
  noResult: '请先在「批量脱敏」中处理文档或导入 .qmap 钥匙。',
  legendRestored: '已精准还原',
  legendFuzzy: '疑似被 AI 改写',
  copy: '复制当前终稿',

  // A token that stands for several originals in the session: documents with tables of their own,
  // or an imported mapping file beside the session's tokens.
  ambiguousPill: (n: number) => `${n} 待定来源`,
  ambiguousBlocked: (n: number) => `仍有 ${n} 处标记对应多个不同原词、尚未指定来源，已拦截批量导出`,
  ambiguousTip: (token: string) => `${token} 对应多个不同原词（多份独立映射的文档或导入的还原钥匙），请指定来源文档或原词`,
  ambiguousBar: (n: number) =>
    `本稿含 ${n} 个对应多个不同原词的标记（多份独立映射的文档或导入的还原钥匙），为免还原成错误的原词，请指定来源文档或逐个选择原词：`,
  originLabel: '来源文档',
  originNone: '未指定',
  tokenChoiceNone: '请选择原词',
  tokenChoice: (orig: string, docNames: readonly string[]) =>
    docNames.length > 0 ? `${orig}（${docNames.join('、')}）` : orig,
  legendAmbiguous: '待定来源',

  // A token-shaped stretch that no entry of the session stands for: it stays as it came back.
  unknownPill: (n: number) => `${n} 未知`,
  unknownPart: (n: number) => `${n} 处未知标记（还原映射中没有对应原词）`,
  unknownKeptPart: (n: number) => `${n} 处未知标记已确认，原样保留`,
  ambiguousPart: (n: number) => `${n} 处待定来源`,
  unknownBlocked: (n: number) => `仍有 ${n} 处未知标记（还原映射中没有对应原词）未确认，已拦截批量导出`,
  unknownTip: (raw: string) => `还原映射中没有 ${raw} 对应的原词，已原样保留，请核对`,
  legendUnknown: '未知标记',
  confirmedAllLeft: (unknown: number, ambiguous: number) =>
    `已确认全部文档疑似标记${unknown > 0 ? `，${unknown} 处未知标记原样保留` : ''}${
      ambiguous > 0 ? `，仍有 ${ambiguous} 处待定来源需指定原词` : ''
    }`,
} as const;

/** What is left in the restored texts (restore_queue.ts sums it). */
interface Left {
  fuzzy: number;
  unknownOpen: number;
  unknownKept: number;
  ambiguous: number;
}

/** The gate bar while anything is left: what was restored, then what is left, kind by kind. */
export function gateOpen(n: number, exact: number, left: Left): string {
  const parts = [RT.gateRestored(n, exact)];
  if (left.fuzzy > 0) parts.push(RT.fuzzyPart(left.fuzzy));
  if (left.unknownOpen > 0) parts.push(RT.unknownPart(left.unknownOpen));
  if (left.unknownKept > 0) parts.push(RT.unknownKeptPart(left.unknownKept));
  if (left.ambiguous > 0) parts.push(RT.ambiguousPart(left.ambiguous));
  return parts.join(' · ');
}

/** The restore tab's badge: what is left, most urgent first; "零残留" only when nothing is. */
export function restoreTabBadge(left: Left): { text: string; warn: boolean } {
  if (left.fuzzy > 0) return { text: RT.fuzzyPill(left.fuzzy), warn: true };
  if (left.ambiguous > 0) return { text: RT.ambiguousPill(left.ambiguous), warn: true };
  const unknown = left.unknownOpen + left.unknownKept;
  if (unknown > 0) return { text: RT.unknownPill(unknown), warn: true };
  return { text: RT.cleanPill, warn: false };
}
