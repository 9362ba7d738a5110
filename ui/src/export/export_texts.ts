// The export and mapping-file sheets' texts, verbatim.
export const ET = {
  sheetTitle: (n: number) => `批量脱敏导出 (${n} 份)`,
  skipped: (n: number, names: readonly string[]) => `已自动跳过 ${n} 份含密级标识文档（${names.join('、')}）。`,
  rowCount: (n: number) => `${n} 处脱敏`,
  scrubBox: '同步脱敏批注/脚注，并清空文档作者与修改人元数据',
  /** With the box ticked, every item the export takes care of; without it, the metadata it keeps. */
  metaFound: (count: number, details: string, more: boolean, scrub: boolean) =>
    `已发现 ${count} 项隐藏属性：${details}${more ? ' 等' : ''}，导出时${scrub ? '自动清理/脱敏' : '已保留（未清理）'}`,
  /** Without the box: the content the export redacts all the same (comments, notes, bound data…). */
  metaContent: (count: number, details: string, more: boolean) =>
    `已发现 ${count} 项隐藏内容：${details}${more ? ' 等' : ''}，导出时仍自动脱敏（不受上方选项影响）`,
  metaNone: '未检出作者/批注等隐形属性，导出时将自动保护文档结构。',
  /** Until the listing answers, and when it fails, nothing may be called free of hidden properties. */
  metaPending: '正在检查文档隐藏属性…',
  metaUnread: (text: string) => `未能检查文档隐藏属性，请确认文件可读后再导出：${text}`,
  /** One file the back end could not read: its own error, never counted as clean. */
  metaFileUnread: (error: string) => `${error}。请确认文件可读后再导出。`,
  /** The files that were read hold nothing, but others could not be read. */
  metaNoneInOthers: (n: number) => `其余 ${n} 份文件未检出作者/批注等隐形属性。`,
  /**
   * What the export cannot rewrite (pictures, embedded objects): never "自动清理/脱敏". Each detail
   * says what becomes of it (left as it is without an original, else refused…).
   */
  metaUnrewritable: (details: readonly string[]) => `以下内容无法清理/脱敏，请自行检查：${details.join('；')}`,
  metaNote: '注：清空的文件属性（作者、最后修改人、公司等）在还原阶段不会回填。',
  qmapBox: '同时导出 AES-256-GCM 加密统一还原钥匙 (.qmap)',
  qmapPlaceholder: '设置 .qmap 还原口令（跨天还原时需输入此口令）',
  goDemo: '去批量还原演示',
  exportNow: '立即导出',
  exported: (n: number, dir: string) => `已导出 ${n} 份脱敏文档至 ${dir}`,
  clearQueue: '清空队列',
  /** The documents were written; only the mapping file failed. */
  qmapFailedAfterExport: (exported: string, error: string) =>
    `${exported}，但统一还原钥匙 (.qmap) 未能保存：${error}`,

  discoverTitle: (n: number) => `收纳本地模型新发现词 (${n})`,
  cancel: '取消',
  addToDict: '收入词库',
  addedToDict: (n: number) => `已收纳 ${n} 个词到必脱词库`,

  passTitle: { export: '设置 .qmap 还原钥匙口令', import: '输入 .qmap 还原钥匙口令' },
  passText: {
    export: '使用 Argon2id + AES-256-GCM 本地加密当前会话映射表，跨天还原时需输入相同口令。',
    import: '请输入导出该 .qmap 文件时设置的本地加密口令，随后选择本地 .qmap 文件解密载入。',
  },
  passPlaceholder: { export: '输入本地加密口令...', import: '输入还原钥匙口令...' },
  passConfirm: { export: '加密导出', import: '继续选择文件' },

  noMappings: '当前会话暂无可导出的还原映射',
  qmapSaved: (path: string) => `已保存加密还原钥匙：${path}`,
  qmapNotChosen: '请在桌面端窗口中导入本地 .qmap 文件',
  qmapImported: (n: number) => `已导入 ${n} 条还原映射`,
  /** A redaction reply took the place of a table imported from a mapping file. */
} as const;
