// The card that inspects one placeholder token: what it replaced, where it came from, and the
// actions that whitelist it or keep a model finding in the dictionary.
import { useState } from 'react';
import type { MappingEntry } from '../bridge/types';
import { CODE_OF_CATEGORY } from '../shared/constants';
import { CATEGORY_CHOICES, MORE_CODES, SOURCE_NAMES, percent } from './review';

export interface InspectorProps {
  mapping: MappingEntry;
  sharedMapping: boolean;
  onAddToWhitelist: (text: string) => void;
  onSaveModelTermToDict: (text: string, code: string) => void;
  onClose: () => void;
}

const OPTIONS: ReadonlyArray<readonly [string, string]> = [
  ...CATEGORY_CHOICES.map((c) => [c.code, c.label] as const),
  ...MORE_CODES,
];

/** The parent keys this card by token, so the category list is preset afresh for each token. */
export function Inspector({ mapping, sharedMapping, onAddToWhitelist, onSaveModelTermToDict, onClose }: InspectorProps) {
  const [code, setCode] = useState(CODE_OF_CATEGORY[mapping.category] ?? '词');
  const model = mapping.source === 'model';
  return (
    <div className="inspector" role="dialog" aria-label="标记核对">
      <div className={model ? 'chip model inspector-token' : 'chip inspector-token'}>{mapping.token}</div>
      <div className="caption">
        {SOURCE_NAMES[mapping.source]}
        {typeof mapping.confidence === 'number' ? ` · 置信度 ${percent(mapping.confidence)}%` : ''}
      </div>
      <div className="inspector-orig">{mapping.orig}</div>
      <div className="caption">作用域：{sharedMapping ? '跨文档共享映射' : '当前文档独立映射'}</div>
      <div className="inspector-actions">
        <button type="button" className="btn btn-sm" onClick={() => onAddToWhitelist(mapping.orig)}>
          加入白名单
        </button>
        {model && (
          <>
            <label className="inspector-cat">
              <span className="caption">词库分类</span>
              <select value={code} onChange={(e) => setCode(e.target.value)}>
                {OPTIONS.map(([c, label]) => (
                  <option key={c} value={c}>
                    {label}（{c}）
                  </option>
                ))}
              </select>
            </label>
            <button type="button" className="btn btn-primary btn-sm" onClick={() => onSaveModelTermToDict(mapping.orig, code)}>
              存为词库
            </button>
          </>
        )}
        <button type="button" className="btn btn-ghost btn-sm" onClick={onClose}>
          关闭
        </button>
      </div>
    </div>
  );
}
