// 偏好设置: the models tab, the redaction and restore tab, and the security and data tab. A view over
// the root's state; what it keeps itself (the tab, the source panel, the address typed, the uninstall
// being confirmed) is only how it is shown.
import { useEffect, useState } from 'react';
import { Sheet } from '../ui/sheet';
import { ModelsTab } from './ModelsTab';
import type { SettingsSheetProps, SettingsTab } from './props';
import { RulesTab } from './RulesTab';
import { SecurityTab } from './SecurityTab';
import '../styles/settings.css';

const TABS: ReadonlyArray<[SettingsTab, string]> = [
  ['models', '离线模型'],
  ['rules', '脱敏与还原'],
  ['security', '安全与数据'],
];

export function SettingsSheet(props: SettingsSheetProps) {
  const { open, initialTab, customModelSourceUrl, strictOfflineMode } = props;
  const [tab, setTab] = useState<SettingsTab>(initialTab);
  const [sourceOpen, setSourceOpen] = useState(false);
  const [sourceText, setSourceText] = useState(customModelSourceUrl ?? '');
  const [sourceError, setSourceError] = useState('');
  const [confirmUninstall, setConfirmUninstall] = useState<string | null>(null);

  useEffect(() => {
    if (!open) return;
    setTab(initialTab);
    setSourceText(customModelSourceUrl ?? '');
    setSourceError('');
    setConfirmUninstall(null);
    // Only on opening: the saved address is taken again below when it changes.
  }, [open, initialTab]);
  useEffect(() => setSourceText(customModelSourceUrl ?? ''), [customModelSourceUrl]);
  useEffect(() => {
    if (strictOfflineMode) setSourceOpen(false);
  }, [strictOfflineMode]);

  return (
    <Sheet
      open={open}
      title="偏好设置"
      onClose={props.onClose}
      width={820}
      testId="settings-sheet"
      footer={
        <button type="button" className="btn btn-primary" onClick={props.onClose}>
          完成
        </button>
      }
    >
      <div className="settings-layout">
        <nav className="settings-tabs" role="tablist" aria-label="设置分类">
          {TABS.map(([id, label]) => (
            <button
              key={id}
              type="button"
              role="tab"
              aria-selected={tab === id}
              className="settings-tab"
              data-testid={`settings-tab-${id}`}
              onClick={() => setTab(id)}
            >
              {label}
            </button>
          ))}
        </nav>
        <div className="settings-content" role="tabpanel">
          {tab === 'models' && (
            <ModelsTab
              {...props}
              sourceOpen={sourceOpen && !strictOfflineMode}
              onToggleSource={() => setSourceOpen((o) => !o)}
              sourceText={sourceText}
              sourceError={sourceError}
              onSourceText={(t) => {
                setSourceText(t);
                setSourceError('');
              }}
              onSourceError={setSourceError}
              confirmUninstall={confirmUninstall}
              onConfirmUninstall={setConfirmUninstall}
            />
          )}
          {tab === 'rules' && <RulesTab {...props} />}
          {tab === 'security' && <SecurityTab {...props} />}
        </div>
      </div>
    </Sheet>
  );
}
