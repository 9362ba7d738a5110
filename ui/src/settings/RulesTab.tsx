// 脱敏与还原: placeholder brackets, the fixed amount-unit rule, taking model terms into the
// dictionary, the guard line when copying and the global shortcut.
import type { PlaceholderStyle } from '../bridge/types';
import { shortcutLabel } from '../shared/shortcut_label';
import type { SettingsSheetProps } from './props';
import { SettingRow, Switch } from './rows';

const AMOUNT = '金额仅脱数字、保留“万元/亿元”量词';
const AUTO_ADD = '将本地模型新发现词自动加入词库';
const GUARD = '复制时默认附带防改写提示';

export function RulesTab(p: SettingsSheetProps) {
  const shortcut = shortcutLabel(p.globalShortcut, typeof navigator === 'undefined' ? '' : navigator.userAgent);
  return (
    <div className="settings-rows" data-testid="rules-tab">
      <SettingRow title="占位符括号样式" text="默认六角括号抗 AI 改写能力更强，可按处室习惯切换方头括号。">
        <select
          aria-label="占位符括号样式"
          value={p.placeholderStyle}
          data-testid="placeholder-style"
          onChange={(e) => p.onChangePlaceholderStyle(e.target.value as PlaceholderStyle)}
        >
          <option value="hex">〔企01〕（推荐）</option>
          <option value="lenticular">【企01】</option>
        </select>
      </SettingRow>
      <SettingRow title={AMOUNT} text="防止 AI 改写后还原出现“4850万元万元”叠词，默认强制开启。">
        <Switch label={AMOUNT} checked disabled />
      </SettingRow>
      <SettingRow title={AUTO_ADD} text="默认关闭（推荐在预览区底部人工勾选收纳）。开启后自动词条将带“模型自动”标签。">
        <Switch label={AUTO_ADD} checked={p.autoAddModelTerms} onChange={p.onToggleAutoAddModelTerms} />
      </SettingRow>
      <SettingRow title={GUARD} text="在复制脱敏文本末尾追加一行提示，告知外部 AI 原样保留占位标记。">
        <Switch label={GUARD} checked={p.appendGuardPrompt} onChange={p.onToggleAppendGuard} />
      </SettingRow>
      <SettingRow
        title={`全局快捷键唤起「剪贴板速脱」（${shortcut}）`}
        text="在任意软件复制文本后，按全局快捷键或点击系统托盘图标即可极速脱敏并写回剪贴板。"
      >
        <Switch
          label="全局快捷键唤起「剪贴板速脱」"
          testId="global-shortcut-switch"
          checked={p.globalShortcutEnabled}
          onChange={p.onToggleGlobalShortcut}
        />
      </SettingRow>
    </div>
  );
}
