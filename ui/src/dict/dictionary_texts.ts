// The pack menu's texts and what is said of a damaged pack, verbatim.
import type { RedactionProfileSummary } from '../bridge/types';

export const DT = {
  pill: (name: string) => `词库：${name} ▾`,
  pillTitleDefault: '当前使用「通用」基础词库包',
  pillTitleProject: (name: string) => `当前项目词库：${name}（脱敏时自动叠加「通用」基础词库）`,
  baseTag: '基础',
  termCount: (n: number) => `${n} 词`,
  menuNote: '项目词库包在脱敏时自动叠加「通用」基础词库',
  create: '+ 新建项目词库包',
  manage: '管理当前词库（重命名 / 导入导出 / 删除）',

  /** A pack whose file could not be read: listed, marked, not to be chosen, until deleted. */
  damagedLabel: '已损坏',
  damagedNote: (row: RedactionProfileSummary) =>
    `词库包「${row.name}」的文件已损坏，无法读取，已另存为 ${row.setAsideAs ?? ''}`,
  /**
   * Deleting a damaged pack removes every copy kept of it, not only the newest one the list names:
   * the first click and the confirmation both say so.
   */
  deleteDamaged: '删除',
  deleteDamagedTitle: (row: RedactionProfileSummary) =>
    `删除「${row.name}」及另存的全部损坏副本（最新为 ${row.setAsideAs ?? ''}），删除后无法恢复`,
  confirmDeleteDamaged: '确认删除',
  confirmDeleteDamagedNote: (row: RedactionProfileSummary) =>
    `再次点击将永久删除「${row.name}」及另存的全部损坏副本，无法恢复`,
  deletedDamaged: (name: string) => `已删除已损坏的词库包「${name}」及其全部另存副本`,
  deleteFailed: (text: string) => `删除词库包失败：${text}`,
} as const;
