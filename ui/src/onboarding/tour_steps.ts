// The five stops of the first-start tour. Each target is the element whose data-tour is the id.
import type { Placement } from './tour_layout';

export interface TourStep {
  id: string;
  selector: string;
  title: string;
  description: string;
  placement: Placement;
}

const step = (id: string, title: string, description: string, placement: Placement): TourStep => ({
  id,
  selector: `[data-tour="${id}"]`,
  title,
  description,
  placement,
});

export const TOUR_STEPS: readonly TourStep[] = [
  step(
    'import',
    '导入待脱敏文档',
    '将 Word、Excel、PDF、Markdown 或纯文本直接拖入此处，也可点击右上角「添加文档」批量导入待处理文件。',
    'right',
  ),
  step(
    'rules-model',
    '脱敏规则与离线模型',
    '按需勾选人名单位、证件联系、金额文号或技术内网规则；点击右侧入口可管理本机离线模型与加速策略，全程离线运行。',
    'bottom',
  ),
  step(
    'preview',
    '脱敏预览与逐项核对',
    '右侧实时展示脱敏结果。点击任意高亮占位符可核对原文，并一键「加入白名单」或「存为词库」，外发前务必人工复核。',
    'left',
  ),
  step(
    'export',
    '批量脱敏导出与复制',
    '勾选文档后点击「批量脱敏导出」可保留原格式批量输出；也可在右侧点击「复制当前份」，自动附带防改写提示发给外部 AI。',
    'right',
  ),
  step(
    'nav-tabs',
    '批量还原与词库管理',
    '外部 AI 润色完成后切到「批量还原」一键无损还原并拦截残留；在「词库与白名单」中可沉淀单位词库，随时可点右上角「引导」重看。',
    'bottom',
  ),
];
