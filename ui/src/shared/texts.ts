// User-facing texts used in more than one place (and by the tests), kept verbatim in one module.
export const T = {
  prefsSaveFailed: (error: string) => `保存偏好设置失败：${error}`,
  sessionWiped: '已清空队列与所有内存映射',
  installing: '正在准备重启并安装更新…',
  modelInstalled: '安装完成，可按需勾选启用',
  modelInstalledUnchecked: '安装完成，但未能与发布的 SHA-256 核对（未配置发布哈希），请确认下载源可信',
  modelDownloadCancelled: '已取消模型下载',
  restoredCopied: '已复制当前还原终稿',
  defaultExportDir: '~/Documents/栖砚文档脱敏专家/导出',
  defaultPackName: '通用',
  /** A message about one file names it first: an error of a load, a note on a loaded file. */
  fileCause: (name: string, cause: string) => `${name}：${cause}`,
  /** After "已导入 {n} 份文档": the files of the same load that did not come in are listed below. */
  loadedPartly: (imported: string, failed: number) => `${imported}；${failed} 份无法导入：`,
  loadedNone: (failed: number) => `${failed} 份文件无法导入：`,
  /** Takes away a toast that reports a failure; such a toast stays until then. */
  toastDismiss: '知道了',
  bridgeMissing: '未连接到本机后端',
  bridgeMissingDetail:
    '本页面只能在“栖砚文档脱敏专家”桌面客户端中运行。未检测到客户端的本机通道，为避免误以为文档已被脱敏，页面已停止加载。请关闭此页面并重新启动桌面客户端。',
} as const;
