// The redaction area's toasts and the names it gives new documents, verbatim.
export const RDT = {
  blankName: (k: number) => `剪贴板文本_${k}.txt`,
  clipboardName: (k: number) => `剪贴板速脱_${k}.txt`,
  imported: (n: number) => `已导入 ${n} 份文档`,
  clipboardRead: '已读取剪贴板并完成实时脱敏',
  clipboardEmpty: '已新建空白速脱文档，请直接粘贴文本',
  samplesLoaded: (n: number) => `已加载 ${n} 份示例文档`,
  cleared: (n: number) => `已清空 ${n} 份待处理文档（已保留会话还原映射）`,
  undo: '撤销',
  restored: (n: number) => `已恢复 ${n} 份待处理文档`,
  convertedToPlain: '已转为纯文本副本，现在可自由编辑（导出时将输出为 .txt 纯文本）',
  copiedWithGuard: '已复制脱敏文本（附带防改写提示）',
  copied: '已复制脱敏文本',
  copiedOriginal: '已复制当前文档原文',
} as const;
