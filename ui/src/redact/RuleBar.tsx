// The rule bar: the four rule-group switches, the pack switcher and the model pill.
import type { ReactNode } from 'react';
import type { OfflineModelInfo, RuleConfig } from '../bridge/types';
import type { RuleKey } from './useRedaction';
import { activeModels, modelPillText } from './queue';

const RULE_CHIPS: ReadonlyArray<readonly [RuleKey, string, string]> = [
  ['orgPerson', '人名与单位', '词库 + 本地模型'],
  ['contact', '证件与联系', '手机/身份证/账号'],
  ['amount', '金额与文号', '合同价/发文字号'],
  ['tech', '技术与内网', 'Key/内网IP'],
];

export interface RuleBarProps {
  rules: RuleConfig;
  offlineModelEnabled: boolean;
  models: readonly OfflineModelInfo[];
  profileSwitcher?: ReactNode;
  onToggleRule: (key: RuleKey) => void;
  onOpenModelSettings: () => void;
}

export function RuleBar({ rules, offlineModelEnabled, models, profileSwitcher, onToggleRule, onOpenModelSettings }: RuleBarProps) {
  const lit = offlineModelEnabled && activeModels(models).length > 0;
  return (
    <div className="rule-bar" data-tour="rules-model">
      <div className="rule-chips">
        {RULE_CHIPS.map(([key, label, sub]) => (
          <label key={key} className={rules[key] ? 'rule-chip on' : 'rule-chip'}>
            <input type="checkbox" checked={rules[key]} onChange={() => onToggleRule(key)} />
            <span className="rule-label">{label}</span>
            <span className="rule-sub">{sub}</span>
          </label>
        ))}
      </div>
      <div className="rule-bar-right">
        {profileSwitcher}
        <button type="button" className="model-pill" title="管理本地离线模型" onClick={onOpenModelSettings}>
          <span className={lit ? 'dot lit' : 'dot'} aria-hidden="true" />
          <span className="model-pill-text">{modelPillText(offlineModelEnabled, models)}</span>
        </button>
      </div>
    </div>
  );
}
