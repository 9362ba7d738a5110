// 脱敏与还原: placeholder brackets, the fixed amount-unit rule, taking model terms into the
// dictionary, the guard line when copying and the global shortcut.
import type { PlaceholderStyle } from '../bridge/types';
import { shortcutLabel } from '../shared/shortcut_label';
import type { SettingsSheetProps } from './props';

export function RulesTab(p: SettingsSheetProps) {
  const shortcut = shortcutLabel(p.globalShortcut, typeof navigator === 'undefined' ? '' : navigator.userAgent);
  return (
    <div className="settings-rows" data-testid="rules-tab">
      <div className="settings-row">
        <div className="settings-row-text">
          <div className="settings-row-title">占位符括号样式</div>
          <div className="caption">默认六角括号抗 AI 改写能力更强，可按处室习惯切换方头括号。</div>
        </div>
        <select
          aria-label="占位符括号样式"
          value={p.placeholderStyle}
          data-testid="placeholder-style"
          onChange={(e) => p.onChangePlaceholderStyle(e.target.value as PlaceholderStyle)}
        >
          <option value="hex">〔企01〕（推荐）</option>
          <option value="lenticular">【企01】</option>
        </select>
      </div>
      <div className="settings-row">
        <div className="settings-row-text">
          <div className="settings-row-title">金额仅脱数字、保留“万元/亿元”量词</div>
          <div className="caption">防止 AI 改写后还原出现“4850万元万元”叠词，默认强制开启。</div>
        </div>
        <input type="checkbox" className="switch" aria-label="金额仅脱数字、保留“万元/亿元”量词" checked disabled readOnly />
      </div>
      <div className="settings-row">
        <div className="settings-row-text">
          <div className="settings-row-title">将本地模型新发现词自动加入词库</div>
          <div className="caption">默认关闭（推荐在预览区底部人工勾选收纳）。开启后自动词条将带“模型自动”标签。</div>
        </div>
        <input
          type="checkbox"
          className="switch"
          aria-label="将本地模型新发现词自动加入词库"
          checked={p.autoAddModelTerms}
          onChange={(e) => p.onToggleAutoAddModelTerms(e.target.checked)}
        />
      </div>
      <div className="settings-row">
        <div className="settings-row-text">
          <div className="settings-row-title">复制时默认附带防改写提示</div>
          <div className="caption">在复制脱敏文本末尾追加一行提示，告知外部 AI 原样保留占位标记。</div>
        </div>
        <input
          type="checkbox"
          className="switch"
          aria-label="复制时默认附带防改写提示"
          checked={p.appendGuardPrompt}
          onChange={(e) => p.onToggleAppendGuard(e.target.checked)}
        />
      </div>
      <div className="settings-row">
        <div className="settings-row-text">
          <div className="settings-row-title">全局快捷键唤起「剪贴板速脱」（{shortcut}）</div>
          <div className="caption">在任意软件复制文本后，按全局快捷键或点击系统托盘图标即可极速脱敏并写回剪贴板。</div>
        </div>
        <input
          type="checkbox"
          className="switch"
          aria-label="全局快捷键唤起「剪贴板速脱」"
          data-testid="global-shortcut-switch"
          checked={p.globalShortcutEnabled}
          onChange={(e) => p.onToggleGlobalShortcut(e.target.checked)}
        />
      </div>
    </div>
  );
}
